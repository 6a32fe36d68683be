#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// Whether a thread holds a reply the user has not seen. Only `unread` counts towards unread totals and "Mới".
enum class ThreadReadState { empty, ownLatestReply, read, unread };

// "ThreadReadState.<value>".
QString toString(ThreadReadState state);

// The raw facts of one thread, before its preview and read state are worked out.
struct ThreadSummaryInput
{
    QString rootEventId;
    int replyCount = 0;
    std::optional<QString> latestReplyEventId;
    std::optional<QDateTime> latestReplyAt;
    std::optional<QString> latestReplySenderId;
    std::optional<QString> latestReplySenderName;
    std::optional<QString> latestReplySenderAvatarUrl;
    // The raw body of the newest reply, or a preview already made from it.
    std::optional<QString> latestReplyBody;
    bool latestReplyIsMine = false;

    bool operator==(const ThreadSummaryInput&) const = default;
    QString toString() const;
};

// What the thread bar, the thread list and the thread pane show for one thread.
struct ThreadSummary
{
    QString rootEventId;
    int replyCount = 0;
    std::optional<QString> latestReplyEventId;
    std::optional<QDateTime> latestReplyAt;
    std::optional<QString> latestReplySenderId;
    std::optional<QString> latestReplySenderName;
    std::optional<QString> latestReplySenderAvatarUrl;
    // Never empty.
    QString latestReplyPreview;
    bool latestReplyIsMine = false;
    ThreadReadState readState = ThreadReadState::empty;

    bool operator==(const ThreadSummary&) const = default;
    QString toString() const;
};

// The user's own latest read receipt inside one thread.
struct ThreadReadReceipt
{
    QString eventId;
    QDateTime timestamp;

    bool operator==(const ThreadReadReceipt&) const = default;
    QString toString() const;
};

size_t qHash(const ThreadSummaryInput& input, size_t seed = 0);
size_t qHash(const ThreadSummary& summary, size_t seed = 0);
size_t qHash(const ThreadReadReceipt& receipt, size_t seed = 0);

namespace ThreadReadPolicy {
// The first rule that applies decides: no replies or no time of the newest reply -> empty; the newest reply is
// the user's own -> ownLatestReply; the receipt names the newest reply -> read; otherwise the newest reply is
// unread when it is strictly later than the later of the receipt time and the opened-at time (either may be
// missing), and unread when neither exists. Both times count: a thread marked read here whose receipt could
// not go out (reply not loaded, post failed) must not come back as unread. Times compare as instants.
ThreadReadState evaluate(int replyCount, const std::optional<QDateTime>& latestReplyAt,
    const std::optional<QString>& latestReplyEventId, bool latestReplyIsMine,
    const std::optional<QDateTime>& openedAt, const std::optional<QDateTime>& receiptAt,
    const std::optional<QString>& receiptEventId);
}

namespace ThreadSummaryFactory {
struct Receipt
{
    std::optional<QDateTime> receiptAt = std::nullopt;
    std::optional<QString> receiptEventId = std::nullopt;
};
// The summary of the input: a preview that is never empty and the read state of ThreadReadPolicy.
ThreadSummary build(const ThreadSummaryInput& input, const std::optional<QDateTime>& openedAt,
    const Receipt& receipt = {});
}

// A one-line preview of a message body, at most kThreadPreviewMaxUnits UTF-16 code units, "" for "". Only the
// first kThreadPreviewScanUnits code units are looked at; a cut body whose cut leaves a quote, a reply block or a
// tag open gives "[Nội dung xem trước dài]". Never splits a user-perceived character.
inline constexpr qsizetype kThreadPreviewMaxUnits = 320;
inline constexpr qsizetype kThreadPreviewScanUnits = 4096;
QString boundedThreadPreview(const QString& text);

// The preview of a thread message, as the thread's root (isRoot) or as a reply; a missing message is none.
QString threadMessagePreview(const TimelineMessage* message, bool isRoot = false);

} // namespace zv
