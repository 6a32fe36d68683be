// The group wall and its sheets against the local homeserver, with an owner, an editor and a member signed in on
// their own clients: the buttons each level gets, an appointment to 50 and an owner demoted after opening the
// members sheet, two invitations of which one is refused, a settings save that makes the wall private, an
// announcement channel with comments locked (and what a member then sees), an editor's refused save that changes
// nothing, and a page created from the creation sheet (alias, directory entry, levels, invitations).
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/social/state/feed_cache_store.h"
#include "features/social/state/feed_notifier.h"
#include "host/services/settings_preferences.h"
#include "features/social/walls/group_social_feed_screen.h"
#include "features/social/walls/group_wall_sheets.h"
#include "features/social/walls/social_directory.h"
#include "features/social/walls/social_row_list.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;
using test::waitUntil;

struct Account
{
    test::TestUser user;
    matrix::Client* client = nullptr;
    std::unique_ptr<MatrixService> matrix;
    std::unique_ptr<MatrixRoomServiceImpl> rooms;
    std::unique_ptr<MatrixSocialService> social;
    std::unique_ptr<platform::state::ProviderContainer> providers;
    std::shared_ptr<SocialWallServices> services;
};

class WallsSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(ThemeMode::light);
        window_ = std::make_unique<QWidget>();
        window_->resize(1100, 860);
        window_->show();
        open(owner_, u"gw-owner"_s);
        open(editor_, u"gw-editor"_s);
        open(member_, u"gw-member"_s);
    }

    void TearDown() override
    {
        window_.reset();
        setFeedNotifierDependencies({});
    }

    void open(Account& account, const QString& prefix)
    {
        account.user = runTask(test::registerUser(prefix));
        account.client = clients_.open(&account.user);
        account.matrix = std::make_unique<MatrixService>(MatrixService::Dependencies{});
        account.rooms = std::make_unique<MatrixRoomServiceImpl>(*account.matrix);
        matrix::Client* client = account.client;
        account.rooms->setClientSource([client] { return client; });
        account.social = std::make_unique<MatrixSocialService>([client] { return client; });
        account.social->attachRoomService(account.rooms.get());
        account.providers = std::make_unique<platform::state::ProviderContainer>();
        MatrixService* matrix = account.matrix.get();
        MatrixSocialService* social = account.social.get();
        auto preferences = std::make_shared<host::SettingsPreferences>(folder_.filePath(prefix + u".ini"_s));
        auto caches = std::make_shared<SealedFeedCacheStore>(folder_.filePath(prefix));
        // The holder of this account's container is built with its services on its first read.
        setFeedNotifierDependencies([matrix, social, preferences, caches] {
            FeedNotifierDependencies dependencies;
            dependencies.matrix = matrix;
            dependencies.social = social;
            dependencies.preferences = preferences;
            dependencies.caches = caches;
            return dependencies;
        });
        account.providers->read(feedProvider);
        auto services = std::make_shared<SocialWallServices>();
        services->providers = account.providers.get();
        services->social = social;
        MatrixRoomServiceImpl* rooms = account.rooms.get();
        services->rooms = [rooms] { return rooms->getRooms(); };
        services->canOpen = [](const QString&) { return true; };
        services->openScreen = [this](QWidget*, const QString& screen, const QVariantMap& arguments) {
            opened_.append({screen, arguments});
        };
        services->push = [this](const QString& location) { pushed_ << location; };
        account.services = std::move(services);
    }

    static void sync(Account& account) { runTask(account.client->oneShotSync(30s)); }

    static json state(Account& account, const QString& roomId, const QString& type)
    {
        return runTask(matrix::getStateEvent(account.client->api(), roomId, type, QString()));
    }

    // A group chat of the owner with the editor at 50 and the member at 0, both joined.
    QString groupRoom(std::optional<QString> version = std::nullopt)
    {
        matrix::CreateRoomOptions options;
        options.name = u"Nhóm Dự án Ánh Dương"_s;
        options.topic = u"Phối hợp\n\n  phát hành bản 2.0"_s;
        options.roomVersion = version;
        options.invite = {editor_.user.userId, member_.user.userId};
        // The creator's own level comes with the room (in version 12 creators stay out of the levels).
        json users = json::object();
        users[editor_.user.userId.toStdString()] = 50;
        if (version)
            users[owner_.user.userId.toStdString()] = 100;
        options.powerLevelContentOverride = {{"users", users}};
        const QString roomId = runTask(matrix::createRoom(owner_.client->api(), options));
        runTask(editor_.client->joinRoom(roomId));
        runTask(member_.client->joinRoom(roomId));
        for (Account* account : {&owner_, &editor_, &member_})
            sync(*account);
        return roomId;
    }

    GroupSocialFeedScreen* wall(Account& account, const QString& roomId, bool fromChat = true)
    {
        auto* screen = new GroupSocialFeedScreen(account.services, {roomId, QString(), fromChat, std::nullopt},
                                                 window_.get());
        screen->setGeometry(window_->rect());
        screen->show();
        runTask(screen->refreshGroupWall(), 60s);
        return screen;
    }

    static QString snack(QWidget* page)
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(page);
        return overlay ? overlay->text() : QString();
    }

    static bool screenshot(QWidget& widget, const QString& name)
    {
        QCoreApplication::processEvents();
        return test::WorkspaceEnvironment::screenshot(widget, u"social-wall-"_s + name + u"-light"_s);
    }

    QTemporaryDir folder_;
    test::WorkspaceEnvironment env_;
    test::SignedInClients clients_;
    Account owner_;
    Account editor_;
    Account member_;
    std::unique_ptr<QWidget> window_;
    QList<std::pair<QString, QVariantMap>> opened_;
    QStringList pushed_;
};

