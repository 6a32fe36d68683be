// The emoji and QR verification screen on device A of a pair of devices held in memory, B answering as the
// test says: the views each state leads to, the expiry and the waiting hint, which failures offer a retry,
// one confirmation for a double click, the QR exchange both ways, and a screenshot of every view.
#include "features/security_verification/screens/device_verification_emoji_screen.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/matrix/providers/e2ee_notifier.h"
#include "features/security_verification/widgets/matrix_verification_qr_view.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/features/security_verification/screen_pair_fixture.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using test::buttonNamed;
using test::waitFor;
using zv::test::runTask;

const QString kExpired = u"Yêu cầu đã hết hạn. Thiết bị chưa được xác minh."_s;

class EmojiScreen : public test::ScreenPairFixture
{
protected:
    void TearDown() override
    {
        delete screen_;
        ScreenPairFixture::TearDown();
    }

    VerificationScreenEngine engine()
    {
        VerificationScreenEngine engine;
        engine.steps = &stepsA_;
        engine.waitingPeerMs = waitingPeerMs_;
        engine.start = [this](QString deviceId) -> QCoro::Task<std::shared_ptr<KeyVerification>> {
            ++starts_;
            if (failStart_)
                co_return std::shared_ptr<KeyVerification>();
            atA = KeyVerification::outgoing(a, deviceId);
            co_await atA->sendRequest();
            // A copy: the fixture keeps its own.
            std::shared_ptr<KeyVerification> started = atA;
            co_return started;
        };
        return engine;
    }

    DeviceVerificationEmojiScreen* open(std::optional<QString> deviceId, std::shared_ptr<VerificationCoordinator> coordinator = {})
    {
        screen_ = new DeviceVerificationEmojiScreen(std::move(deviceId), std::move(coordinator), engine(), nullptr,
            language_, &window_);
        layout_->addWidget(screen_);
        window_.show();
        return screen_;
    }

    // A asks B from the screen, B accepts; with cross-signing both devices have a code to show.
    void toMethodChoice()
    {
        withCrossSigning(true, false);
        open(b.deviceId());
        settle();
        runTask(atB->acceptVerification());
        settle();
        ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"choosing"_s; }));
    }

    // A asks B from the screen, B accepts; the emoji are on both screens.
    void toComparison()
    {
        open(b.deviceId());
        settle();
        ASSERT_TRUE(atB);
        runTask(atB->acceptVerification());
        settle();
        ASSERT_TRUE(waitFor([&] { return atA->state() == KeyVerificationState::askSas; }));
        ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"comparing"_s; }));
    }

    void click(const QString& label)
    {
        QAbstractButton* button = buttonNamed(*screen_, label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
    }

    DeviceVerificationEmojiScreen* screen_ = nullptr;
    int waitingPeerMs_ = 30'000;
    int starts_ = 0;
    bool failStart_ = false;
    VerificationLanguage language_ = VerificationLanguage::vietnamese;
};

TEST_F(EmojiScreen, BothDevicesShowTheSameTilesAndADoubleClickConfirmsOnce)
{
    ASSERT_NO_FATAL_FAILURE(toComparison());
    QStringList shown;
    for (const QLabel* name : screen_->findChildren<QLabel*>(u"emojiName"_s))
        if (name->isVisibleTo(screen_))
            shown << name->text();
    QStringList peer;
    for (const auto& emoji : atB->sasEmojis())
        peer << QString::fromUtf8(emoji.name.data(), qsizetype(emoji.name.size()));
    EXPECT_EQ(shown.size(), 7);
    EXPECT_EQ(shown, peer);

    QAbstractButton* match = buttonNamed(*screen_, u"Khớp biểu tượng"_s);
    ASSERT_NE(match, nullptr);
    match->click();
    match->click();
    settle();
    EXPECT_EQ(sent(a, u"m.key.verification.mac"_s), 1);
    runTask(atB->acceptSas());
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"success"_s; }));
    EXPECT_EQ(screen_->viewText(), u"Xác minh thành công!"_s);
    EXPECT_TRUE(test::showsText(*screen_,
        u"Thiết bị đã được xác thực tin cậy. Toàn bộ khóa mã hóa và tin nhắn bảo mật đã được đồng bộ an toàn."_s));
    // Nothing left to cancel.
    EXPECT_EQ(buttonNamed(*screen_, u"Cancel"_s), nullptr);

    std::optional<bool> result;
    QObject::connect(screen_, &DeviceVerificationEmojiScreen::closed, [&](std::optional<bool> value) { result = value; });
    click(u"Hoàn tất"_s);
    EXPECT_EQ(result, std::optional<bool>(true));
}

