// The Contacts screens over accounts on the local homeserver, through the app's router and shell: every entry
// that used to lead nowhere opens its screen, invitations are answered once per tap burst and a revoked one says
// it failed, a friend request posts its greeting into one direct room however often it is tapped, and the friend
// list counts and filters real friends. Screenshots of each screen in both themes.
#include "tests/app/shell_over_account.h"

#include "app/user_profile_wiring.h"
#include "core/matrix/contacts/friends_repository.h"
#include "features/contacts/screens/add_friend_screen.h"
#include "features/contacts/screens/contact_detail_screen.h"
#include "features/contacts/screens/contacts_screen.h"
#include "features/contacts/screens/friend_screens.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/model/room.h"
#include "platform/router/router.h"
#include "shared/widgets/error_snackbar.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

class ContactsSynapse : public ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        hosts_.reset();
        ShellOverAccountFixture::TearDown();
    }

    MatrixService& start(const TestUser& user, int width = 1100, const QString& location = u"/"_s)
    {
        MatrixService& service = signIn(user);
        attachShell(service);
        show(location, QSize(width, 760));
        hosts_ = std::make_unique<UserProfileHostsBinding>(providers_, router(), screens_);
        return service;
    }

    // A direct room `owner` opens with `peer` invited.
    static QString directRoom(const TestUser& owner, const TestUser& peer)
    {
        return createRoomAs(owner, json{{"is_direct", true},
                                        {"preset", "trusted_private_chat"},
                                        {"invite", {peer.userId.toStdString()}}});
    }

    static void waitForMembership(MatrixService& service, const QString& roomId, matrix::Membership membership)
    {
        ASSERT_TRUE(waitUntil([&] {
            const auto room = service.client().room(roomId);
            return room && room->membership() == membership;
        }, 60s));
    }

    // The message bodies of a room, oldest first, as `user` reads them.
    static QStringList bodies(const TestUser& user, const QString& roomId)
    {
        auto api = apiFor(user);
        matrix::Query query{{u"dir"_s, u"b"_s}, {u"limit"_s, u"50"_s}};
        const json answer = runTask(api->request("GET", matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}),
                                                 std::move(query)));
        QStringList texts;
        for (const json& event : answer.value("chunk", json::array())) {
            // The direct room is encrypted: its messages count here, their text is read from the client.
            const std::string type = event.value("type", "");
            if (type == "m.room.message" || type == "m.room.encrypted")
                texts.prepend(QString::fromStdString(event["content"].value("body", "")));
        }
        return texts;
    }

    // How often `user` joined the room, from its member events.
    static int joinsOf(const TestUser& reader, const TestUser& user, const QString& roomId)
    {
        auto api = apiFor(reader);
        matrix::Query query{{u"dir"_s, u"b"_s}, {u"limit"_s, u"100"_s}};
        const json answer = runTask(api->request("GET", matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}),
                                                 std::move(query)));
        int joins = 0;
        for (const json& event : answer.value("chunk", json::array())) {
            if (event.value("type", "") == "m.room.member" && event.value("state_key", "") == user.userId.toStdString()
                && event["content"].value("membership", "") == "join")
                ++joins;
        }
        return joins;
    }

    void shootBoth(const QString& name)
    {
        setMode(ThemeMode::dark);
        shoot(name + u"_dark"_s);
        setMode(ThemeMode::light);
        shoot(name + u"_light"_s);
    }

    std::unique_ptr<UserProfileHostsBinding> hosts_;
};