TEST_F(WallsSynapse, EachLevelGetsItsButtonsAndTheOwnerAppointsAnEditor)
{
    const QString roomId = groupRoom();
    GroupSocialFeedScreen* ownerWall = wall(owner_, roomId);
    EXPECT_EQ(ownerWall->titleText(), u"Dadu vu • Nhóm Dự án Ánh Dương"_s);
    EXPECT_EQ(ownerWall->subtitleText(), u"3 thành viên • 0 bài viết"_s);
    EXPECT_FALSE(ownerWall->inviteButton()->isHidden());
    EXPECT_FALSE(ownerWall->settingsButton()->isHidden());
    EXPECT_EQ(ownerWall->chatButton()->toolTip(), u"Quay lại phòng chat"_s);
    // Joined and a description: no follow button and no "Giới thiệu".
    EXPECT_EQ(ownerWall->coverActions(), (QStringList{u"Cài đặt chế độ Tường"_s, u"Mời thành viên"_s}));
    EXPECT_EQ(ownerWall->descriptionBoxText(), u"Phối hợp phát hành bản 2.0"_s);
    EXPECT_EQ(ownerWall->membersHeading(), u"Thành viên trong nhóm (3 • chạm xem tường):"_s);
    EXPECT_EQ(ownerWall->membersLink(), u"Quản lý & Phân quyền (3)"_s);
    EXPECT_TRUE(ownerWall->showsComposer());
    EXPECT_EQ(ownerWall->emptyWallTitle(), u"Chưa có bài đăng nào trên tường nhóm \"Nhóm Dự án Ánh Dương\""_s);
    EXPECT_TRUE(screenshot(*window_, u"owner"_s));

    GroupSocialFeedScreen* memberWall = wall(member_, roomId, false);
    EXPECT_TRUE(memberWall->inviteButton()->isHidden());
    EXPECT_TRUE(memberWall->settingsButton()->isHidden());
    EXPECT_EQ(memberWall->coverActions(), QStringList());
    EXPECT_EQ(memberWall->membersLink(), u"Xem tất cả (3)"_s);
    memberWall->chatButton()->click();
    EXPECT_EQ(pushed_, QStringList{u"/chats/"_s + QString::fromUtf8(QUrl::toPercentEncoding(roomId))});
    delete memberWall;

    // The members sheet: the owner's role menu for the others below 100, none on the own row.
    GroupMembersSheet* sheet = GroupMembersSheet::open(ownerWall, ownerWall->values().wallName,
                                                       ownerWall->values().members, false);
    EXPECT_EQ(sheet->title(), u"Thành viên nhóm (Nhóm Dự án Ánh Dương • 3)"_s);
    for (const SocialRow& row : sheet->model()->rows()) {
        EXPECT_EQ(row.menu, row.key != owner_.user.userId) << row.key.toStdString();
        if (row.key == owner_.user.userId) {
            EXPECT_TRUE(row.title.endsWith(u" (Bạn)"_s));
            EXPECT_EQ(row.badge, u"👑 Trưởng nhóm"_s);
        }
        if (row.key == editor_.user.userId)
            EXPECT_EQ(row.badge, u"🛡️ Phó nhóm"_s);
    }
    EXPECT_EQ(sheet->roleEntryFor(member_.user.userId), u"🛡️ Cấp quyền Biên tập viên / Phó nhóm (Được đăng bài)"_s);
    EXPECT_EQ(sheet->roleEntryFor(editor_.user.userId), u"Gỡ quyền Biên tập viên / Phó nhóm"_s);
    EXPECT_TRUE(screenshot(*window_, u"members"_s));
    runTask(sheet->chooseRole(member_.user.userId), 60s);
    EXPECT_TRUE(snack(ownerWall).startsWith(u"Đã cấp quyền Biên tập viên / Phó nhóm cho "_s)) << snack(ownerWall).toStdString();
    EXPECT_EQ(state(owner_, roomId, u"m.room.power_levels"_s).at("users").at(member_.user.userId.toStdString()), 50);

    // A search that matches only the user id still finds the member.
    sheet->searchField()->setText(member_.user.localpart.right(6));
    ASSERT_EQ(sheet->model()->rows().size(), 1u);
    EXPECT_EQ(sheet->model()->rows().front().key, member_.user.userId);
}

