// The profile card, its hosts and the block list over an account signed in on the local homeserver, with the
// application's room service and shell: blocking is read back from the server's ignore list, shared groups
// come from real rooms, the message and call actions open real direct rooms, and every screen that used to
// open nothing or a stand-in opens the card. Screenshots of the dialog, the pages and the block list.
#include "tests/app/shell_over_account.h"

#include "app/mention_actions_binding.h"
#include "app/user_profile_wiring.h"
#include "app/workspace_rooms_wiring.h"
#include "core/matrix/providers/admin_providers.h"
#include "core/matrix/server/matrix_admin_service.h"
#include "features/contacts/block_list_screen.h"
#include "features/contacts/user_profile_modal.h"
#include "features/contacts/user_profile_view.h"
#include "features/workspace_rooms/room_options_menu.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/model/room.h"
#include "platform/router/router.h"
#include "shared/widgets/contact_field_rows.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

class UserProfileSynapse : public ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        delete view_.data();
        hosts_.reset();
        ShellOverAccountFixture::TearDown();
    }

    // Signs in as `user` and shows the shell at "/" in a window `width` wide, with the profile hosts installed.
    MatrixService& start(const TestUser& user, int width = 1100)
    {
        MatrixService& service = signIn(user);
        attachShell(service);
        show(u"/"_s, QSize(width, 760));
        hosts_ = std::make_unique<UserProfileHostsBinding>(providers_, router(), screens_);
        return service;
    }

    // The card of `userId` on its own page of the window, with the application's services and calls recorded.
    UserProfileView* openView(const QString& userId, std::optional<QString> roomId = std::nullopt,
                              std::optional<QString> name = std::nullopt)
    {
        UserProfileServices services = userProfileServices(providers_, &screens_, &router());
        services.openCall = [this](QWidget*, const ProfileCallRequest& request) { calls_.push_back(request); };
        view_ = new UserProfileView(providers_, &router(), std::move(services),
                                    {.userId = userId, .displayName = name, .roomId = roomId,
                                     .host = UserProfileHost::page},
                                    root_.get());
        view_->setGeometry(root_->rect());
        view_->show();
        view_->raise();
        waitUntil([this] { return !view_->isLoading(); }, 30s);
        return view_;
    }

    template <class T = QAbstractButton>
    T* find(const QString& name) const
    {
        return view_ ? view_->findChild<T*>(name) : nullptr;
    }

    static QSet<QString> ignored(const TestUser& user)
    {
        QSet<QString> ids;
        try {
            const json data = call(user, "GET", {u"user"_s, user.userId, u"account_data"_s, u"m.ignored_user_list"_s});
            if (data.contains("ignored_users") && data["ignored_users"].is_object())
                for (const auto& [id, value] : data["ignored_users"].items())
                    ids.insert(QString::fromStdString(id));
        } catch (const std::exception&) {
        }
        return ids;
    }

    QString createRoom(const TestUser& owner, const json& body)
    {
        return platform::json::readString(call(owner, "POST", {u"createRoom"_s}, body), "room_id");
    }

    void joinedByClient(MatrixService& service, const QString& roomId)
    {
        ASSERT_TRUE(waitUntil([&] {
            const auto room = service.client().room(roomId);
            return room && room->membership() == matrix::Membership::Join;
        }, 60s));
    }

    bool shootWidget(QWidget* widget, const QString& name)
    {
        settle();
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        return widget->grab().save(dir + u'/' + name + u".png"_s);
    }

    std::unique_ptr<UserProfileHostsBinding> hosts_;
    QPointer<UserProfileView> view_;
    std::vector<ProfileCallRequest> calls_;
};

