#pragma once

#include "core/matrix/threads/thread_providers.h"
#include "core/matrix/threads/thread_summary.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

// Which threads the thread list shows.
enum class ThreadFilter { all, participating, unread };

// "ThreadFilter.<name>".
QString toString(ThreadFilter filter);

// One row of the thread list, rebuilt from the room's projections and summaries on every change.
struct ThreadInfo
{
    QString id;
    QString threadRootId;
    QString rootText;
    QString rootSenderId;
    QString rootSenderName;
    std::optional<QString> rootSenderAvatarUrl;
    QDateTime rootTime;
    int replyCount = 0;
    QDateTime latestActivityTime;
    QString latestReplySenderId;
    QString latestReplySenderName;
    QString latestPreview;
    bool unread = false;
    bool participated = false;

    bool operator==(const ThreadInfo&) const = default;
};

// The rows of the list: the threads with replies, newest activity first.
std::vector<ThreadInfo> threadRows(const std::vector<ThreadProjection>& projections,
    const std::vector<ThreadSummary>& summaries);

// The rows of the list, made once per change of the room's threads, and the rows a search and a filter keep.
// A search looks for the trimmed text (accents and case ignored) in the root text, the root sender's name and the
// latest preview; their folded forms are made on the first search and kept for the next keystrokes.
class ThreadRowIndex
{
public:
    explicit ThreadRowIndex(std::vector<ThreadInfo> rows = {});

    const std::vector<ThreadInfo>& rows() const { return rows_; }
    std::vector<ThreadInfo> select(const QString& search, ThreadFilter filter) const;

private:
    std::vector<ThreadInfo> rows_;
    mutable std::vector<QString> folded_; // three a row, made on the first search
};

// threadRows kept by the search and the filter, in one call.
std::vector<ThreadInfo> buildThreadRows(const std::vector<ThreadProjection>& projections,
    const std::vector<ThreadSummary>& summaries, const QString& search, ThreadFilter filter);

// The time label of a row: "Vừa xong" under a whole minute (also in the future), "<m>p trước" under an hour,
// "<h>h trước" under a day, else "<day>/<month>" of the local date.
QString formatThreadListTimestamp(const QDateTime& time, const QDateTime& now);

// The empty state's title for the filter, and whether the list is only partly known.
QString threadListEmptyTitle(ThreadFilter filter, bool partial);

} // namespace zv