TEST_F(WallsSynapse, AnOwnerDemotedAfterOpeningTheSheetIsRefused)
{
    // Room version 10: levels alone make owners. The owner opens the sheet, then steps down on another device.
    const QString roomId = groupRoom(u"10"_s);
    GroupSocialFeedScreen* ownerWall = wall(owner_, roomId);
    GroupMembersSheet* sheet = GroupMembersSheet::open(ownerWall, ownerWall->values().wallName,
                                                       ownerWall->values().members, false);
    json levels = state(owner_, roomId, u"m.room.power_levels"_s);
    levels["users"][owner_.user.userId.toStdString()] = 0;
    runTask(matrix::putStateEvent(owner_.client->api(), roomId, u"m.room.power_levels"_s, QString(),
                                  nlohmann::ordered_json(levels)));
    ASSERT_TRUE(waitUntil([&] {
        sync(owner_);
        return owner_.social->getMyPowerLevelInRoom(roomId) == 0;
    }, 30s));
    runTask(sheet->chooseRole(member_.user.userId), 60s);
    EXPECT_EQ(snack(ownerWall),
              u"Lỗi phân quyền: SocialDeletionException(forbidden): Chỉ Chủ trang / Trưởng nhóm mới có quyền bổ nhiệm "
              u"Biên tập viên / Phó nhóm."_s);
    EXPECT_FALSE(sheet->sheet()->isDismissed());
}

