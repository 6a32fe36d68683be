// The room lists over a real account on the local homeserver: the account's rooms in the wide pane and in the
// narrow list, the room options' pin, mute and unread reaching the server and moving the rows, and marking
// every room read.
#include "app/feature_screens.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "app/room_service_setup.h"
#include "app/root_view.h"
#include "app/router_view.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/theme/theme_providers.h"
#include "features/room_list/chat_list_screen.h"
#include "features/room_list/room_list_model.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_list_pane.h"
#include "features/room_list/room_list_view.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "features/workspace_rooms/room_options_menu.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "core/matrix/providers/room_providers.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/build_paths.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class RoomListsOverAccount : public test::ShellOverAccountFixture
{
protected:
    template <class Model>
    static QStringList keysOf(const Model& model)
    {
        QStringList keys;
        for (int row = 0; row < model.rowCount(); ++row)
            keys.append(model.keyAt(row));
        return keys;
    }

    static std::optional<RoomInfo> recordIn(const RoomListModel& model, const QString& roomId)
    {
        const int row = model.rowOfKey(RoomListModel::keyOf(roomId));
        const SlidingRoomListItem* item = row < 0 ? nullptr : model.itemAt(row);
        return item && item->roomInfo ? std::optional<RoomInfo>(*item->roomInfo) : std::nullopt;
    }

    // Runs the room options entry `key` of `roomId` as a user choosing it in the menu.
    void choose(QWidget* parent, const RoomListModel& model, const QString& roomId, const QString& key)
    {
        const std::optional<RoomInfo> info = recordIn(model, roomId);
        ASSERT_TRUE(info.has_value()) << roomId.toStdString();
        RoomOptionsActions actions;
        actions.services = shell_->roomList();
        const std::vector<RoomOptionEntry> entries = RoomOptionsMenu::buildEntries({}, parent, {}, {}, *info, actions);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&key](const RoomOptionEntry& candidate) { return candidate.key == key; });
        ASSERT_NE(entry, entries.end()) << key.toStdString();
        entry->onTap();
    }
};

