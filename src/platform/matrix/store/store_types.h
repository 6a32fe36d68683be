#pragma once

#include "platform/matrix/membership.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// The records the per-account store keeps. Ids and texts are QString; event bodies stay JSON as the
// server (or the sender) wrote them.
namespace matrix {

// The session of the account. The access and refresh tokens are kept sealed on disk (see MatrixStore).
struct ClientRecord
{
    QString userId{};
    QString deviceId{};
    QString homeserverUrl{};
    QString accessToken{};                 // empty when absent or sealed under another key
    std::optional<QString> refreshToken{}; // absent when the server gave none (or sealed under another key)
    std::optional<qint64> expiresAtMs{};   // when the access token expires, ms since the epoch
    QString olmAccount{};                  // pickled Olm account, already encrypted by its own pickle key
};

// A room as the room list needs it before any state is read.
struct RoomRecord
{
    QString roomId{};
    Membership membership = Membership::Join;
    std::optional<qint64> joinedMemberCount{};  // m.joined_member_count, once a sync gave it
    std::optional<qint64> invitedMemberCount{}; // m.invited_member_count
    QStringList heroes{};                       // m.heroes
    qint64 notificationCount = 0;
    qint64 highlightCount = 0;
    QString prevBatch{}; // where back-pagination of the room's timeline continues; empty when unknown
};

// What one sync response says about a room: the membership it was listed under and the fields it carried.
// Absent fields keep their stored values (a sync sends the summary only when it changes).
struct RoomUpdate
{
    QString roomId{};
    Membership membership = Membership::Join;
    std::optional<qint64> joinedMemberCount{};
    std::optional<qint64> invitedMemberCount{};
    std::optional<QStringList> heroes{};
    std::optional<qint64> notificationCount{};
    std::optional<qint64> highlightCount{};
    std::optional<QString> prevBatch{};
};

// A state event of a room as the store keeps it: its keys and its JSON text, unparsed.
struct StateText
{
    QString roomId{};
    QString type{};
    QString stateKey{};
    std::string json{};
};

// A state event of a room (or a stripped one of an invite) and the keys it is stored under.
struct StateEvent
{
    QString roomId{};
    QString type{};
    QString stateKey{};
    nlohmann::json event{}; // the whole event as stored

    QString sender() const;
    // The content object; an empty object when the event has none.
    nlohmann::json content() const;
    // The content the event replaced: its prev_content, else its unsigned.prev_content; an empty object when
    // neither is there (lazy-loaded members often arrive without one).
    nlohmann::json prevContent() const;
};

// Where a timeline event stands between the sender and the server. Stored as the integer values.
enum class EventStatus { Error = -1, Sending = 0, Sent = 1, Synced = 2 };

// A timeline event as stored: the raw JSON and the columns lookups use, taken from that JSON when stored.
struct StoredEvent
{
    QString roomId{};
    QString eventId{}; // a local echo's id is whatever the sender chose (it lacks the "$")
    QString type{};
    QString sender{};
    qint64 originServerTs = 0;
    std::optional<QString> stateKey{};
    QString relationType{};   // content.m.relates_to.rel_type
    QString relationTarget{}; // content.m.relates_to.event_id
    QString threadRoot{};     // the root when the relation is m.thread
    QString transactionId{};  // unsigned.transaction_id
    EventStatus status = EventStatus::Synced;
    nlohmann::json event{};
    qint64 position = 0; // the place in the room's timeline; read by EventStore::pageBefore only, else 0
};

// One receipt: the newest event a user has read in a room, per receipt type and thread. threadId is empty for
// an unthreaded receipt and "main" for the main timeline.
struct Receipt
{
    QString roomId{};
    QString userId{};
    QString type{}; // "m.read", "m.read.private", ...
    QString threadId{};
    QString eventId{};
    qint64 ts = 0;
};

enum class OutboundStatus { Sending, Sent, Error };

// "sending", "sent", "error".
QString toString(OutboundStatus status);

// An event the user sent whose outcome the server has not confirmed through sync yet.
struct OutboundEvent
{
    QString transactionId{};
    QString roomId{};
    QString type{};
    nlohmann::json content{};
    OutboundStatus status = OutboundStatus::Sending;
    QString eventId{}; // the server's id once the send was answered
    // Kept sealed under the store's key (a send into an encrypted room): the file holds neither type nor content
    // in the clear. Reads give them back opened.
    bool sealed = false;
};

} // namespace matrix
