#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zv {

// The local day, wall time and instant of each message, kept by event id. Message times arrive in local time,
// and turning a local time into an instant asks the C library, which checks the zone file on disk on every
// call: the instant is worked out from the system zone's rules instead, once per message.
class LocalStampCache
{
public:
    struct Stamp
    {
        QDate day;
        QTime time;
        qint64 msecs = 0;
    };

    const Stamp& of(const TimelineMessage& message);
    // Forgets everything when more than `limit` stamps are kept.
    void trim(qsizetype limit);

private:
    qint64 instantOfLocal(const QDateTime& time) const;

    QHash<QString, Stamp> stamps_;
    // Read on first need.
    QTimeZone zone_;
};

// One row of the message list, newest first: a message with what is drawn around it, or the older-history row
// that always closes the list at the top.
struct ChatListRow
{
    enum class Kind { message, olderHistory };

    Kind kind = Kind::message;
    // The event id of a message row; kOlderHistoryKey for the older-history row.
    QString key;
    // The message with its grouping flags, readers and replied-to message, as the bubble painter takes it; shared
    // with the row built before when nothing of it changed. Null on the older-history row.
    std::shared_ptr<BubbleRow> bubble;
    // The separator above the row, empty for none; a date separator or else a session-time separator.
    QString separator;
    bool separatorIsDate = false;
    // The keys and times of the neighbours the flags and separator were worked out against.
    QString olderKey;
    QString newerKey;
    qint64 olderMsecs = 0;
    qint64 newerMsecs = 0;
    // Changes whenever anything drawn in the row changes: a row whose key and revision are the same needs no
    // new layout.
    quint64 revision = 0;
    // The message's local day, wall time and instant, kept with the row for the next build.
    LocalStampCache::Stamp stamp;
};

inline constexpr auto kOlderHistoryKey = "vanu.older-history";

// The texts and flags that the message list draws around each message.
class ChatMessageRows
{
public:
    ChatMessageRows() = delete;

    // "Hôm nay, 05/03", "Hôm qua, 04/03", "<weekday>, 01/02", "<weekday>, 31/12/2023" (words by catalogue).
    static QString formatDateSeparator(const QDateTime& time, const QDate& today, L10n::Language language);
    // "14:05 • Hôm nay", "14:05 • Hôm qua (04/03)", "2:05 PM • 01/02", "14:05 • 31/12/2023".
    static QString formatSessionTimeSeparator(const QDateTime& time, const QDate& today, L10n::Language language,
        bool twelveHour);
    // The abbreviated weekday name of the catalogue's locale.
    static QString weekdayName(const QDateTime& time, L10n::Language language);
    static QString todayWord(L10n::Language language);
    static QString yesterdayWord(L10n::Language language);

    struct Inputs
    {
        // The visible messages, newest first.
        const std::vector<const TimelineMessage*>* visible = nullptr;
        // The row last built for a key, when rows may be kept: a row whose message, neighbours, replied-to
        // message and readers are the same is not built again.
        std::function<const ChatListRow*(const QString&)> previousRow;
        // Any message of the timeline by event id, null when absent (replied-to lookup).
        std::function<const TimelineMessage*(const QString&)> messageById;
        // Of a failed own message: whether it can be sent again, and whether that runs now. None: neither.
        std::function<std::pair<bool, bool>(const TimelineMessage&)> retryState;
        // The summary of the thread a message is the root of, for the bar under it; none (or no function) while
        // the thread summaries do not know it.
        std::function<std::optional<ThreadSummary>(const TimelineMessage&)> threadSummary;
        // Readers per event id; null when receipts are not shown.
        const std::map<QString, QList<ReadReceiptInfo>>* receipts = nullptr;
        QString roomId;
        bool isGroupRoom = false;
        QDate today;
        // Stamps kept between builds; a build without one makes its own.
        LocalStampCache* stamps = nullptr;
        L10n::Language language = L10n::Language::vi;
        bool twelveHour = false;
        // When above 0: only the rows of this many newest visible messages (their older neighbours still read
        // from the whole list), without the older-history row.
        size_t newestOnly = 0;
    };
    // The message rows (newest first) followed by the older-history row.
    static std::vector<ChatListRow> build(const Inputs& inputs);

    // Every field of the two messages is the same. Texts shared between copies compare by their shared data;
    // times given in local time compare by their wall time, without asking for the zone's rules.
    static bool sameMessage(const TimelineMessage& a, const TimelineMessage& b);

    // Local calendar day of a message time.
    static QDate localDay(const QDateTime& time);
    static QDate localDay(const QDateTime& time, const QTimeZone& zone);
    // Whole minutes between two times, truncated toward zero, sign ignored.
    static qint64 wholeMinutesBetween(const QDateTime& a, const QDateTime& b);
};

} // namespace zv
