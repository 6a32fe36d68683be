#include "features/chat_room/message_list/chat_message_model.h"

#include <QSet>

namespace zv {

int ChatMessageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const ChatListRow& row = rows_[size_t(index.row())];
    switch (role) {
    case KeyRole:
        return row.key;
    case RevisionRole:
        return row.revision;
    case Qt::DisplayRole:
        // The older-history row has no bubble.
        return row.bubble ? QVariant(row.bubble->message.body) : QVariant();
    default:
        return {};
    }
}

// The index keeps each row's distance from the oldest end, which messages arriving at the newest end leave as
// it was.
int ChatMessageModel::rowOf(const QString& key) const
{
    const auto found = rowByKey_.constFind(key);
    return found == rowByKey_.cend() ? -1 : int(rows_.size()) - 1 - *found;
}

void ChatMessageModel::reindex()
{
    rowByKey_.clear();
    rowByKey_.reserve(qsizetype(rows_.size()));
    const int last = int(rows_.size()) - 1;
    for (size_t i = 0; i < rows_.size(); ++i)
        rowByKey_.insert(rows_[i].key, last - int(i));
}

void ChatMessageModel::takeChange(size_t at, ChatListRow& next)
{
    const bool changed = rows_[at].revision != next.revision;
    rows_[at] = std::move(next);
    if (changed) {
        const QModelIndex index = this->index(int(at));
        emit dataChanged(index, index);
    }
}

bool ChatMessageModel::applyAtNewestEnd(std::vector<ChatListRow>& next, size_t replaced)
{
    if (replaced > rows_.size() || next.size() < replaced)
        return false;
    const size_t arrived = next.size() - replaced;
    for (size_t i = 0; i < replaced; ++i) {
        if (next[arrived + i].key != rows_[i].key)
            return false;
    }
    if (arrived > 0) {
        beginInsertRows({}, 0, int(arrived) - 1);
        rows_.insert(rows_.begin(), std::make_move_iterator(next.begin()),
            std::make_move_iterator(next.begin() + qsizetype(arrived)));
        endInsertRows();
        const int last = int(rows_.size()) - 1;
        for (size_t i = 0; i < arrived; ++i)
            rowByKey_.insert(rows_[i].key, last - int(i));
    }
    for (size_t i = 0; i < replaced; ++i)
        takeChange(arrived + i, next[arrived + i]);
    return true;
}

bool ChatMessageModel::applyNewest(std::vector<ChatListRow> newest, size_t replaced)
{
    if (replaced > rows_.size())
        return false;
    // The rows below the replaced ones stay: none of the new rows may be one of them.
    for (const ChatListRow& row : newest) {
        const int at = rowOf(row.key);
        if (at >= int(replaced))
            return false;
    }
    if (applyAtNewestEnd(newest, replaced))
        return true;
    std::vector<QString> removed = diffNewest(newest, replaced);
    for (const QString& key : removed)
        rowByKey_.remove(key);
    const int last = int(rows_.size()) - 1;
    for (size_t i = 0; i < newest.size(); ++i)
        rowByKey_.insert(rows_[i].key, last - int(i));
    return true;
}

void ChatMessageModel::apply(std::vector<ChatListRow> next)
{
    // The common case: the same rows, perhaps with new ones at the newest end.
    if (!rows_.empty() && next.size() >= rows_.size() && applyAtNewestEnd(next, rows_.size()))
        return;
    diffNewest(next, rows_.size());
    reindex();
}

std::vector<QString> ChatMessageModel::diffNewest(std::vector<ChatListRow>& next, size_t replaced)
{
    QHash<QString, int> nextPosition;
    nextPosition.reserve(qsizetype(next.size()));
    for (size_t i = 0; i < next.size(); ++i)
        nextPosition.insert(next[i].key, int(i));

    // Removals: rows that are gone, and rows whose place relative to the kept rows changed (they come back as
    // insertions). Walk from the end so earlier row numbers stay valid; remove contiguous runs at once.
    std::vector<QString> removed;
    size_t end = replaced;
    {
        std::vector<bool> keep(replaced, false);
        int lastKeptPosition = -1;
        for (size_t i = 0; i < replaced; ++i) {
            const int position = nextPosition.value(rows_[i].key, -1);
            if (position > lastKeptPosition) {
                keep[i] = true;
                lastKeptPosition = position;
            }
        }
        int i = int(replaced) - 1;
        while (i >= 0) {
            if (keep[size_t(i)]) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !keep[size_t(first - 1)])
                --first;
            beginRemoveRows({}, first, i);
            for (int r = first; r <= i; ++r)
                removed.push_back(rows_[size_t(r)].key);
            rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
            endRemoveRows();
            end -= size_t(i - first + 1);
            i = first - 1;
        }
    }

    // Insertions and changes: the remaining rows are in next's order.
    size_t at = 0;
    size_t n = 0;
    while (n < next.size()) {
        if (at < end && rows_[at].key == next[n].key) {
            takeChange(at, next[n]);
            ++at;
            ++n;
            continue;
        }
        size_t run = n;
        while (run < next.size() && (at >= end || rows_[at].key != next[run].key))
            ++run;
        beginInsertRows({}, int(at), int(at + (run - n)) - 1);
        rows_.insert(rows_.begin() + qsizetype(at), std::make_move_iterator(next.begin() + qsizetype(n)),
            std::make_move_iterator(next.begin() + qsizetype(run)));
        endInsertRows();
        at += run - n;
        end += run - n;
        n = run;
    }
    return removed;
}

} // namespace zv