TEST_F(RoomListsOverAccount, ListsTheRoomsInBothPanesAndTheOptionsReachTheServer)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"list-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"list-bob"_s), 60s);

    MatrixService& service = startService();
    test::runTask(service.initialize(), 60s);
    attachShell(service);
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);

    const QString plans = createRoom(service.client(), {{"name", "Kế hoạch"}, {"preset", "private_chat"}});
    const QString pinned = createRoom(service.client(), {{"name", "Ghim lên đầu"}, {"preset", "private_chat"}});
    const QString quiet = createRoom(service.client(), {{"name", "Im lặng"}, {"preset", "private_chat"}});
    auto bobApi = apiFor(bob);
    const auto invited = test::runTask(bobApi->request(
        "POST", matrix::Api::clientPath({u"createRoom"_s}), {},
        nlohmann::json{{"name", "Phòng của Bob"}, {"invite", nlohmann::json::array({alice.userId.toStdString()})}}));
    const QString bobsRoom = platform::json::readString(invited, "room_id");
    ASSERT_FALSE(plans.isEmpty() || pinned.isEmpty() || quiet.isEmpty() || bobsRoom.isEmpty());
    const QStringList all{u"room:"_s + plans, u"room:"_s + pinned, u"room:"_s + quiet, u"room:"_s + bobsRoom};
    const auto holdsAll = [&all](const auto& model) {
        const QStringList keys = keysOf(model);
        for (const QString& key : all) {
            if (!keys.contains(key))
                return false;
        }
        return true;
    };

    // The wide window: the workspace's room list pane lists them.
    setOnboardingSeen();
    mount(service);
    auto* main = qobject_cast<MainShellPage*>(root_->routerView()->currentPage());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->showsWide());
    auto* pane = main->wideForm()->findChild<WebRoomListPane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return holdsAll(*pane->model()); }, 60s)) << keysOf(*pane->model()).join(u", "_s).toStdString();
    // The invitation comes first, under its own header.
    EXPECT_EQ(pane->model()->keyAt(0), u"header:invitations"_s);
    EXPECT_EQ(pane->model()->keyAt(1), u"room:"_s + bobsRoom);
    // A tap selects the room in the workspace.
    auto* scaffold = qobject_cast<WebDesktopScaffold*>(main->wideForm());
    ASSERT_NE(scaffold, nullptr);
    const int plansRow = pane->model()->rowOfKey(u"room:"_s + plans);
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {},
                      pane->listView()->visualRect(pane->model()->index(plansRow)).center());
    EXPECT_EQ(scaffold->controller().selectedRoomId(), std::optional<QString>(plans));
    QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
    for (const auto& [mode, name] : {std::pair{ThemeMode::dark, u"room-list-wide-pane-dark"_s},
                                     std::pair{ThemeMode::light, u"room-list-wide-pane-light"_s}}) {
        providers_.read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
        EXPECT_TRUE(root_->grab().save(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u'/' + name + u".png"_s));
    }

    // The narrow window: the room list screen lists them too.
    root_->resize(480, 860);
    QCoreApplication::processEvents();
    ASSERT_FALSE(main->showsWide());
    auto* screen = main->narrowForm()->findChild<ChatListScreen*>();
    ASSERT_NE(screen, nullptr);
    const RoomListModel& list = *screen->model();
    ASSERT_TRUE(test::waitUntil([&] { return holdsAll(list); }, 30s)) << keysOf(list).join(u", "_s).toStdString();
    EXPECT_EQ(list.keyAt(0), u"invite-header"_s);
    EXPECT_EQ(list.keyAt(1), u"room:"_s + bobsRoom);
    // A right click on a tile opens the room's options as a sheet with its preview.
    {
        QListView* view = screen->listView();
        const QRect tile = view->visualRect(list.index(list.rowOfKey(u"room:"_s + plans)));
        QContextMenuEvent click(QContextMenuEvent::Mouse, tile.center(), view->viewport()->mapToGlobal(tile.center()));
        QCoreApplication::sendEvent(view->viewport(), &click);
        QWidget* sheet = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (sheet = root_->window()->findChild<QWidget*>(u"room_options_sheet"_s)); }, 5s));
        EXPECT_NE(sheet->findChild<QWidget*>(u"room_option_mark_unread"_s), nullptr);
        sheet->close();
        sheet->deleteLater();
        QCoreApplication::processEvents();
    }

    // Pin: the server holds the favourite tag and the room moves up to right under the invitation.
    choose(screen, list, pinned, u"room_option_toggle_pin"_s);
    auto aliceApi = apiFor(alice);
    const auto tagged = [&] {
        const auto tags = test::runTask(aliceApi->request(
            "GET", matrix::Api::clientPath({u"user"_s, alice.userId, u"rooms"_s, pinned, u"tags"_s}), {}, {}));
        return tags.contains("tags") && tags["tags"].contains("m.favourite");
    };
    ASSERT_TRUE(test::waitUntil(tagged, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return list.keyAt(2) == u"room:"_s + pinned; }, 30s))
        << keysOf(list).join(u", "_s).toStdString();

    // Mute: the server holds a rule for the room that does not notify, and the row shows the room muted.
    choose(screen, list, quiet, u"room_option_toggle_mute"_s);
    const auto silenced = [&] {
        try {
            const auto rule = test::runTask(aliceApi->request(
                "GET", matrix::Api::clientPath({u"pushrules"_s, u"global"_s, u"override"_s, quiet}), {}, {}));
            const auto actions = rule.value("actions", nlohmann::json::array());
            return actions.empty() || actions.dump().find("dont_notify") != std::string::npos;
        } catch (...) {
            return false;
        }
    };
    ASSERT_TRUE(test::waitUntil(silenced, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return recordIn(list, quiet) && recordIn(list, quiet)->isMuted; }, 30s));

    // Unread: the server holds the marked-unread flag and the row counts as unread.
    choose(screen, list, plans, u"room_option_mark_unread"_s);
    const auto markedUnread = [&] {
        try {
            const auto data = test::runTask(aliceApi->request(
                "GET", matrix::Api::clientPath({u"user"_s, alice.userId, u"rooms"_s, plans, u"account_data"_s,
                                               u"m.marked_unread"_s}),
                {}, {}));
            return data.value("unread", false);
        } catch (...) {
            return false;
        }
    };
    ASSERT_TRUE(test::waitUntil(markedUnread, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return recordIn(list, plans) && recordIn(list, plans)->isUnread; }, 30s));
    for (const auto& [mode, name] : {std::pair{ThemeMode::dark, u"room-list-narrow-synapse-dark"_s},
                                     std::pair{ThemeMode::light, u"room-list-narrow-synapse-light"_s}}) {
        providers_.read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
        EXPECT_TRUE(root_->grab().save(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u'/' + name + u".png"_s));
    }

    // Search: one character filters the rows only; typing on to a word searches the messages once the typing
    // settles, and a hit opens its room at the message.
    const auto sent = test::runTask(aliceApi->request(
        "PUT", matrix::Api::clientPath({u"rooms"_s, plans, u"send"_s, u"m.room.message"_s, u"list-search-1"_s}), {},
        nlohmann::json{{"msgtype", "m.text"}, {"body", "Báo cáo doanh thu quý ba"}}));
    const QString eventId = platform::json::readString(sent, "event_id");
    ASSERT_FALSE(eventId.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] {
        const auto record = recordIn(list, plans);
        return record && record->lastMessage && record->lastMessage->contains(u"doanh thu"_s);
    }, 30s));
    screen->searchField()->setText(u"d"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->messageResults(), nullptr);
    screen->searchField()->setText(u"do"_s);
    ASSERT_NE(screen->messageResults(), nullptr);
    MessageSearchResults* results = screen->messageResults();
    QSignalSpy searches(results, &MessageSearchResults::searchStarted);
    screen->searchField()->setText(u"doanh"_s);
    screen->searchField()->setText(u"doanh thu"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !results->hits().isEmpty(); }, 30s));
    EXPECT_EQ(searches.count(), 1);
    EXPECT_EQ(results->hits().first().eventId, eventId);
    EXPECT_EQ(keysOf(list), QStringList{u"room:"_s + plans});
    for (const auto& [mode, name] : {std::pair{ThemeMode::dark, u"room-list-search-hits-dark"_s},
                                     std::pair{ThemeMode::light, u"room-list-search-hits-light"_s}}) {
        providers_.read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
        EXPECT_TRUE(root_->grab().save(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u'/' + name + u".png"_s));
    }
    QListView* hits = results->listView();
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, {}, hits->visualRect(hits->model()->index(0, 0)).center());
    ASSERT_TRUE(test::waitUntil([&] { return location() == u"/chats/"_s + plans; }, 10s)) << location().toStdString();
    // The room's screen takes the request once and flashes the message.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* chat = test::firstVisible<ChatDetailScreen>(*root_);
        return chat && chat->roomId() == plans && chat->messageList()
            && chat->messageList()->highlightedMessageId() == std::optional<QString>(eventId);
    }, 30s)) << [&] {
        auto* chat = test::firstVisible<ChatDetailScreen>(*root_);
        if (!chat)
            return std::string("no chat screen");
        std::string out = "room " + chat->roomId().toStdString() + " visible "
            + std::to_string(chat->messageList() ? chat->messageList()->visibleMessages().size() : -1)
            + " pending " + std::to_string(providers_.read(chatJumpToEventProvider).value().has_value());
        if (auto* snack = SnackBarOverlay::current(chat->messageList()))
            out += " snack " + snack->text().toStdString();
        return out;
    }();
    EXPECT_FALSE(providers_.read(chatJumpToEventProvider).value().has_value());
    router_->router().pop();
    QCoreApplication::processEvents();
    screen->searchField()->clear();

    // Mark all read: the marked room is read again and the snack bar counts it.
    screen->markAllAsRead();
    ASSERT_TRUE(test::waitUntil([&] { return recordIn(list, plans) && !recordIn(list, plans)->isUnread; }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return SnackBarOverlay::current(screen->window()) != nullptr; }, 10s));
    EXPECT_TRUE(SnackBarOverlay::current(screen->window())->text().startsWith(u"✓ Đã đánh dấu "_s))
        << SnackBarOverlay::current(screen->window())->text().toStdString();
    EXPECT_FALSE(markedUnread());
}

} // namespace
} // namespace zv
