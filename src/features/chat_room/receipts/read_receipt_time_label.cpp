#include "features/chat_room/receipts/read_receipt_time_label.h"

#include "core/utils/chat_clock_format.h"

using namespace Qt::StringLiterals;

namespace zv {

QString readReceiptTimeLabel(const QDateTime& readAt, const QDateTime& messageTime, bool isExact,
    const QDateTime& now)
{
    const bool usable = readAt.isValid() && readAt.toMSecsSinceEpoch() > 0 && readAt <= now
        && (!messageTime.isValid() || readAt >= messageTime);
    if (!usable)
        return u"Đã đọc · không rõ thời gian"_s;
    const QDateTime local = readAt.toLocalTime();
    const QDate today = now.toLocalTime().date();
    QString pattern = u"HH:mm"_s;
    if (local.date().year() != today.year())
        pattern = u"HH:mm dd/MM/yyyy"_s;
    else if (local.date() != today)
        pattern = u"HH:mm dd/MM"_s;
    const QString time = local.toString(pattern);
    return (isExact ? u"Xác nhận đọc lúc "_s : u"Đã đọc tới tin sau lúc "_s) + time;
}

bool showsReaderUserId(const QString& userId, const QString& displayName)
{
    if (userId.size() >= 24 || userId == displayName)
        return false;
    return !userId.contains(u'=') && !userId.contains(u'/') && !userId.contains(u'+');
}

QString readReceiptSentLabel(const QDateTime& sentAt, const QDateTime& now, bool twelveHour)
{
    const QString clock = ChatClockFormat::clock(sentAt, twelveHour);
    if (sentAt.toLocalTime().date() == now.toLocalTime().date())
        return clock;
    return clock + u' ' + sentAt.toLocalTime().toString(u"dd/MM"_s);
}

} // namespace zv
