#pragma once

#include "features/chat_room/message_list/chat_message_rows.h"

#include <QAbstractListModel>
#include <QHash>

#include <vector>

namespace zv {

// The rows of the message list, newest first, keyed by event id. A new list is applied as the removals,
// insertions and changes that turn the old rows into it, never as a reset, so the view keeps its place and
// only changed rows are laid out again.
class ChatMessageModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, RevisionRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ChatListRow& rowAt(int row) const { return rows_[size_t(row)]; }
    // The row of that key, -1 when absent.
    int rowOf(const QString& key) const;
    // Turns the current rows into `next`: removals, then insertions, then changes of rows whose revision moved.
    void apply(std::vector<ChatListRow> next);
    // The newest `replaced` rows become `newest` (removals, insertions and changes among them); the rows below
    // are left as they are. False, with nothing changed, when a row of `newest` is one of those below.
    bool applyNewest(std::vector<ChatListRow> newest, size_t replaced);

private:
    void reindex();
    // Takes a row of the new list in place of the one at `at` (same key), telling the view when it changed.
    void takeChange(size_t at, ChatListRow& next);
    // The newest `replaced` rows are the tail of `next`, whose other rows arrived at the newest end: applied in
    // place. False otherwise, with nothing changed.
    bool applyAtNewestEnd(std::vector<ChatListRow>& next, size_t replaced);
    // Turns the newest `replaced` rows into `next` by removals, insertions and changes, leaving the rows below;
    // the keys of the rows removed. The index is left to the caller.
    std::vector<QString> diffNewest(std::vector<ChatListRow>& next, size_t replaced);

    std::vector<ChatListRow> rows_;
    // Key -> distance from the oldest row.
    QHash<QString, int> rowByKey_;
};

} // namespace zv