TEST_F(ContactsSynapse, FormerPageNotFoundEntriesOpenTheirScreens)
{
    const TestUser alice = runTask(registerUser(u"ct-routes"_s));
    const TestUser bob = runTask(registerUser(u"ct-routes-peer"_s));
    start(alice, 700);
    router().go(u"/contacts"_s);
    settle();
    ContactsScreen* contacts = shown<ContactsScreen>();
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->findChild<QLabel*>(u"contacts_title"_s)->text(), u"Danh bạ"_s);
    EXPECT_TRUE(contacts->bottomNav()->isVisible());
    shootBoth(u"contacts_narrow"_s);

    // The header's friends button, then the quick access and the create-group entries.
    static_cast<QAbstractButton*>(contacts->headerButton(u"friends"_s))->click();
    ASSERT_TRUE(waitUntil([&] { return shown<FriendListScreen>() != nullptr; }, 10s));
    router().go(u"/friend-requests"_s);
    ASSERT_TRUE(waitUntil([&] { return shown<FriendRequestsScreen>() != nullptr; }, 10s));
    router().go(u"/add-friend"_s);
    ASSERT_TRUE(waitUntil([&] { return shown<AddFriendScreen>() != nullptr; }, 10s));
    EXPECT_EQ(shown<AddFriendScreen>()->ownId(), alice.userId);

    // Opened directly with nothing to go back to, the contact page's back goes to the contacts.
    router().go(u"/contact-detail/"_s + QString::fromLatin1(QUrl::toPercentEncoding(bob.userId)));
    ASSERT_TRUE(waitUntil([&] { return shown<ContactDetailScreen>() != nullptr; }, 10s));
    ContactDetailScreen* detail = shown<ContactDetailScreen>();
    EXPECT_EQ(detail->view()->arguments().userId, bob.userId);
    shootBoth(u"contact_detail"_s);
    static_cast<QAbstractButton*>(detail->backButton())->click();
    ASSERT_TRUE(waitUntil([&] { return shown<ContactsScreen>() != nullptr; }, 10s));
    EXPECT_EQ(location(), u"/contacts"_s);
}

TEST_F(ContactsSynapse, RailContactsSectionIsTheContactsScreenWithItsPane)
{
    const TestUser alice = runTask(registerUser(u"ct-rail"_s));
    start(alice, 1500);
    providers_.read(webActiveSectionProvider).set(WebNavSection::contacts);
    ASSERT_TRUE(waitUntil([&] { return shown<ContactsScreen>() != nullptr; }, 10s));
    ContactsScreen* contacts = shown<ContactsScreen>();
    ASSERT_TRUE(waitUntil([&] { return contacts->isWide(); }, 10s));
    EXPECT_TRUE(contacts->emptyDetail()->isVisible());
    EXPECT_FALSE(contacts->bottomNav()->isVisible());
    shootBoth(u"contacts_two_pane"_s);
}

TEST_F(ContactsSynapse, DoubleTapOnAcceptJoinsOnceAndOpensTheChat)
{
    const TestUser alice = runTask(registerUser(u"ct-invitee"_s));
    const TestUser bob = runTask(registerUser(u"ct-inviter"_s));
    const TestUser carol = runTask(registerUser(u"ct-group-owner"_s));
    const QString direct = directRoom(bob, alice);
    const QString group = createRoomAs(carol, json{{"name", "Nhóm dự án"}, {"preset", "private_chat"},
                                                   {"invite", {alice.userId.toStdString()}}});
    MatrixService& service = start(alice, 800, u"/contacts"_s);
    waitForMembership(service, direct, matrix::Membership::Invite);
    waitForMembership(service, group, matrix::Membership::Invite);
    ContactsScreen* contacts = shown<ContactsScreen>();
    ASSERT_NE(contacts, nullptr);
    ContactRowsView* list = contacts->listOf(ContactsTab::direct);
    ASSERT_TRUE(waitUntil([&] {
        return list->rowsModel()->indexOf(direct) > 0 && list->rowsModel()->indexOf(group) > 0;
    }, 30s));
    const auto titles = [&] {
        QStringList texts;
        for (const ContactRow& row : list->rowsModel()->rows())
            texts.append(row.title);
        return texts;
    };
    EXPECT_TRUE(titles().contains(u"Lời mời kết nối mới (2)"_s)) << titles().join(u", "_s).toStdString();
    const ContactRow groupRow = list->rowsModel()->rowAt(list->rowsModel()->indexOf(group));
    EXPECT_EQ(groupRow.buttons, (QStringList{u"Từ chối"_s, u"Tham gia"_s}));
    EXPECT_EQ(list->rowsModel()->rowAt(list->rowsModel()->indexOf(direct)).buttons,
              (QStringList{u"Từ chối"_s, u"Đồng ý"_s}));
    shootBoth(u"contacts_invitations"_s);

    QSignalSpy settled(contacts, &ContactsScreen::inviteSettled);
    const int row = list->rowsModel()->indexOf(direct);
    const QPoint accept = list->partRect(row, {ContactRowHit::Part::button, 1}).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, accept);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, accept);
    EXPECT_TRUE(contacts->invitesInFlight().contains(direct));
    ASSERT_TRUE(waitUntil([&] { return !settled.isEmpty(); }, 60s));
    settle();
    EXPECT_EQ(settled.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return location().startsWith(u"/chats/"_s); }, 30s)) << location().toStdString();
    EXPECT_EQ(joinsOf(bob, alice, direct), 1);
}