TEST_F(EmojiScreen, NotMatchingCancelsOnBothDevicesAndOffersTheRetry)
{
    ASSERT_NO_FATAL_FAILURE(toComparison());
    click(u"Không khớp"_s);
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewText() == u"Verification cancelled"_s; }));
    EXPECT_TRUE(atB->canceled());
    EXPECT_EQ(atB->state(), KeyVerificationState::error);
    ASSERT_TRUE(waitFor([&] { return buttonNamed(*screen_, u"Thử lại"_s) != nullptr; }));
    click(u"Thử lại"_s);
    ASSERT_TRUE(waitFor([&] { return starts_ == 2 && screen_->viewName() == u"loading"_s; }));
    EXPECT_EQ(screen_->viewText(), u"Đang chờ thiết bị kia phản hồi..."_s);
}

struct ExpiryCase {
    const char* name;
    bool finishFirst;
    const char* view;
};

class EmojiScreenExpiry : public EmojiScreen, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(EmojiScreenExpiry, TenIdleMinutesShowTheExpiryWithinOnePollUnlessDone)
{
    ASSERT_NO_FATAL_FAILURE(toComparison());
    if (GetParam().finishFirst) {
        click(u"Khớp biểu tượng"_s);
        settle();
        runTask(atB->acceptSas());
        settle();
        ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"success"_s; }));
    }
    a.clock += VerificationCoordinator::kIdleLimitMs;
    QTest::qWait(400 + 100);
    EXPECT_EQ(screen_->viewName(), QString::fromUtf8(GetParam().view));
    if (!GetParam().finishFirst)
        EXPECT_EQ(screen_->viewText(), kExpired);
}

INSTANTIATE_TEST_SUITE_P(Table, EmojiScreenExpiry, ::testing::Values(
    ExpiryCase{"WhileComparing", false, "failure"},
    ExpiryCase{"AfterSuccess", true, "success"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmojiScreen, ASilentPeerGetsTheLongHintUntilItAnswers)
{
    waitingPeerMs_ = 60;
    open(b.deviceId());
    ASSERT_TRUE(waitFor([&] { return screen_->viewText() == u"Đang chờ thiết bị kia phản hồi..."_s; }));

    ASSERT_TRUE(waitFor([&] { return screen_->waitingPeerTimedOut(); }));
    EXPECT_TRUE(screen_->viewText().startsWith(u"Chưa nhận được phản hồi."_s));
    EXPECT_TRUE(screen_->viewText().endsWith(u"Bạn có thể tiếp tục chờ hoặc chọn Cancel để hủy yêu cầu."_s));
    settle();
    runTask(atB->acceptVerification());
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"comparing"_s; }));
    EXPECT_FALSE(screen_->waitingPeerTimedOut());
}

struct RetryCase {
    const char* name;
    bool withDevice;
    bool handedIn;
    bool startFails;
    const char* text;
    bool retry;
};

