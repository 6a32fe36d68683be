// The signed-in shell over a real account on the local homeserver: the rooms, counts and user the shell's
// panes and bars read from the Matrix service's client, the key backup question of the sign-out dialog, and
// the shell's return to nobody after signing out.
#include "features/chat_room/chat_detail_screen.h"
#include "app/client_room_feed.h"
#include "app/feature_screens.h"
#include "app/room_service_setup.h"
#include "app/root_view.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "features/workspace_rail/rail_buttons.h"
#include "features/workspace_rail/web_navigation_rail.h"
#include "app/shell_adapters.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "platform/prefs/preferences.h"
#include "core/theme/theme_providers.h"
#include "features/navigation/bottom_nav_badges.h"
#include "features/personal_cloud/my_cloud_screen.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/router/router.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/vanu_mention_text.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUuid>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ShellOverAccount : public test::ShellOverAccountFixture
{
};

TEST_F(ShellOverAccount, ShowsTheAccountsRoomsAndCountsThenNobodyAfterSignOut)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"shell-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"shell-bob"_s), 60s);

    MatrixService& service = startService();
    test::runTask(service.initialize(), 60s);
    attachShell(service);
    ClientRoomFeed& feed = shell_->rooms();
    EXPECT_FALSE(feed.rooms().has_value());
    QSignalSpy userChanges(&feed, &ClientRoomFeed::userChanged);

    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    EXPECT_EQ(feed.userId(), std::optional<QString>(alice.userId));
    ASSERT_GE(userChanges.count(), 1);
    EXPECT_EQ(shell_->workspace().currentUserId(), std::optional<QString>(alice.userId));
    EXPECT_EQ(shell_->session().userId(), alice.userId);
    EXPECT_FALSE(shell_->session().homeserverUrl().isEmpty());

    // Alice's own group, and Bob's room to which he invites her.
    const QString own = createRoom(service.client(), {{"name", "Kế hoạch"}, {"preset", "private_chat"}});
    ASSERT_FALSE(own.isEmpty());
    auto bobApi = apiFor(bob);
    const auto invited = test::runTask(bobApi->request(
        "POST", matrix::Api::clientPath({u"createRoom"_s}), {},
        nlohmann::json{{"name", "Bob's room"}, {"invite", nlohmann::json::array({alice.userId.toStdString()})}}));
    const QString invitedRoom = platform::json::readString(invited, "room_id");
    ASSERT_FALSE(invitedRoom.isEmpty());

    const auto holdsBoth = [&] {
        int found = 0;
        for (const WorkspaceRoom& room : shell_->workspace().rooms())
            found += room.id == own || room.id == invitedRoom;
        return found == 2;
    };
    ASSERT_TRUE(test::waitUntil(holdsBoth, 60s));
    // A room is found without ordering the list; both lists hold the same rooms.
    EXPECT_EQ(shell_->workspace().room(own), std::optional<WorkspaceRoom>(WorkspaceRoom{own, false}));
    EXPECT_FALSE(shell_->workspace().room(u"!missing:localhost"_s).has_value());
    EXPECT_EQ(feed.roomsByActivity()->size(), feed.rooms()->size());
    // The session's providers read the same real rooms through the attached room service.
    ASSERT_EQ(providers_.read(matrixRoomServiceProvider), &rooms_->service());
    QStringList listed;
    for (const RoomInfo& room : providers_.read(roomListProvider))
        listed.append(room.roomId);
    EXPECT_TRUE(listed.contains(own) && listed.contains(invitedRoom)) << listed.join(u", "_s).toStdString();

    const BottomNavBadges badges =
        countBottomNavBadges(shell_->bottomNav().streamedRooms(), shell_->bottomNav().roomList(), shell_->bottomNav().feed());
    EXPECT_EQ(badges.invitations, 1);
    EXPECT_EQ(badges.messages(), 1);
    EXPECT_EQ(badges.contacts(), 1);
    // A new account has no key backup: the sign-out dialog warns.
    EXPECT_FALSE(test::runTask(shell_->settings().hasKeyBackup(), 30s));

    // The shell opens on the account's most recent room, shown by the chat feature's slot.
    setOnboardingSeen();
    mount(service);
    auto* main = qobject_cast<MainShellPage*>(root_->routerView()->currentPage());
    ASSERT_NE(main, nullptr);
    auto* scaffold = qobject_cast<WebDesktopScaffold*>(main->wideForm());
    ASSERT_NE(scaffold, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return scaffold->controller().selectedRoomId().has_value(); }, 10s));
    const QString selected = *scaffold->controller().selectedRoomId();
    EXPECT_TRUE(selected == own || selected == invitedRoom) << selected.toStdString();
    auto* conversation = qobject_cast<ChatDetailScreen*>(scaffold->conversation());
    ASSERT_NE(conversation, nullptr);
    EXPECT_TRUE(conversation->isEmbedded());
    EXPECT_EQ(conversation->roomId(), selected);
    auto* rail = root_->findChild<WebNavigationRail*>();
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->itemFor(WebNavSection::contacts)->badgeCount(), 1);
    QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
    EXPECT_TRUE(root_->grab().save(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR "/main-shell-signed-in-dark.png"))));

    // Signing out leaves the shell with nobody and no rooms, and the redirect takes the user to sign-in.
    test::runTask(shell_->settings().logout(), 60s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(feed.userId().has_value());
    EXPECT_FALSE(feed.rooms().has_value());
    EXPECT_TRUE(shell_->workspace().rooms().isEmpty());
    EXPECT_EQ(router_->router().location(), u"/login"_s);
}

