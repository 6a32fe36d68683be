// The workspace's room column over a real account on the local homeserver: the room options pin (renumbering
// favourites whose orders cannot be halved), move to the top, mark unread, mute and unmute, and leave and forget
// after confirming, each read back from the server; a direct chat's row named after its peer; and the message
// hits of a search in the pane.
#include "core/matrix/providers/room_providers.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_list_pane.h"
#include "features/workspace_rooms/web_room_row_delegate.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class WorkspaceRoomsOverAccount : public test::ShellOverAccountFixture
{
protected:
    std::optional<RoomInfo> shownRoom(const QString& roomId) const
    {
        const int row = pane_->model()->rowOfKey(WebRoomListModel::keyOf(roomId));
        const RoomPaneEntry* entry = pane_->model()->entryAt(row);
        return entry && entry->room ? std::optional<RoomInfo>(*entry->room) : std::nullopt;
    }

    // Chooses the option `key` in the room's pointer menu, as a user does after a right click on its row.
    void choose(const QString& roomId, const QString& key)
    {
        QWidget* menu = pane_->openRoomOptions(roomId, pane_->mapToGlobal(QPoint(120, 200)));
        ASSERT_NE(menu, nullptr) << roomId.toStdString();
        auto* entry = menu->findChild<QAbstractButton*>(key);
        ASSERT_NE(entry, nullptr) << key.toStdString();
        QTest::mouseClick(entry, Qt::LeftButton);
    }

    QString snack() const
    {
        const SnackBarOverlay* shown = SnackBarOverlay::current(pane_->window());
        return shown ? shown->text() : QString();
    }

    void dropSnack()
    {
        if (SnackBarOverlay* shown = SnackBarOverlay::current(pane_->window()))
            delete shown;
    }

    std::optional<double> favouriteOrder(const test::TestUser& user, const QString& roomId)
    {
        const auto tags = call(user, "GET", {u"user"_s, user.userId, u"rooms"_s, roomId, u"tags"_s});
        if (!tags.contains("tags") || !tags["tags"].contains("m.favourite"))
            return std::nullopt;
        return tags["tags"]["m.favourite"].value("order", -1.0);
    }

    WebRoomListPane* pane_ = nullptr;
};

