#pragma once

#include "core/matrix/providers/room_presentation.h"
#include "features/chat_room/members/member_snapshot_rows.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QMenu;
class QPushButton;

namespace zv {

class BusySpinner;
class ListAvatarPainter;
class RoomMemberDelegate;
class RoomMemberListModel;
class RoomMemberServices;

// The member list of a group's info sheet: every member of the room's snapshot grouped as joined, invited and
// banned, each with the role, and the per-member options menu (profile, direct chat, copy id, and by standing
// revoke, remove, ban, lift a ban). It shows the snapshot it loaded itself, else the member store's live
// one, else the one the sheet captured; after the first frame it loads the full list once when the snapshot at
// hand is partial, and "Tải lại" loads it again after a failure. Rows are painted by a delegate; the list is as
// tall as its rows so that the sheet's own scrolling carries it.
class RoomMemberSnapshotSection : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString roomId;
        // Captured when the sheet opened: the loading and failure lines' counts.
        RoomPresentation presentation = {};
        std::optional<RoomMembersSnapshot> initialSnapshot = {};
        EnsureFullMembers loadFullMembers = {};
        // "Xem thông tin" and a tap on a row; without it the profile entries do nothing.
        std::function<void(const QString& userId)> openProfile = {};
        // The direct chat made by "Nhắn tin riêng": the sheet closes and the room opens.
        std::function<void(const QString& roomId)> openRoom = {};
    };

    RoomMemberSnapshotSection(Inputs inputs, std::shared_ptr<RoomMemberServices> services, QWidget* parent);
    ~RoomMemberSnapshotSection() override;

    // The snapshot shown: the own load's, else the live one, else the captured one.
    std::optional<RoomMembersSnapshot> currentSnapshot() const;
    // The section's own full load (also "Tải lại"): one at a time, none once a complete list was loaded.
    QCoro::Task<void> loadFullMembers();

    bool isLoading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }
    // The loading or failure line shown; empty when neither is.
    QString statusText() const;
    QPushButton* reloadButton() const { return reload_; }
    QListView* list() const { return list_; }
    RoomMemberListModel* model() const { return model_; }
    MemberStanding standing() const;
    // The options menu entries of a member of the list.
    std::vector<MemberMenuItem> menuFor(const QString& userId) const;
    // Runs a menu entry for a member (what choosing it in the menu does).
    void runMenuAction(const QString& userId, const QString& key);
    // Opens the options menu of a member at a global position; returns it.
    QMenu* showMenu(const QString& userId, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void startFirstLoad();
    void rebuild();
    void applyColors();
    const MemberRow* memberRow(const QString& userId) const;
    QCoro::Task<void> changeMembership(QString key, QString userId, QString name);
    QCoro::Task<void> openDirectChat(QString userId);

    Inputs inputs_;
    std::shared_ptr<RoomMemberServices> services_;
    std::optional<RoomMembersSnapshot> loaded_;
    bool loading_ = false;
    bool loadFailed_ = false;
    bool started_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    QWidget* loadingRow_ = nullptr;
    QLabel* loadingText_ = nullptr;
    QWidget* failedRow_ = nullptr;
    QLabel* failedText_ = nullptr;
    QPushButton* reload_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    RoomMemberListModel* model_ = nullptr;
    QListView* list_ = nullptr;
};

} // namespace zv
