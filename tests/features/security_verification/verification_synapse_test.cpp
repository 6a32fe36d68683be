// Device verification through the app's screens against the local homeserver: the service's device is a new
// sign-in of an account whose first device (a client of its own) holds every secret. Emoji comparison started
// from the screen, from a session card of the session list and from another device's request through the
// listener's dialog, a mismatch, a scanned QR code, and the listener's queue with its limit and its reset when
// the account changes.
#include "tests/core/matrix/session/other_device.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/features/security_verification/verification_test_support.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "features/security_sessions/other_sessions_list.h"
#include "features/security_sessions/session_management_screen.h"
#include "features/security_verification/logic/verification_route_extra.h"
#include "features/security_verification/screens/device_verification_emoji_screen.h"
#include "features/security_verification/widgets/incoming_verification_dialog.h"
#include "features/security_verification/widgets/verification_listener.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/olm_library.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/router/router.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;

class VerificationScreensSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        loadVerificationFonts();
        window_.setPalette(themePalette(false));
        window_.resize(520, 760);
        layout_ = new QVBoxLayout(&window_);
        layout_->setContentsMargins(0, 0, 0, 0);
        MatrixVerificationQrScanner::setScanSource(&scanSource_);
    }

    void TearDown() override
    {
        MatrixVerificationQrScanner::setScanSource(nullptr);
        delete screen_;
        delete listener_;
        sessions_.reset();
        notifier_.reset();
        access_.reset();
        if (subscription_ && other_.encryption)
            other_.encryption->verification().unsubscribeRequests(subscription_);
        other_.stop();
        MatrixSessionFixture::TearDown();
    }

    // The account's first device with every secret, and the service signed in as a second device.
    void beginWithTwoDevices(const QString& prefix)
    {
        user_ = runTask(registerUser(prefix));
        other_.start(user_);
        ASSERT_FALSE(HasFatalFailure());
        service_ = &startSignedIn(user_);
        client_ = service_->currentClient();
        ASSERT_NE(client_, nullptr);
        access_ = std::make_unique<MatrixServiceSessionAccess>(*service_);
        notifier_ = makeE2EENotifier(service_->cryptoService(), *access_);
        subscription_ = other_.encryption->verification().subscribeRequests(
            [this](const std::shared_ptr<KeyVerification>& request) { incoming_ = request; });
        incoming_.reset();
    }

    DeviceVerificationEmojiScreen* openScreen(std::optional<QString> deviceId,
        std::shared_ptr<VerificationCoordinator> coordinator = {})
    {
        screen_ = new DeviceVerificationEmojiScreen(std::move(deviceId), std::move(coordinator),
            VerificationScreenEngine::ofNotifier(*notifier_), nullptr, VerificationLanguage::vietnamese, &window_);
        layout_->addWidget(screen_);
        window_.show();
        return screen_;
    }

    void click(const QString& label)
    {
        // A view just built is shown on the next turn of the event loop.
        QAbstractButton* button = nullptr;
        waitFor([&] { return (button = buttonNamed(*screen_, label)) != nullptr; }, 5000);
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
    }

    // From the screen's start to the emoji on both devices; `incoming_` is the other device's side.
    void compareFromTheScreen()
    {
        openScreen(other_.client->deviceId());
        compareOnTheOpenScreen();
    }

    void compareOnTheOpenScreen()
    {
        ASSERT_TRUE(waitUntil([&] { return incoming_ != nullptr; }, 40s));
        runTask(incoming_->acceptVerification());
        ASSERT_TRUE(waitUntil([&] {
            return screen_->viewName() == u"choosing"_s || screen_->viewName() == u"comparing"_s
                || screen_->viewText() == u"Đang chuẩn bị so khớp Emoji..."_s;
        }, 30s)) << screen_->viewName().toStdString();
        if (screen_->viewName() == u"choosing"_s)
            click(u"Không quét được? Xác minh bằng Emoji"_s);
        ASSERT_TRUE(waitUntil([&] {
            return screen_->viewName() == u"comparing"_s && !incoming_->sasEmojis().empty()
                && !screen_->findChildren<QLabel*>(u"emojiName"_s).isEmpty();
        }, 30s)) << screen_->viewName().toStdString();
    }

    // Both devices show the same seven tiles and confirm them; the screen ends in its success view.
    void matchOnBothDevices()
    {
        EXPECT_TRUE(waitFor([&] { return shownTiles().size() == 7; }));
        EXPECT_EQ(shownTiles(), tilesOf(*incoming_));
        click(u"Khớp biểu tượng"_s);
        // The other device has its emoji as soon as it computed them, but asks for the match only once its own
        // key has gone out.
        ASSERT_TRUE(waitUntil([&] { return incoming_->state() == KeyVerificationState::askSas; }, 30s))
            << matrix::e2ee::keyVerificationStateText(incoming_->state()).toStdString();
        runTask(incoming_->acceptSas());
        ASSERT_TRUE(waitUntil([&] { return screen_->viewName() == u"success"_s; }, 30s))
            << screen_->viewText().toStdString();
    }

    QStringList shownTiles() const
    {
        QStringList names;
        for (const QLabel* name : screen_->findChildren<QLabel*>(u"emojiName"_s))
            if (name->isVisibleTo(screen_))
                names << name->text();
        return names;
    }

    static QStringList tilesOf(const KeyVerification& verification)
    {
        QStringList names;
        for (const auto& emoji : verification.sasEmojis())
            names << QString::fromUtf8(emoji.name.data(), qsizetype(emoji.name.size()));
        return names;
    }

    // This device as the server now describes it is signed by the account's self-signing key.
    bool thisDeviceIsCrossSigned()
    {
        MatrixCryptoService& crypto = service_->cryptoService();
        runTask(crypto.refreshDeviceKeysForUsers(client_, {user_.userId}), 30s);
        const auto own = client_->store().crypto().device(user_.userId, client_->deviceId());
        const auto selfSigning = client_->store().crypto().crossSigningKey(user_.userId, u"self_signing"_s);
        const auto master = client_->store().crypto().crossSigningKey(user_.userId, u"master"_s);
        if (!own || !selfSigning || !master)
            return false;
        return matrix::e2ee::isDeviceCrossSigned(own->keys, *matrix::e2ee::CrossSigningKey::fromJson(selfSigning->key),
            *matrix::e2ee::CrossSigningKey::fromJson(master->key));
    }

    // The other device asks this one to verify; the request as the other device holds it.
    std::shared_ptr<KeyVerification> requestFromTheOtherDevice()
    {
        std::shared_ptr<KeyVerification> outgoing;
        EXPECT_TRUE(waitUntil([&] {
            try {
                outgoing = runTask(other_.encryption->verification().requestVerification(client_->deviceId()));
            } catch (const std::invalid_argument&) {
            }
            return outgoing != nullptr;
        }, 30s));
        return outgoing;
    }

    // The session list of the service's account; its "Xác thực" opens the emoji screen here and comes back
    // when that screen closes, as the router's page would.
    SessionManagementScreen& openSessionList()
    {
        SessionManagementServices services;
        services.currentClient = [this] { return service_->currentClient(); };
        services.crypto = &service_->cryptoService();
        services.isSsoSession = [](QString) -> QCoro::Task<bool> { co_return false; };
        services.push = [this](QString location) -> QCoro::Task<void> {
            pushed_.append(location);
            QPointer<DeviceVerificationEmojiScreen> page = openScreen(location.section(u'/', 2));
            co_await qCoro(page.data(), &DeviceVerificationEmojiScreen::closed);
        };
        services.openUrl = [](const QUrl&) { return false; };
        services.defaultHomeserver = homeserverUrl().toString();
        services.encryptionImplementation = u"libolm "_s + matrix::e2ee::olmLibraryVersion();
        sessions_ = std::make_unique<SessionManagementScreen>(services);
        sessions_->resize(900, 1000);
        sessions_->show();
        return *sessions_;
    }

    bool listed(const QString& deviceId) const
    {
        return std::ranges::any_of(sessions_->sessions(),
            [&](const DeviceSessionInfo& row) { return row.deviceId == deviceId; });
    }

    bool listedAsVerified(const QString& deviceId) const
    {
        for (const DeviceSessionInfo& row : sessions_->sessions()) {
            if (row.deviceId == deviceId)
                return row.isVerified;
        }
        return false;
    }

    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<E2EENotifier> notifier_;
    std::unique_ptr<SessionManagementScreen> sessions_;
    QStringList pushed_;
    OtherDevice other_;
    TestUser user_;
    MatrixService* service_ = nullptr;
    matrix::Client* client_ = nullptr;
    std::shared_ptr<KeyVerification> incoming_;
    int subscription_ = 0;
    QWidget window_;
    QVBoxLayout* layout_ = nullptr;
    InjectedScanSource scanSource_;
    DeviceVerificationEmojiScreen* screen_ = nullptr;
    VerificationListener* listener_ = nullptr;
};