TEST_F(ContactsSynapse, RevokedInvitationAnsweredBeforeTheSyncKnowsShowsTheErrorAndStays)
{
    const TestUser alice = runTask(registerUser(u"ct-revoked"_s));
    const TestUser carol = runTask(registerUser(u"ct-revoker"_s));
    const QString group = createRoomAs(carol, json{{"name", "Nhóm bị thu hồi"}, {"preset", "private_chat"},
                                                   {"invite", {alice.userId.toStdString()}}});
    MatrixService& service = start(alice, 800, u"/contacts"_s);
    waitForMembership(service, group, matrix::Membership::Invite);
    ContactsScreen* contacts = shown<ContactsScreen>();
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contacts->listOf(ContactsTab::direct)->rowsModel()->indexOf(group) > 0; }, 30s));
    const QString before = location();
    // The invitation is withdrawn on the server; the answer goes out before any sync tells the client.
    call(carol, "POST", {u"rooms"_s, group, u"kick"_s}, json{{"user_id", alice.userId.toStdString()}});
    QSignalSpy settled(contacts, &ContactsScreen::inviteSettled);
    contacts->handleInviteAction(group, true);
    ASSERT_TRUE(waitUntil([&] { return !settled.isEmpty(); }, 60s));
    ASSERT_NE(ErrorSnackbar::current(), nullptr);
    EXPECT_EQ(location(), before);
    EXPECT_FALSE(contacts->invitesInFlight().contains(group));
    const auto overlay = SnackBarOverlay::current(contacts);
    EXPECT_TRUE(!overlay || overlay->text() != u"Đã tham gia nhóm!"_s);
}