TEST_F(UserProfileSynapse, BlockingFromTheCardIsListedAndUnblockedOnTheServer)
{
    const TestUser alice = runTask(registerUser(u"prof-alice"_s));
    const TestUser bob = runTask(registerUser(u"prof-bob"_s));
    start(alice);
    openView(bob.userId);
    QAbstractButton* toggle = find(u"profile_block_toggle"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), u"Chặn người dùng này"_s);
    QSignalSpy toggled(view_.data(), &UserProfileView::blockToggled);
    toggle->click();
    ASSERT_TRUE(waitUntil([&] { return !toggled.isEmpty(); }, 30s));
    EXPECT_TRUE(view_->isBlocked());
    EXPECT_EQ(find(u"profile_block_toggle"_s)->text(), u"Bỏ chặn người dùng này"_s);
    EXPECT_EQ(SnackBarOverlay::current(view_)->text(), u"Đã chặn người dùng"_s);
    EXPECT_EQ(ignored(alice), QSet<QString>{bob.userId});
    delete view_.data();

    auto* screen = new BlockListScreen(providers_, &router(), root_.get());
    screen->setGeometry(root_->rect());
    screen->show();
    screen->raise();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 30s));
    EXPECT_EQ(screen->blockedUsers(), QStringList{bob.userId});
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shootWidget(screen, mode == ThemeMode::dark ? u"block_list_dark"_s : u"block_list_light"_s));
    }
    QSignalSpy unblocked(screen, &BlockListScreen::unblockSettled);
    screen->unblockUser(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !unblocked.isEmpty(); }, 30s));
    EXPECT_TRUE(screen->blockedUsers().isEmpty());
    EXPECT_EQ(SnackBarOverlay::current(screen)->text(), u"Unblocked "_s + bob.userId);
    EXPECT_EQ(screen->findChild<QStackedWidget*>()->currentWidget()->objectName(), u"blocked_users_empty"_s);
    EXPECT_TRUE(ignored(alice).isEmpty());
    setMode(ThemeMode::light);
    EXPECT_TRUE(shootWidget(screen, u"block_list_empty_light"_s));
    delete screen;
}

TEST_F(UserProfileSynapse, TwoQuickBlocksAreBothStored)
{
    const TestUser alice = runTask(registerUser(u"prof-quick"_s));
    const TestUser bob = runTask(registerUser(u"prof-qb"_s));
    const TestUser carol = runTask(registerUser(u"prof-qc"_s));
    start(alice);
    UserProfileView* first = openView(bob.userId);
    QPointer<UserProfileView> kept = first;
    view_ = nullptr;
    UserProfileView* second = openView(carol.userId);
    QSignalSpy firstDone(first, &UserProfileView::blockToggled);
    QSignalSpy secondDone(second, &UserProfileView::blockToggled);
    first->findChild<QAbstractButton*>(u"profile_block_toggle"_s)->click();
    second->findChild<QAbstractButton*>(u"profile_block_toggle"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !firstDone.isEmpty() && !secondDone.isEmpty(); }, 30s));
    EXPECT_EQ(ignored(alice), (QSet<QString>{bob.userId, carol.userId}));
    delete kept.data();
}

