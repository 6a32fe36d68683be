// Another user's messages on the local homeserver reach the desktop's notification server through the room
// service and the presenter: one popup per conversation updated in place with its lines and buttons, and reading
// the room withdraws it. With push up and the window not active, the homeserver's pushes reach the loopback push
// gateway and the background handler shows one summary card, which the main context's sync afterwards updates
// quietly or leaves alone; sign-out leaves neither a pusher nor a row of the two notification databases.
#include "tests/core/matrix/rooms/group_room.h"
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/incoming_message_notifications.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/notifications/background/notification_context_store.h"
#include "core/notifications/background/push_request_store.h"
#include "core/notifications/context/notification_context_writer_service.h"
#include "core/notifications/presentation/message_notification_presenter.h"
#include "core/notifications/push/background_push_worker.h"
#include "core/notifications/push/push_account_stores.h"
#include "core/notifications/push/push_notification_service.h"
#include "host/services/freedesktop_notifications.h"
#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/push/loopback_push_gateway.h"
#include "tests/support/notification_server/recording_notification_server.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class PresentationSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(server_.registered());
    }

    void TearDown() override
    {
        roomService_.reset();
        MatrixSessionFixture::TearDown();
    }

    // The app's run: the Matrix service, the room service announcing through the presenter, signed in as `user`.
    void startRun(const TestUser& user, std::shared_ptr<MatrixSessionHooks> hooks = nullptr)
    {
        MatrixService& matrix = startService(std::move(hooks));
        matrix_ = &matrix;
        MessageNotificationPresenter::Dependencies d;
        d.notifications = [this] { return desktop_; };
        d.ledger = ledger_;
        d.digest = digest_;
        d.isRoomMuted = [this](QString roomId) -> QCoro::Task<bool> {
            co_return roomService_ && roomService_->getRoomPushRuleState(roomId) == matrix::PushRuleState::DontNotify;
        };
        presenter_ = std::make_shared<MessageNotificationPresenter>(std::move(d));
        RoomServiceNeighbours neighbours;
        neighbours.delivery = presenter_;
        neighbours.notificationContext = contextWriter_;
        roomService_ = std::make_unique<MatrixRoomServiceImpl>(matrix, neighbours);
        runTask(matrix.initialize(), 60s);
        runTask(matrix.loginWithPassword(homeserverUrl().toString(), user.password, user.localpart), 60s);
        ASSERT_TRUE(matrix.isLoggedIn());
        ledger_->rememberActiveUser(user.userId);
    }

    static matrix::Api apiOf(const TestUser& user)
    {
        return matrix::Api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    }

    QString createGroupWith(const TestUser& member, const QString& name)
    {
        const QString roomId = createGroupJoinedBy(matrix_->client(), member, name);
        EXPECT_TRUE(waitUntil([&] { return roomService_->notifications().isPrimed(); }, 30s));
        // With push up, the room's name reaches the context database the background handler titles its card from.
        if (contextWriter_) {
            EXPECT_TRUE(waitUntil([&] { return contexts_->readFresh(roomId, QDateTime::currentMSecsSinceEpoch()).has_value(); },
                30s));
        }
        return roomId;
    }

    static QString send(const TestUser& sender, const QString& roomId, const char* body)
    {
        matrix::Api api = apiOf(sender);
        return runTask(matrix::sendEvent(api, roomId, u"m.room.message"_s,
            QUuid::createUuid().toString(QUuid::WithoutBraces), {{"msgtype", "m.text"}, {"body", body}}));
    }

    const QString service_ = u"org.zentrivo.test.PresentationSynapse.p%1"_s.arg(QCoreApplication::applicationPid());
    RecordingNotificationServer server_{service_};
    std::shared_ptr<host::FreedesktopNotifications> desktop_ =
        std::make_shared<host::FreedesktopNotifications>(QDBusConnection::sessionBus(), service_);
    QTemporaryDir folder_;
    std::shared_ptr<host::SqliteDatabaseFactory> databases_ = std::make_shared<host::SqliteDatabaseFactory>();
    std::shared_ptr<NotificationContextStore> contexts_ =
        std::make_shared<NotificationContextStore>(folder_.path(), databases_);
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    std::shared_ptr<PushRequestStore> ledger_ = std::make_shared<PushRequestStore>(
        folder_.path(), databases_, preferences_);
    std::shared_ptr<BackgroundPushDigest> digest_ = std::make_shared<BackgroundPushDigest>(preferences_);
    std::shared_ptr<NotificationContextWriterService> contextWriter_;
    std::shared_ptr<MessageNotificationPresenter> presenter_;
    MatrixService* matrix_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> roomService_;
};

