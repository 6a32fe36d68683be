#include "features/room_list/room_options_menu.h"

#include "core/matrix/threads/thread_providers.h"

#include "features/room_list/room_list_model.h"
#include "features/room_list/room_list_services.h"
#include "features/room_list/room_tile.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Runs one action; a failure shows a snack bar over `page` while it lives.
QCoro::Task<void> runAction(QPointer<QWidget> page, std::shared_ptr<RoomListServices> services,
                            std::function<QCoro::Task<void>(RoomListServices&)> action)
{
    try {
        co_await action(*services);
    } catch (const std::exception&) {
        if (page)
            SnackBarOverlay::show(page->window(), u"Không thể thực hiện thao tác. Vui lòng thử lại."_s);
    }
}

QAction* addEntry(QMenu* menu, const QString& key, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(key);
    return action;
}

} // namespace

QMenu* RoomOptionsMenu::build(QWidget* parent, const RoomInfo& room, const QString& title, const QString& timeLabel,
                              std::shared_ptr<RoomListServices> services)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"room_options_menu"_s);
    QAction* heading = menu->addAction(timeLabel.isEmpty() ? title : title + u" · "_s + timeLabel);
    heading->setObjectName(u"room_options_heading"_s);
    heading->setEnabled(false);
    menu->addSeparator();

    QPointer<QWidget> page = parent;
    const QString roomId = room.roomId;
    const auto run = [page, services](std::function<QCoro::Task<void>(RoomListServices&)> action) {
        runAction(page, services, std::move(action));
    };

    QObject::connect(addEntry(menu, u"room_option_mark_read"_s, u"Đánh dấu đã đọc"_s), &QAction::triggered, menu,
                     [run, roomId] {
                         run([roomId](RoomListServices& rooms) -> QCoro::Task<void> {
                             co_await rooms.markAsRead(roomId);
                             co_await markAllRoomThreadsOpenedDirect(roomId);
                         });
                     });
    const bool unread = room.isUnread || room.unreadCount > 0 || room.highlightCount > 0;
    if (!unread) {
        QObject::connect(addEntry(menu, u"room_option_mark_unread"_s, u"Đánh dấu chưa đọc"_s), &QAction::triggered,
                         menu, [run, roomId] {
                             run([roomId](RoomListServices& rooms) { return rooms.markRoomUnread(roomId); });
                         });
    }
    QObject::connect(addEntry(menu, u"room_option_toggle_pin"_s,
                              room.isFavourite ? u"Bỏ ghim cuộc trò chuyện"_s : u"Ghim cuộc trò chuyện lên đầu"_s),
                     &QAction::triggered, menu, [run, roomId] {
                         run([roomId](RoomListServices& rooms) { return rooms.toggleFavorite(roomId); });
                     });
    if (room.isFavourite) {
        QObject::connect(addEntry(menu, u"room_option_move_pin_top"_s, u"Đưa lên đầu danh sách ghim"_s),
                         &QAction::triggered, menu, [run, roomId] {
                             run([roomId](RoomListServices& rooms) { return rooms.movePinnedRoomToTop(roomId); });
                         });
    }
    const bool muted = room.isMuted;
    QObject::connect(addEntry(menu, u"room_option_toggle_mute"_s, muted ? u"Bật thông báo"_s : u"Tắt thông báo"_s),
                     &QAction::triggered, menu, [run, roomId, muted] {
                         run([roomId, muted](RoomListServices& rooms) -> QCoro::Task<void> {
                             co_await rooms.setMuted(roomId, !muted);
                         });
                     });
    menu->addSeparator();
    const bool direct = room.isDirect;
    QObject::connect(
        addEntry(menu, u"room_option_leave"_s, direct ? u"Xóa cuộc trò chuyện"_s : u"Rời khỏi nhóm trò chuyện"_s),
        &QAction::triggered, menu, [page, run, roomId, direct, title] {
            if (!page)
                return;
            auto* confirm = new QMessageBox(QMessageBox::Warning,
                                            direct ? u"Xóa cuộc trò chuyện"_s : u"Rời khỏi nhóm trò chuyện"_s,
                                            (direct ? u"Xóa cuộc trò chuyện với "_s : u"Rời khỏi nhóm "_s)
                                                + title + u"? Bạn sẽ không nhận được tin nhắn mới từ đây."_s,
                                            QMessageBox::NoButton, page);
            confirm->setObjectName(u"room_leave_confirm"_s);
            confirm->setTextFormat(Qt::PlainText);
            confirm->addButton(u"Hủy"_s, QMessageBox::RejectRole);
            QPushButton* accept =
                confirm->addButton(direct ? u"Xóa"_s : u"Rời nhóm"_s, QMessageBox::DestructiveRole);
            accept->setObjectName(u"room_leave_confirm_button"_s);
            confirm->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(confirm, &QMessageBox::buttonClicked, confirm, [run, roomId, accept](QAbstractButton* b) {
                if (b != accept)
                    return;
                run([roomId](RoomListServices& rooms) -> QCoro::Task<void> { co_await rooms.leaveRoom(roomId); });
            });
            confirm->open();
        });
    return menu;
}

void RoomOptionsMenu::show(QWidget* parent, QPoint globalPos, const RoomInfo& room, const QString& title,
                           const QString& timeLabel, std::shared_ptr<RoomListServices> services)
{
    QMenu* menu = build(parent, room, title, timeLabel, std::move(services));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void RoomOptionsMenu::showForRow(QWidget* parent, QPoint globalPos, const RoomListModel& model, int row,
                                 const QDateTime& now, std::shared_ptr<RoomListServices> services)
{
    const SlidingRoomListItem* item = model.itemAt(row);
    if (!item || !item->roomInfo || !services)
        return;
    const RoomTile tile = model.tileAt(row, now);
    show(parent, globalPos, *item->roomInfo, tile.title, tile.timeLabel, std::move(services));
}

} // namespace zv