TEST_F(UserProfileSynapse, SharedGroupsAreTheJoinedGroupsOfBothInRoomOrder)
{
    const TestUser alice = runTask(registerUser(u"prof-groups"_s));
    const TestUser bob = runTask(registerUser(u"prof-member"_s));
    QStringList groups;
    for (int index = 1; index <= 6; ++index) {
        const QString roomId = createRoom(alice, json{{"name", "Nhóm " + std::to_string(index)},
                                                      {"preset", "private_chat"},
                                                      {"invite", {bob.userId.toStdString()}}});
        call(bob, "POST", {u"join"_s, roomId}, json::object());
        groups << roomId;
    }
    // Bob is only invited here, and the direct chat has a direct-chat peer: neither is a shared group.
    const QString invitedOnly = createRoom(alice, json{{"name", "Chỉ mời"}, {"invite", {bob.userId.toStdString()}}});
    const QString direct = createRoom(alice, json{{"is_direct", true}, {"preset", "trusted_private_chat"},
        {"invite", {bob.userId.toStdString()}},
        {"initial_state", {{{"type", "m.room.encryption"}, {"state_key", ""},
                            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}});
    call(bob, "POST", {u"join"_s, direct}, json::object());
    call(alice, "PUT", {u"user"_s, alice.userId, u"account_data"_s, u"m.direct"_s},
         json{{bob.userId.toStdString(), {direct.toStdString()}}});
    call(bob, "PUT", {u"profile"_s, bob.userId, u"displayname"_s}, json{{"displayname", "Trần Thị Bình"}});
    MatrixService& service = start(alice, 800);
    for (const QString& roomId : groups)
        joinedByClient(service, roomId);
    joinedByClient(service, direct);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = service.client().room(groups.last());
        const auto member = room ? room->member(bob.userId) : std::nullopt;
        return member && member->membership() == matrix::Membership::Join;
    }, 60s));
    ASSERT_TRUE(waitUntil([&] { return service.client().room(direct)->directUserId() == bob.userId; }, 60s));

    openView(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return find(u"profile_shared_groups_all"_s) != nullptr; }, 30s));
    // The first five of the six, in the client's order of rooms.
    const auto shownGroups = [this, &groups] {
        QStringList shown;
        for (const QString& roomId : groups)
            if (find(u"shared_group_"_s + roomId))
                shown << roomId;
        return shown;
    };
    QStringList clientOrder;
    for (const std::shared_ptr<matrix::Room>& room : service.client().rooms().rooms())
        if (groups.contains(room->id()))
            clientOrder << room->id();
    ASSERT_EQ(clientOrder.size(), 6);
    QStringList shownInOrder;
    for (const QString& roomId : clientOrder)
        if (find(u"shared_group_"_s + roomId))
            shownInOrder << roomId;
    EXPECT_EQ(shownInOrder, clientOrder.mid(0, 5));
    EXPECT_EQ(find(u"shared_group_"_s + invitedOnly), nullptr);
    EXPECT_EQ(find(u"shared_group_"_s + direct), nullptr);
    EXPECT_TRUE(find(u"shared_group_"_s + clientOrder.first())->text().startsWith(u"Nhóm "_s));
    EXPECT_EQ(view_->encryptionText(), u"Mã hóa đầu cuối E2EE"_s) << "the joined direct chat is encrypted";
    setMode(ThemeMode::light);
    EXPECT_TRUE(shootWidget(view_, u"profile_page_groups_light"_s));

    find(u"profile_shared_groups_all"_s)->click();
    settle();
    EXPECT_EQ(shownGroups().size(), 6);
    EXPECT_EQ(find(u"profile_shared_groups_all"_s), nullptr);
    setMode(ThemeMode::dark);
    EXPECT_TRUE(shootWidget(view_, u"profile_page_groups_dark"_s));

    // Another person's card starts with five again; here, Alice's own: no actions, no block button.
    view_->setArguments({.userId = alice.userId, .host = UserProfileHost::page});
    ASSERT_TRUE(waitUntil([&] { return !view_->isLoading(); }, 30s));
    EXPECT_TRUE(view_->isOwnProfile());
    EXPECT_EQ(find(u"profile_action_message"_s), nullptr);
    EXPECT_EQ(find(u"profile_block_toggle"_s), nullptr);
    EXPECT_NE(find<QWidget>(u"profile_matrix_id"_s), nullptr);
    EXPECT_TRUE(shootWidget(view_, u"profile_page_own_dark"_s));
    view_->setArguments({.userId = bob.userId, .host = UserProfileHost::page});
    ASSERT_TRUE(waitUntil([&] { return find(u"profile_shared_groups_all"_s) != nullptr; }, 30s));
    EXPECT_EQ(shownGroups().size(), 5);
}