// The application's room service has the social service beside it: the social network's rooms of the account
// leave its room list and count as social for the notifications.
TEST_F(ShellOverAccount, TheAccountsSocialRoomsLeaveTheRoomList)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"social-shell"_s), 60s);
    MatrixService& service = signIn(alice);
    const QString group = createRoom(service.client(), {{"name", "Kế hoạch"}, {"preset", "private_chat"}});
    const QString wall = createRoom(service.client(), {{"name", "Tường"}, {"preset", "private_chat"},
        {"initial_state", {{{"type", "app.social.partition"}, {"state_key", ""}, {"content", {{"partition", "friends"}}}}}}});
    // The rooms show before their state when the fast room list brings them: wait for their names.
    const auto named = [&](const QString& id) {
        const auto room = service.client().room(id);
        return room && !room->name().isEmpty();
    };
    ASSERT_TRUE(test::waitUntil([&] { return named(group) && named(wall); }, 60s));

    QStringList listed;
    for (const RoomInfo& room : roomService().getRooms())
        listed.append(room.roomId);
    EXPECT_TRUE(listed.contains(group)) << listed.join(u", "_s).toStdString();
    EXPECT_FALSE(listed.contains(wall));
    EXPECT_TRUE(MatrixSocialService::instance().isSocialRoomId(wall));
    EXPECT_FALSE(MatrixSocialService::instance().isSocialRoomId(group));
}

// A mention typed as "@" and a member's name (as the composer sends it) shows as that member's pill in message
// text, with the member's name as the room knows it: the shell gives message text the room service's members.
TEST_F(ShellOverAccount, AMentionOfARoomMemberByNameShowsAsTheirPill)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"pill-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"pill-bob"_s), 60s);
    setDisplayName(bob, u"Bình Trần"_s);
    const QString room = createRoomAs(bob, {{"name", "Nhóm nhắc tên"}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);

    MatrixService& service = startService();
    test::runTask(service.initialize(), 60s);
    attachShell(service);
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    const std::shared_ptr<RoomParticipantsSource> source = SharedWidgetServices::participantsSource();
    ASSERT_NE(source, nullptr);
    const auto holdsBob = [&] {
        for (const RoomParticipant& member : source->participantsOf(room).members) {
            if (member.userId == bob.userId)
                return member.displayName == u"Bình Trần"_s;
        }
        return false;
    };
    ASSERT_TRUE(test::waitUntil(holdsBob, 60s));
    EXPECT_TRUE(source->participantsOf(u"!unknown:localhost"_s).members.isEmpty());

    VanuMentionText text(u"@Bình Trần xem giúp mình nhé"_s, room);
    text.resize(420, text.heightForWidth(420));
    std::optional<MessageSpan> pill;
    for (const MessageSpan& span : text.spans()) {
        if (span.kind == MessageSpanKind::pill)
            pill = span;
    }
    ASSERT_TRUE(pill.has_value());
    EXPECT_EQ(pill->pill.label, u"Bình Trần"_s);
    EXPECT_EQ(pill->pill.userId, bob.userId);

    // Without the shell, message text has no members to find.
    shell_.reset();
    EXPECT_EQ(SharedWidgetServices::participantsSource(), nullptr);
}

TEST_F(ShellOverAccount, DecryptedTextsInMemoryBelongToTheSignedInUserAndGoWithTheirSignOut)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"plain-alice"_s), 60s);
    MatrixService& service = startService();
    access_ = std::make_unique<MatrixServiceSessionAccess>(service);
    // As the application does: the room service's set-up comes before the session starts.
    rooms_ = std::make_unique<RoomServiceSetup>(service, *access_);
    test::runTask(service.initialize(), 60s);
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);

    LocalDecryptedMessageStore& store = LocalDecryptedMessageStore::instance();
    store.saveDecryptedBody(u"$secret"_s, u"chỉ Alice đọc được"_s);
    ASSERT_EQ(store.getDecryptedBody(u"$secret"_s), u"chỉ Alice đọc được"_s);
    store.clearUserStore(u"@someone:else"_s);
    EXPECT_TRUE(store.getDecryptedBody(u"$secret"_s).has_value());
    store.clearUserStore(alice.userId);
    EXPECT_FALSE(store.getDecryptedBody(u"$secret"_s).has_value()) << "the entry was kept under Alice's id";

    // A plain-text entry an earlier build left for Alice is deleted when she signs out.
    platform::prefs::Preferences prefs;
    const QString legacy = u"vanu_dec_body_"_s + LocalDecryptedMessageStore::sanitizeUserId(alice.userId) + u"_$old"_s;
    prefs.setString(legacy, u"lời cũ"_s);
    test::runTask(service.logout(), 60s);
    EXPECT_FALSE(prefs.contains(legacy, platform::prefs::Preferences::Read::Fresh));
}

