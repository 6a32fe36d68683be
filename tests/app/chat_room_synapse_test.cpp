// The conversation screen over a real account on the local homeserver: a room opens full screen on a narrow
// window and in the workspace's centre pane on a wide one, opening it moves the read marker and the receipt to
// the newest main-timeline message (not a thread reply), and an invitation is accepted or declined.
#include "app/root_view.h"
#include "app/router_view.h"
#include "app/shell_adapters.h"
#include "app/screen_page_overlay.h"
#include "core/matrix/threads/open_thread_registry.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/chat_room/pinned/pinned_messages_banner.h"
#include "features/chat_room/room_info/room_info_sheet.h"
#include "features/room_list/chat_list_screen.h"
#include "features/room_list/room_list_model.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_list_pane.h"
#include "features/room_list/room_list_view.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ChatRoomOverAccount : public test::ShellOverAccountFixture
{
protected:
    static QString send(const test::TestUser& user, const QString& roomId, const QString& txn, nlohmann::json content)
    {
        return platform::json::readString(call(user, "PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, txn},
                                               std::move(content)),
                                          "event_id");
    }

    static QString fullyReadOf(const test::TestUser& user, const QString& roomId)
    {
        try {
            return platform::json::readString(call(user, "GET", {u"user"_s, user.userId, u"rooms"_s, roomId,
                                                                 u"account_data"_s, u"m.fully_read"_s}),
                                              "event_id");
        } catch (const std::exception&) {
            return {};
        }
    }

    // The events `reader` has a public read receipt on in the room, as another member's sync shows them.
    static QStringList readReceiptsOf(const test::TestUser& observer, const test::TestUser& reader,
                                      const QString& roomId)
    {
        QStringList events;
        const nlohmann::json sync = freshSync(observer);
        const std::string room = roomId.toStdString();
        if (!sync.contains("rooms") || !sync["rooms"].contains("join") || !sync["rooms"]["join"].contains(room))
            return events;
        const nlohmann::json& ephemeral = sync["rooms"]["join"][room]["ephemeral"]["events"];
        for (const nlohmann::json& event : ephemeral) {
            if (event.value("type", "") != "m.receipt")
                continue;
            for (const auto& [eventId, kinds] : event["content"].items()) {
                if (kinds.contains("m.read") && kinds["m.read"].contains(reader.userId.toStdString()))
                    events.append(QString::fromStdString(eventId));
            }
        }
        return events;
    }

    QString membershipOf(const test::TestUser& user, const QString& roomId, const test::TestUser& asker)
    {
        const nlohmann::json state = stateOf(asker, roomId, u"m.room.member"_s, user.userId);
        return state.is_object() ? QString::fromStdString(state.value("membership", "")) : QString();
    }

    // Answers the next decline confirmation with its red button.
    static void confirmNextDialog()
    {
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == u"decline_confirmation"_s && widget->isVisible()) {
                    qobject_cast<QDialog*>(widget)->accept();
                    poll->deleteLater();
                    return;
                }
            }
        });
        poll->start(50);
    }
};

TEST_F(ChatRoomOverAccount, OpeningMarksTheNewestMainMessageReadNotAThreadReply)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"chat-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"chat-bob"_s), 60s);
    const QString room = createRoomAs(bob, {{"name", "Kế hoạch quý"}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);
    const QString main = send(bob, room, u"main-1"_s, {{"msgtype", "m.text"}, {"body", "Lịch họp sáng mai"}});
    const QString reply = send(bob, room, u"thread-1"_s,
                               {{"msgtype", "m.text"}, {"body", "Trong luồng"},
                                {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", main.toStdString()}}}});
    ASSERT_FALSE(main.isEmpty() || reply.isEmpty());

    MatrixService& service = signIn(alice);
    show(u"/chats/"_s + room, QSize(480, 860));
    ASSERT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>() != nullptr; }, 30s));
    auto* screen = shown<ChatDetailScreen>();
    EXPECT_FALSE(screen->isEmbedded());
    EXPECT_EQ(screen->roomId(), room);
    EXPECT_EQ(roomService().activeRoomId(), std::optional<QString>(room));

    ASSERT_TRUE(test::waitUntil([&] { return fullyReadOf(alice, room) == main; }, 30s)) << fullyReadOf(alice, room).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return readReceiptsOf(bob, alice, room).contains(main); }, 30s));
    EXPECT_FALSE(readReceiptsOf(bob, alice, room).contains(reply));
    EXPECT_EQ(fullyReadOf(alice, room), main);
    (void)service;
}

