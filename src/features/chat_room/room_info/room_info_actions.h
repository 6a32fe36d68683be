#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QPushButton;

namespace zv {

class RoomInfoServices;

// The confirmation before leaving a group or deleting a direct chat: a red icon and the question as the
// title, the consequence, "Hủy" and a red "Rời nhóm" / "Xóa". Drawn with 16 px corners, dark (#1E293B) in a
// dark theme.
class LeaveRoomDialog : public QDialog
{
    Q_OBJECT

public:
    LeaveRoomDialog(bool isGroup, QWidget* parent);

    QString titleText() const;
    QString bodyText() const;
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isGroup_;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// Asks to leave (a group) or delete (a direct chat) the room shown on `screen`. On confirmation the room is
// left and forgotten; then, unless the screen went away or the account changed meanwhile, `onLeft` takes the
// user out of the room (the workspace closes it, else the room list opens) and a snack bar on the window says
// "Đã rời khỏi nhóm" or "Đã xóa cuộc trò chuyện"; a refusal says "Không thể rời khỏi phòng. Vui lòng thử
// lại." and an error "Lỗi: <error>". Returns the open dialog.
LeaveRoomDialog* confirmLeaveOrDeleteCurrentRoom(QWidget* screen, std::shared_ptr<RoomInfoServices> services,
    QString roomId, bool isGroup, std::function<void()> onLeft);

// The room's "Đánh dấu đã đọc": marks the room and then, while the screen is there, its threads read; says
// "✓ Đã đánh dấu "<chat name>" là đã đọc" for 2 s only when the room's marking ran and the threads' did not
// fail.
QCoro::Task<void> markRoomReadFromInfo(QPointer<QWidget> screen, std::shared_ptr<RoomInfoServices> services,
    QString roomId, QString chatName);

// The room's notification switch: a room that notifies stops notifying, any other (mentions only included)
// notifies. While the screen is there, `onChanged` runs and a snack bar says "🔔 Đã bật thông báo cho cuộc trò
// chuyện" or "🔕 Đã tắt thông báo cuộc trò chuyện này"; a failure says "Lỗi cài đặt thông báo: <error>". A room
// the client does not hold is left alone.
QCoro::Task<void> toggleRoomNotifications(QPointer<QWidget> screen, std::shared_ptr<RoomInfoServices> services,
    QString roomId, std::function<void()> onChanged = {});

} // namespace zv
