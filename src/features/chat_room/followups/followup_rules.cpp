#include "features/chat_room/followups/followup_rules.h"

#include "core/matrix/rooms/room_texts.h"
#include "core/utils/html_unescape_util.h"
#include "core/utils/vietnamese_text.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

std::vector<ReminderPreset> FollowupRules::reminderPresets(const QDateTime& openedAt)
{
    std::vector<ReminderPreset> presets;
    presets.push_back({ReminderPreset::Kind::in15Minutes, u"Sau 15 phút"_s});
    presets.push_back({ReminderPreset::Kind::in1Hour, u"Sau 1 giờ"_s});
    if (QDateTime(openedAt.date(), QTime(17, 0)) > openedAt)
        presets.push_back({ReminderPreset::Kind::thisEvening, u"Chiều nay lúc 17:00"_s});
    presets.push_back({ReminderPreset::Kind::tomorrowMorning, u"Sáng mai lúc 09:00"_s});
    return presets;
}

QDateTime FollowupRules::reminderTime(ReminderPreset::Kind kind, const QDateTime& openedAt, const QDateTime& tappedAt)
{
    switch (kind) {
    case ReminderPreset::Kind::in15Minutes:
        return tappedAt.addSecs(15 * 60);
    case ReminderPreset::Kind::in1Hour:
        return tappedAt.addSecs(60 * 60);
    case ReminderPreset::Kind::thisEvening:
        return QDateTime(openedAt.date(), QTime(17, 0));
    case ReminderPreset::Kind::tomorrowMorning:
        return QDateTime(openedAt.date().addDays(1), QTime(9, 0));
    }
    return tappedAt;
}

std::optional<QDateTime> FollowupRules::customReminderTime(const QDate& date, const QTime& time, const QDateTime& now)
{
    const QDateTime chosen(date, QTime(time.hour(), time.minute(), 0));
    if (!chosen.isValid() || chosen <= now)
        return std::nullopt;
    return chosen;
}

QString FollowupRules::reminderConfirmation(const QDateTime& at, bool storedOnAccount)
{
    QString text = u"⏰ Đã đặt nhắc hẹn tin nhắn lúc "_s + at.toString(u"HH:mm dd/MM/yyyy"_s);
    if (!storedOnAccount)
        text += u" (chỉ trên thiết bị này)"_s;
    return text;
}

QString FollowupRules::selectableText(const QString& body)
{
    static const QRegularExpression tags(u"<[^>]+>"_s);
    QString text = cleanQuoteFallback(body);
    text.remove(tags);
    return HtmlUnescapeUtil::unescape(text).trimmed();
}

std::vector<RoomInfo> FollowupRules::filterForwardTargets(const std::vector<RoomInfo>& rooms, const QString& query)
{
    const QString folded = VietnameseText::fold(query.trimmed());
    if (folded.isEmpty())
        return rooms;
    std::vector<RoomInfo> kept;
    for (const RoomInfo& room : rooms) {
        if (VietnameseText::fold(room.name).contains(folded))
            kept.push_back(room);
    }
    return kept;
}

QStringList FollowupRules::eventDetailLines(const TimelineMessage& message)
{
    return {
        u"Event ID: "_s + message.eventId,
        u"Sender: "_s + message.senderName + u" ("_s + message.senderId + u")"_s,
        u"Thời gian: "_s + message.timestamp.toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s),
        u"Loại: MessageType."_s + toString(message.type),
    };
}

QString FollowupRules::permalink(const QString& host, const QString& roomId, const QString& eventId)
{
    const QByteArray keep = "!:$@";
    const auto segment = [&](const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id, keep)); };
    return u"https://"_s + host + u"/#/"_s + segment(roomId) + u'/' + segment(eventId);
}

} // namespace zv
