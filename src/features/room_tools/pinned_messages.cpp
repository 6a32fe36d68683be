#include "features/room_tools/pinned_messages.h"

#include "core/matrix/matrix_poll.h"
#include "core/utils/display_name_sanitizer.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace zv {

bool isRedactedMessage(const TimelineMessage& message)
{
    return message.isRedacted || message.type == MessageType::redacted;
}

ResolvedPins resolvePinnedMessages(const QStringList& pinnedIds, const std::vector<TimelineMessage>& cached,
    const std::vector<TimelineMessage>& timeline,
    const std::function<std::optional<TimelineMessage>(const QString& eventId)>& lookup)
{
    QHash<QString, const TimelineMessage*> known;
    for (const TimelineMessage& message : cached)
        known.insert(message.eventId, &message);
    for (const TimelineMessage& message : timeline)
        known.insert(message.eventId, &message);

    ResolvedPins resolved;
    for (const QString& id : pinnedIds) {
        std::optional<TimelineMessage> message;
        if (const TimelineMessage* hit = known.value(id))
            message = *hit;
        else if (lookup)
            message = lookup(id);
        if (message && !isRedactedMessage(*message))
            resolved.messages.push_back(std::move(*message));
    }
    resolved.hiddenCount = int(pinnedIds.size()) - int(resolved.messages.size());
    return resolved;
}

QString pinnedMessageText(const TimelineMessage& message)
{
    if (isRedactedMessage(message))
        return u"Tin nhắn đã được thu hồi"_s;
    switch (message.type) {
    case MessageType::image:
        return u"📷 [Hình ảnh]"_s;
    case MessageType::video:
        return u"🎬 [Video]"_s;
    case MessageType::audio:
        return u"🎤 [Tin nhắn thoại]"_s;
    case MessageType::file: {
        const QString name = message.filename.value_or(QString());
        return u"📎 "_s + (name.isEmpty() ? u"Tệp đính kèm"_s : name);
    }
    case MessageType::location:
        return u"📍 [Vị trí]"_s;
    case MessageType::poll:
        if (message.poll && !message.poll->question.isEmpty())
            return u"📊 [Bình chọn] "_s + message.poll->question;
        return u"📊 [Bình chọn]"_s;
    default:
        break;
    }
    const QString body = message.body.trimmed();
    return body.isEmpty() ? u"[Nội dung đính kèm]"_s : body;
}

QString pinnedSenderName(const TimelineMessage& message)
{
    if (!DisplayNameSanitizer::isRawOrInvalid(message.senderName))
        return message.senderName;
    return DisplayNameSanitizer::cleanMatrixId(message.senderId, u"Thành viên"_s);
}

} // namespace zv
