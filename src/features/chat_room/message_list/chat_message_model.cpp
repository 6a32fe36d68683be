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
        return row.bubble.message.body;
    default:
        return {};
    }
}

int ChatMessageModel::rowOf(const QString& key) const
{
    return rowByKey_.value(key, -1);
}

void ChatMessageModel::reindex()
{
    rowByKey_.clear();
    rowByKey_.reserve(qsizetype(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i)
        rowByKey_.insert(rows_[i].key, int(i));
}

void ChatMessageModel::apply(std::vector<ChatListRow> next)
{
    QHash<QString, int> nextPosition;
    nextPosition.reserve(qsizetype(next.size()));
    for (size_t i = 0; i < next.size(); ++i)
        nextPosition.insert(next[i].key, int(i));

    // Rows that leave their place may come back elsewhere as kept rows: their content waits here.
    QHash<QString, ChatListRow> leaving;

    // Removals: rows that are gone, and rows whose place relative to the kept rows changed (they come back as
    // insertions). Walk from the end so earlier row numbers stay valid; remove contiguous runs at once.
    {
        std::vector<bool> keep(rows_.size(), false);
        int lastKeptPosition = -1;
        for (size_t i = 0; i < rows_.size(); ++i) {
            const int position = nextPosition.value(rows_[i].key, -1);
            if (position > lastKeptPosition) {
                keep[i] = true;
                lastKeptPosition = position;
            }
        }
        int i = int(rows_.size()) - 1;
        while (i >= 0) {
            if (keep[size_t(i)]) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !keep[size_t(first - 1)])
                --first;
            for (int r = first; r <= i; ++r) {
                if (nextPosition.contains(rows_[size_t(r)].key))
                    leaving.insert(rows_[size_t(r)].key, std::move(rows_[size_t(r)]));
            }
            beginRemoveRows({}, first, i);
            rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
            endRemoveRows();
            i = first - 1;
        }
    }

    // Insertions and changes: the remaining rows are in next's order.
    size_t at = 0;
    size_t n = 0;
    while (n < next.size()) {
        if (at < rows_.size() && rows_[at].key == next[n].key) {
            if (next[n].reused) {
                // Kept as it is.
            } else if (rows_[at].revision != next[n].revision) {
                rows_[at] = std::move(next[n]);
                const QModelIndex changed = index(int(at));
                emit dataChanged(changed, changed);
            } else {
                rows_[at] = std::move(next[n]);
            }
            ++at;
            ++n;
            continue;
        }
        size_t end = n;
        while (end < next.size() && (at >= rows_.size() || rows_[at].key != next[end].key))
            ++end;
        for (size_t i = n; i < end; ++i) {
            if (next[i].reused)
                next[i] = leaving.take(next[i].key);
        }
        beginInsertRows({}, int(at), int(at + (end - n)) - 1);
        rows_.insert(rows_.begin() + qsizetype(at), std::make_move_iterator(next.begin() + qsizetype(n)),
            std::make_move_iterator(next.begin() + qsizetype(end)));
        endInsertRows();
        at += end - n;
        n = end;
    }
    reindex();
}

} // namespace zv