class EmojiScreenRetry : public EmojiScreen, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(EmojiScreenRetry, OnlyAScreenWithADeviceIdRetriesAFinishedOrNeverStartedVerification)
{
    const RetryCase& c = GetParam();
    failStart_ = c.startFails;
    if (c.handedIn) {
        requestAndAccept();
        auto coordinator = std::make_shared<VerificationCoordinator>(atA, stepsA_);
        open(c.withDevice ? std::optional(b.deviceId()) : std::nullopt, coordinator);
        runTask(atB->cancel());
        settle();
    } else {
        open(c.withDevice ? std::optional(b.deviceId()) : std::nullopt);
        settle();
        if (!c.startFails && c.withDevice) {
            runTask(atB->cancel());
            settle();
        }
    }
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"failure"_s; })) << screen_->viewName().toStdString();
    EXPECT_EQ(screen_->viewText(), QString::fromUtf8(c.text));
    EXPECT_EQ(buttonNamed(*screen_, u"Thử lại"_s) != nullptr, c.retry);
    EXPECT_NE(buttonNamed(*screen_, u"Quay lại"_s), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, EmojiScreenRetry, ::testing::Values(
    RetryCase{"HandedInAndCancelledByThePeer", false, true, false, "Xác thực thất bại hoặc bị hủy", false},
    RetryCase{"StartedHereAndCancelledByThePeer", true, false, false, "Xác thực thất bại hoặc bị hủy", true},
    RetryCase{"StartFailed", true, false, true, "Không thể bắt đầu xác minh. Vui lòng thử lại.", true},
    RetryCase{"NoSourceAtAll", false, false, false, "Không thể bắt đầu xác minh. Vui lòng thử lại.", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmojiScreen, AStartThroughTheEncryptionStateWithoutASessionFailsThereWithItsText)
{
    // The account's encryption state over an engine that serves no session, as right after a sign-out.
    MatrixCryptoService detached;
    E2EENotifier holder(detached, E2EESessionAccess{
        .userId = [] { return std::optional(u"@a:example.org"_s); },
        .sessionGeneration = [] { return qint64(1); },
    });
    screen_ = new DeviceVerificationEmojiScreen(b.deviceId(), {}, VerificationScreenEngine::ofNotifier(holder),
        nullptr, language_, &window_);
    layout_->addWidget(screen_);
    window_.show();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"failure"_s; })) << screen_->viewName().toStdString();
    EXPECT_EQ(screen_->viewText(), u"Không thể bắt đầu xác minh. Vui lòng thử lại."_s);
    EXPECT_NE(buttonNamed(*screen_, u"Thử lại"_s), nullptr);
    EXPECT_EQ(holder.value().error, u"MatrixServiceError: Matrix client not initialized"_s);
    EXPECT_FALSE(holder.value().isLoading);
    delete screen_;
    screen_ = nullptr;
}

TEST_F(EmojiScreen, ScanningThePeersCodeReciprocatesAndShowsTheQrSuccess)
{
    ASSERT_NO_FATAL_FAILURE(toMethodChoice());
    EXPECT_NE(screen_->findChild<MatrixVerificationQrView*>(), nullptr);
    click(u"Quét mã QR của thiết bị kia"_s);
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"scanner"_s; }));
    ASSERT_TRUE(scanSource_.detect);
    const QByteArray peerCode = atB->qrCode();
    ASSERT_FALSE(peerCode.isEmpty());
    scanSource_.detect({platform::QrCodeContent{peerCode, QString()}});
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"success"_s; }));
    EXPECT_TRUE(test::showsText(*screen_,
        u"Đã quét mã QR hợp lệ! Hãy bấm xác nhận trên thiết bị kia (Element) để hoàn tất đồng bộ khóa bảo mật."_s));
    EXPECT_EQ(atB->state(), KeyVerificationState::confirmQRScan);
    runTask(atB->acceptQRScanConfirmation());
    settle();
    ASSERT_TRUE(waitFor([&] { return atA->state() == KeyVerificationState::done; }));
    EXPECT_GE(stepsA_.finalized, 1);
}

TEST_F(EmojiScreen, InKhmerOnlyTheFourLanguageTextsChange)
{
    language_ = VerificationLanguage::khmer;
    ASSERT_NO_FATAL_FAILURE(toMethodChoice());
    EXPECT_TRUE(test::showsText(*screen_, u"ស្កេនកូដដើម្បីផ្ទៀងផ្ទាត់"_s));
    EXPECT_NE(buttonNamed(*screen_, u"ស្កេន QR កូដនៃឧបករណ៍ម្ខាងទៀត"_s), nullptr);
    EXPECT_EQ(screen_->appBar()->title(), u"Verify Device"_s);
    EXPECT_NE(buttonNamed(*screen_, u"Cancel"_s), nullptr);
}

TEST_F(EmojiScreen, WhenThePeerScannedOurCodeTheUserConfirmsOnce)
{
    ASSERT_NO_FATAL_FAILURE(toMethodChoice());
    runTask(atB->continueVerification(u"m.reciprocate.v1"_s, atA->qrCode()));
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"confirmQr"_s; }));
    ASSERT_NO_FATAL_FAILURE(confirmTheScanTwice(*screen_));
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"success"_s; }));
}

