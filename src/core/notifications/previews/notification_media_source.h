#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace matrix {
class Api;
}

namespace zv {

// Where notification pictures come from: the signed-in account and its homeserver. A fetch that finishes
// under another account stores nothing.
struct NotificationMediaSource
{
    // The signed-in user id; none without a client.
    std::function<std::optional<QString>()> currentUserId;
    // The client's API; null without a client.
    std::function<matrix::Api*()> api;

    // The Matrix session's client.
    static NotificationMediaSource matrixSession();
};

} // namespace zv