TEST_F(PresentationSynapse, AConversationIsOnePopupUpdatedInPlaceAndReadingTheRoomWithdrawsIt)
{
    const auto me = runTask(registerUser(u"present-me"_s));
    const auto lan = runTask(registerUser(u"present-lan"_s));
    startRun(me);
    const QString roomId = createGroupWith(lan, u"Nhóm dự án"_s);
    ASSERT_TRUE(server_.shown.isEmpty()) << "nothing of the first batch alerts";

    send(lan, roomId, "Chào cả <b>nhóm</b>");
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 1; }, 30s));
    send(lan, roomId, "Họp lúc 3h & ăn trưa");
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 2; }, 30s));

    const auto& first = server_.shown[0];
    const auto& second = server_.shown[1];
    EXPECT_EQ(first.summary, u"Nhóm dự án"_s);
    EXPECT_EQ(second.replacesId, first.id) << "one popup for the conversation";
    EXPECT_EQ(second.body, lan.localpart + u": Chào cả nhóm\n"_s + lan.localpart + u": Họp lúc 3h & ăn trưa"_s);
    EXPECT_EQ(second.actions, (QStringList{u"default"_s, QString(), u"vanu.action.reply"_s, u"Trả lời"_s,
                                           u"vanu.action.like"_s, u"👍"_s, u"vanu.action.mark_read"_s, u"Đã đọc"_s}));
    EXPECT_TRUE(first.sounds());
    EXPECT_TRUE(second.sounds());

    runTask(roomService_->readState().markAsRead(roomId), 30s);
    ASSERT_TRUE(waitUntil([&] { return server_.closed.contains(first.id); }, 30s));
    EXPECT_EQ(server_.shown.size(), 2);
}

// What the app's session hooks ask of push: the pusher follows the signed-in client, and a cleared session
// empties the room contexts.
class PushSessionHooks final : public MatrixSessionHooks
{
public:
    PushSessionHooks(PushNotificationService& push, std::shared_ptr<PushAccountStores> stores)
        : push_(push), stores_(std::move(stores))
    {
    }

    QCoro::Task<void> registerMatrixPusher(matrix::Client* client) override { co_await push_.registerMatrixPusher(client); }
    QCoro::Task<void> unregisterMatrixPusher(matrix::Client* client) override
    {
        co_await push_.unregisterMatrixPusher(client);
    }
    QCoro::Task<void> clearNotificationContext() override { co_await stores_->clearNotificationContext(); }

private:
    PushNotificationService& push_;
    std::shared_ptr<PushAccountStores> stores_;
};

// The same run with push up: the loopback push gateway registered as the account's pusher, the background push
// thread showing its summary card through the same desktop service, the presenter on the push service's ledger
// and digest, and the room contexts written from the room list.
class PushPresentationSynapse : public PresentationSynapse
{
protected:
    void SetUp() override
    {
        PresentationSynapse::SetUp();
        PushNotificationService::Setup setup;
        setup.preferences = preferences_;
        setup.databases = databases_;
        setup.databaseDirectory = folder_.path();
        setup.makeTransport = [] {
            // A key for this run: these tests never start the gateway twice.
            auto gateway = std::make_unique<platform::LoopbackPushGateway>(QString());
            gateway->start();
            return gateway;
        };
        setup.currentClient = [this] { return matrix_ ? matrix_->currentClient() : nullptr; };
        setup.savedAccountUserIds = [this]() -> QCoro::Task<QStringList> {
            QStringList users;
            for (const MatrixAccountSession& account : co_await matrix_->getSavedAccounts())
                users.append(account.userId);
            co_return users;
        };
        setup.notifications = [this] { return desktop_; };
        push_ = std::make_unique<PushNotificationService>(std::move(setup));
        ledger_ = std::shared_ptr<PushRequestStore>(std::shared_ptr<void>(), &push_->pushRequests());
        digest_ = std::shared_ptr<BackgroundPushDigest>(std::shared_ptr<void>(), &push_->digest());
        contextWriter_ = std::make_shared<NotificationContextWriterService>(contexts_, preferences_);
        stores_ = std::make_shared<PushAccountStores>(*push_, contextWriter_);
        MatrixSecureStore::instance().setNotificationStores(stores_);
    }

    void TearDown() override
    {
        MatrixSecureStore::instance().setNotificationStores(nullptr);
        PresentationSynapse::TearDown();
        push_.reset();
    }

    void startPushRun(const TestUser& user)
    {
        runTask(push_->initialize());
        startRun(user, std::make_shared<PushSessionHooks>(*push_, stores_));
        ASSERT_TRUE(waitUntil([&] { return push_->pusherState() == MatrixPusherRegistrationState::registered; }, 30s));
        EXPECT_EQ(push_->pushRequests().readActiveUser(), user.userId);
    }

    // The window leaves the front and the main context stops syncing, so only the pushes speak.
    void leaveFront()
    {
        runTask(matrix_->stopSync(), 30s);
        push_->setApplicationActive(false);
        push_->foregroundState().markBackground();
    }

    // Sync runs again; answers once the client holds `eventId` and the room service had time to announce it.
    void syncUntilSeen(const QString& roomId, const QString& eventId)
    {
        matrix_->startSyncManually();
        ASSERT_TRUE(waitUntil([&] {
            const auto room = matrix_->currentClient()->room(roomId);
            return room && room->lastEvent() && room->lastEvent()->id() == eventId;
        }, 30s));
        // The announcement runs behind the sync's handling: a few more turns of the event loop.
        waitUntil([] { return false; }, 1500ms);
    }