TEST_F(ContactsSynapse, FriendRequestGreetingIsExactAndTwoTapsLandInOneDirectRoom)
{
    const TestUser alice = runTask(registerUser(u"ct-greeter"_s));
    const TestUser bob = runTask(registerUser(u"ct-greeted"_s));
    setDisplayName(alice, u"An Nguyễn"_s);
    setDisplayName(bob, u"Bình Trần"_s);
    MatrixService& service = start(alice, 1100, u"/add-friend"_s);
    AddFriendScreen* screen = shown<AddFriendScreen>();
    ASSERT_NE(screen, nullptr);
    shootBoth(u"add_friend_quick_options"_s);

    // The real search finds Bob by his id.
    QSignalSpy searched(screen, &AddFriendScreen::searchSettled);
    screen->searchField()->setText(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !searched.isEmpty() && !screen->results().isEmpty(); }, 30s));
    shootBoth(u"add_friend_results"_s);
    const auto found = std::find_if(screen->results().cbegin(), screen->results().cend(),
                                    [&](const MatrixProfile& profile) { return profile.userId == bob.userId; });
    ASSERT_NE(found, screen->results().cend());
    const MatrixProfile profile = *found;

    QSignalSpy sent(screen, &AddFriendScreen::friendRequestSettled);
    // Two taps, the second after the first landed (the room takes one send at a time): two greetings, one room.
    screen->sendFriendRequest(profile);
    ASSERT_TRUE(waitUntil([&] { return sent.count() == 1; }, 60s));
    screen->sendFriendRequest(profile);
    ASSERT_TRUE(waitUntil([&] { return sent.count() == 2; }, 60s));
    ASSERT_NE(SnackBarOverlay::current(screen), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen)->text(), u"✅ Đã gửi lời chào & kết nối với Bình Trần!"_s);

    // Of the rooms the account holds (the app makes a few of its own), one has Bob in it.
    const json joined = call(alice, "GET", {u"joined_rooms"_s});
    QStringList withBob;
    for (const json& id : joined["joined_rooms"]) {
        const QString candidate = QString::fromStdString(id.get<std::string>());
        const json members = call(alice, "GET", {u"rooms"_s, candidate, u"members"_s});
        if (QString::fromStdString(members.dump()).contains(bob.userId))
            withBob.append(candidate);
    }
    ASSERT_EQ(withBob.size(), 1) << joined.dump();
    const QString roomId = withBob.first();
    const QString greeting = u"👋 Xin chào Bình Trần! Mình là An Nguyễn, rất vui được kết nối cùng bạn trên i-Zentrivo."_s;
    ASSERT_TRUE(waitUntil([&] { return bodies(alice, roomId).size() == 2; }, 30s))
        << bodies(alice, roomId).join(u" | "_s).toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const auto room = service.client().room(roomId);
        const auto last = room ? room->lastEvent() : std::nullopt;
        return last && last->body() == greeting;
    }, 30s));

    // Nothing found: the card for the typed name completed with the own server.
    screen->searchField()->setText(u"khong-co-ai-ten-nay"_s);
    ASSERT_TRUE(waitUntil([&] { return searched.count() >= 2 && !screen->isSearching(); }, 30s));
    EXPECT_TRUE(screen->directCard()->isVisible());
    EXPECT_EQ(screen->directCardTarget(), u"@khong-co-ai-ten-nay:"_s + alice.userId.section(u':', 1));
    shootBoth(u"add_friend_direct_card"_s);
}

TEST_F(ContactsSynapse, FriendListCountsAndFiltersRealFriendsAndRequestsAreListed)
{
    const TestUser alice = runTask(registerUser(u"ct-friends"_s));
    const TestUser anh = runTask(registerUser(u"ct-anh"_s));
    const TestUser binh = runTask(registerUser(u"ct-binh"_s));
    const TestUser cuong = runTask(registerUser(u"ct-cuong"_s));
    const TestUser asker = runTask(registerUser(u"ct-asker"_s));
    setDisplayName(anh, u"Ánh Lê"_s);
    setDisplayName(binh, u"Bình Trần"_s);
    setDisplayName(cuong, u"Cường Phạm"_s);
    QStringList rooms;
    for (const TestUser* peer : {&anh, &binh, &cuong}) {
        const QString roomId = directRoom(alice, *peer);
        join(*peer, roomId);
        rooms << roomId;
    }
    const QString request = directRoom(asker, alice);
    MatrixService& service = signIn(alice);
    attachShell(service);
    // The friends model reads the rooms of this test's session.
    providers_.overrideWith(friendsRepositoryProvider, [this](platform::state::Ref&) {
        FriendsSources sources = FriendsRepository::applicationSources();
        sources.rooms = [this] { return &roomService(); };
        return std::make_shared<FriendsRepository>(std::move(sources));
    });
    show(u"/"_s, QSize(800, 760));
    for (const QString& roomId : rooms)
        waitForMembership(service, roomId, matrix::Membership::Join);
    waitForMembership(service, request, matrix::Membership::Invite);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = service.client().room(rooms.last());
        const auto member = room ? room->member(cuong.userId) : std::nullopt;
        return member && member->membership() == matrix::Membership::Join && room->joinedMemberCount().has_value();
    }, 60s));

    router().go(u"/friends"_s);
    ASSERT_TRUE(waitUntil([&] { return shown<FriendListScreen>() != nullptr; }, 10s));
    FriendListScreen* friends = shown<FriendListScreen>();
    ASSERT_TRUE(waitUntil([&] { return friends->title()->text() == u"Bạn bè (3)"_s; }, 30s))
        << friends->title()->text().toStdString();
    EXPECT_EQ(friends->tabBar()->tabText(0), u"Tất cả (3)"_s);
    shootBoth(u"friend_list"_s);
    QTest::keyClicks(friends->searchField(), u"anh"_s);
    EXPECT_EQ(friends->title()->text(), u"Bạn bè (3)"_s);
    EXPECT_EQ(friends->tabBar()->tabText(0), u"Tất cả (1)"_s);
    EXPECT_EQ(friends->list(false)->rowsModel()->rowAt(0).userId, anh.userId);
    // Nobody is online: the online tab is empty, not the "no friends" view.
    EXPECT_EQ(friends->list(true)->rowsModel()->rowCount(), 0);

    router().go(u"/friend-requests"_s);
    ASSERT_TRUE(waitUntil([&] { return shown<FriendRequestsScreen>() != nullptr; }, 10s));
    FriendRequestsScreen* requests = shown<FriendRequestsScreen>();
    ASSERT_TRUE(waitUntil([&] { return requests->shownState(false) == u"list"_s; }, 30s))
        << requests->stateText(false).toStdString();
    const ContactRow received = requests->list(false)->rowsModel()->rowAt(0);
    EXPECT_EQ(received.roomId, request);
    EXPECT_EQ(received.buttons, (QStringList{u"Từ chối"_s, u"Chấp nhận"_s}));
    shootBoth(u"friend_requests"_s);
    QSignalSpy answered(requests, &FriendRequestsScreen::actionSettled);
    requests->acceptRequest(request);
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }, 60s));
    EXPECT_EQ(SnackBarOverlay::current(requests)->text(), u"Đã chấp nhận lời mời kết bạn"_s);
    ASSERT_TRUE(waitUntil([&] { return requests->shownState(false) == u"empty"_s; }, 30s));
    EXPECT_EQ(requests->stateText(false), u"Không có lời mời nào đang chờ"_s);
}