TEST_F(VerificationScreensSynapse, EmojiStartedFromTheScreenVerifiesAndSignsThisDevice)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"vs-emoji"_s));
    ASSERT_NO_FATAL_FAILURE(compareFromTheScreen());
    ASSERT_NO_FATAL_FAILURE(matchOnBothDevices());
    EXPECT_TRUE(waitUntil([&] { return incoming_->state() == KeyVerificationState::done; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return thisDeviceIsCrossSigned(); }, 60s));
    // The start went through the account's encryption state, which is no longer busy and names no failure.
    EXPECT_FALSE(notifier_->value().isLoading);
    EXPECT_FALSE(notifier_->value().error.has_value());
    screenshot(window_, u"synapse-emoji-success"_s, false);
}

TEST_F(VerificationScreensSynapse, VerifyingFromASessionCardEndsWithTheListShowingItVerified)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"vs-card"_s));
    const QString peer = other_.client->deviceId();
    SessionManagementScreen& list = openSessionList();
    ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && listed(peer); }, 40s));
    ASSERT_FALSE(listedAsVerified(peer));

    QSignalSpy loads(&list, &SessionManagementScreen::loadFinished);
    OtherSessionsList* cards = list.otherSessionsList();
    ASSERT_NE(cards, nullptr);
    std::optional<QRect> verify;
    ASSERT_TRUE(waitFor([&] { return (verify = cards->actionRect(peer, SessionCardAction::verify)).has_value(); }));
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, verify->center());
    ASSERT_EQ(pushed_, QStringList{u"/verify-device/"_s + peer});
    ASSERT_NE(screen_, nullptr);

    ASSERT_NO_FATAL_FAILURE(compareOnTheOpenScreen());
    ASSERT_NO_FATAL_FAILURE(matchOnBothDevices());
    EXPECT_TRUE(waitUntil([&] { return thisDeviceIsCrossSigned(); }, 60s));
    EXPECT_EQ(loads.count(), 0) << "the list waits for the verification page";

    click(u"Hoàn tất"_s);
    ASSERT_TRUE(waitUntil([&] { return loads.count() >= 1 && !list.isLoading(); }, 40s));
    EXPECT_TRUE(listedAsVerified(peer));
    // The list was built again: its card of that session no longer offers "Xác thực".
    ASSERT_NE(list.otherSessionsList(), nullptr);
    EXPECT_FALSE(list.otherSessionsList()->actionRect(peer, SessionCardAction::verify).has_value());
    for (const bool dark : {false, true}) {
        qApp->setPalette(themePalette(dark));
        const auto before = loads.count();
        list.loadSessions();
        ASSERT_TRUE(waitUntil([&] { return loads.count() > before && !list.isLoading(); }, 40s));
        screenshot(list, u"synapse-session-list-verified"_s, dark);
    }
    qApp->setPalette(QPalette());
}

