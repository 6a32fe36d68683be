#include "features/workspace_rooms/web_room_list_model.h"

namespace zv {

WebRoomListModel::WebRoomListModel(QObject* parent) : QAbstractListModel(parent) {}

void WebRoomListModel::setEntries(std::vector<RoomPaneEntry> entries)
{
    const bool sameKeys = entries.size() == entries_.size()
        && std::equal(entries.begin(), entries.end(), entries_.begin(),
                      [](const RoomPaneEntry& a, const RoomPaneEntry& b) { return a.key == b.key; });
    if (sameKeys) {
        // A sync that touched a few rooms: only their lines repaint.
        std::vector<int> changed;
        for (std::size_t row = 0; row < entries.size(); ++row) {
            const RoomInfoList::Record& now = entries[row].room;
            const RoomInfoList::Record& before = entries_[row].room;
            // A list rebuilt from copies holds equal records at new addresses: only a new value repaints.
            const bool roomChanged = now != before && (!now || !before || !(*now == *before));
            if (roomChanged || entries[row].headerText != entries_[row].headerText)
                changed.push_back(int(row));
        }
        entries_ = std::move(entries);
        for (int row : changed)
            emit dataChanged(index(row), index(row));
        return;
    }
    if (entries.size() == entries_.size()) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QHash<QString, int> rowOfNewKey;
        rowOfNewKey.reserve(qsizetype(entries.size()));
        for (std::size_t row = 0; row < entries.size(); ++row)
            rowOfNewKey.insert(entries[row].key, int(row));
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before) {
            const int row = rowOfNewKey.value(keyAt(old.row()), -1);
            after.append(row < 0 ? QModelIndex() : index(row));
        }
        entries_ = std::move(entries);
        reindex();
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    beginResetModel();
    entries_ = std::move(entries);
    reindex();
    endResetModel();
}

int WebRoomListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant WebRoomListModel::data(const QModelIndex& index, int role) const
{
    const RoomPaneEntry* entry = entryAt(index.row());
    if (!entry)
        return {};
    switch (role) {
    case KeyRole:
        return entry->key;
    case RoomIdRole:
        return entry->room ? entry->room->roomId : QString();
    case KindRole:
        return int(entry->kind);
    case Qt::DisplayRole:
        return entry->room ? entry->room->name : entry->headerText;
    default:
        return {};
    }
}

const RoomPaneEntry* WebRoomListModel::entryAt(int row) const
{
    return row >= 0 && std::size_t(row) < entries_.size() ? &entries_[std::size_t(row)] : nullptr;
}

QString WebRoomListModel::keyAt(int row) const
{
    const RoomPaneEntry* entry = entryAt(row);
    return entry ? entry->key : QString();
}

int WebRoomListModel::rowOfKey(const QString& key) const
{
    return rowOfKey_.value(key, -1);
}

void WebRoomListModel::reindex()
{
    rowOfKey_.clear();
    rowOfKey_.reserve(qsizetype(entries_.size()));
    for (std::size_t row = 0; row < entries_.size(); ++row)
        rowOfKey_.insert(entries_[row].key, int(row));
}

} // namespace zv