TEST_F(WallsSynapse, OneOfTwoInvitationsRefusedIsCountedOut)
{
    const QString roomId = groupRoom();
    const test::TestUser guest = runTask(test::registerUser(u"gw-guest"_s));
    const test::TestUser banned = runTask(test::registerUser(u"gw-banned"_s));
    runTask(matrix::banUser(owner_.client->api(), roomId, banned.userId));
    sync(owner_);
    GroupSocialFeedScreen* ownerWall = wall(owner_, roomId);
    GroupInviteSheet* sheet = GroupInviteSheet::open(ownerWall, ownerWall->values().wallName,
                                                     ownerWall->values().members);
    // Members and the owner are never offered.
    for (const SocialRow& row : sheet->model()->rows())
        EXPECT_TRUE(row.key != owner_.user.userId && row.key != editor_.user.userId && row.key != member_.user.userId);
    EXPECT_EQ(sheet->sendButton()->text(), u"Chọn đồng nghiệp để mời"_s);
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    sheet->toggle(guest.userId);
    sheet->toggle(banned.userId);
    EXPECT_EQ(sheet->sendButton()->text(), u"Mời 2 đồng nghiệp"_s);
    sheet->searchField()->setText(u"nobody matches this"_s);
    EXPECT_EQ(sheet->sendButton()->text(), u"Mời 2 đồng nghiệp"_s);
    runTask(sheet->send(), 60s);
    EXPECT_EQ(snack(ownerWall), u"Đã gửi lời mời tới 1 đồng nghiệp!"_s);
    json member = runTask(matrix::getStateEvent(owner_.client->api(), roomId, u"m.room.member"_s, guest.userId));
    EXPECT_EQ(member.value("membership", ""), "invite");
}

TEST_F(WallsSynapse, SettingsMakeAPrivateAnnouncementChannelWithCommentsLocked)
{
    const QString roomId = groupRoom();
    GroupSocialFeedScreen* ownerWall = wall(owner_, roomId);
    WallSettingsSheet* sheet = WallSettingsSheet::open(ownerWall, ownerWall->values().config,
                                                       ownerWall->values().wallName, ownerWall->values().topic, false);
    EXPECT_EQ(sheet->descriptionField()->toPlainText(), u"Phối hợp\n\n  phát hành bản 2.0"_s);
    sheet->setVisibility(u"PRIVATE"_s);
    sheet->setPostingMode(u"ADMINS_ONLY"_s);
    sheet->setAllowComments(false);
    EXPECT_EQ(sheet->commentLine(), u"Đã khóa bình luận đối với thành viên thường (chỉ Admin/BTV bình luận)"_s);
    EXPECT_TRUE(screenshot(*window_, u"settings"_s));
    runTask(sheet->save(), 60s);
    EXPECT_EQ(snack(ownerWall), u"✅ Đã lưu cài đặt chế độ thành công!"_s);
    EXPECT_EQ(state(owner_, roomId, u"m.room.join_rules"_s).value("join_rule", ""), "invite");
    const json levels = state(owner_, roomId, u"m.room.power_levels"_s);
    EXPECT_EQ(levels.at("events").at("app.social.post"), 50);
    EXPECT_EQ(levels.at("events").at("app.social.comment"), 50);
    const json config = state(owner_, roomId, u"app.social.page.config"_s);
    EXPECT_EQ(config.value("posting_mode", ""), "ADMINS_ONLY");
    EXPECT_EQ(config.value("visibility_mode", ""), "PRIVATE");
    EXPECT_EQ(config.value("allow_comments", true), false);
    EXPECT_EQ(state(owner_, roomId, u"m.room.name"_s).value("name", ""), "Nhóm Dự án Ánh Dương");

    delete ownerWall;
    // A member of the announcement channel sees the notice and no button on the empty wall.
    ASSERT_TRUE(waitUntil([&] {
        sync(member_);
        return !member_.social->canUserPostToSocialWall(roomId);
    }, 30s));
    GroupSocialFeedScreen* memberWall = wall(member_, roomId);
    EXPECT_TRUE(memberWall->showsNotice());
    EXPECT_FALSE(memberWall->showsComposer());
    EXPECT_FALSE(memberWall->emptyWallHasButton());
    EXPECT_TRUE(memberWall->coverChips().contains(u"🔒 Nội bộ"_s));
    EXPECT_TRUE(screenshot(*window_, u"member-notice"_s));
}

