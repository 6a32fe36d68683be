#include "features/thread_list/thread_list_rows.h"

#include "core/utils/vietnamese_text.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

QString toString(ThreadFilter filter)
{
    switch (filter) {
    case ThreadFilter::all:
        return u"ThreadFilter.all"_s;
    case ThreadFilter::participating:
        return u"ThreadFilter.participating"_s;
    case ThreadFilter::unread:
        return u"ThreadFilter.unread"_s;
    }
    return {};
}

namespace {

const QDateTime& epoch()
{
    static const QDateTime instant = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return instant;
}

ThreadInfo rowOf(const ThreadProjection& projection, bool unread)
{
    ThreadInfo row;
    row.id = projection.rootEventId;
    row.threadRootId = projection.rootEventId;
    row.rootText = projection.rootPreview();
    if (projection.root) {
        row.rootSenderId = projection.root->senderId;
        row.rootSenderName = projection.root->senderName;
        row.rootSenderAvatarUrl = projection.root->senderAvatar;
        row.rootTime = projection.root->timestamp;
    } else {
        row.rootSenderName = u"Thành viên"_s;
        row.rootTime = epoch();
    }
    row.replyCount = projection.replyCount;
    if (const std::optional<QDateTime> latest = projection.latestAt())
        row.latestActivityTime = *latest;
    else
        row.latestActivityTime = row.rootTime;
    if (projection.latestReply) {
        row.latestReplySenderId = projection.latestReply->senderId;
        row.latestReplySenderName = projection.latestReply->senderName;
    }
    row.latestPreview = projection.latestPreview();
    row.unread = unread;
    row.participated = projection.participated;
    return row;
}

bool keeps(const ThreadInfo& row, ThreadFilter filter)
{
    switch (filter) {
    case ThreadFilter::unread:
        return row.unread;
    case ThreadFilter::participating:
        return row.participated;
    case ThreadFilter::all:
        break;
    }
    return true;
}

} // namespace

std::vector<ThreadInfo> threadRows(const std::vector<ThreadProjection>& projections,
    const std::vector<ThreadSummary>& summaries)
{
    QHash<QString, ThreadReadState> states;
    states.reserve(qsizetype(summaries.size()));
    for (const ThreadSummary& summary : summaries)
        states.insert(summary.rootEventId, summary.readState);

    std::vector<ThreadInfo> rows;
    rows.reserve(projections.size());
    for (const ThreadProjection& projection : projections) {
        if (projection.replyCount <= 0)
            continue;
        const bool unread = states.value(projection.rootEventId, ThreadReadState::empty) == ThreadReadState::unread;
        rows.push_back(rowOf(projection, unread));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ThreadInfo& a, const ThreadInfo& b) {
        return a.latestActivityTime > b.latestActivityTime;
    });
    return rows;
}

ThreadRowIndex::ThreadRowIndex(std::vector<ThreadInfo> rows)
    : rows_(std::move(rows))
{
}

std::vector<ThreadInfo> ThreadRowIndex::select(const QString& search, ThreadFilter filter) const
{
    const QString query = search.trimmed();
    QString foldedQuery;
    if (!query.isEmpty()) {
        foldedQuery = VietnameseText::fold(query);
        if (folded_.empty()) {
            folded_.reserve(rows_.size() * 3);
            for (const ThreadInfo& row : rows_) {
                folded_.push_back(VietnameseText::fold(row.rootText));
                folded_.push_back(VietnameseText::fold(row.rootSenderName));
                folded_.push_back(VietnameseText::fold(row.latestPreview));
            }
        }
    }
    std::vector<ThreadInfo> kept;
    kept.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!keeps(rows_[i], filter))
            continue;
        if (!query.isEmpty() && !folded_[3 * i].contains(foldedQuery) && !folded_[3 * i + 1].contains(foldedQuery)
            && !folded_[3 * i + 2].contains(foldedQuery))
            continue;
        kept.push_back(rows_[i]);
    }
    return kept;
}

std::vector<ThreadInfo> buildThreadRows(const std::vector<ThreadProjection>& projections,
    const std::vector<ThreadSummary>& summaries, const QString& search, ThreadFilter filter)
{
    return ThreadRowIndex(threadRows(projections, summaries)).select(search, filter);
}

QString formatThreadListTimestamp(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return u"Vừa xong"_s;
    if (seconds < 60 * 60)
        return u"%1p trước"_s.arg(seconds / 60);
    if (seconds < 24 * 60 * 60)
        return u"%1h trước"_s.arg(seconds / 3600);
    const QDate date = time.toLocalTime().date();
    return u"%1/%2"_s.arg(date.day()).arg(date.month());
}

QString threadListEmptyTitle(ThreadFilter filter, bool partial)
{
    switch (filter) {
    case ThreadFilter::unread:
        return partial ? u"Chưa có luồng chưa đọc trong phần đã tải"_s : u"Không có luồng chưa đọc"_s;
    case ThreadFilter::participating:
        return partial ? u"Chưa có luồng bạn tham gia trong phần đã tải"_s : u"Bạn chưa tham gia luồng nào"_s;
    case ThreadFilter::all:
        break;
    }
    return partial ? u"Chưa có luồng phù hợp trong phần đã tải"_s : u"Chưa có luồng thảo luận nào"_s;
}

} // namespace zv
