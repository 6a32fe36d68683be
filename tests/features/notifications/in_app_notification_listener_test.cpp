#include "core/notifications/banners/in_app_notification_service.h"
#include "core/theme/app_theme.h"
#include "features/notifications/in_app_notification_listener.h"
#include "features/notifications/screens/system_notifications_screen.h"
#include "features/notifications/widgets/in_app_notification_banner.h"
#include "features/notifications/widgets/new_device_alert_dialogs.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::waitUntil;
using T = InAppNotificationType;

InAppNotification item(T type, std::optional<QString> roomId, std::optional<QString> postId = std::nullopt)
{
    InAppNotification n;
    n.id = u"$e"_s;
    n.type = type;
    n.roomId = roomId;
    n.postId = postId;
    n.title = u"Nguyễn Văn An"_s;
    n.body = u"Chiều nay họp lúc 3 giờ nhé"_s;
    return n;
}

void saveShot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(ZV_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    ASSERT_TRUE(widget.grab().save(QDir(folder).filePath(name + u".png"_s)));
}

// ---- what the bus drops ----

struct DropCase
{
    const char* name;
    InAppNotification item;
    bool forced;
    bool dropped;
};

class BusDrops : public ::testing::TestWithParam<DropCase> {};

TEST_P(BusDrops, DropsWhatIsOnScreenAndMutedRoomsUnlessForced)
{
    InAppNotificationService bus;
    int view = 0;
    bus.showRoomOnScreen(&view, u"!open:hs"_s);
    bus.activePostId = u"post-1"_s;
    bus.setMuteCheck([](const QString& roomId) { return roomId.startsWith(u"!muted"); });
    bus.setSocialRoomCheck([](const QString& roomId) { return roomId == u"!muted-social:hs"; });
    InAppNotification posted = GetParam().item;
    posted.forceShow = GetParam().forced;
    int received = 0;
    QObject::connect(&bus, &InAppNotificationService::notificationPosted, [&] { ++received; });
    bus.notify(posted);
    EXPECT_EQ(received, GetParam().dropped ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, BusDrops, ::testing::Values(
    DropCase{"RoomOnScreen", item(T::message, u"!open:hs"_s), false, true},
    DropCase{"RoomOnScreenForced", item(T::message, u"!open:hs"_s), true, false},
    DropCase{"OtherRoom", item(T::message, u"!other:hs"_s), false, false},
    DropCase{"InvitationToRoomOnScreen", item(T::system, u"!open:hs"_s), false, true},
    DropCase{"SocialInRoomOnScreen", item(T::social, u"!open:hs"_s, u"post-2"_s), false, false},
    DropCase{"SocialPostOnScreen", item(T::social, u"!feed:hs"_s, u"post-1"_s), false, true},
    DropCase{"MutedRoom", item(T::message, u"!muted:hs"_s), false, true},
    DropCase{"MutedRoomForced", item(T::message, u"!muted:hs"_s), true, false},
    DropCase{"SocialInMutedSocialRoom", item(T::social, u"!muted-social:hs"_s, u"p"_s), false, false},
    DropCase{"SocialInMutedOtherRoom", item(T::social, u"!muted:hs"_s, u"p"_s), false, true},
    DropCase{"NoRoom", item(T::system, std::nullopt), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two conversation views of one room (the window's two forms, or the old view of a room replaced by the new one):
// the one going away never clears what the other shows.
TEST(BusRoomOnScreen, AViewLeavingTheScreenClearsOnlyTheRoomItReported)
{
    InAppNotificationService bus;
    int first = 0;
    int second = 0;
    bus.showRoomOnScreen(&first, u"!r:hs"_s);
    bus.showRoomOnScreen(&second, u"!r:hs"_s);
    bus.leaveScreen(&first);
    EXPECT_EQ(bus.activeRoomId(), std::optional<QString>(u"!r:hs"_s));
    EXPECT_TRUE(bus.shouldDrop(item(T::message, u"!r:hs"_s)));
    bus.leaveScreen(&second);
    EXPECT_EQ(bus.activeRoomId(), std::nullopt);
    EXPECT_FALSE(bus.shouldDrop(item(T::message, u"!r:hs"_s)));
}

// ---- the banner layer ----

class ListenerTest : public ::testing::Test
{
protected:
    InAppNotificationListener& make(QSize size = {1000, 700})
    {
        InAppNotificationListener::Navigation navigation;
        navigation.push = [this](const QString& location) { calls_.append(u"push "_s + location); };
        navigation.go = [this](const QString& location) { calls_.append(u"go "_s + location); };
        navigation.selectRoom = [this](const QString& roomId) { calls_.append(u"select "_s + roomId); };
        auto* page = new QFrame;
        page->setAutoFillBackground(true);
        listener_ = std::make_unique<InAppNotificationListener>(page, bus_, navigation);
        listener_->resize(size);
        listener_->show();
        return *listener_;
    }

    void post(const InAppNotification& n)
    {
        bus_.notify(n);
        ASSERT_TRUE(waitUntil([&] { return listener_->shownItem() && listener_->shownItem()->body == n.body; }));
    }

    InAppNotificationService bus_;
    std::unique_ptr<InAppNotificationListener> listener_;
    QStringList calls_;
};

TEST_F(ListenerTest, LaterItemsReplaceTheBannerAndHoverHoldsIt)
{
    auto& listener = make();
    for (const QString& body : {u"một"_s, u"hai"_s, u"ba"_s}) {
        auto n = item(T::message, u"!r:hs"_s);
        n.body = body;
        post(n);
    }
    EXPECT_EQ(listener.banner()->bodyLabel()->text(), u"ba"_s);
    EXPECT_TRUE(listener.autoDismissArmed());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(listener.banner(), &enter);
    EXPECT_FALSE(listener.autoDismissArmed());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(listener.banner(), &leave);
    EXPECT_TRUE(listener.autoDismissArmed());

    QTest::mouseClick(listener.banner()->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !listener.shownItem(); }));
    EXPECT_FALSE(listener.banner()->isVisible());
    EXPECT_TRUE(calls_.isEmpty());
}

TEST_F(ListenerTest, BannerShowsTheRoomChipOnlyWhenItDiffersFromTheTitle)
{
    auto& listener = make();
    auto n = item(T::message, u"!r:hs"_s);
    n.roomName = u"Phòng Kỹ thuật"_s;
    post(n);
    EXPECT_TRUE(listener.banner()->roomChip()->isVisible());
    EXPECT_EQ(listener.banner()->roomChip()->text(), u"Phòng Kỹ thuật"_s);
    n.body = u"khác"_s;
    n.roomName = n.title;
    post(n);
    EXPECT_FALSE(listener.banner()->roomChip()->isVisible());
    EXPECT_EQ(listener.banner()->closeButton()->accessibleName(), u"Đóng thông báo"_s);
}

struct TapCase
{
    const char* name;
    InAppNotification item;
    QSize window;
    QStringList calls;
};

InAppNotification routed(const QString& route)
{
    auto n = item(T::social, u"!feed:hs"_s, u"p1"_s);
    n.route = route;
    return n;
}

class TapTable : public ListenerTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTable, OpensWhatTheItemIsAbout)
{
    auto& listener = make(GetParam().window);
    listener.handleTap(GetParam().item);
    EXPECT_EQ(calls_, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Routes, TapTable, ::testing::Values(
    TapCase{"FeedRouteReplaces", routed(u" /feed "_s), {1000, 700}, {u"go /feed"_s}},
    TapCase{"OtherRoutePushes", routed(u"/profile/@a:hs"_s), {1000, 700}, {u"push /profile/@a:hs"_s}},
    TapCase{"WideWindowReplaces", item(T::message, u"!r:hs"_s), {1000, 700}, {u"select !r:hs"_s, u"go /chat/!r:hs"_s}},
    TapCase{"TallNarrowWindowPushes", item(T::message, u"!r:hs"_s), {700, 900}, {u"select !r:hs"_s, u"push /chat/!r:hs"_s}},
    TapCase{"LowNarrowWindowReplaces", item(T::system, u"!r:hs"_s), {700, 500}, {u"select !r:hs"_s, u"go /chat/!r:hs"_s}},
    TapCase{"SocialPostWithRoom", item(T::social, u"!feed:hs"_s, u"a b"_s), {1000, 700},
            {u"push /posts/a%20b?roomId=%21feed%3Ahs"_s}},
    TapCase{"SocialPostRoomWithoutPostId", item(T::social, u"social_post:$xyz"_s), {1000, 700}, {u"push /posts/%24xyz"_s}},
    TapCase{"SocialNullPost", item(T::social, u"!feed:hs"_s, u"null"_s), {1000, 700}, {u"go /feed"_s}},
    TapCase{"NothingToOpen", item(T::system, std::nullopt), {1000, 700}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tap opens the room; the room counts as on screen only once its conversation view reports itself shown.
TEST_F(ListenerTest, TapOnARoomOpensItAndItsItemsAreDroppedOnceItsConversationIsOnScreen)
{
    auto& listener = make();
    post(item(T::message, u"!r:hs"_s));
    QTest::mouseClick(listener.banner(), Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(calls_, (QStringList{u"select !r:hs"_s, u"go /chat/!r:hs"_s}));
    EXPECT_EQ(bus_.activeRoomId(), std::nullopt);
    EXPECT_FALSE(bus_.shouldDrop(item(T::message, u"!r:hs"_s)));
    int conversation = 0;
    bus_.showRoomOnScreen(&conversation, u"!r:hs"_s);
    EXPECT_TRUE(bus_.shouldDrop(item(T::message, u"!r:hs"_s)));
    bus_.leaveScreen(&conversation);
    EXPECT_FALSE(bus_.shouldDrop(item(T::message, u"!r:hs"_s)));
}

// ---- looks ----

TEST_F(ListenerTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        qApp->setPalette((dark ? AppTheme::dark() : AppTheme::light()).palette());
        auto& listener = make({900, 420});
        auto n = item(T::message, u"!r:hs"_s);
        n.roomName = u"Phòng Kỹ thuật & Hạ tầng"_s;
        n.body = u"Anh ơi, bản kế hoạch triển khai hệ thống mới đã cập nhật xong, anh xem giúp em phần ngân sách "
                 u"và tiến độ quý sau nhé, có mấy điểm cần chốt trước thứ Sáu."_s;
        post(n);
        QTest::qWait(InAppNotificationListener::kAnimationMs + 100);
        saveShot(listener, dark ? u"banner_dark"_s : u"banner_light"_s);

        SystemNotificationsScreen screen;
        screen.resize(480, 640);
        screen.show();
        QTest::qWait(30);
        EXPECT_EQ(screen.findChildren<QFrame*>(u"SystemNoticeCard"_s).size(), SystemNotificationsScreen::kSampleCount);
        saveShot(screen, dark ? u"system_notifications_dark"_s : u"system_notifications_light"_s);

        NewDeviceLoginAlert alert;
        alert.deviceId = u"QWERTYUIOP"_s;
        alert.displayName = u"Chrome trên Windows"_s;
        alert.lastSeenIp = u"203.0.113.7"_s;
        alert.lastSeenAt = QDateTime(QDate(2026, 12, 17), QTime(7, 5));
        NewDeviceAlertDialog dialog(alert);
        dialog.show();
        QTest::qWait(30);
        saveShot(dialog, dark ? u"new_device_alert_dark"_s : u"new_device_alert_light"_s);
        SignOutStrangeDeviceDialog confirm(alert.displayName, alert.deviceId);
        confirm.show();
        QTest::qWait(30);
        saveShot(confirm, dark ? u"sign_out_device_dark"_s : u"sign_out_device_light"_s);
        listener_.reset();
    }
    qApp->setPalette(QPalette());
}

// ---- new-device alert texts ----

TEST(NewDeviceAlertTexts, DetailLineAndConfirmation)
{
    NewDeviceLoginAlert alert;
    alert.deviceId = u"DEV1"_s;
    alert.displayName = u"Điện thoại"_s;
    EXPECT_EQ(NewDeviceAlertDialog::detailLine(alert), u"Chưa xác thực · Hoạt động cuối Vừa xong · DEV1"_s);
    alert.lastSeenAt = QDateTime(QDate(2026, 1, 2), QTime(9, 4));
    alert.lastSeenIp = u"10.0.0.2"_s;
    EXPECT_EQ(NewDeviceAlertDialog::detailLine(alert), u"Chưa xác thực · Hoạt động cuối 09:04 · 10.0.0.2 · DEV1"_s);

    SignOutStrangeDeviceDialog confirm(alert.displayName, alert.deviceId);
    EXPECT_EQ(confirm.text(), u"Hệ thống sẽ ngay lập tức hủy phiên đăng nhập của thiết bị \"Điện thoại\" (DEV1)."_s);

    // Only the two answers close the alert.
    NewDeviceAlertDialog dialog(alert);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.itsMeButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace zv
