#include "features/room_list/room_list_model.h"

#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "features/room_list/room_tile.h"
#include "platform/state/provider_container.h"

#include <QSet>

namespace zv {

// One watched room: its presentation's title and, for a direct room, its peer's cached presence.
struct RoomListModel::Watch
{
    std::optional<QString> peerId;
    std::optional<QString> title;
    std::optional<PresencePresentation> presence;
    platform::state::Subscription presentation;
    platform::state::Subscription peer;
};

RoomListModel::RoomListModel(platform::state::ProviderContainer* providers, QObject* parent)
    : QAbstractListModel(parent), providers_(providers)
{
}

RoomListModel::~RoomListModel() = default;

void RoomListModel::setItems(Items items)
{
    std::vector<int> rows(items ? items->size() : 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    setRows(std::move(items), std::move(rows));
}

void RoomListModel::setRows(Items items, std::vector<int> rows, bool inviteHeader, int inviteCount)
{
    if (inviteHeader)
        rows.insert(rows.begin(), -1);
    std::vector<QString> ids;
    ids.reserve(rows.size());
    for (int index : rows)
        ids.push_back(index < 0 ? QString() : (*items)[std::size_t(index)].roomId);

    const auto adopt = [&] {
        items_ = std::move(items);
        rows_ = std::move(rows);
        inviteCount_ = inviteCount;
    };
    const auto allChanged = [this] {
        if (!rows_.empty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
    };

    const int before = int(ids_.size());
    const int after = int(ids.size());
    // The rows both lists start and end with.
    int head = 0;
    while (head < before && head < after && ids[std::size_t(head)] == ids_[std::size_t(head)])
        ++head;
    int tail = 0;
    while (tail < before - head && tail < after - head
           && ids[std::size_t(after - 1 - tail)] == ids_[std::size_t(before - 1 - tail)])
        ++tail;

    if (head == before && head == after) {
        // Same rows in the same order: only what they show may have changed.
        adopt();
        allChanged();
    } else if (before == after) {
        const int last = before - 1 - tail;
        const auto sameRun = [&](int from, int to, int shift) {
            for (int row = from; row <= to; ++row) {
                if (ids[std::size_t(row)] != ids_[std::size_t(row + shift)])
                    return false;
            }
            return true;
        };
        if (ids[std::size_t(head)] == ids_[std::size_t(last)] && sameRun(head + 1, last, -1)) {
            // One row moved up from `last` to `head`, the ones between one down.
            beginMoveRows({}, last, last, {}, head);
            adopt();
            std::swap(ids_, ids);
            indexRows(head, last);
            endMoveRows();
            allChanged();
        } else if (ids[std::size_t(last)] == ids_[std::size_t(head)] && sameRun(head, last - 1, 1)) {
            // One row moved down from `head` to `last`.
            beginMoveRows({}, head, head, {}, last + 1);
            adopt();
            std::swap(ids_, ids);
            indexRows(head, last);
            endMoveRows();
            allChanged();
        } else {
            // The same number of rows in another order or with other rooms: persistent indexes follow their key.
            emit layoutAboutToBeChanged();
            const QModelIndexList old = persistentIndexList();
            QStringList oldIds;
            for (const QModelIndex& index : old)
                oldIds.append(ids_[std::size_t(index.row())]);
            adopt();
            for (int row = head; row <= last; ++row)
                rowOfId_.remove(ids_[std::size_t(row)]);
            std::swap(ids_, ids);
            indexRows(head, last);
            QModelIndexList moved;
            for (const QString& id : oldIds) {
                const int row = rowOfId_.value(id, -1);
                moved.append(row < 0 ? QModelIndex() : index(row));
            }
            changePersistentIndexList(old, moved);
            emit layoutChanged();
        }
    } else if (head + tail == std::min(before, after)) {
        // A run of rows inserted or removed between the rows both lists keep.
        if (after > before) {
            beginInsertRows({}, head, head + (after - before) - 1);
            adopt();
            std::swap(ids_, ids);
            indexRows(head, after - 1);
            endInsertRows();
        } else {
            beginRemoveRows({}, head, head + (before - after) - 1);
            for (int row = head; row < head + (before - after); ++row)
                rowOfId_.remove(ids_[std::size_t(row)]);
            adopt();
            std::swap(ids_, ids);
            indexRows(head, after - 1);
            endRemoveRows();
        }
        allChanged();
    } else {
        beginResetModel();
        adopt();
        std::swap(ids_, ids);
        rowOfId_.clear();
        indexRows(0, after - 1);
        endResetModel();
    }
    refreshWatches();
}

void RoomListModel::indexRows(int first, int last)
{
    for (int row = first; row <= last; ++row)
        rowOfId_.insert(ids_[std::size_t(row)], row);
}

int RoomListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

RoomListModel::RowKind RoomListModel::kindAt(int row) const
{
    const SlidingRoomListItem* item = itemAt(row);
    if (!item)
        return RowKind::inviteHeader;
    return item->isPlaceholder() ? RowKind::placeholder : RowKind::room;
}

const SlidingRoomListItem* RoomListModel::itemAt(int row) const
{
    if (row < 0 || row >= int(rows_.size()) || rows_[std::size_t(row)] < 0)
        return nullptr;
    return &(*items_)[std::size_t(rows_[std::size_t(row)])];
}

QString RoomListModel::keyAt(int row) const
{
    if (row < 0 || row >= int(ids_.size()))
        return QString();
    const QString& id = ids_[std::size_t(row)];
    return id.isEmpty() ? inviteHeaderKey() : keyOf(id);
}

int RoomListModel::rowOfKey(const QString& key) const
{
    const QString prefix = keyOf(QString());
    if (key.startsWith(prefix) && key.size() > prefix.size())
        return rowOfId_.value(key.mid(prefix.size()), -1);
    return key == inviteHeaderKey() ? rowOfId_.value(QString(), -1) : -1;
}

QVariant RoomListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const SlidingRoomListItem* item = itemAt(row);
    switch (role) {
    case KeyRole:
        return keyAt(row);
    case RoomIdRole:
        return item ? item->roomId : QString();
    case KindRole:
        return int(kindAt(row));
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (!item)
            return QString();
        if (item->isPlaceholder())
            return item->displayName;
        if (const auto watch = watches_.value(item->roomId); watch && watch->title && !watch->title->isEmpty())
            return *watch->title;
        return item->roomInfo->name;
    default:
        return {};
    }
}

RoomTile RoomListModel::tileAt(int row, const QDateTime& now) const
{
    const SlidingRoomListItem* item = itemAt(row);
    if (!item || !item->roomInfo)
        return {};
    return RoomTile::derive(*item->roomInfo, data(index(row), Qt::DisplayRole).toString(), now, l10n_);
}

std::optional<PresencePresentation> RoomListModel::presenceAt(int row) const
{
    const SlidingRoomListItem* item = itemAt(row);
    if (!item)
        return std::nullopt;
    const auto watch = watches_.value(item->roomId);
    return watch ? watch->presence : std::nullopt;
}

void RoomListModel::setWatchWindow(int first, int last)
{
    if (first == watchFirst_ && last == watchLast_)
        return;
    watchFirst_ = first;
    watchLast_ = last;
    refreshWatches();
}

void RoomListModel::refreshWatches()
{
    if (!providers_)
        return;
    QSet<QString> wanted;
    const int last = std::min(watchLast_, int(rows_.size()) - 1);
    for (int row = std::max(0, watchFirst_); row <= last; ++row) {
        const SlidingRoomListItem* item = itemAt(row);
        if (!item || item->isPlaceholder())
            continue;
        wanted.insert(item->roomId);
        std::optional<QString> peer = item->roomInfo->isDirect ? item->roomInfo->directPeerUserId : std::nullopt;
        if (peer && peer->isEmpty())
            peer.reset();
        watchRoom(item->roomId, peer);
    }
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (wanted.contains(it.key()))
            ++it;
        else
            it = watches_.erase(it);
    }
}

void RoomListModel::watchRoom(const QString& roomId, const std::optional<QString>& peerId)
{
    std::shared_ptr<Watch>& watch = watches_[roomId];
    if (watch && watch->peerId == peerId)
        return;
    if (!watch)
        watch = std::make_shared<Watch>();
    std::weak_ptr<Watch> weak = watch;
    if (!watch->presentation.active()) {
        const auto& provider = roomPresentationProvider(roomId);
        watch->presentation = providers_->listen(provider, [this, weak, roomId, &provider] {
            if (const auto held = weak.lock()) {
                held->title = providers_->read(provider).title;
                rowChanged(roomId);
            }
        });
        watch->title = providers_->read(provider).title;
    }
    watch->peerId = peerId;
    watch->peer = {};
    watch->presence.reset();
    if (peerId) {
        const auto& provider = cachedPresencePresentationProvider(*peerId);
        watch->peer = providers_->listen(provider, [this, weak, roomId, &provider] {
            if (const auto held = weak.lock()) {
                held->presence = providers_->read(provider);
                rowChanged(roomId);
            }
        });
        watch->presence = providers_->read(provider);
    }
}

void RoomListModel::rowChanged(const QString& roomId)
{
    const int row = rowOfId_.value(roomId, -1);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

QStringList RoomListModel::watchedRoomIds() const
{
    QStringList ids = watches_.keys();
    ids.sort();
    return ids;
}

QStringList RoomListModel::watchedPeerIds() const
{
    QStringList ids;
    for (const auto& watch : watches_) {
        if (watch->peerId)
            ids.append(*watch->peerId);
    }
    ids.sort();
    return ids;
}

} // namespace zv