TEST_F(VerificationScreensSynapse, NotMatchingCancelsTheVerificationOnTheOtherDeviceToo)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"vs-mismatch"_s));
    ASSERT_NO_FATAL_FAILURE(compareFromTheScreen());
    click(u"Không khớp"_s);
    ASSERT_TRUE(waitUntil([&] { return screen_->viewText() == u"Verification cancelled"_s; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return incoming_->canceled(); }, 30s));
    EXPECT_EQ(incoming_->state(), KeyVerificationState::error);
}

TEST_F(VerificationScreensSynapse, ThePeersCodeScannedHereReciprocatesAndShowsSuccess)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"vs-qr"_s));
    openScreen(other_.client->deviceId());
    ASSERT_TRUE(waitUntil([&] { return incoming_ != nullptr; }, 40s));
    runTask(incoming_->acceptVerification());
    ASSERT_TRUE(waitUntil([&] { return screen_->viewName() == u"choosing"_s; }, 30s)) << screen_->viewName().toStdString();
    click(u"Quét mã QR của thiết bị kia"_s);
    ASSERT_TRUE(waitUntil([&] { return screen_->viewName() == u"scanner"_s && scanSource_.detect != nullptr; }, 10s));
    const QByteArray peerCode = incoming_->qrCode();
    ASSERT_FALSE(peerCode.isEmpty());
    scanSource_.detect({platform::QrCodeContent{peerCode, QString()}});
    ASSERT_TRUE(waitUntil([&] { return incoming_->state() == KeyVerificationState::confirmQRScan; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return screen_->viewName() == u"success"_s; }, 30s)) << screen_->viewName().toStdString();
    runTask(incoming_->acceptQRScanConfirmation());
    EXPECT_TRUE(waitUntil([&] { return screen_->coordinator()->verification()->state() == KeyVerificationState::done; }, 30s));
}

