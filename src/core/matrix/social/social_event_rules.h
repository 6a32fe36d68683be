#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// The pure rules of the social network that decide who hears of an event: the localpart of a Matrix id as the
// social network spells it, the reaction keys that are answers rather than feelings, and whether a post,
// comment, reaction or profile like concerns the viewer.

// The localpart of a Matrix id: trimmed, one leading "@" dropped, the text before the first ":", every
// character outside [a-zA-Z0-9._=-] replaced by "_"; "user" when nothing is left. Never empty.
QString extractLocalpart(const QString& userId);

// Reaction keys that carry a poll vote ("📊_opt_...") or an event answer ("📅_rsvp_...").
bool isControlReactionKey(const QString& key);

// The facts of one social event as the viewer's notification rule reads them.
struct SocialNotifyQuery
{
    // "post", "comment", "reaction" or "profile_like"; any other kind never notifies.
    QString kind;
    QString ownUserId;
    QString senderId;
    std::optional<QString> targetAuthorId;
    std::optional<QString> replyToAuthorId;
    std::optional<QString> bodyText;
    QStringList mentionedUserIds;
    std::optional<QString> myDisplayName;
    // The viewer's localpart; extractLocalpart of ownUserId when none.
    std::optional<QString> myLocalpart;
};

// Whether the text or the mention list names the viewer: the own id among the mentioned ids or in the text (as
// written), or "@" + the lower-cased localpart or display name in the lower-cased text (each only when not
// empty). The localpart is used as given; callers pass extractLocalpart of the own id when they have nothing
// better.
bool mentionsViewer(const QString& ownUserId, const QString& text, const QStringList& mentionedUserIds,
    const QString& myDisplayName, const QString& myLocalpart);

// Never for an empty viewer or the viewer's own event. A comment notifies when its post's or its reply
// target's author is the viewer, or when it mentions the viewer; a reaction and a profile like when their
// target's author is the viewer; a post when it mentions the viewer.
bool shouldNotifySocialEvent(const SocialNotifyQuery& query);

} // namespace zv
