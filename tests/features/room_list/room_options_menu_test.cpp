// The room options of the room lists: which entries a room offers, what each asks of the room service, and
// leaving only after the user confirms.
#include "features/room_list/room_list_services.h"
#include "features/room_list/room_options_menu.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class Calls final : public RoomListServices
{
public:
    void markAsReadInBackground(const QString& roomId) override { log.append(u"background "_s + roomId); }
    QCoro::Task<void> markAsRead(QString roomId) override
    {
        log.append(u"read "_s + roomId);
        co_return;
    }
    QCoro::Task<int> markAllRoomsAsRead() override { co_return 0; }
    QCoro::Task<void> markRoomUnread(QString roomId) override
    {
        log.append(u"unread "_s + roomId);
        co_return;
    }
    QCoro::Task<void> toggleFavorite(QString roomId) override
    {
        log.append(u"pin "_s + roomId);
        co_return;
    }
    QCoro::Task<void> movePinnedRoomToTop(QString roomId) override
    {
        log.append(u"top "_s + roomId);
        co_return;
    }
    QCoro::Task<bool> setMuted(QString roomId, bool muted) override
    {
        log.append((muted ? u"mute "_s : u"unmute "_s) + roomId);
        co_return true;
    }
    QCoro::Task<bool> leaveRoom(QString roomId) override
    {
        log.append(u"leave "_s + roomId);
        co_return true;
    }
    void startSyncManually() override {}

    QStringList log;
};

QStringList entriesOf(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->isEnabled())
            texts.append(action->text());
    }
    return texts;
}

class RoomOptionsMenuTest : public ::testing::Test
{
protected:
    test::WorkspaceEnvironment env;
    QWidget page;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(RoomOptionsMenuTest, OffersTheEntriesThatFitTheRoom)
{
    RoomInfo group;
    group.roomId = u"!g:hs"_s;
    QMenu* plain = RoomOptionsMenu::build(&page, group, u"Nhóm"_s, u"10:00"_s, calls);
    EXPECT_EQ(plain->actions().first()->text(), u"Nhóm · 10:00"_s);
    EXPECT_EQ(entriesOf(*plain), (QStringList{u"Đánh dấu đã đọc"_s, u"Đánh dấu chưa đọc"_s,
                                              u"Ghim cuộc trò chuyện lên đầu"_s, u"Tắt thông báo"_s,
                                              u"Rời khỏi nhóm trò chuyện"_s}));

    RoomInfo direct = group;
    direct.roomId = u"!d:hs"_s;
    direct.isDirect = true;
    direct.isFavourite = true;
    direct.isMuted = true;
    direct.unreadCount = 3;
    QMenu* other = RoomOptionsMenu::build(&page, direct, u"Lan"_s, QString(), calls);
    EXPECT_EQ(entriesOf(*other), (QStringList{u"Đánh dấu đã đọc"_s, u"Bỏ ghim cuộc trò chuyện"_s,
                                              u"Đưa lên đầu danh sách ghim"_s, u"Bật thông báo"_s,
                                              u"Xóa cuộc trò chuyện"_s}));
    for (const QString& key : {u"room_option_mark_read"_s, u"room_option_toggle_pin"_s,
                               u"room_option_move_pin_top"_s, u"room_option_toggle_mute"_s})
        other->findChild<QAction*>(key)->trigger();
    plain->findChild<QAction*>(u"room_option_mark_unread"_s)->trigger();
    plain->findChild<QAction*>(u"room_option_toggle_mute"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls->log, (QStringList{u"read !d:hs"_s, u"pin !d:hs"_s, u"top !d:hs"_s, u"unmute !d:hs"_s,
                                       u"unread !g:hs"_s, u"mute !g:hs"_s}));
}

TEST_F(RoomOptionsMenuTest, LeavesOnlyAfterTheUserConfirms)
{
    RoomInfo group;
    group.roomId = u"!g:hs"_s;
    QMenu* menu = RoomOptionsMenu::build(&page, group, u"<b>Nhóm</b>"_s, QString(), calls);
    const auto confirm = [&] {
        menu->findChild<QAction*>(u"room_option_leave"_s)->trigger();
        QCoreApplication::processEvents();
        auto* box = page.findChild<QMessageBox*>(u"room_leave_confirm"_s);
        EXPECT_NE(box, nullptr);
        return box;
    };
    QMessageBox* first = confirm();
    ASSERT_NE(first, nullptr);
    // The room's name from other users stays plain text.
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
    EXPECT_TRUE(first->text().contains(u"<b>Nhóm</b>"_s));
    for (QAbstractButton* button : first->buttons()) {
        if (first->buttonRole(button) == QMessageBox::RejectRole)
            button->click();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls->log.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QMessageBox* second = confirm();
    ASSERT_NE(second, nullptr);
    second->findChild<QPushButton*>(u"room_leave_confirm_button"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls->log, QStringList{u"leave !g:hs"_s});
}

} // namespace
} // namespace zv