TEST_F(UserProfileSynapse, APersonWhoLeftTheRoomIsShownUnavailable)
{
    const TestUser alice = runTask(registerUser(u"prof-left"_s));
    const TestUser bob = runTask(registerUser(u"prof-gone"_s));
    const QString roomId = createRoom(alice, json{{"name", "Nhóm cũ"}, {"invite", {bob.userId.toStdString()}}});
    call(bob, "POST", {u"join"_s, roomId}, json::object());
    call(bob, "POST", {u"rooms"_s, roomId, u"leave"_s}, json::object());
    MatrixService& service = start(alice, 800);
    joinedByClient(service, roomId);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = service.client().room(roomId);
        const auto member = room ? room->member(bob.userId) : std::nullopt;
        return member && member->membership() == matrix::Membership::Leave;
    }, 60s));
    openView(bob.userId, roomId);
    EXPECT_EQ(view_->availability(), PeerAvailabilityStatus::unavailable);
    ASSERT_NE(find<QLabel>(u"profile_status_pill"_s), nullptr);
    EXPECT_EQ(find<QLabel>(u"profile_status_pill"_s)->text(), u"Không hoạt động"_s);
    EXPECT_FALSE(find(u"profile_action_message"_s)->isEnabled());
    EXPECT_FALSE(find(u"profile_action_voice"_s)->isEnabled());
    EXPECT_FALSE(find(u"profile_action_video"_s)->isEnabled());
    EXPECT_TRUE(find(u"profile_action_wall"_s)->isEnabled());
    EXPECT_EQ(view_->encryptionText(), u"Chưa rõ trạng thái mã hóa"_s) << "a group room has no direct peer";
    EXPECT_EQ(view_->shownName(), bob.localpart) << "no name known: the id's localpart";
    EXPECT_TRUE(shootWidget(view_, u"profile_page_unavailable_dark"_s));
    // A theme change redraws the unavailable marker in the new colours.
    setMode(ThemeMode::light);
    settle();
    EXPECT_TRUE(find<QWidget>(u"profile_avatar"_s)->findChild<QWidget*>(u"vanu-avatar-unavailable-marker"_s));
    EXPECT_TRUE(shootWidget(view_, u"profile_page_unavailable_light"_s));
}

// The work record the administration service keeps for Bob fills the card: the full name, the unit, one phone
// (the same number written two ways), two e-mails and an address, each a contact row.
TEST_F(UserProfileSynapse, TheWorkRecordFillsTheCardWithContactRows)
{
    const TestUser alice = runTask(registerUser(u"prof-record"_s));
    const TestUser bob = runTask(registerUser(u"prof-staff"_s));
    start(alice, 800);
    MatrixAdminService* admin = providers_.read(matrixAdminServiceProvider);
    ASSERT_NE(admin, nullptr);
    runTask(admin->saveUserMetadataRecord(bob.userId,
        json{{"fullName", "Trần Văn Bảo"}, {"department", "Ban Công nghệ"}, {"companyName", "ban công nghệ"},
             {"phone", "0901234567, +84 901 234 567"}, {"email", "bao@vanu.example; bao.tran@vanu.example"},
             {"address", "12 Lê Lợi, Quận 1, TP.HCM"}}), 60s);
    openView(bob.userId, std::nullopt, u"Bảo"_s);
    ASSERT_TRUE(waitUntil([&] { return !view_->isIdentityLoading(); }, 30s));
    settle();
    EXPECT_EQ(find<QWidget>(u"profile_loading_note"_s), nullptr);
    ASSERT_NE(find<QWidget>(u"profile_full_name"_s), nullptr);
    EXPECT_NE(find<QWidget>(u"profile_department"_s), nullptr);
    EXPECT_EQ(find<QWidget>(u"profile_company"_s), nullptr) << "the company equals the unit";
    ASSERT_NE(find<QLabel>(u"profile_phones"_s), nullptr);
    EXPECT_EQ(find<QLabel>(u"profile_phones"_s)->text(), u"SỐ ĐIỆN THOẠI LIÊN HỆ"_s);
    EXPECT_EQ(view_->findChildren<ContactPhoneItemWidget*>().size(), 1);
    EXPECT_EQ(find<QLabel>(u"profile_emails"_s)->text(), u"ĐỊA CHỈ EMAIL (2)"_s);
    EXPECT_EQ(view_->findChildren<ContactEmailItemWidget*>().size(), 2);
    EXPECT_EQ(view_->findChildren<ContactAddressItemWidget*>().size(), 1);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shootWidget(view_, mode == ThemeMode::dark ? u"profile_page_record_dark"_s
                                                               : u"profile_page_record_light"_s));
    }
}

