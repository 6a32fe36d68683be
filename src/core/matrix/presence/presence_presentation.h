#pragma once

#include <QDateTime>

#include <optional>

namespace zv {

// What a presence dot or label shows for a user, in this order. `membershipOverride` is set where a room
// membership, not presence, decides what to show (a member who is not joined); it formats like `unknown`.
enum class PresenceKind { online, away, offline, unknown, membershipOverride };

// Why a presence is not known.
enum class PresenceUnknownReason { loading, networkError, rateLimited, restricted };

// The presence shown for one user. Only `offline` carries a last-active time, only `unknown` a reason.
struct PresencePresentation
{
    PresenceKind kind = PresenceKind::offline;
    std::optional<QDateTime> lastActive;
    std::optional<PresenceUnknownReason> unknownReason;

    friend bool operator==(const PresencePresentation&, const PresencePresentation&) = default;

    static PresencePresentation online() { return {PresenceKind::online, std::nullopt, std::nullopt}; }
    static PresencePresentation away() { return {PresenceKind::away, std::nullopt, std::nullopt}; }
    static PresencePresentation offline(std::optional<QDateTime> lastActive = std::nullopt)
    {
        return {PresenceKind::offline, std::move(lastActive), std::nullopt};
    }
    static PresencePresentation unknown(PresenceUnknownReason reason)
    {
        return {PresenceKind::unknown, std::nullopt, reason};
    }
    static PresencePresentation membershipOverride()
    {
        return {PresenceKind::membershipOverride, std::nullopt, std::nullopt};
    }
};

} // namespace zv
