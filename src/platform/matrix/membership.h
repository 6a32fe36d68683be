#pragma once

#include <QString>

#include <optional>

namespace matrix {

// A user's membership of a room, shared by the endpoints, the store and the room model.
enum class Membership { Join, Invite, Knock, Leave, Ban };

// The protocol's names: "join", "invite", "knock", "leave", "ban".
inline QString toString(Membership membership)
{
    switch (membership) {
    case Membership::Join: return QStringLiteral("join");
    case Membership::Invite: return QStringLiteral("invite");
    case Membership::Knock: return QStringLiteral("knock");
    case Membership::Leave: return QStringLiteral("leave");
    case Membership::Ban: return QStringLiteral("ban");
    }
    return QStringLiteral("leave");
}

inline std::optional<Membership> membershipFromString(const QString& text)
{
    for (auto membership : {Membership::Join, Membership::Invite, Membership::Knock, Membership::Leave, Membership::Ban}) {
        if (toString(membership) == text)
            return membership;
    }
    return std::nullopt;
}

} // namespace matrix
