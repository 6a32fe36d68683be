// The push path against the real homeserver: the pusher the service registers, the pushes the homeserver posts to
// the loopback gateway while the window is not active, the one summary card and the ledger behind it.

#include "core/notifications/push/background_push_worker.h"
#include "core/notifications/push/push_notification_service.h"
#include "platform/matrix/api/push_api.h"
#include "platform/push/loopback_push_gateway.h"

#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"
#include "tests/platform/matrix/client/client_test_fixture.h"
#include "tests/support/wait_until.h"

#include <QMutex>

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

class PushNotificationSynapse : public ClientSynapse
{
protected:
    void SetUp() override
    {
        ClientSynapse::SetUp();
        alice_ = &loggedInClient(u"push-alice"_s, &aliceUser_);
        bob_ = &loggedInClient(u"push-bob"_s);

        zv::PushNotificationService::Setup setup;
        setup.preferences = std::make_shared<zv::host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
        setup.databases = std::make_shared<zv::host::SqliteDatabaseFactory>();
        setup.databaseDirectory = folder_.path();
        setup.makeTransport = [] {
            // A key for this run: these tests never start the gateway twice.
            auto gateway = std::make_unique<zv::platform::LoopbackPushGateway>(QString());
            gateway->start();
            return gateway;
        };
        setup.currentClient = [this] { return alice_; };
        setup.savedAccountUserIds = [this]() -> QCoro::Task<QStringList> { co_return QStringList{alice_->userId()}; };
        setup.presentation.show = [this](const zv::SummaryCard& card) {
            QMutexLocker locker(&cardsMutex_);
            cards_.append(card);
            return true;
        };
        service_ = std::make_unique<zv::PushNotificationService>(std::move(setup));
    }

    void TearDown() override
    {
        service_.reset();
        ClientSynapse::TearDown();
    }

    QList<zv::SummaryCard> cards()
    {
        QMutexLocker locker(&cardsMutex_);
        return cards_;
    }

    QString send(const QString& roomId, const QString& text)
    {
        const nlohmann::json answer = zv::test::runTask(bob_->request("PUT",
            Api::clientPath({u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s,
                QString::fromLatin1(zv::platform::crypto::randomBytes(8).toHex())}),
            {}, nlohmann::json{{"msgtype", "m.text"}, {"body", text.toStdString()}}));
        return zv::platform::json::readString(answer, "event_id");
    }

    Client* alice_ = nullptr;
    Client* bob_ = nullptr;
    zv::test::TestUser aliceUser_;
    QMutex cardsMutex_;
    QList<zv::SummaryCard> cards_;
    std::unique_ptr<zv::PushNotificationService> service_;
};