TEST_F(WallsSynapse, AnEditorsRefusedSaveChangesNothing)
{
    const QString roomId = groupRoom();
    GroupSocialFeedScreen* editorWall = wall(editor_, roomId);
    EXPECT_FALSE(editorWall->settingsButton()->isHidden());
    WallSettingsSheet* sheet = WallSettingsSheet::open(editorWall, editorWall->values().config,
                                                       editorWall->values().wallName, editorWall->values().topic, false);
    sheet->nameField()->setText(u"Tên mới của biên tập viên"_s);
    sheet->setPostingMode(u"ADMINS_ONLY"_s);
    runTask(sheet->save(), 60s);
    EXPECT_TRUE(snack(editorWall).startsWith(u"Không thể lưu cài đặt: "_s)) << snack(editorWall).toStdString();
    EXPECT_FALSE(sheet->sheet()->isDismissed());
    EXPECT_EQ(sheet->nameField()->text(), u"Tên mới của biên tập viên"_s);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    // Neither the name, nor the levels, nor a settings state that would announce admins only.
    EXPECT_EQ(state(owner_, roomId, u"m.room.name"_s).value("name", ""), "Nhóm Dự án Ánh Dương");
    EXPECT_FALSE(state(owner_, roomId, u"m.room.power_levels"_s).value("events", json::object()).contains("app.social.post"));
    EXPECT_THROW(state(owner_, roomId, u"app.social.page.config"_s), matrix::MatrixException);
}

TEST_F(WallsSynapse, APageCreatedFromTheSheetHasItsAliasEditorsAndInvitations)
{
    auto source = serviceDirectorySource(owner_.services);
    CreateSocialPageSheet* sheet = CreateSocialPageSheet::open(window_.get(), owner_.services, source);
    const QString name = u"CLB Chạy bộ "_s + owner_.user.localpart.section(u'-', -1);
    sheet->nameField()->setText(u"  "_s + name + u"  "_s);
    sheet->chooseCategory(u"COMMUNITY"_s);
    sheet->toggleInvitee(editor_.user.userId);
    sheet->toggleEditor(editor_.user.userId);
    sheet->toggleInvitee(member_.user.userId);
    runTask(sheet->submit(), 60s);
    EXPECT_EQ(snack(window_.get()), u"🎉 Đã tạo Trang \""_s + name + u"\" thành công!"_s);
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.front().first, u"GroupSocialFeedScreen"_s);
    const QString roomId = opened_.front().second.value(u"groupId"_s).toString();
    ASSERT_TRUE(roomId.startsWith(u'!'));
    EXPECT_EQ(opened_.front().second.value(u"groupName"_s).toString(), name);
    const json levels = state(owner_, roomId, u"m.room.power_levels"_s);
    EXPECT_EQ(levels.at("users").at(editor_.user.userId.toStdString()), 50);
    // Community pages are open to every member's posts.
    EXPECT_EQ(levels.at("events").at("app.social.post"), 0);
    EXPECT_FALSE(state(owner_, roomId, u"m.room.canonical_alias"_s).value("alias", "").empty());
    EXPECT_EQ(runTask(matrix::getStateEvent(owner_.client->api(), roomId, u"m.room.member"_s, member_.user.userId))
                  .value("membership", ""),
              "invite");
    EXPECT_EQ(state(owner_, roomId, u"m.room.join_rules"_s).value("join_rule", ""), "public");
    // The new page is in the public room directory.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& page : runTask(owner_.social->discoverPublicSocialPages(name)))
            if (page.roomId == roomId)
                return true;
        return false;
    }, 30s));
}

} // namespace
} // namespace zv