// The upload journal goes with the session: a start clears every account's week-old uploads without waiting
// for them, and signing out takes the account's jobs, staged attachments and journal key.
TEST_F(ShellOverAccount, StartPurgesWeekOldUploadsAndSignOutTakesTheAccountsJournal)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"journal-alice"_s), 60s);
    MediaUploadJournal& journal = MediaUploadJournal::instance();
    const QString other = u"@journal-other-%1:example.org"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const auto upload = [](const QString& id, QDateTime createdAt) {
        return MediaUploadJob::queued(id, u"!room:example.org"_s, MediaUploadKind::file, u"f.bin"_s,
            u"application/octet-stream"_s, 4, createdAt, std::nullopt, std::nullopt);
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(test::runTask(journal.upsert(upload(u"week-old"_s, now.addDays(-8)), other)), MediaUploadJournalRejection::none);
    ASSERT_EQ(test::runTask(journal.writeBytes(u"week-old"_s, "old!", other)), MediaUploadJournalRejection::none);
    ASSERT_EQ(test::runTask(journal.upsert(upload(u"recent"_s, now), other)), MediaUploadJournalRejection::none);
    ASSERT_EQ(test::runTask(journal.writeBytes(u"recent"_s, "new!", other)), MediaUploadJournalRejection::none);
    const QString otherFolder = journal.stagedDirectoryOf(other);

    MatrixService& service = startService();
    attachRooms(service);
    test::runTask(service.initialize(), 60s);
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(otherFolder + u"/upload_week_old.enc"_s); }));
    EXPECT_TRUE(QFileInfo::exists(otherFolder + u"/upload_recent.enc"_s));

    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    ASSERT_EQ(test::runTask(journal.upsert(upload(u"pending"_s, now), alice.userId)), MediaUploadJournalRejection::none);
    ASSERT_EQ(test::runTask(journal.writeBytes(u"pending"_s, "mine", alice.userId)), MediaUploadJournalRejection::none);
    const QString keyName = MediaUploadJournal::keyNameOf(alice.userId);
    ASSERT_TRUE(test::runTask(MatrixSecureStore::instance().get(keyName)).has_value());

    test::runTask(service.logout(), 60s);
    EXPECT_FALSE(QFileInfo::exists(journal.stagedDirectoryOf(alice.userId)));
    EXPECT_FALSE(test::runTask(MatrixSecureStore::instance().get(keyName)).has_value());
    EXPECT_EQ(test::runTask(journal.readBytes(u"recent"_s, other)), QByteArray("new!")) << "another account's job stays";
}

TEST_F(ShellOverAccount, TheCloudOpensTheAccountsPersonalRoom)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"cloud-alice"_s), 60s);
    MatrixService& service = startService();
    test::runTask(service.initialize(), 60s);
    attachShell(service);
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    setOnboardingSeen();
    mount(service);

    QString personal;
    for (const auto& [mode, suffix] : {std::pair{ThemeMode::dark, u"dark"_s}, std::pair{ThemeMode::light, u"light"_s}}) {
        providers_.read(themeModeProvider).setThemeMode(mode);
        router_->router().go(u"/"_s);
        QCoreApplication::processEvents();
        router_->router().go(u"/cloud"_s);
        MyCloudScreen* cloud = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            cloud = qobject_cast<MyCloudScreen*>(root_->routerView()->currentPage());
            return cloud && cloud->view() != MyCloudScreen::View::loading;
        }, 60s)) << location().toStdString();
        EXPECT_EQ(cloud->view(), MyCloudScreen::View::conversation) << cloud->errorTextLabel()->text().toStdString();
        ASSERT_TRUE(cloud->roomId().has_value());
        // The second visit opens the same room.
        if (personal.isEmpty())
            personal = *cloud->roomId();
        EXPECT_EQ(*cloud->roomId(), personal);
        QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
        const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u"/my-cloud-signed-in-"_s + suffix + u".png"_s;
        EXPECT_TRUE(root_->grab().save(path)) << path.toStdString();
    }
    const auto held = service.client().room(personal);
    ASSERT_TRUE(held);
    EXPECT_TRUE(test::waitUntil([&] { return held->name() == u"Cloud của tôi"_s && held->isEncrypted(); }, 30s))
        << held->name().toStdString();
}

} // namespace
} // namespace zv
