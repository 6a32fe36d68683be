#pragma once

#include <QDateTime>
#include <QString>

namespace zv {

// The label of one reader in a message's readers sheet. The receipt time counts when it is after the epoch,
// not after `now` and not before the message; it is then shown in local 24-hour time: "HH:mm" today,
// "HH:mm dd/MM" on another day of this year, "HH:mm dd/MM/yyyy" in another year, after "Xác nhận đọc lúc "
// (the receipt names this message) or "Đã đọc tới tin sau lúc " (inferred from a receipt on a later one).
// Otherwise "Đã đọc · không rõ thời gian".
QString readReceiptTimeLabel(const QDateTime& readAt, const QDateTime& messageTime, bool isExact,
    const QDateTime& now);

// Whether a reader's row shows the user id under the name: only short, readable ids (fewer than 24
// characters, none of "=", "/", "+") that differ from the display name.
bool showsReaderUserId(const QString& userId, const QString& displayName);

// "Gửi lúc" chip text after the prefix: the clock text of the send time in local time (12-hour when asked),
// followed by a space and "dd/MM" when the message is not from today.
QString readReceiptSentLabel(const QDateTime& sentAt, const QDateTime& now, bool twelveHour);

} // namespace zv