TEST_F(EmojiScreen, TheRecoveryKeyIsTrimmedAndAnEmptyOneDoesNothingWhileSkippingAlwaysGoesOn)
{
    auto scripted = std::make_shared<test::ScriptedVerification>(a, b.deviceId());
    scripted->force(KeyVerificationState::askSSSS);
    open(b.deviceId(), std::make_shared<VerificationCoordinator>(scripted, stepsA_));
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"recoveryKey"_s; }));
    auto* field = screen_->findChild<QLineEdit*>(u"recoveryKeyField"_s);
    ASSERT_NE(field, nullptr);
    field->setText(u"   "_s);
    click(u"Mở khóa & Bắt đầu"_s);
    QTest::qWait(50);
    EXPECT_TRUE(stepsA_.secretSteps.isEmpty());
    field = screen_->findChild<QLineEdit*>(u"recoveryKeyField"_s);
    field->setText(u"  EsTc abcd efgh  "_s);
    click(u"Mở khóa & Bắt đầu"_s);
    ASSERT_TRUE(waitFor([&] { return stepsA_.secretSteps.size() == 1; }));
    EXPECT_EQ(stepsA_.secretSteps.front(), u"EsTc abcd efgh"_s);
    ASSERT_TRUE(waitFor([&] { return !screen_->isBusy() && buttonNamed(*screen_, u"Bỏ qua & Gửi yêu cầu trực tiếp"_s); }));
    click(u"Bỏ qua & Gửi yêu cầu trực tiếp"_s);
    ASSERT_TRUE(waitFor([&] { return stepsA_.secretSteps.size() == 2; }));
    EXPECT_EQ(stepsA_.secretSteps.back(), u"skip"_s);
}

class EmojiScreenShots : public EmojiScreen, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        dark_ = GetParam();
        EmojiScreen::SetUp();
    }

    void shootView(const QString& name) { shoot(u"emoji-screen-"_s + name); }
};

TEST_P(EmojiScreenShots, EveryViewInBothThemes)
{
    withCrossSigning(true, false);
    waitingPeerMs_ = 60;
    open(b.deviceId());
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"loading"_s; }));
    shootView(u"waiting"_s);
    ASSERT_TRUE(waitFor([&] { return screen_->waitingPeerTimedOut(); }));
    shootView(u"waiting-hint"_s);
    settle();
    runTask(atB->acceptVerification());
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"choosing"_s; }));
    shootView(u"choosing"_s);
    click(u"Quét mã QR của thiết bị kia"_s);
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"scanner"_s; }));
    scanSource_.detect({platform::QrCodeContent{QByteArray(), u"text only"_s}});
    shootView(u"scanner-banner"_s);
    click(u"Dùng Emoji SAS"_s);
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"comparing"_s; }));
    shootView(u"comparing"_s);
    click(u"Không khớp"_s);
    settle();
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"failure"_s; }));
    shootView(u"failure"_s);

    // An incoming request handed over by the dialog, on B's side.
    delete screen_;
    screen_ = nullptr;
    atA.reset();
    atB.reset();
    atA = KeyVerification::outgoing(a, b.deviceId());
    runTask(atA->sendRequest());
    pump();
    ASSERT_TRUE(atB);
    auto incoming = std::make_shared<VerificationCoordinator>(atB, stepsA_);
    screen_ = new DeviceVerificationEmojiScreen(std::nullopt, incoming, engine(), nullptr, VerificationLanguage::vietnamese, &window_);
    layout_->addWidget(screen_);
    ASSERT_TRUE(waitFor([&] { return screen_->viewName() == u"incoming"_s; }));
    shootView(u"incoming"_s);

    // The views no exchange in memory stops at.
    delete screen_;
    auto scripted = std::make_shared<test::ScriptedVerification>(a, b.deviceId());
    screen_ = new DeviceVerificationEmojiScreen(b.deviceId(), std::make_shared<VerificationCoordinator>(scripted, stepsA_),
        engine(), nullptr, VerificationLanguage::vietnamese, &window_);
    layout_->addWidget(screen_);
    const std::pair<KeyVerificationState, const char*> views[] = {
        {KeyVerificationState::askSSSS, "recovery-key"},
        {KeyVerificationState::confirmQRScan, "confirm-qr"},
        {KeyVerificationState::waitingSas, "finishing"},
        {KeyVerificationState::showQRSuccess, "qr-success"},
        {KeyVerificationState::done, "success"},
    };
    for (const auto& [state, name] : views) {
        scripted->force(state);
        QTest::qWait(40);
        shootView(QString::fromLatin1(name));
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, EmojiScreenShots, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

} // namespace
} // namespace zv