TEST_F(WorkspaceRoomsOverAccount, TheOptionsReachTheServerAndTheSearchFindsMessages)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"pane-alice"_s), 60s);
    MatrixService& service = startService();
    test::runTask(service.initialize(), 60s);
    attachShell(service);
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);

    const QString plans = createRoom(service.client(), {{"name", "Kế hoạch"}, {"preset", "private_chat"}});
    const QString reports = createRoom(service.client(), {{"name", "Báo cáo"}, {"preset", "private_chat"}});
    const QString design = createRoom(service.client(), {{"name", "Thiết kế"}, {"preset", "private_chat"}});
    const QString old = createRoom(service.client(), {{"name", "Phòng cũ"}, {"preset", "private_chat"}});
    ASSERT_FALSE(plans.isEmpty() || reports.isEmpty() || design.isEmpty() || old.isEmpty());
    // A favourite whose order is too small to halve: pinning another room renumbers both.
    call(alice, "PUT", {u"user"_s, alice.userId, u"rooms"_s, reports, u"tags"_s, u"m.favourite"_s},
         nlohmann::json{{"order", 0.003}});

    setOnboardingSeen();
    mount(service);
    auto* main = qobject_cast<MainShellPage*>(root_->routerView()->currentPage());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->showsWide());
    pane_ = main->wideForm()->findChild<WebRoomListPane*>();
    ASSERT_NE(pane_, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto record = shownRoom(reports);
        return shownRoom(plans) && shownRoom(design) && shownRoom(old) && record && record->isFavourite;
    }, 60s));

    // Settings: the room's settings dialog opens over the window.
    choose(design, u"room_option_settings"_s);
    QDialog* settings = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        return (settings = root_->window()->findChild<QDialog*>(u"room_settings_dialog"_s)) && settings->isVisible();
    }, 10s));
    settings->reject();
    QCoreApplication::processEvents();

    // Pin: both favourites renumbered, the newly pinned one first.
    choose(plans, u"room_option_toggle_pin"_s);
    ASSERT_TRUE(test::waitUntil([&] { return favouriteOrder(alice, plans) == std::optional<double>(0.1); }, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return favouriteOrder(alice, reports) == std::optional<double>(0.5); }, 30s))
        << favouriteOrder(alice, reports).value_or(-1);
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 10s));
    EXPECT_EQ(snack(), u"📌 Đã ghim \"Kế hoạch\" lên đầu danh sách"_s);
    dropSnack();
    ASSERT_TRUE(test::waitUntil([&] {
        const RoomPaneEntry* header = pane_->model()->entryAt(pane_->model()->rowOfKey(u"header:pinned"_s));
        return header && header->headerText == u"ĐÃ GHIM (2)"_s;
    }, 30s));

    // Move to the top: half of the first order.
    choose(reports, u"room_option_move_pin_top"_s);
    ASSERT_TRUE(test::waitUntil([&] { return favouriteOrder(alice, reports) == std::optional<double>(0.05); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return snack() == u"📌 Đã đưa \"Báo cáo\" lên đầu danh sách ghim"_s; }, 10s));
    dropSnack();

    // Mark unread: the server holds the flag and the row shows it.
    choose(design, u"room_option_mark_unread"_s);
    const auto markedUnread = [&] {
        try {
            return call(alice, "GET", {u"user"_s, alice.userId, u"rooms"_s, design, u"account_data"_s,
                                       u"m.marked_unread"_s})
                .value("unread", false);
        } catch (...) {
            return false;
        }
    };
    ASSERT_TRUE(test::waitUntil(markedUnread, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return shownRoom(design) && shownRoom(design)->isUnread; }, 30s));
    dropSnack();

    // Mute, then unmute: the room's push rule on the server follows both ways.
    const auto silenced = [&] {
        try {
            const auto rule = call(alice, "GET", {u"pushrules"_s, u"global"_s, u"override"_s, design});
            const auto actions = rule.value("actions", nlohmann::json::array());
            return actions.empty() || actions.dump().find("dont_notify") != std::string::npos;
        } catch (...) {
            return false;
        }
    };
    choose(design, u"room_option_toggle_mute"_s);
    ASSERT_TRUE(test::waitUntil(silenced, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return shownRoom(design) && shownRoom(design)->isMuted; }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return snack() == u"🔕 Đã tắt thông báo cho \"Thiết kế\""_s; }, 10s));
    dropSnack();
    choose(design, u"room_option_toggle_mute"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !silenced(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return shownRoom(design) && !shownRoom(design)->isMuted; }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return snack() == u"🔔 Đã bật thông báo cho \"Thiết kế\""_s; }, 10s));
    dropSnack();

    // Leave after confirming: the room is left and forgotten, and the pane lets it go.
    choose(old, u"room_option_leave"_s);
    QDialog* confirm = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (confirm = root_->window()->findChild<QDialog*>(u"room_leave_confirm"_s)); }, 5s));
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"room_leave_confirm_button"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return snack() == u"Đã rời khỏi nhóm"_s; }, 30s)) << snack().toStdString();
    const auto joined = call(alice, "GET", {u"joined_rooms"_s});
    EXPECT_EQ(joined["joined_rooms"].dump().find(old.toStdString()), std::string::npos);
    // A forgotten room no longer answers its member's questions about it.
    EXPECT_ANY_THROW(call(alice, "GET", {u"rooms"_s, old, u"messages"_s}));
    EXPECT_TRUE(test::waitUntil([&] { return !shownRoom(old); }, 30s));
    dropSnack();

    // A direct chat without a name of its own: its row is titled with the peer's name.
    const test::TestUser bob = test::runTask(test::registerUser(u"pane-bob"_s), 60s);
    setDisplayName(bob, u"Bình Trần"_s);
    const QString direct = createRoomAs(alice, {{"preset", "trusted_private_chat"}, {"is_direct", true},
                                                {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    join(bob, direct);
    call(alice, "PUT", {u"user"_s, alice.userId, u"account_data"_s, u"m.direct"_s},
         nlohmann::json{{bob.userId.toStdString(), nlohmann::json::array({direct.toStdString()})}});
    const auto directTitle = [&] {
        const auto record = shownRoom(direct);
        return record ? pane_->rowDelegate()->titleAndPicture(*record).title : QString();
    };
    ASSERT_TRUE(test::waitUntil([&] {
        pane_->listView()->viewport()->repaint();
        return directTitle() == u"Bình Trần"_s;
    }, 30s)) << directTitle().toStdString();
    EXPECT_TRUE(shownRoom(direct)->explicitRoomName.isEmpty());

    // Search: the rooms under "Phòng" and the message hits below; a hit opens its room.
    const auto sent = call(alice, "PUT", {u"rooms"_s, plans, u"send"_s, u"m.room.message"_s, u"pane-search-1"_s},
                           nlohmann::json{{"msgtype", "m.text"}, {"body", "Báo cáo doanh thu quý ba"}});
    const QString eventId = platform::json::readString(sent, "event_id");
    ASSERT_TRUE(test::waitUntil([&] {
        const auto record = shownRoom(plans);
        return record && record->lastMessage && record->lastMessage->contains(u"doanh thu"_s);
    }, 30s));
    pane_->searchField()->setText(u"doanh thu"_s);
    ASSERT_NE(pane_->messageResults(), nullptr);
    MessageSearchResults* results = pane_->messageResults();
    ASSERT_TRUE(test::waitUntil([&] { return !results->hits().isEmpty(); }, 30s));
    EXPECT_EQ(results->hits().first().eventId, eventId);
    EXPECT_TRUE(pane_->showsRoomsHeading());
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"workspace-room-search-hits-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
    pane_->searchField()->clear();
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"workspace-room-pane-synapse-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
    pane_->searchField()->setText(u"doanh thu"_s);
    results = pane_->messageResults();
    ASSERT_TRUE(test::waitUntil([&] { return results && !results->hits().isEmpty(); }, 30s));
    QListView* hits = results->listView();
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, {}, hits->visualRect(hits->model()->index(0, 0)).center());
    auto* scaffold = qobject_cast<WebDesktopScaffold*>(main->wideForm());
    ASSERT_NE(scaffold, nullptr);
    EXPECT_EQ(scaffold->controller().selectedRoomId(), std::optional<QString>(plans));
}

} // namespace
} // namespace zv