// The threads Alice has open are hers: once the account switches to Bob, who is in the same room, the chat screen
// answers for Bob, and Alice's open thread counts again when she is back.
TEST_F(ChatRoomOverAccount, OpenThreadsOfTwoAccountsStayApartAcrossAnAccountSwitch)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"thr-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"thr-bob"_s), 60s);
    const QString room = createRoomAs(alice, {{"name", "Luồng chung"}, {"preset", "private_chat"},
                                              {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    join(bob, room);
    const QString root = send(alice, room, u"root-1"_s, {{"msgtype", "m.text"}, {"body", "Bàn về ngân sách"}});

    MatrixService& service = signIn(bob);
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    ASSERT_EQ(service.client().userId(), alice.userId);
    show(u"/chats/"_s + room, QSize(480, 860));
    ASSERT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>() != nullptr; }, 30s));
    EXPECT_EQ(OpenThreadRegistry::activeAccount, alice.userId);
    OpenThreadRegistry::open(room, root); // what Alice's thread view records when it opens
    EXPECT_TRUE(OpenThreadRegistry::isOpen(room, root));

    // The account switches with the chat screen on; the room is opened again as a user would.
    const auto openRoomAs = [&](const test::TestUser& user) {
        test::runTask(service.switchAccount(user.userId), 60s);
        ASSERT_EQ(service.client().userId(), user.userId);
        router().go(u"/chats/"_s + room);
        settle();
        ASSERT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>() != nullptr; }, 30s));
        ASSERT_TRUE(test::waitUntil([&] { return OpenThreadRegistry::activeAccount == user.userId; }, 30s))
            << OpenThreadRegistry::activeAccount.toStdString();
    };
    openRoomAs(bob);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(room, root));
    openRoomAs(alice);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(room, root));

    OpenThreadRegistry::resetAccount(alice.userId);
    OpenThreadRegistry::resetAccount(bob.userId);
}

TEST_F(ChatRoomOverAccount, ARoomTappedInTheListOpensInBothForms)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"chat-forms-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"chat-forms-bob"_s), 60s);
    const QString room = createRoomAs(bob, {{"name", "Phòng Thiết kế"}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);
    send(bob, room, u"hello-1"_s, {{"msgtype", "m.text"}, {"body", "Chào cả nhóm"}});

    signIn(alice);
    show(u"/"_s, QSize(1100, 760));
    auto* main = qobject_cast<MainShellPage*>(root_->routerView()->currentPage());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->showsWide());
    auto* pane = main->wideForm()->findChild<WebRoomListPane*>();
    ASSERT_NE(pane, nullptr);
    const QString key = u"room:"_s + room;
    ASSERT_TRUE(test::waitUntil([&] { return pane->model()->rowOfKey(key) >= 0; }, 60s));
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {},
                      pane->listView()->visualRect(pane->model()->index(pane->model()->rowOfKey(key))).center());
    ASSERT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>() != nullptr; }, 10s));
    auto* embedded = shown<ChatDetailScreen>();
    EXPECT_TRUE(embedded->isEmbedded());
    EXPECT_EQ(embedded->roomId(), room);
    EXPECT_EQ(shell_->workspace().notificationActiveRoom(), std::optional<QString>(room));
    EXPECT_TRUE(test::waitUntil([&] { return embedded->header()->titleText() == u"Phòng Thiết kế"_s; }, 30s));
    // The pane's buttons toggle the right pane's tabs.
    auto* scaffold = qobject_cast<WebDesktopScaffold*>(main->wideForm());
    ASSERT_NE(scaffold, nullptr);
    QTest::mouseClick(embedded->header()->button(ChatRoomHeader::Button::search), Qt::LeftButton);
    EXPECT_EQ(scaffold->controller().rightTab(), std::optional<RightPanelTab>(RightPanelTab::search));
    QTest::mouseClick(embedded->header()->button(ChatRoomHeader::Button::search), Qt::LeftButton);
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"chat-room-wide-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
    setMode(ThemeMode::light);

    // The narrow window: the room list's tap opens the room full screen.
    root_->resize(480, 860);
    settle();
    ASSERT_FALSE(main->showsWide());
    auto* list = main->narrowForm()->findChild<ChatListScreen*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return list->model()->rowOfKey(key) >= 0; }, 30s));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {},
                      list->listView()->visualRect(list->model()->index(list->model()->rowOfKey(key))).center());
    ASSERT_TRUE(test::waitUntil([&] {
        auto* full = shown<ChatDetailScreen>();
        return full && !full->isEmbedded();
    }, 10s));
    EXPECT_EQ(location(), u"/chats/"_s + room);
    EXPECT_EQ(shown<ChatDetailScreen>()->roomId(), room);
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"chat-room-narrow-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
}