// ---- the listener

class ListenerSynapse : public VerificationScreensSynapse
{
protected:
    void mountListener()
    {
        platform::router::RouterConfig config;
        config.routes = {
            {.path = u"/"_s, .builder = [](const platform::router::RouteState&) { return new QWidget; }},
            {.path = u"/device-verification"_s, .builder = [](const platform::router::RouteState&) { return new QWidget; }},
        };
        router_ = std::make_unique<platform::router::Router>(std::move(config));
        listener_ = new VerificationListener(new QWidget, VerificationListener::Dependencies{
            .service = service_,
            .router = [this] { return router_.get(); },
        }, &window_);
        layout_->addWidget(listener_);
        window_.show();
    }

    IncomingVerificationDialog* waitForDialog()
    {
        EXPECT_TRUE(waitUntil([&] { return listener_->openDialog() != nullptr; }, 40s));
        return listener_->openDialog();
    }

    std::unique_ptr<platform::router::Router> router_;
};

TEST_F(ListenerSynapse, AcceptedRequestOpensTheComparisonAndARepeatedDeliveryShowsNoSecondDialog)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"vs-listen"_s));
    mountListener();
    const auto outgoing = requestFromTheOtherDevice();
    ASSERT_TRUE(outgoing);
    IncomingVerificationDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(*dialog, other_.client->deviceId()));
    screenshot(*dialog, u"synapse-incoming-dialog"_s, false);
    // The same request delivered again: the same transaction is not shown twice.
    nlohmann::json methods = nlohmann::json::array();
    for (const QString& method : outgoing->possibleMethods)
        methods.push_back(method.toStdString());
    const nlohmann::json again{{"from_device", other_.client->deviceId().toStdString()}, {"methods", methods},
        {"timestamp", outgoing->createdAt()}, {"transaction_id", outgoing->transactionId().toStdString()}};
    runTask(other_.encryption->verification().sendToDevice(u"m.key.verification.request"_s, again, user_.userId,
        client_->deviceId(), QVariant()));
    QTest::qWait(2000);
    EXPECT_EQ(listener_->openDialog(), dialog);
    EXPECT_TRUE(listener_->queue().pending().empty());

    buttonNamed(*dialog, u"Chấp nhận"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return router_->location() == u"/device-verification"_s; }, 30s));
    const auto coordinator = router_->state().extra.value<std::shared_ptr<VerificationCoordinator>>();
    ASSERT_TRUE(coordinator);
    EXPECT_EQ(coordinator->verification()->transactionId(), outgoing->transactionId());
    EXPECT_TRUE(waitFor([&] { return listener_->openDialog() == nullptr; }));

    // The route's screen on that coordinator, and the emoji with the other device.
    openScreen(std::nullopt, coordinator);
    ASSERT_TRUE(waitUntil([&] { return outgoing->state() == KeyVerificationState::askChoice; }, 30s));
    runTask(outgoing->continueVerification(u"m.sas.v1"_s));
    ASSERT_TRUE(waitUntil([&] { return outgoing->state() == KeyVerificationState::askSas; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return screen_->viewName() == u"comparing"_s; }, 30s)) << screen_->viewName().toStdString();
    EXPECT_TRUE(waitFor([&] { return shownTiles().size() == 7; }));
    EXPECT_EQ(shownTiles(), tilesOf(*outgoing));
    click(u"Khớp biểu tượng"_s);
    runTask(outgoing->acceptSas());
    ASSERT_TRUE(waitUntil([&] { return screen_->viewName() == u"success"_s; }, 30s)) << screen_->viewText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return thisDeviceIsCrossSigned(); }, 60s));
    // A new request is shown only after the accepted one finished.
    EXPECT_TRUE(waitUntil([&] { return !listener_->queue().active(); }, 5s));
}

