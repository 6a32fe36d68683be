#pragma once

#include <QString>

#include <optional>

namespace zv {

// A one-to-one call to place: what the outgoing call screen is opened with.
struct OutgoingCallRequest
{
    QString roomId;
    QString peerUserId;
    QString peerName;
    std::optional<QString> peerAvatarUrl;
    bool isVideo = false;

    bool operator==(const OutgoingCallRequest&) const = default;
};

} // namespace zv
