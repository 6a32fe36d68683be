// The recorder sheet over the real voice message service, recording a synthetic live tone through the recorder
// plugin into a folder of the test's own: what a user does with it from the first frame to the send.
#include "features/voice_views/voice_recorder_sheet.h"
#include "features/voice_views/live_waveform_painter.h"

#include "core/matrix/voice/voice_message_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/core/matrix/voice/voice_test_recorder.h"
#include "tests/features/voice_views/voice_fixtures.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QCoro/QCoroTimer>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class VoiceRecorderSheetTest : public ::testing::Test
{
protected:
    VoiceRecorderSheetTest()
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        page.setAutoFillBackground(true);
        page.resize(720, 760);
        page.show();
    }

    ~VoiceRecorderSheetTest() override
    {
        page.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    VoiceRecorderSheet* open(VoiceRecorderSheet::SendCallback onSend, std::function<void()> onPickFile = {})
    {
        VoiceRecorderSheet* sheet = VoiceRecorderSheet::show(&page, std::move(onSend), std::move(onPickFile), true,
            rig.service.get());
        sheet_ = sheet;
        QObject::connect(sheet, &VoiceRecorderSheet::finished, sheet, [this] { ++finished; });
        return sheet;
    }

    // The sheet closed and its panel was deleted (the hosting sheet deletes itself once closed).
    bool gone()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet_.isNull();
    }

    QStringList recordings() const { return QDir(rig.folder.path()).entryList(QDir::Files); }

    bool waitForState(VoiceRecordingState state, std::chrono::milliseconds limit = 10s)
    {
        return waitUntil([&] { return rig.service->state() == state; }, limit);
    }

    static void press(VoiceRecorderSheet* sheet, const char* name)
    {
        auto* button = sheet->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }

    // The service outlives the page, as the process-wide one does.
    VoiceTestRecorder rig;
    QWidget page;
    QPointer<VoiceRecorderSheet> sheet_;
    int finished = 0;
};

QString snackText(QWidget* page)
{
    SnackBarOverlay* bar = SnackBarOverlay::current(page);
    return bar ? bar->displayedText() : QString();
}

TEST_F(VoiceRecorderSheetTest, CancellingWhilePermissionIsPendingLeavesNoRecordingRunning)
{
    VoiceRecorderSheet* sheet = open([](VoiceMessageInfo) -> QCoro::Task<void> { co_return; });
    // The start asks for the microphone once the sheet is drawn; the answer comes on a later turn.
    ASSERT_TRUE(waitForState(VoiceRecordingState::preparing));
    press(sheet, "voice_recorder_cancel");
    ASSERT_TRUE(waitUntil([&] { return gone(); }, 5s));
    EXPECT_EQ(finished, 1);
    QTest::qWait(1500);
    EXPECT_NE(rig.service->state(), VoiceRecordingState::recording);
    EXPECT_NE(rig.service->state(), VoiceRecordingState::paused);
    EXPECT_TRUE(recordings().isEmpty()) << recordings().join(u", "_s).toStdString();
}

TEST_F(VoiceRecorderSheetTest, StopThenRecordAgainSendsOnlyTheSecondTake)
{
    std::vector<VoiceMessageInfo> sent;
    VoiceRecorderSheet* sheet = open([&sent](VoiceMessageInfo info) -> QCoro::Task<void> {
        sent.push_back(std::move(info));
        co_return;
    });
    ASSERT_TRUE(waitForState(VoiceRecordingState::recording));
    EXPECT_EQ(sheet->titleText(), u"Đang ghi âm..."_s);
    QTest::qWait(800);
    EXPECT_FALSE(sheet->liveSamples().empty()) << "the level bars follow the input";

    press(sheet, "voice_recorder_stop");
    ASSERT_TRUE(waitUntil([&] { return sheet->hasReview(); }, 10s));
    EXPECT_EQ(sheet->titleText(), u"Đã ghi âm xong — sẵn sàng gửi"_s);
    const QString firstTimer = sheet->timerText();
    EXPECT_EQ(firstTimer, u"00:00"_s);

    press(sheet, "voice_recorder_rerecord");
    ASSERT_TRUE(waitForState(VoiceRecordingState::recording));
    EXPECT_FALSE(sheet->hasReview());
    QTest::qWait(2300);
    press(sheet, "voice_recorder_stop");
    ASSERT_TRUE(waitUntil([&] { return sheet->hasReview(); }, 10s));
    EXPECT_EQ(sheet->timerText(), u"00:02"_s);
    press(sheet, "voice_recorder_send");
    ASSERT_TRUE(waitUntil([&] { return gone(); }, 10s));

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_GE(sent[0].durationMs, 2000);
    EXPECT_FALSE(sent[0].bytes.isEmpty());
    EXPECT_EQ(sent[0].waveform.size(), 64u);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(recordings().isEmpty()) << recordings().join(u", "_s).toStdString();
}

