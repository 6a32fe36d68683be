#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/matrix/sliding_room_list.h"
#include "platform/state/subscription.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class L10n;
struct RoomTile;

namespace platform::state {
class ProviderContainer;
}

// The rows of a room list: real rooms, placeholders of the fast list and an optional invite header, each keyed
// "room:<id>" (the header "invite-header"). The model holds the list it was given once, shared, and maps its
// rows onto it, so a record is never copied per row or per filter pass.
//
// Titles come from each room's presentation and direct peers' presence from the presence cache, but only for
// the rows inside the watch window the view sets (the visible rows and a margin); rows outside it show the
// record's own title and no presence, and ask nothing.
class RoomListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, RoomIdRole, KindRole };
    enum class RowKind { room, placeholder, inviteHeader };

    using Items = std::shared_ptr<const std::vector<SlidingRoomListItem>>;

    // Without a container no presentation or presence is asked for.
    explicit RoomListModel(platform::state::ProviderContainer* providers = nullptr, QObject* parent = nullptr);
    ~RoomListModel() override;

    // Shows `rows` (indexes into `items`) after an invite header counting `inviteCount` invites when
    // `inviteHeader` is set. Rows whose key stays keep their identity (persistent indexes follow them). The
    // change is told as narrowly as it is: the same rows as data changes, one row moved, a run of rows
    // inserted or removed, else a new layout of the same count, and a reset only for another count.
    void setRows(Items items, std::vector<int> rows, bool inviteHeader = false, int inviteCount = 0);
    // Shows every item in order without a header.
    void setItems(Items items);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    RowKind kindAt(int row) const;
    // The item of a room or placeholder row; null for the header and out of range.
    const SlidingRoomListItem* itemAt(int row) const;
    QString keyAt(int row) const;
    int rowOfKey(const QString& key) const;
    int inviteCount() const { return inviteCount_; }

    // The tile of a real-room row, with the watched title when the row is watched; `now` dates its time label.
    RoomTile tileAt(int row, const QDateTime& now) const;
    // The cached presence of a direct room's peer while its row is watched; none otherwise.
    std::optional<PresencePresentation> presenceAt(int row) const;

    // Watches the presentations (and direct peers' presence) of rows first..last, both included; rows that
    // leave the window stop being watched. An empty window (last < first) watches nothing.
    void setWatchWindow(int first, int last);
    // Room ids whose presentation is watched now, and peers whose presence is (tests, diagnostics).
    QStringList watchedRoomIds() const;
    QStringList watchedPeerIds() const;

    // The language of the invite chip; Vietnamese without one.
    void setL10n(const L10n* l10n) { l10n_ = l10n; }
    const L10n* l10n() const { return l10n_; }

    static QString keyOf(const QString& roomId) { return QStringLiteral("room:") + roomId; }
    static QString inviteHeaderKey() { return QStringLiteral("invite-header"); }

private:
    struct Watch;

    // Indexes the ids of rows first..last (both included) after they were placed in ids_.
    void indexRows(int first, int last);
    void refreshWatches();
    void watchRoom(const QString& roomId, const std::optional<QString>& peerId);
    void rowChanged(const QString& roomId);

    platform::state::ProviderContainer* providers_ = nullptr;
    const L10n* l10n_ = nullptr;
    Items items_;
    // -1 stands for the invite header.
    std::vector<int> rows_;
    // The room id of each row (empty for the invite header) and the row of each room id: shared strings, so
    // a new list re-indexes only the rows that moved.
    std::vector<QString> ids_;
    QHash<QString, int> rowOfId_;
    int inviteCount_ = 0;
    int watchFirst_ = 0;
    int watchLast_ = -1;
    QHash<QString, std::shared_ptr<Watch>> watches_;
};

} // namespace zv