TEST_F(ChatRoomOverAccount, ThePinnedBannerFollowsTheRoomsPinsAndTheWallOpensAsAPage)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"chat-pins-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"chat-pins-bob"_s), 60s);
    const QString room = createRoomAs(bob, {{"name", "Phòng Ghim"}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);
    const QString first = send(bob, room, u"pin-1"_s, {{"msgtype", "m.text"}, {"body", "Lịch trực tuần này"}});
    const QString second = send(bob, room, u"pin-2"_s,
                                {{"msgtype", "m.text"}, {"body", "Họp toàn nhóm lúc <b>9 giờ</b> &amp; mang laptop"}});
    const auto pin = [&](const QStringList& ids) {
        nlohmann::json pinned = nlohmann::json::array();
        for (const QString& id : ids)
            pinned.push_back(id.toStdString());
        call(bob, "PUT", {u"rooms"_s, room, u"state"_s, u"m.room.pinned_events"_s, QString()},
             nlohmann::json::object({{"pinned", pinned}}));
    };
    pin({first});

    signIn(alice);
    show(u"/chats/"_s + room, QSize(480, 860));
    ASSERT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>() != nullptr; }, 30s));
    auto* screen = shown<ChatDetailScreen>();
    PinnedMessagesBanner* banner = screen->pinnedBanner();
    ASSERT_TRUE(test::waitUntil([&] { return banner->content().has_value(); }, 30s));
    EXPECT_EQ(banner->content()->title, u"Tin nhắn đã ghim"_s);
    EXPECT_EQ(banner->content()->preview, u"Lịch trực tuần này"_s);

    pin({first, second});
    ASSERT_TRUE(test::waitUntil([&] { return banner->content() && banner->content()->count == 2; }, 30s));
    EXPECT_EQ(banner->content()->title, u"Đã ghim (2)"_s);
    EXPECT_EQ(banner->content()->eventId, second);
    EXPECT_EQ(banner->content()->preview, u"Họp toàn nhóm lúc 9 giờ & mang laptop"_s);
    EXPECT_TRUE(banner->isVisible());
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"chat-room-pinned-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
    setMode(ThemeMode::light);

    // The list button opens the room's pinned messages page.
    QTest::mouseClick(banner->listButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return location() == u"/chat/"_s + room + u"/pinned"_s; }, 10s))
        << location().toStdString();
    router().pop();
    ASSERT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>() != nullptr; }, 10s));
    screen = shown<ChatDetailScreen>();

    // The group's wall opens as a page over the window from the info sheet.
    screen->showChatInfo();
    RoomInfoSheet* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (sheet = screen->window()->findChild<RoomInfoSheet*>()) != nullptr; }, 10s));
    ASSERT_TRUE(sheet->isGroup());
    QTest::mouseClick(sheet->action(u"Tường nhóm"_s), Qt::LeftButton);
    ScreenPageOverlay* page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (page = screen->window()->findChild<ScreenPageOverlay*>()) != nullptr; }, 10s));
    EXPECT_EQ(page->geometry(), screen->window()->rect());
    page->close();

    // Unpinned everything: no banner.
    pin({});
    screen = shown<ChatDetailScreen>();
    EXPECT_TRUE(test::waitUntil([&] { return !screen->pinnedBanner()->content().has_value(); }, 30s));
    EXPECT_FALSE(screen->pinnedBanner()->isVisible());
}

TEST_F(ChatRoomOverAccount, AnInvitationIsAcceptedByJoiningAndDeclinedByLeavingToTheList)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"chat-invite-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"chat-invite-bob"_s), 60s);
    const QString accepted = createRoomAs(bob, {{"name", "Nhóm Marketing"}, {"preset", "private_chat"},
                                                {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    const QString declined = createRoomAs(bob, {{"name", "Nhóm lạ"}, {"preset", "private_chat"},
                                                {"invite", nlohmann::json::array({alice.userId.toStdString()})}});

    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomById(accepted) && roomService().getRoomById(declined); }, 60s));
    show(u"/chats/"_s + accepted, QSize(480, 860));
    ASSERT_TRUE(test::waitUntil([&] {
        auto* screen = shown<ChatDetailScreen>();
        return screen && screen->invitationBanner();
    }, 30s));
    auto* screen = shown<ChatDetailScreen>();
    EXPECT_TRUE(screen->invitationBanner()->isGroup());
    EXPECT_EQ(screen->invitationBanner()->texts().title, u"Bạn được mời tham gia nhóm \"Nhóm Marketing\""_s);
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"chat-room-invitation-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
    setMode(ThemeMode::light);
    screen->invitationBanner()->acceptButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return membershipOf(alice, accepted, bob) == u"join"_s; }, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>()->invitationBanner() == nullptr; }, 30s));

    show(u"/chats/"_s + declined, QSize(480, 860));
    ASSERT_TRUE(test::waitUntil([&] {
        auto* shownScreen = shown<ChatDetailScreen>();
        return shownScreen && shownScreen->roomId() == declined && shownScreen->invitationBanner();
    }, 30s));
    confirmNextDialog();
    shown<ChatDetailScreen>()->invitationBanner()->declineButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return location() == u"/chat"_s; }, 30s));
    EXPECT_EQ(membershipOf(alice, declined, bob), u"leave"_s);
}

} // namespace
} // namespace zv