TEST_F(ListenerSynapse, ARequestFromAnotherAccountIsNeverShown)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"vs-own"_s));
    mountListener();
    OtherDevice stranger;
    stranger.start(runTask(registerUser(u"vs-stranger"_s)));
    ASSERT_FALSE(HasFatalFailure());
    const nlohmann::json request{{"from_device", stranger.client->deviceId().toStdString()},
        {"methods", nlohmann::json::array({"m.sas.v1"})}, {"timestamp", QDateTime::currentMSecsSinceEpoch()},
        {"transaction_id", "stranger-request"}};
    // Straight through the server's to-device API: the stranger's own client knows none of this account's devices.
    nlohmann::json body;
    body["messages"][user_.userId.toStdString()][client_->deviceId().toStdString()] = request;
    runTask(stranger.client->request("PUT", matrix::Api::clientPath({u"sendToDevice"_s,
        u"m.key.verification.request"_s, u"stranger-request"_s}), {}, body));

    // A request of the account's own device sent after it is the one the dialog shows, and nothing waits.
    const auto own = requestFromTheOtherDevice();
    ASSERT_TRUE(own);
    IncomingVerificationDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(*dialog, other_.client->deviceId()));
    EXPECT_FALSE(showsText(*dialog, stranger.client->deviceId()));
    EXPECT_TRUE(listener_->queue().pending().empty());
    stranger.stop();
}

TEST_F(ListenerSynapse, ThreeWaitAndTheNextIsCancelledWithTimeoutAndASignOutDropsTheWaitingOnes)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"vs-queue"_s));
    mountListener();
    std::vector<std::shared_ptr<KeyVerification>> sent;
    sent.push_back(requestFromTheOtherDevice());
    ASSERT_NE(waitForDialog(), nullptr);
    for (int i = 0; i < 4; ++i)
        sent.push_back(requestFromTheOtherDevice());
    ASSERT_TRUE(waitUntil([&] { return sent.back()->canceled(); }, 30s));
    EXPECT_EQ(sent.back()->cancelCode(), u"m.timeout"_s);
    EXPECT_EQ(listener_->queue().pending().size(), 3u);
    for (std::size_t i = 0; i + 1 < sent.size(); ++i)
        EXPECT_FALSE(sent[i]->canceled()) << i;

    // Signing out and in again: another client, another generation; the waiting requests go, the open dialog
    // closes at its next tick.
    IncomingVerificationDialog* dialog = listener_->openDialog();
    QPointer<IncomingVerificationDialog> guard(dialog);
    runTask(service_->logout(), 60s);
    runTask(service_->loginWithPassword(homeserverUrl().toString(), user_.password, user_.userId), 60s);
    EXPECT_TRUE(listener_->queue().pending().empty());
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }, 5s));
    EXPECT_TRUE(waitUntil([&] { return !listener_->queue().active(); }, 5s));
}

} // namespace
} // namespace zv::test
