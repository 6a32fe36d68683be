#include "platform/matrix/model/event.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/model/html_to_text.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace json = zv::platform::json;

const nlohmann::json& emptyObject()
{
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

// The member when it is an object, else an empty object.
const nlohmann::json& objectAt(const nlohmann::json& object, std::string_view key)
{
    const auto* member = json::findMember(object, key);
    return member && member->is_object() ? *member : emptyObject();
}

const nlohmann::json& relatesTo(const nlohmann::json& event)
{
    return objectAt(objectAt(event, "content"), "m.relates_to");
}

} // namespace

Event::Event(nlohmann::json json, Status status, QString roomId)
    : json_(std::make_shared<const nlohmann::json>(std::move(json)))
    , status_(status)
    , roomId_(std::move(roomId))
{
}

Event Event::fromStored(const StoredEvent& stored)
{
    return Event(stored.event, fromStoreStatus(stored.status), stored.roomId);
}

EventStatus Event::toStoreStatus(Status status)
{
    switch (status) {
    case Status::Error:
        return EventStatus::Error;
    case Status::Sending:
        return EventStatus::Sending;
    case Status::Sent:
        return EventStatus::Sent;
    case Status::Synced:
    case Status::RoomState:
        break;
    }
    return EventStatus::Synced;
}

Event::Status Event::fromStoreStatus(EventStatus status)
{
    switch (status) {
    case EventStatus::Error:
        return Status::Error;
    case EventStatus::Sending:
        return Status::Sending;
    case EventStatus::Sent:
        return Status::Sent;
    case EventStatus::Synced:
        break;
    }
    return Status::Synced;
}

const nlohmann::json& Event::json() const
{
    return json_ ? *json_ : emptyObject();
}

QString Event::roomId() const
{
    return roomId_.isEmpty() ? json::readString(json(), "room_id") : roomId_;
}

QString Event::id() const
{
    return json::readString(json(), "event_id");
}

bool Event::isLocalEcho() const
{
    const auto eventId = id();
    return !eventId.isEmpty() && !eventId.startsWith(u'$');
}

QString Event::type() const
{
    return json::readString(json(), "type");
}

QString Event::sender() const
{
    return json::readString(json(), "sender");
}

qint64 Event::originServerTs() const
{
    return json::optInt64(json(), "origin_server_ts").value_or(0);
}

std::optional<QString> Event::stateKey() const
{
    return json::optString(json(), "state_key");
}

const nlohmann::json& Event::content() const
{
    return objectAt(json(), "content");
}

const nlohmann::json& Event::unsignedData() const
{
    return objectAt(json(), "unsigned");
}

QString Event::transactionId() const
{
    return json::readString(unsignedData(), "transaction_id");
}

const nlohmann::json& Event::prevContent() const
{
    if (const auto* prev = json::findMember(json(), "prev_content"); prev && prev->is_object())
        return *prev;
    return objectAt(unsignedData(), "prev_content");
}

QString Event::replacesState() const
{
    return json::readString(unsignedData(), "replaces_state");
}

std::optional<ThreadSummary> Event::threadSummary() const
{
    const auto* thread = json::findMember(objectAt(unsignedData(), "m.relations"), "m.thread");
    if (!thread || !thread->is_object())
        return std::nullopt;
    ThreadSummary summary;
    summary.count = std::max<qint64>(0, json::optInt64(*thread, "count").value_or(0));
    if (const auto* latest = json::findMember(*thread, "latest_event"); latest && latest->is_object())
        summary.latestEvent = *latest;
    summary.currentUserParticipated = json::optBool(*thread, "current_user_participated").value_or(false);
    return summary;
}

bool Event::isRedacted() const
{
    const auto* because = json::findMember(unsignedData(), "redacted_because");
    return because && because->is_object();
}

std::optional<nlohmann::json> Event::redactedBecause() const
{
    const auto* because = json::findMember(unsignedData(), "redacted_because");
    if (!because || !because->is_object())
        return std::nullopt;
    return *because;
}

QString Event::redacts() const
{
    if (type() != u"m.room.redaction")
        return {};
    if (const auto inContent = json::optString(content(), "redacts"); inContent && !inContent->isEmpty())
        return *inContent;
    return json::readString(json(), "redacts");
}

QString Event::relationType() const
{
    return json::readString(relatesTo(json()), "rel_type");
}

QString Event::relationTarget() const
{
    return json::readString(relatesTo(json()), "event_id");
}

QString Event::annotationKey() const
{
    return json::readString(relatesTo(json()), "key");
}

QString Event::inReplyTo() const
{
    return json::readString(objectAt(relatesTo(json()), "m.in_reply_to"), "event_id");
}

QString Event::threadRoot() const
{
    return relationType() == u"m.thread" ? relationTarget() : QString();
}

bool Event::isFallingBack() const
{
    return json::optBool(relatesTo(json()), "is_falling_back").value_or(false);
}

QString Event::msgtype() const
{
    return json::readString(content(), "msgtype");
}

QString Event::body() const
{
    const auto text = json::readString(content(), "body");
    if (!text.isEmpty())
        return text;
    return u"Unknown message format of type \"%1\""_s.arg(type());
}

QString Event::plainTextBody() const
{
    const auto& eventContent = content();
    if (json::readString(eventContent, "format") == u"org.matrix.custom.html") {
        const auto html = json::readString(eventContent, "formatted_body");
        if (!html.isEmpty())
            return htmlToPlainText(html);
    }
    return body();
}

Event Event::withJson(nlohmann::json newJson) const
{
    return Event(std::move(newJson), status_, roomId_);
}

Event Event::withDecryption(nlohmann::json clear) const
{
    Event decrypted(std::move(clear), status_, roomId_);
    if (encrypted_)
        decrypted.encrypted_ = encrypted_;
    else
        decrypted.encrypted_ = json_ ? json_ : std::make_shared<const nlohmann::json>(nlohmann::json::object());
    return decrypted;
}

const nlohmann::json& Event::original() const
{
    return encrypted_ ? *encrypted_ : json();
}

QString toString(Event::Status status)
{
    switch (status) {
    case Event::Status::Error:
        return u"error"_s;
    case Event::Status::Sending:
        return u"sending"_s;
    case Event::Status::Sent:
        return u"sent"_s;
    case Event::Status::Synced:
        return u"synced"_s;
    case Event::Status::RoomState:
        break;
    }
    return u"roomState"_s;
}

} // namespace matrix
