#pragma once

#include "core/matrix/rooms/message_kinds.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace matrix {
class Event;
class Room;
}

namespace zv {

class ViewerPeerIdentityStore;

// The one-line Vietnamese texts a room row, a notification or a timeline notice shows for a message body or a
// room event: shortened bodies (polls, reply fallbacks, HTML), descriptions of room events by type and the
// sentences of membership changes. Pure functions of their arguments; member names come from the room's
// member state and the viewer's remembered peer identities.

// Where the names of members come from. Both are optional: without a room there is no member state and no
// viewer (nobody is "Bạn"); without identities no remembered name is tried.
struct MemberNameSources
{
    const matrix::Room* room = nullptr;
    const ViewerPeerIdentityStore* identities = nullptr;
};

// Event id of a membership event -> the member content that preceded it, for events that arrived without
// their previous content (stripped or limited sync).
using InferredPrevContents = QHash<QString, nlohmann::json>;

// The facts of one membership change. Absent values are none; display names are compared as given.
struct MembershipChangeFacts
{
    QString actorName;
    std::optional<QString> newAvatarUrl;
    std::optional<QString> newDisplayName;
    std::optional<QString> newMembership;
    std::optional<QString> previousAvatarUrl;
    std::optional<QString> previousMembership;
    std::optional<QString> previousDisplayName;
    QString senderId;
    QString targetName;
    QString targetId;
    // The invite (the new membership, or the previous one of a join or leave) is to a direct chat: its
    // content's "is_direct" is true.
    bool directInvite = false;
};

// The preview line of a message body: polls and poll votes by their fixed texts (with the poll's question when
// its payload reads), a task by its readable first line (never its payload), reply fallbacks removed, HTML
// reduced to its text with the common entities decoded once, white space collapsed and trimmed.
QString formatLastMessagePreview(const QString& body);
// Every poll and task marker holds a bracket or a quote: a text with neither carries none, and the markers need
// not be looked for one by one.
bool mayCarryToolMarker(const QString& text);
// A poll vote, a poll closing or a task update (status or note): a message that only changes the poll or task
// it names, told by a marker in its text or by the "type" of its content. Such messages are folded into their
// poll or task and never stand on their own (no timeline row, no room preview).
bool carriesToolUpdate(const QString& text, const nlohmann::json& content);
// Whether the text holds one of the tags a formatted message body uses.
bool containsHtmlMarkup(const QString& text);
// The body without a reply fallback (<mx-reply> blocks, a leading blockquote, leading "> " lines, an
// "In reply to @user" head). A body that is empty after trimming comes back as it was.
QString cleanQuoteFallback(const QString& body);

// The description of a room event by its type; empty when the type has none. `inferred` is the inferred
// previous content of a membership event (null when none).
QString getEventDescription(const matrix::Event& event, const nlohmann::json* inferred,
    const MemberNameSources& names);
// The sentence of a membership event; empty when the change is not worth a line (a join after a join with
// the same name and avatar).
QString formatMembershipChange(const matrix::Event& event, const nlohmann::json* inferred,
    const MemberNameSources& names);
QString describeMembershipChange(const MembershipChangeFacts& facts);
// "Thành viên": the name of a member without a usable name or id.
QString defaultMemberName();
// The name to show for a member: `name` trimmed when showable, else the remembered name of the user, else
// the user id's local part, else `fallback`.
QString resolveMembershipName(const QString& userId, const std::optional<QString>& name,
    const ViewerPeerIdentityStore* identities, const QString& fallback = defaultMemberName());
// "Bạn" for the viewer's own events; else the sender's member name with the fallback "Một thành viên".
QString resolveActorName(const matrix::Event& event, const MemberNameSources& names);

// Previous values of a membership event: its previous content as the library holds it, else unsigned
// prev_content, else content.prev_content.
bool hasExplicitPreviousMembership(const matrix::Event& event);
std::optional<QString> previousMembershipValue(const matrix::Event& event, const char* key);
// The explicit previous value, or the inferred content's one when the event has no explicit previous
// content and an inferred one is given.
std::optional<QString> effectivePreviousMembershipValue(const matrix::Event& event, const char* key,
    const nlohmann::json* inferred);

// Infers the previous content of membership events that lack one from the member events before them.
// `events` are newest first (a timeline's loaded events); `incomingOldestFirst` are events a sync brings,
// merged into them by event id.
InferredPrevContents inferMissingMembershipPrevContent(const std::vector<matrix::Event>& events,
    const std::vector<matrix::Event>& incomingOldestFirst);
InferredPrevContents inferMissingMembershipPrevContent(const std::vector<matrix::Event>& events);
// The inferred content of one event from such a map; null when there is none.
const nlohmann::json* inferredFor(const InferredPrevContents& inferred, const QString& eventId);

SystemNoticeKind membershipNoticeKind(const matrix::Event& event, const nlohmann::json* inferred);
// Only the membership, names, avatars, sender and target of the facts are read.
SystemNoticeKind classifyMembershipChange(const MembershipChangeFacts& facts);

// The notification body of a member event: the membership sentence of a join whose previous membership is
// not join; none otherwise.
std::optional<QString> membershipNotificationBody(const matrix::Event& event, const nlohmann::json* inferred,
    const MemberNameSources& names);

// The text a JSON value reads as: a string as it is, a number or flag in its JSON form; none for null,
// absent, objects and arrays.
std::optional<QString> jsonValueText(const nlohmann::json* value);

} // namespace zv
