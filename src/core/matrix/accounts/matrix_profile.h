#pragma once

#include "core/matrix/accounts/peer_availability_status.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace zv {

// A user as screens show them. Two profiles are the same profile when their user ids are equal; the name,
// picture and availability do not count, for equality nor for hashing.
struct MatrixProfile
{
    QString userId;
    std::optional<QString> displayName;
    // An http(s) download address; in search results the server's "mxc://" identifier unchanged.
    std::optional<QString> avatarUrl;
    PeerAvailabilityStatus availability = PeerAvailabilityStatus::active;

    friend bool operator==(const MatrixProfile& a, const MatrixProfile& b) { return a.userId == b.userId; }
};

inline size_t qHash(const MatrixProfile& profile, size_t seed = 0) noexcept
{
    return qHash(profile.userId, seed);
}

} // namespace zv