TEST_F(VoiceRecorderSheetTest, SendNowStopsAndSendsInOneStepAndRefusesDismissalMeanwhile)
{
    std::vector<VoiceMessageInfo> sent;
    bool release = false;
    VoiceRecorderSheet* sheet = open([&](VoiceMessageInfo info) -> QCoro::Task<void> {
        sent.push_back(std::move(info));
        while (!release)
            co_await QCoro::sleepFor(20ms);
    });
    ASSERT_TRUE(waitForState(VoiceRecordingState::recording));
    QTest::qWait(600);
    press(sheet, "voice_recorder_send_now");
    ASSERT_TRUE(waitUntil([&] { return !sent.empty(); }, 10s));
    EXPECT_EQ(sheet->titleText(), u"Đang gửi tin nhắn thoại..."_s);

    auto* host = page.findChild<DraggableSheet*>(u"voice_recorder_bottom_sheet"_s);
    ASSERT_NE(host, nullptr);
    QTest::keyClick(host, Qt::Key_Escape);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(100);
    EXPECT_FALSE(sheet_.isNull()) << "a send under way keeps the sheet";
    EXPECT_TRUE(host->isVisible());

    release = true;
    ASSERT_TRUE(waitUntil([&] { return gone(); }, 5s));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(finished, 1);
}

TEST_F(VoiceRecorderSheetTest, AFailedSendKeepsTheClipAndSendTriesTheSameOneAgain)
{
    std::vector<VoiceMessageInfo> tried;
    VoiceRecorderSheet* sheet = open([&tried](VoiceMessageInfo info) -> QCoro::Task<void> {
        tried.push_back(std::move(info));
        if (tried.size() == 1)
            throw std::runtime_error("M_LIMIT_EXCEEDED");
        co_return;
    });
    ASSERT_TRUE(waitForState(VoiceRecordingState::recording));
    QTest::qWait(600);
    press(sheet, "voice_recorder_send_now");
    ASSERT_TRUE(waitUntil([&] { return !tried.empty() && sheet->hasReview(); }, 10s));
    EXPECT_FALSE(gone());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(sheet->titleText(), u"Đã ghi âm xong — sẵn sàng gửi"_s);

    press(sheet, "voice_recorder_send");
    ASSERT_TRUE(waitUntil([&] { return gone(); }, 10s));
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_EQ(tried[1].recordedAt, tried[0].recordedAt);
    EXPECT_EQ(tried[1].bytes, tried[0].bytes);
    EXPECT_EQ(finished, 1);
}

TEST_F(VoiceRecorderSheetTest, DismissingWhileRecordingOrPausedDiscardsTheRecording)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        bool sendCalled = false;
        VoiceRecorderSheet* sheet = open([&](VoiceMessageInfo) -> QCoro::Task<void> {
            sendCalled = true;
            co_return;
        });
        ASSERT_TRUE(waitForState(VoiceRecordingState::recording));
        QTest::qWait(500);
        if (paused) {
            press(sheet, "voice_recorder_pause");
            ASSERT_TRUE(waitForState(VoiceRecordingState::paused));
            EXPECT_EQ(sheet->titleText(), u"Đang tạm dừng"_s);
            const QString timer = sheet->timerText();
            QTest::qWait(1200);
            EXPECT_EQ(sheet->timerText(), timer) << "the timer stands still while paused";
        }
        EXPECT_EQ(recordings().size(), 1) << "the recording is being written";
        auto* host = page.findChild<DraggableSheet*>(u"voice_recorder_bottom_sheet"_s);
        ASSERT_NE(host, nullptr);
        QTest::keyClick(host, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return gone(); }, 5s));
        ASSERT_TRUE(waitUntil([&] { return recordings().isEmpty(); }, 5s)) << recordings().join(u", "_s).toStdString();
        EXPECT_NE(rig.service->state(), VoiceRecordingState::recording);
        EXPECT_FALSE(sendCalled);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(VoiceRecorderSheetTest, TheFiveMinuteLimitMovesStraightToReview)
{
    open([](VoiceMessageInfo) -> QCoro::Task<void> { co_return; });
    ASSERT_TRUE(waitForState(VoiceRecordingState::recording));
    QTest::qWait(300);
    // The clock jumps to just short of the limit; the next ticks reach it.
    *rig.skipMs = VoiceMessageService::kRecordingLimitMs - 200;
    ASSERT_TRUE(waitUntil([&] { return sheet_ && sheet_->hasReview(); }, 15s));
    EXPECT_EQ(sheet_->titleText(), u"Đã ghi âm xong — sẵn sàng gửi"_s);
    EXPECT_EQ(sheet_->timerText(), u"05:00"_s);
    EXPECT_EQ(snackText(&page), u"Đã đạt giới hạn 5 phút. Bạn có thể nghe lại hoặc gửi bản ghi."_s);
    EXPECT_TRUE(sheet_->findChild<QPushButton*>(u"voice_recorder_send"_s)->isVisible());
}

