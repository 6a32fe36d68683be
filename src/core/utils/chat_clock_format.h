#pragma once

#include <QDateTime>
#include <QString>

namespace zv {

class ChatPreferencesService;

// The clock time shown beside messages.
class ChatClockFormat
{
public:
    ChatClockFormat() = delete;

    // In local time: "09:05" in 24-hour form; "9:05 AM", "12:05 AM" (for 00:05), "1:30 PM" in 12-hour form.
    static QString clock(const QDateTime& time, bool twelveHour);
    // clock() in the form the current chat preferences choose (24-hour unless they ask for 12).
    static QString clockForActiveAccount(const QDateTime& time);
    static QString clockForActiveAccount(const QDateTime& time, const ChatPreferencesService& preferences);
};

} // namespace zv