    static std::vector<matrix::Pusher> pushersOf(const TestUser& user)
    {
        matrix::Api api = apiOf(user);
        return runTask(matrix::getPushers(api));
    }

    std::unique_ptr<PushNotificationService> push_;
    std::shared_ptr<PushAccountStores> stores_;
};

TEST_F(PushPresentationSynapse, ThreeMessagesInTwoRoomsMakeOneCardThatActivationWithdraws)
{
    const auto me = runTask(registerUser(u"pushpres-me"_s));
    const auto lan = runTask(registerUser(u"pushpres-lan"_s));
    startPushRun(me);
    const std::vector<matrix::Pusher> pushers = pushersOf(me);
    ASSERT_EQ(pushers.size(), 1u);
    EXPECT_EQ(pushers[0].pushkey, push_->token().value_or(QString()));
    EXPECT_EQ(QString::fromStdString(pushers[0].data.value("url", "")), push_->notifyUrl()->toString());
    const QString room1 = createGroupWith(lan, u"Nhóm một"_s);
    const QString room2 = createGroupWith(lan, u"Nhóm hai"_s);
    ASSERT_TRUE(server_.shown.isEmpty());

    leaveFront();
    QStringList events{send(lan, room1, "một")};
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 1; }, 30s))
        << "pushes handled: " << push_->worker()->handledCount();
    events << send(lan, room1, "hai") << send(lan, room2, "ba");
    // Pushes that reach the worker together update the card once: one show for each push or batch of pushes.
    ASSERT_TRUE(waitUntil([&] { return server_.shown.back().body == u"3 tin nhắn mới trong 2 cuộc trò chuyện"_s; }, 30s))
        << "pushes handled: " << push_->worker()->handledCount();
    waitUntil([] { return false; }, 300ms);
    ASSERT_LE(server_.shown.size(), 3) << "at most one show per push";
    const auto first = server_.shown[0];
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_TRUE(first.sounds());
    EXPECT_EQ(first.summary, u"Nhóm một"_s) << "one room so far: the card takes its name";
    for (qsizetype i = 1; i < server_.shown.size(); ++i) {
        EXPECT_EQ(server_.shown[i].replacesId, first.id) << i;
        EXPECT_FALSE(server_.shown[i].sounds()) << i;
    }
    EXPECT_EQ(server_.shown.back().summary, u"Tin nhắn mới"_s);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(push_->pushRequests().summaryClaimState(i < 2 ? room1 : room2, events[i]), u"shown"_s) << i;

    // The window comes to the front: the card goes, and the sync that then brings the three events says nothing.
    push_->setApplicationActive(true);
    push_->cancelBackgroundSummaryOnResume();
    runTask(presenter_->cancelBackgroundSummaryOnResume());
    ASSERT_TRUE(waitUntil([&] { return server_.closed.contains(first.id); }, 10s));
    const qsizetype shown = server_.shown.size();
    syncUntilSeen(room2, events[2]);
    syncUntilSeen(room1, events[1]);
    EXPECT_EQ(server_.shown.size(), shown);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(push_->pushRequests().summaryClaimState(i < 2 ? room1 : room2, events[i]), u"tombstone"_s) << i;
}

TEST_F(PushPresentationSynapse, TheSyncOfTheCardsOnlyMessageUpdatesItQuietlyAndSignOutLeavesNothing)
{
    const auto me = runTask(registerUser(u"pushpres-one"_s));
    const auto lan = runTask(registerUser(u"pushpres-lan2"_s));
    startPushRun(me);
    const QString room = createGroupWith(lan, u"Nhóm dự án"_s);

    leaveFront();
    const QString event = send(lan, room, "Họp lúc 3h nhé");
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 1; }, 30s));
    const auto card = server_.shown[0];
    EXPECT_TRUE(card.sounds());
    EXPECT_EQ(card.summary, u"Nhóm dự án"_s);
    EXPECT_EQ(card.body, u"Tin nhắn mới"_s);

    // Still behind other windows, sync brings the event: the card shows it in full, in place and without sound.
    syncUntilSeen(room, event);
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 2; }, 10s));
    const auto update = server_.shown[1];
    EXPECT_EQ(update.replacesId, card.id);
    EXPECT_FALSE(update.sounds());
    EXPECT_EQ(update.summary, u"Nhóm dự án"_s);
    EXPECT_EQ(update.body, lan.localpart + u": Họp lúc 3h nhé"_s);
    EXPECT_TRUE(server_.closed.isEmpty());

    runTask(matrix_->logout(), 60s);
    EXPECT_TRUE(pushersOf(me).empty());
    EXPECT_TRUE(push_->pushRequests().requests().isEmpty());
    EXPECT_FALSE(push_->pushRequests().summaryClaimState(room, event));
    EXPECT_TRUE(contexts_->all().isEmpty());
    EXPECT_EQ(push_->pushRequests().readActiveUser(), std::nullopt);
}

} // namespace
} // namespace zv::test
