#include "core/matrix/rooms/timeline_message.h"


#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

nlohmann::ordered_json textOrNull(const std::optional<QString>& value)
{
    if (!value)
        return nullptr;
    return value->toStdString();
}

std::optional<QString> readText(const nlohmann::ordered_json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> readInteger(const nlohmann::ordered_json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float())
        return static_cast<qint64>(it->get<double>());
    return std::nullopt;
}

bool readBool(const nlohmann::ordered_json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

bool isInFlight(MessageStatus status)
{
    return status == MessageStatus::sending || status == MessageStatus::sent;
}

} // namespace

TimelineMessage TimelineMessage::copyWith(const Changes& changes) const
{
    TimelineMessage copy = *this;
    copy.applyChanges(changes);
    return copy;
}

void TimelineMessage::applyChanges(const Changes& changes)
{
    TimelineMessage& copy = *this;
    if (changes.body && !changes.body->isEmpty())
        copy.body = *changes.body;
    if (changes.editedEventId && !changes.editedEventId->isEmpty())
        copy.editedEventId = changes.editedEventId;
    if (changes.threadLatestReply && !changes.threadLatestReply->isEmpty())
        copy.threadLatestReply = changes.threadLatestReply;
    if (changes.threadLatestReplyAt && changes.threadLatestReplyAt->isValid())
        copy.threadLatestReplyAt = changes.threadLatestReplyAt;
    if (changes.threadLatestReplyIsMine)
        copy.threadLatestReplyIsMine = *changes.threadLatestReplyIsMine;
    if (changes.threadReplyCount)
        copy.threadReplyCount = *changes.threadReplyCount;
    if (changes.threadRootId && !changes.threadRootId->isEmpty())
        copy.threadRootId = changes.threadRootId;
    if (changes.timestamp && changes.timestamp->isValid())
        copy.timestamp = *changes.timestamp;
    if (changes.type)
        copy.type = *changes.type;
}

nlohmann::ordered_json buildSnapshotRecord(const TimelineMessage& message)
{
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["id"] = message.id.toStdString();
    record["eventId"] = message.eventId.toStdString();
    record["senderId"] = message.senderId.toStdString();
    record["senderName"] = message.senderName.toStdString();
    record["senderAvatar"] = textOrNull(message.senderAvatar);
    record["body"] = message.body.toStdString();
    record["type"] = static_cast<int>(message.type);
    record["timestamp"] = message.timestamp.toMSecsSinceEpoch();
    record["isMe"] = message.isMe;
    record["isEncrypted"] = message.isEncrypted;
    record["isRedacted"] = message.isRedacted;
    record["replyToEventId"] = textOrNull(message.replyToEventId);
    record["threadRootId"] = textOrNull(message.threadRootId);
    record["threadReplyCount"] = message.threadReplyCount;
    record["threadLatestReply"] = textOrNull(message.threadLatestReply);
    if (message.threadLatestReplyAt)
        record["threadLatestReplyAt"] = message.threadLatestReplyAt->toMSecsSinceEpoch();
    else
        record["threadLatestReplyAt"] = nullptr;
    record["threadLatestReplyIsMine"] = message.threadLatestReplyIsMine;
    record["isSystemNotice"] = message.isSystemNotice;
    record["systemNoticeKind"] = toString(message.systemNoticeKind).toStdString();
    record["mediaUrl"] = textOrNull(message.mediaUrl);
    record["thumbnailUrl"] = textOrNull(message.thumbnailUrl);
    return record;
}

TimelineMessage messageFromSnapshotRecord(const nlohmann::ordered_json& record, const QString& viewerId)
{
    TimelineMessage message;
    message.id = readText(record, "id").value_or(QString());
    message.eventId = readText(record, "eventId").value_or(message.id);
    if (message.id.isEmpty())
        message.id = message.eventId;
    message.senderId = readText(record, "senderId").value_or(QString());
    message.senderName = readText(record, "senderName").value_or(u"Thành viên"_s);
    message.senderAvatar = readText(record, "senderAvatar");
    message.body = readText(record, "body").value_or(QString());
    const qint64 type = readInteger(record, "type").value_or(-1);
    message.type = (type >= 0 && type <= static_cast<int>(MessageType::call)) ? static_cast<MessageType>(type)
                                                                              : MessageType::text;
    message.timestamp = QDateTime::fromMSecsSinceEpoch(readInteger(record, "timestamp").value_or(0));
    message.isMe = readBool(record, "isMe") || (!viewerId.isEmpty() && message.senderId == viewerId);
    message.isEncrypted = readBool(record, "isEncrypted");
    message.isRedacted = readBool(record, "isRedacted");
    message.replyToEventId = readText(record, "replyToEventId");
    message.threadRootId = readText(record, "threadRootId");
    message.threadReplyCount = static_cast<int>(readInteger(record, "threadReplyCount").value_or(0));
    message.threadLatestReply = readText(record, "threadLatestReply");
    // A time below 1 ms is no time.
    if (const auto at = readInteger(record, "threadLatestReplyAt"); at && *at >= 1)
        message.threadLatestReplyAt = QDateTime::fromMSecsSinceEpoch(*at);
    message.threadLatestReplyIsMine = readBool(record, "threadLatestReplyIsMine");
    message.isSystemNotice = readBool(record, "isSystemNotice");
    message.systemNoticeKind = systemNoticeKindFromString(readText(record, "systemNoticeKind").value_or(QString()))
                                   .value_or(SystemNoticeKind::other);
    message.mediaUrl = readText(record, "mediaUrl");
    message.thumbnailUrl = readText(record, "thumbnailUrl");
    message.status = MessageStatus::synced;
    return message;
}

std::vector<TimelineMessage> sortTimelineNewestFirst(std::vector<TimelineMessage> messages)
{
    // The positions are sorted, and each message moved once into its place: a message is a large value.
    std::vector<std::size_t> order(messages.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&messages](std::size_t left, std::size_t right) {
        const TimelineMessage& a = messages[left];
        const TimelineMessage& b = messages[right];
        const bool aFlight = isInFlight(a.status);
        const bool bFlight = isInFlight(b.status);
        if (aFlight != bFlight)
            return aFlight;
        return a.timestamp > b.timestamp;
    });
    std::vector<TimelineMessage> sorted;
    sorted.reserve(messages.size());
    for (const std::size_t index : order)
        sorted.push_back(std::move(messages[index]));
    return sorted;
}

} // namespace zv