TEST_F(ContactsSynapse, WithdrawnFriendRequestAcceptedSaysItFailedAndStaysListed)
{
    const TestUser alice = runTask(registerUser(u"ct-req-late"_s));
    const TestUser asker = runTask(registerUser(u"ct-req-withdrawn"_s));
    // A private preset, so that the one who asked may withdraw the invitation.
    const QString request = createRoomAs(asker, json{{"is_direct", true},
                                                     {"preset", "private_chat"},
                                                     {"invite", {alice.userId.toStdString()}}});
    MatrixService& service = signIn(alice);
    attachShell(service);
    providers_.overrideWith(friendsRepositoryProvider, [this](platform::state::Ref&) {
        FriendsSources sources = FriendsRepository::applicationSources();
        sources.rooms = [this] { return &roomService(); };
        return std::make_shared<FriendsRepository>(std::move(sources));
    });
    show(u"/friend-requests"_s, QSize(800, 760));
    waitForMembership(service, request, matrix::Membership::Invite);
    FriendRequestsScreen* requests = shown<FriendRequestsScreen>();
    ASSERT_NE(requests, nullptr);
    requests->refreshTab(false);
    ASSERT_TRUE(waitUntil([&] { return requests->shownState(false) == u"list"_s; }, 30s));
    // Withdrawn on the server; the answer goes out before a sync tells the client.
    call(asker, "POST", {u"rooms"_s, request, u"kick"_s}, json{{"user_id", alice.userId.toStdString()}});
    QSignalSpy answered(requests, &FriendRequestsScreen::actionSettled);
    requests->acceptRequest(request);
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }, 60s));
    ASSERT_NE(ErrorSnackbar::current(), nullptr);
    const auto overlay = SnackBarOverlay::current(requests);
    EXPECT_TRUE(!overlay || overlay->text() != u"Đã chấp nhận lời mời kết bạn"_s);
    EXPECT_EQ(requests->list(false)->rowsModel()->rowAt(0).roomId, request);
}

} // namespace
} // namespace zv::test