TEST_F(UserProfileSynapse, VideoCallTappedTwiceOpensOneCallInTheDirectRoom)
{
    const TestUser alice = runTask(registerUser(u"prof-caller"_s));
    const TestUser bob = runTask(registerUser(u"prof-callee"_s));
    start(alice, 800);
    openView(bob.userId, std::nullopt, u"Bình"_s);
    QAbstractButton* video = find(u"profile_action_video"_s);
    ASSERT_NE(video, nullptr);
    video->click();
    video->click();
    ASSERT_TRUE(waitUntil([&] { return !calls_.empty() && !view_->isBusy(); }, 60s));
    settle();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(calls_.front().isVideo);
    EXPECT_EQ(calls_.front().peerUserId, bob.userId);
    EXPECT_TRUE(calls_.front().roomId.startsWith(u'!'));
    const json members = call(alice, "GET", {u"rooms"_s, calls_.front().roomId, u"members"_s});
    EXPECT_NE(QString::fromStdString(members.dump()).indexOf(bob.userId), -1) << "the direct room invites Bob";

    // "Nhắn tin" opens the conversation of the direct room with Bob.
    find(u"profile_action_message"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return location().startsWith(u"/chats/%21"_s); }, 60s)) << location().toStdString();
    EXPECT_EQ(providers_.read(webSelectedRoomProvider).value(),
              QUrl::fromPercentEncoding(location().mid(7).toUtf8()));
}

TEST_F(UserProfileSynapse, ALoadForAnEarlierPersonIsDropped)
{
    const TestUser alice = runTask(registerUser(u"prof-stale"_s));
    const TestUser bob = runTask(registerUser(u"prof-first"_s));
    const TestUser carol = runTask(registerUser(u"prof-second"_s));
    call(bob, "PUT", {u"profile"_s, bob.userId, u"displayname"_s}, json{{"displayname", "Bob Trước"}});
    call(carol, "PUT", {u"profile"_s, carol.userId, u"displayname"_s}, json{{"displayname", "Carol Sau"}});
    start(alice, 800);
    UserProfileServices services = userProfileServices(providers_, &screens_, &router());
    view_ = new UserProfileView(providers_, &router(), services,
                                {.userId = bob.userId, .displayName = u"Bob Trước"_s, .host = UserProfileHost::page},
                                root_.get());
    // Before Bob's load answers, the card is for Carol; Bob's answers must not land on it.
    view_->setArguments({.userId = carol.userId, .displayName = u"Carol Sau"_s, .host = UserProfileHost::page});
    ASSERT_TRUE(waitUntil([&] { return !view_->isLoading() && !view_->isIdentityLoading(); }, 30s));
    settle();
    EXPECT_EQ(view_->arguments().userId, carol.userId);
    EXPECT_EQ(view_->shownName(), u"Carol Sau"_s);
    EXPECT_EQ(find<QLabel>(u"profile_name"_s)->text(), u"Carol Sau"_s);
}

struct HookCase
{
    const char* name;
    int windowWidth;
    std::function<void(UserProfileSynapse*, QWidget* context, const QString& userId, const QString& roomId)> open;
};

class FormerStandInHooks : public UserProfileSynapse, public ::testing::WithParamInterface<HookCase>
{
public:
    void openThrough(const HookCase& hook, QWidget* context, const QString& userId, const QString& roomId)
    {
        hook.open(this, context, userId, roomId);
    }
    platform::state::ProviderContainer& providers() { return providers_; }
    ScreenRegistry& screens() { return screens_; }
    ShellServices& shell() { return *shell_; }
    platform::router::Router& appRouter() { return router(); }
};

