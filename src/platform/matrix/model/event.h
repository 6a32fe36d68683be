#pragma once

#include "platform/matrix/store/store_types.h"

#include <nlohmann/json.hpp>

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

namespace matrix {

// What unsigned."m.relations"."m.thread" says about a thread root: how many replies it has, the newest of them
// and whether the signed-in user took part.
struct ThreadSummary
{
    qint64 count = 0;
    nlohmann::json latestEvent = nullptr; // the newest reply as the server bundled it; null when it sent none
    bool currentUserParticipated = false;
};

// One Matrix event: its JSON as the server (or the sender) wrote it, plus where it stands between sender and
// server. A value: copies share the same immutable JSON, so copying is cheap.
//
// An encrypted event decrypted in memory (withDecryption) shows its clear JSON and keeps the encrypted one as
// original(): that is what the store holds and what any write of the event puts back; the clear copy never
// reaches a file.
//
// Every accessor answers something for any JSON, however malformed: an empty text, an empty object, 0 or
// nothing. None of them throws.
class Event
{
public:
    // Where the event stands. RoomState marks state events taken from room state rather than a timeline.
    enum class Status { Error, Sending, Sent, Synced, RoomState };

    // The type of the placeholder a room's last event becomes while the real one is unknown (a limited sync
    // left a gap); the last event should be refreshed from the server.
    static constexpr const char* kRefreshingLastEventType = "com.famedly.refreshing_last_event";

    // A null event (isNull()): every accessor gives its empty answer.
    Event() = default;
    explicit Event(nlohmann::json json, Status status = Status::Synced, QString roomId = {});

    static Event fromStored(const StoredEvent& stored);
    // The store's status of this event's status (RoomState counts as Synced).
    static EventStatus toStoreStatus(Status status);
    static Status fromStoreStatus(EventStatus status);

    bool isNull() const { return !json_; }
    // The whole event; an empty object for a null event.
    const nlohmann::json& json() const;

    // The room given when the event was made, else its "room_id".
    QString roomId() const;
    // event_id. A local echo's id is its transaction id and lacks the "$" of a server id.
    QString id() const;
    bool isLocalEcho() const;
    QString type() const;
    QString sender() const;
    // origin_server_ts in milliseconds; 0 when missing or not an integer.
    qint64 originServerTs() const;
    std::optional<QString> stateKey() const;
    bool isState() const { return stateKey().has_value(); }

    // The content object; an empty object when the event has none (or it is not an object).
    const nlohmann::json& content() const;
    // The unsigned object; an empty object when there is none.
    const nlohmann::json& unsignedData() const;
    QString transactionId() const;
    // The content this state event replaced: prev_content, else unsigned.prev_content; an empty object when
    // neither is there.
    const nlohmann::json& prevContent() const;
    // unsigned.replaces_state: the id of the state event this one replaced.
    QString replacesState() const;
    std::optional<ThreadSummary> threadSummary() const;

    // Redaction. A redacted event carries unsigned.redacted_because (the m.room.redaction that removed it).
    bool isRedacted() const;
    std::optional<nlohmann::json> redactedBecause() const;
    // The event an m.room.redaction removes: content.redacts (room version 11 and later), else the top-level
    // "redacts". Empty for other events.
    QString redacts() const;

    // content."m.relates_to".rel_type and .event_id; empty when the event relates to nothing.
    QString relationType() const;
    QString relationTarget() const;
    // content."m.relates_to".key of an annotation (a reaction's emoji); empty when there is none.
    QString annotationKey() const;
    // content."m.relates_to"."m.in_reply_to".event_id, also inside a thread relation.
    QString inReplyTo() const;
    // The thread root when the relation is m.thread.
    QString threadRoot() const;
    // A thread reply that is not a real reply, only falling back to the thread's previous message.
    bool isFallingBack() const;

    Status status() const { return status_; }
    void setStatus(Status status) { status_ = status; }

    // content.msgtype; empty when there is none.
    QString msgtype() const;
    // content.body when it is non-empty text, else `Unknown message format of type "<type>"`.
    QString body() const;
    // The text of content.formatted_body when that is non-empty HTML (format "org.matrix.custom.html"), else
    // body(). A reply's quoted block (<mx-reply>) is left out.
    QString plainTextBody() const;

    // This event with another JSON (after a redaction, or a local echo that got its server id), keeping room and
    // status. The result is no decrypted event.
    Event withJson(nlohmann::json json) const;
    // This encrypted event decrypted: json() is `clear`, original() this event's JSON; room and status kept.
    Event withDecryption(nlohmann::json clear) const;
    // Whether json() is the clear form of an encrypted event (see withDecryption).
    bool isDecrypted() const { return encrypted_ != nullptr; }
    // The event as received and stored: the encrypted event a decrypted one came from, else json().
    const nlohmann::json& original() const;

private:
    std::shared_ptr<const nlohmann::json> json_;
    std::shared_ptr<const nlohmann::json> encrypted_; // set when json_ is a decryption of it
    Status status_ = Status::Synced;
    QString roomId_;
};

QString toString(Event::Status status); // "error", "sending", "sent", "synced", "roomState"

} // namespace matrix

Q_DECLARE_METATYPE(matrix::Event)
