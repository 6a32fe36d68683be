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
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (int index : rows)
        keys.push_back(index < 0 ? inviteHeaderKey() : keyOf((*items)[std::size_t(index)].roomId));

    if (keys == keys_) {
        // Same rows in the same order: only what they show may have changed.
        items_ = std::move(items);
        rows_ = std::move(rows);
        inviteCount_ = inviteCount;
        if (!rows_.empty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
        refreshWatches();
        return;
    }
    if (keys.size() == keys_.size()) {
        // The same number of rows in another order or with other rooms: persistent indexes follow their key.
        emit layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        QStringList beforeKeys;
        for (const QModelIndex& old : before)
            beforeKeys.append(keys_[std::size_t(old.row())]);
        items_ = std::move(items);
        rows_ = std::move(rows);
        inviteCount_ = inviteCount;
        rebuildKeys();
        QModelIndexList after;
        for (const QString& key : beforeKeys) {
            const int row = rowOfKey(key);
            after.append(row < 0 ? QModelIndex() : index(row));
        }
        changePersistentIndexList(before, after);
        emit layoutChanged();
    } else {
        beginResetModel();
        items_ = std::move(items);
        rows_ = std::move(rows);
        inviteCount_ = inviteCount;
        rebuildKeys();
        endResetModel();
    }
    refreshWatches();
}

void RoomListModel::rebuildKeys()
{
    keys_.clear();
    rowOfKey_.clear();
    keys_.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const int index = rows_[row];
        keys_.push_back(index < 0 ? inviteHeaderKey() : keyOf((*items_)[std::size_t(index)].roomId));
        rowOfKey_.insert(keys_.back(), int(row));
    }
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
    return row < 0 || row >= int(keys_.size()) ? QString() : keys_[std::size_t(row)];
}

int RoomListModel::rowOfKey(const QString& key) const
{
    return rowOfKey_.value(key, -1);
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
    const int row = rowOfKey(keyOf(roomId));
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