TEST_P(FormerStandInHooks, OpenTheProfileCard)
{
    const TestUser alice = runTask(registerUser(u"prof-hooks"_s));
    const TestUser bob = runTask(registerUser(u"prof-hooked"_s));
    const QString roomId = createRoom(alice, json{{"name", "Nhóm móc"}, {"invite", {bob.userId.toStdString()}}});
    MatrixService& service = start(alice, GetParam().windowWidth);
    joinedByClient(service, roomId);
    MentionActionsBinding mentions(providers_, router());
    GetParam().open(this, root_.get(), bob.userId, roomId);
    settle();
    UserProfileView* shownView = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (UserProfileView* candidate : root_->findChildren<UserProfileView*>())
            if (candidate->isVisible() && candidate->arguments().userId == bob.userId)
                shownView = candidate;
        return shownView != nullptr;
    }, 10s));
    const bool dialog = GetParam().windowWidth >= UserProfileModal::kDialogWindowWidth;
    EXPECT_EQ(shownView->arguments().host, dialog ? UserProfileHost::dialog : UserProfileHost::page);
    EXPECT_EQ(shownView->arguments().showCloseButton, dialog);
    if (std::string(GetParam().name) == "mention_narrow") {
        ASSERT_TRUE(waitUntil([&] { return !shownView->isLoading(); }, 30s));
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            setMode(mode);
            EXPECT_TRUE(shoot(mode == ThemeMode::dark ? u"profile_page_host_dark"_s : u"profile_page_host_light"_s));
        }
        // The page's back button leaves it.
        QPointer<UserProfileView> page = shownView;
        QWidget* overlay = shownView;
        while (overlay && overlay->objectName() != u"screen_page_overlay"_s)
            overlay = overlay->parentWidget();
        ASSERT_NE(overlay, nullptr);
        auto* back = overlay->findChild<QAbstractButton*>(u"screen_page_back"_s);
        ASSERT_NE(back, nullptr);
        back->click();
        EXPECT_TRUE(waitUntil([&] { return !page || !page->isVisible(); }, 5s));
    }
    if (std::string(GetParam().name) == "mention_wide") {
        ASSERT_TRUE(waitUntil([&] { return !shownView->isLoading(); }, 30s));
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            setMode(mode);
            EXPECT_TRUE(shoot(mode == ThemeMode::dark ? u"profile_dialog_dark"_s : u"profile_dialog_light"_s));
        }
        setMode(ThemeMode::light);
        // The close button closes the dialog.
        QPointer<QWidget> host = shownView->window() == root_.get() ? shownView->parentWidget() : nullptr;
        shownView->findChild<QAbstractButton*>(u"profile_close"_s)->click();
        ASSERT_TRUE(waitUntil([&] {
            for (UserProfileView* candidate : root_->findChildren<UserProfileView*>())
                if (candidate->isVisible())
                    return false;
            return true;
        }, 5s));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FormerStandInHooks, ::testing::Values(
    HookCase{"mention_wide", 1100, [](UserProfileSynapse*, QWidget* context, const QString& userId, const QString& roomId) {
        SharedWidgetServices::mentionActions()->openUserProfile(context, userId, roomId);
    }},
    HookCase{"mention_narrow", 1023, [](UserProfileSynapse*, QWidget* context, const QString& userId, const QString& roomId) {
        SharedWidgetServices::mentionActions()->openUserProfile(context, userId, roomId);
    }},
    HookCase{"user_permalink", 1100, [](UserProfileSynapse*, QWidget* context, const QString& userId, const QString& roomId) {
        SharedWidgetServices::mentionActions()->openPermalink(context, QUrl(u"https://matrix.to/#/"_s + userId), roomId);
    }},
    HookCase{"sender_thread_member_card", 1100, [](UserProfileSynapse*, QWidget* context, const QString& userId,
                                                   const QString& roomId) {
        openProfileHook()(context, userId, u"Bình"_s, std::nullopt, roomId);
    }},
    HookCase{"room_options", 800, [](UserProfileSynapse* test, QWidget* context, const QString& userId,
                                     const QString& roomId) {
        auto* fixture = static_cast<FormerStandInHooks*>(test);
        RoomOptionsActions actions = shellRoomOptionsActions(fixture->shell(), fixture->providers(),
                                                             &fixture->screens(), &fixture->appRouter());
        RoomInfo room;
        room.roomId = roomId;
        room.name = u"Bình"_s;
        actions.openProfile(context, userId, room);
    }}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::test