TEST_F(PushNotificationSynapse, InactiveWindowGetsOneSummaryCardAndActivationTombstonesIt)
{
    zv::test::runTask(service_->initialize());
    ASSERT_EQ(service_->pusherState(), zv::MatrixPusherRegistrationState::registered);
    const std::vector<Pusher> pushers = zv::test::runTask(getPushers(alice_->api()));
    ASSERT_EQ(pushers.size(), 1u);
    EXPECT_EQ(pushers[0].appId, u"com.zentrivo.app"_s);
    EXPECT_EQ(pushers[0].pushkey, service_->token().value_or(QString()));
    EXPECT_EQ(pushers[0].kind, u"http"_s);
    EXPECT_EQ(pushers[0].appDisplayName, u"i-Zentrivo@QVR"_s);
    EXPECT_EQ(pushers[0].lang, u"vi"_s);
    EXPECT_FALSE(pushers[0].deviceDisplayName.isEmpty());
    EXPECT_EQ(pushers[0].data.value("format", ""), "event_id_only");
    EXPECT_EQ(QString::fromStdString(pushers[0].data.value("url", "")), service_->notifyUrl()->toString());

    // Two rooms with bob, joined while the window is active: those pushes take the foreground path.
    const QString room1 = createRoom(*bob_, {{"invite", {aliceUser_.userId.toStdString()}}, {"name", "Phòng một"}});
    const QString room2 = createRoom(*bob_, {{"invite", {aliceUser_.userId.toStdString()}}, {"name", "Phòng hai"}});
    for (const QString& room : {room1, room2})
        zv::test::runTask(alice_->request("POST", Api::clientPath({u"rooms"_s, room, u"join"_s}), {}, nlohmann::json::object()));
    ASSERT_TRUE(zv::test::waitUntil([&] { return service_->worker()->handledCount() >= 2; }, std::chrono::seconds(30)));
    const quint64 beforeMessages = service_->worker()->handledCount();
    EXPECT_TRUE(cards().isEmpty());

    service_->setApplicationActive(false);
    service_->foregroundState().markBackground();
    const QStringList events{send(room1, u"một"_s), send(room1, u"hai"_s), send(room2, u"ba"_s)};
    ASSERT_TRUE(zv::test::waitUntil([&] { return cards().size() >= 3; }, std::chrono::seconds(30)))
        << "pushes handled: " << service_->worker()->handledCount() - beforeMessages;
    const QList<zv::SummaryCard> shown = cards();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_FALSE(shown[0].alertOnce); // the first one sounds, the updates do not
    EXPECT_TRUE(shown[1].alertOnce);
    EXPECT_TRUE(shown[2].alertOnce);
    EXPECT_EQ(shown[2].title, u"Tin nhắn mới"_s);
    EXPECT_EQ(shown[2].body, u"3 tin nhắn mới trong 2 cuộc trò chuyện"_s);
    for (int i = 0; i < 3; ++i) {
        const QString room = i < 2 ? room1 : room2;
        EXPECT_EQ(service_->pushRequests().summaryClaimState(room, events[i]), u"shown"_s) << i;
        EXPECT_TRUE(service_->pushRequests().isClaimedBySummary(room, events[i], alice_->userId())) << i;
    }
    EXPECT_TRUE(service_->pushRequests().requests().isEmpty()); // no active account was named

    // Activation: the card goes, the digest empties, every claim is a tombstone, so sync announces none of them.
    service_->setApplicationActive(true);
    service_->cancelBackgroundSummaryOnResume();
    EXPECT_FALSE(service_->digest().containsEvent(room1, events[0]));
    for (int i = 0; i < 3; ++i) {
        const QString room = i < 2 ? room1 : room2;
        EXPECT_EQ(service_->pushRequests().summaryClaimState(room, events[i]), u"tombstone"_s) << i;
        EXPECT_FALSE(service_->pushRequests().canUpdateClaim(room, events[i])) << i;
    }

    // Sign-out: no pusher is left, and neither table keeps a row.
    zv::test::runTask(service_->unregisterMatrixPusher(alice_));
    EXPECT_TRUE(zv::test::runTask(getPushers(alice_->api())).empty());
    service_->pushRequests().clearAll();
    EXPECT_FALSE(service_->pushRequests().summaryClaimState(room1, events[0]));
}

TEST_F(PushNotificationSynapse, ActiveAccountIsQueuedAndAHomeserverElsewhereWaitsForAToken)
{
    service_->pushRequests().rememberActiveUser(alice_->userId());
    zv::test::runTask(service_->initialize());
    ASSERT_EQ(service_->pusherState(), zv::MatrixPusherRegistrationState::registered);
    const QString room = createRoom(*bob_, {{"invite", {aliceUser_.userId.toStdString()}}});
    zv::test::runTask(alice_->request("POST", Api::clientPath({u"rooms"_s, room, u"join"_s}), {}, nlohmann::json::object()));
    ASSERT_TRUE(zv::test::waitUntil([&] { return service_->worker()->handledCount() >= 1; }, std::chrono::seconds(30)));
    service_->setApplicationActive(false);
    const QString event = send(room, u"xin chào"_s);
    ASSERT_TRUE(zv::test::waitUntil([&] { return !cards().isEmpty(); }, std::chrono::seconds(30)));
    bool queuedForAlice = false;
    for (const zv::PushRequest& request : service_->pushRequests().requests())
        queuedForAlice = queuedForAlice || (request.eventId == event && request.userId == alice_->userId());
    EXPECT_TRUE(queuedForAlice);
    EXPECT_EQ(cards().first().payload, uR"({"room_id":"%1","event_id":"%2"})"_s.arg(room, event));

    EXPECT_FALSE(service_->worker()->tokenFor(QUrl(u"https://matrix.example.org"_s)));

    // Without a transport that serves the homeserver there is no token: the registration waits and sends nothing.
    zv::PushNotificationService::Setup elsewhere;
    elsewhere.preferences = std::make_shared<zv::host::SettingsPreferences>(folder_.filePath(u"other.ini"_s));
    elsewhere.databases = std::make_shared<zv::host::SqliteDatabaseFactory>();
    elsewhere.databaseDirectory = folder_.filePath(u"other"_s);
    zv::PushNotificationService noToken(std::move(elsewhere));
    zv::test::runTask(noToken.registerMatrixPusher(alice_));
    EXPECT_EQ(noToken.pusherState(), zv::MatrixPusherRegistrationState::waitingForToken);
    EXPECT_EQ(zv::test::runTask(getPushers(alice_->api())).size(), 1u);
}

} // namespace
} // namespace matrix::test