TEST(VoiceRecorderSheetStart, AStartWithoutARecorderOffersTheRetry)
{
    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    VoiceTestRecorder rig(kSyntheticSource, u"libzv_engine_audio_recorder_missing.so"_s);
    QWidget page;
    page.resize(640, 720);
    page.show();
    QPointer<VoiceRecorderSheet> sheet = VoiceRecorderSheet::show(&page,
        [](VoiceMessageInfo) -> QCoro::Task<void> { co_return; }, {}, true, rig.service.get());
    ASSERT_TRUE(waitUntil([&] { return sheet && sheet->startFailed(); }, 10s));
    EXPECT_EQ(sheet->titleText(), u"Chưa cấp quyền micro"_s);
    auto* retry = sheet->findChild<QPushButton*>(u"voice_recorder_retry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_FALSE(sheet->findChild<QAbstractButton*>(u"voice_recorder_stop"_s)->isVisible());
    retry->click();
    EXPECT_FALSE(sheet->startFailed()) << "the retry starts again";
    EXPECT_TRUE(waitUntil([&] { return sheet->startFailed(); }, 10s)) << "and fails the same way without a recorder";
    page.hide();
}

TEST_F(VoiceRecorderSheetTest, EveryPhaseIsDrawnInBothThemes)
{
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        // The palette reaches the widgets through posted change events.
        QCoreApplication::sendPostedEvents();
        VoiceRecorderSheet* sheet = open([](VoiceMessageInfo) -> QCoro::Task<void> { co_return; });
        ASSERT_TRUE(waitForState(VoiceRecordingState::recording));
        QTest::qWait(1300);
        EXPECT_EQ(sheet->accentColor(), QColor(0xEF4444));
        EXPECT_TRUE(page.grab().save(voiceScreenshotPath(u"recorder_recording_"_s + theme)));
        press(sheet, "voice_recorder_pause");
        ASSERT_TRUE(waitForState(VoiceRecordingState::paused));
        QTest::qWait(100);
        EXPECT_TRUE(page.grab().save(voiceScreenshotPath(u"recorder_paused_"_s + theme)));
        press(sheet, "voice_recorder_stop");
        ASSERT_TRUE(waitUntil([&] { return sheet->hasReview(); }, 10s));
        QTest::qWait(100);
        EXPECT_TRUE(page.grab().save(voiceScreenshotPath(u"recorder_review_"_s + theme)));
        auto* host = page.findChild<DraggableSheet*>(u"voice_recorder_bottom_sheet"_s);
        ASSERT_NE(host, nullptr);
        host->dismiss();
        ASSERT_TRUE(waitUntil([&] { return gone(); }, 5s));
    }
    QApplication::setPalette(original);
}

TEST(LiveWaveform, KeepsTheNewestLevelsThatFitRightAligned)
{
    std::vector<double> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(0.01 * (i + 1));
    struct Case { qreal width; size_t bars; };
    for (const Case c : {Case{400, 56}, Case{336, 56}, Case{200, 33}, Case{5, 0}}) {
        std::vector<double> kept(hundred.end() - std::min<int>(56, hundred.size()), hundred.end());
        const auto bars = LiveWaveformPainter::bars(c.width, 72, kept, false, 0);
        ASSERT_EQ(bars.size(), c.bars) << c.width;
        if (bars.empty())
            continue;
        EXPECT_DOUBLE_EQ(bars.back().box.right(), c.width - 2.5) << "the newest ends 2.5 px from the right";
        EXPECT_GT(bars.back().box.height(), bars.front().box.height()) << "the newest level here is the loudest";
        EXPECT_GT(bars.back().opacity, bars.front().opacity) << "older bars fade";
    }
    const auto dimmed = LiveWaveformPainter::bars(400, 72, hundred, true, 0);
    for (const auto& bar : dimmed)
        EXPECT_EQ(bar.opacity, 0.25);
}

} // namespace
} // namespace zv::test
