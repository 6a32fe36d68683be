#include "core/l10n/l10n_catalogues.h"
#include "features/calls/active_call_screen.h"
#include "features/calls/call_avatar.h"
#include "features/calls/call_button.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_page.h"
#include "features/calls/call_texts.h"
#include "features/calls/incoming_call_presenter.h"
#include "features/calls/incoming_call_screen.h"
#include "features/calls/outgoing_call_screen.h"
#include "shared/widgets/snack_bar_overlay.h"

#include "tests/features/calls/fake_call_session.h"
#include "tests/features/discover/shell_screen_test_support.h"
#include "tests/support/shown_text.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FakeCallError;
using test::WorkspaceEnvironment;

const OutgoingCallRequest kVideoCall{u"!lan:example.org"_s, u"@lan:example.org"_s, u"Lan Nguyễn"_s, std::nullopt, true};

struct DurationCase
{
    qint64 seconds;
    const char* text;
};

class CallDurationText : public ::testing::TestWithParam<DurationCase>
{
};

TEST_P(CallDurationText, MinutesAndSecondsThenHours)
{
    EXPECT_EQ(formatCallDuration(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, CallDurationText,
                         ::testing::Values(DurationCase{0, "00:00"}, DurationCase{7, "00:07"}, DurationCase{125, "02:05"},
                                           DurationCase{3599, "59:59"}, DurationCase{3600, "01:00:00"},
                                           DurationCase{36061, "10:01:01"}));

struct InitialCase
{
    const char* name;
    const char* initial;
};

class CallAvatarInitial : public ::testing::TestWithParam<InitialCase>
{
};

TEST_P(CallAvatarInitial, FirstCharacterUpperCasedOrAQuestionMark)
{
    EXPECT_EQ(callAvatarInitial(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().initial));
}

INSTANTIATE_TEST_SUITE_P(Table, CallAvatarInitial,
                         ::testing::Values(InitialCase{"", "?"}, InitialCase{"lan", "L"}, InitialCase{"đức", "Đ"},
                                           InitialCase{"Cuộc gọi đến", "C"}, InitialCase{"😀 vui", "😀"}));

// A window with a page beneath the call pages: the conversation a closing call screen must leave alone.
class CallScreensTest : public ::testing::Test
{
protected:
    CallScreensTest()
    {
        window.resize(420, 820);
        beneath = new QWidget(&window);
        beneath->setObjectName(u"conversation"_s);
        beneath->resize(window.size());
        window.show();
        test::settle();
    }

    CallScreenContext context()
    {
        CallScreenContext made;
        made.session = &session;
        made.schedule = clock.scheduler();
        made.openLocation = [this](const QString& location) { locations.append(location); };
        made.l10n = l10n;
        return made;
    }

    std::vector<CallPage*> pages() const
    {
        std::vector<CallPage*> shown;
        for (CallPage* page : window.findChildren<CallPage*>(QString(), Qt::FindDirectChildrenOnly))
            if (!page->isClosing())
                shown.push_back(page);
        return shown;
    }
    template <typename Screen>
    Screen* shownScreen() const
    {
        for (CallPage* page : pages())
            if (auto* screen = qobject_cast<Screen*>(page->screen()))
                return screen;
        return nullptr;
    }
    // Starts an outgoing call and counts how often its page leaves.
    OutgoingCallScreen* placeCall(OutgoingCallRequest request = kVideoCall)
    {
        OutgoingCallScreen* screen = OutgoingCallScreen::open(&window, context(), request);
        QObject::connect(CallPage::of(screen), &CallPage::completed, [this] { ++closes; });
        test::settle();
        return screen;
    }
    SnackBarOverlay* snackBar() const { return SnackBarOverlay::current(&window); }

    WorkspaceEnvironment env;
    QWidget window;
    QWidget* beneath = nullptr;
    test::FakeCallSession session;
    test::ManualScheduler clock;
    const L10n* l10n = nullptr;
    QStringList locations;
    int closes = 0;
};

TEST_F(CallScreensTest, AnUnansweredCallHangsUpAfterThirtySecondsAndClosesOnce)
{
    OutgoingCallScreen* screen = placeCall();
    ASSERT_EQ(session.starts.size(), 1u);
    EXPECT_TRUE(session.starts.front().video);
    EXPECT_EQ(screen->screenState(), VanuCallState::ringing);
    EXPECT_EQ(screen->stateLabel()->text(), u"Đang đổ chuông..."_s);
    EXPECT_TRUE(screen->avatar()->isRinging());

    clock.advance(29s);
    EXPECT_EQ(session.unansweredHangUps, 0);
    clock.advance(1s);
    EXPECT_EQ(session.unansweredHangUps, 1) << "hung up as a call nobody answered";
    EXPECT_EQ(session.hangUps, 0);
    EXPECT_EQ(screen->stateLabel()->text(), u"Cuộc gọi đã kết thúc"_s);
    EXPECT_FALSE(screen->cancelButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->avatar()->isRinging());
    // The manager ends the call too: a second close is asked for 2 s later.
    session.setState(VanuCallState::ended);
    clock.advance(2s);
    test::settle();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(pages().empty());
    clock.advance(10s);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(beneath->isVisible());
}

TEST_F(CallScreensTest, AnAnsweredCallBecomesTheActiveScreenAndTheLaterTimeOutDoesNothing)
{
    placeCall();
    session.setState(VanuCallState::connected);
    test::settle();
    ActiveCallScreen* active = shownScreen<ActiveCallScreen>();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->isVideo());
    EXPECT_EQ(active->peerNameLabel()->text(), u"Lan Nguyễn"_s);
    clock.advance(30s);
    EXPECT_EQ(session.hangUps + session.unansweredHangUps, 0);
    EXPECT_EQ(shownScreen<ActiveCallScreen>(), active);
}

TEST_F(CallScreensTest, ACameraRefusalOffersAVoiceCallForEightSeconds)
{
    session.startFailure = FakeCallError("Không thể truy cập camera", true, false);
    placeCall();
    test::settle();
    EXPECT_TRUE(pages().empty());
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_EQ(snackBar()->text(), u"Không thể truy cập camera"_s);
    EXPECT_EQ(snackBar()->duration(), 8000);
    ASSERT_TRUE(snackBar()->actionButton()->isVisible());
    EXPECT_EQ(snackBar()->actionButton()->text(), u"Gọi thoại"_s);

    session.startFailure.reset();
    snackBar()->actionButton()->click();
    test::settle();
    ASSERT_EQ(session.starts.size(), 2u);
    EXPECT_FALSE(session.starts.back().video);
    EXPECT_EQ(session.starts.back().roomId, kVideoCall.roomId);
    OutgoingCallScreen* voice = shownScreen<OutgoingCallScreen>();
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->request().isVideo);
    EXPECT_EQ(voice->request().peerName, kVideoCall.peerName);
}

TEST_F(CallScreensTest, AMicrophoneRefusalOnlyTellsForFourSeconds)
{
    session.startFailure = FakeCallError("Không thể truy cập micro", true, true);
    placeCall();
    test::settle();
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_EQ(snackBar()->duration(), 4000);
    EXPECT_FALSE(snackBar()->actionButton()->isVisible());
    EXPECT_TRUE(pages().empty());
}

TEST_F(CallScreensTest, CancelWhileCallingClosesAtOnceAndTheLateStartDoesNothing)
{
    session.holdStart = true;
    session.startFailure = FakeCallError("Call ended", false, false);
    OutgoingCallScreen* screen = placeCall();
    EXPECT_EQ(screen->stateLabel()->text(), u"Đang gọi..."_s);
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session.hangUps, 1);
    EXPECT_EQ(closes, 1);
    session.release();
    test::settle();
    EXPECT_EQ(snackBar(), nullptr);
    EXPECT_TRUE(clock.pending.empty());
    session.setState(VanuCallState::ended);
    clock.advance(2s);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(beneath->isVisible());
}

TEST_F(CallScreensTest, ACallThatEndsWhileStartingKeepsItsEndLabelAndClosesTwoSecondsLater)
{
    // Without a Matrix client the manager ends the call at once and the start completes without a failure.
    session.holdStart = true;
    OutgoingCallScreen* screen = placeCall();
    session.setState(VanuCallState::ended);
    session.release();
    test::settle();
    EXPECT_EQ(screen->stateLabel()->text(), u"Cuộc gọi đã kết thúc"_s);
    EXPECT_EQ(clock.delaysFromNow(), (std::vector<std::chrono::milliseconds>{2s}));
    clock.advance(2s);
    EXPECT_EQ(closes, 1);
}

TEST_F(CallScreensTest, ARejectedCallShowsItsLabelThenCloses)
{
    OutgoingCallScreen* screen = placeCall();
    session.setState(VanuCallState::rejected);
    EXPECT_EQ(screen->stateLabel()->text(), u"Cuộc gọi bị từ chối"_s);
    EXPECT_EQ(closes, 0);
    clock.advance(2s);
    EXPECT_EQ(closes, 1);
}

struct IncomingTextCase
{
    bool english;
    bool video;
    const char* kind;
    const char* decline;
    const char* answer;
    const char* remind;
    const char* message;
};

class IncomingCallTexts : public CallScreensTest, public ::testing::WithParamInterface<IncomingTextCase>
{
};

TEST_P(IncomingCallTexts, FollowTheLanguage)
{
    const L10nVi vi;
    const L10nEn en;
    l10n = GetParam().english ? static_cast<const L10n*>(&en) : &vi;
    IncomingCallScreen screen(context(), u"!a:b"_s, u"@an:b"_s, u"An"_s, std::nullopt, GetParam().video);
    EXPECT_EQ(screen.kindLabel()->text(), QString::fromUtf8(GetParam().kind));
    EXPECT_EQ(screen.declineButton()->caption(), QString::fromUtf8(GetParam().decline));
    EXPECT_EQ(screen.answerButton()->caption(), QString::fromUtf8(GetParam().answer));
    EXPECT_EQ(screen.answerButton()->glyph(), GetParam().video ? callglyph::videocam : callglyph::call);
    EXPECT_EQ(screen.remindLaterButton()->text(), QString::fromUtf8(GetParam().remind));
    EXPECT_EQ(screen.messageButton()->text(), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Table, IncomingCallTexts,
                         ::testing::Values(IncomingTextCase{false, true, "Cuộc gọi video đến", "Từ chối", "Trả lời",
                                                            "Nhắc nhở sau", "Nhắn tin"},
                                           IncomingTextCase{false, false, "Cuộc gọi thoại đến", "Từ chối", "Trả lời",
                                                            "Nhắc nhở sau", "Nhắn tin"},
                                           IncomingTextCase{true, true, "Incoming Video Call", "Decline", "Answer",
                                                            "Remind Later", "Message"}));

TEST_F(CallScreensTest, MessageDeclinesAndOpensTheConversationWhichStays)
{
    // A router that knows the conversation route.
    platform::router::RouterConfig config;
    config.routes.push_back({.path = u"/chat"_s, .builder = [](const auto&) { return nullptr; }});
    config.routes.push_back({.path = u"/chat/:chatId"_s, .builder = [](const auto&) { return nullptr; }});
    config.initialLocation = u"/chat"_s;
    auto router = std::make_unique<platform::router::Router>(config);
    CallScreenContext made = context();
    made.openLocation = [&router](const QString& location) { router->push(location); };
    session.ring(u"!a:b"_s, u"@an:b"_s, u"An"_s, true);
    IncomingCallPresenter::instance().present(&window, made);
    test::settle();
    IncomingCallScreen* screen = shownScreen<IncomingCallScreen>();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->messageButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session.rejects, 1);
    EXPECT_TRUE(pages().empty());
    // The manager then ends the call: nothing else closes.
    session.setState(VanuCallState::ended);
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/chat"_s, u"/chat/%21a%3Ab"_s}));
    EXPECT_EQ(router->pages().back().pathParameters.value(u"chatId"_s), u"!a:b"_s);
    EXPECT_FALSE(IncomingCallPresenter::instance().isPresenting());
}

TEST_F(CallScreensTest, MessageWithoutARoomOnlyDeclines)
{
    IncomingCallScreen* screen = new IncomingCallScreen(context(), QString(), QString(), u"An"_s, std::nullopt, false);
    CallPage::push(&window, screen);
    screen->openConversation();
    test::settle();
    EXPECT_EQ(session.rejects, 1);
    EXPECT_TRUE(locations.isEmpty());
    EXPECT_TRUE(pages().empty());
}

TEST_F(CallScreensTest, ThePresenterShowsOneScreenAndNamesAnUnknownCaller)
{
    session.ring(u"!a:b"_s, u"@x:b"_s, std::nullopt, false);
    IncomingCallPresenter::instance().present(&window, context());
    IncomingCallPresenter::instance().present(&window, context());
    test::settle();
    ASSERT_EQ(pages().size(), 1u);
    IncomingCallScreen* screen = shownScreen<IncomingCallScreen>();
    EXPECT_EQ(screen->callerName(), u"Cuộc gọi đến"_s);
    EXPECT_EQ(screen->avatar()->initial(), u"C"_s);

    // The caller gives up: the screen closes at once and the presenter is ready again.
    session.setState(VanuCallState::ended);
    test::settle();
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(IncomingCallPresenter::instance().isPresenting());
    // A state that already left incoming pushes nothing.
    IncomingCallPresenter::instance().present(&window, context());
    EXPECT_TRUE(pages().empty());
}

TEST_F(CallScreensTest, AnsweringReplacesTheIncomingScreenAndAFailedAnswerStays)
{
    session.ring(u"!a:b"_s, u"@an:b"_s, u"An"_s, false);
    session.answerFailure = FakeCallError("Không thể trả lời cuộc gọi", false, true);
    IncomingCallPresenter::instance().present(&window, context());
    test::settle();
    IncomingCallScreen* screen = shownScreen<IncomingCallScreen>();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->answerButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(shownScreen<IncomingCallScreen>(), screen);
    ASSERT_NE(SnackBarOverlay::current(screen), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen)->text(), u"Không thể trả lời cuộc gọi"_s);

    session.answerFailure.reset();
    QTest::mouseClick(screen->answerButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session.answers, (std::vector<bool>{false, false}));
    ActiveCallScreen* active = shownScreen<ActiveCallScreen>();
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(active->isVideo());
    EXPECT_FALSE(IncomingCallPresenter::instance().isPresenting());
}

TEST_F(CallScreensTest, RemindLaterDeclinesAndNamesTheCaller)
{
    auto* screen = new IncomingCallScreen(context(), u"!a:b"_s, u"@an:b"_s, u"An"_s, std::nullopt, true);
    CallPage::push(&window, screen);
    screen->remindLater();
    test::settle();
    EXPECT_EQ(session.rejects, 1);
    EXPECT_TRUE(pages().empty());
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_EQ(snackBar()->text(), u"Đã từ chối và hẹn nhắc lại cuộc gọi từ An sau."_s);
}

TEST_F(CallScreensTest, AVoiceCallKeepsItsFewControlsInView)
{
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, false);
    test::settle();
    for (CallButton* hidden : {screen->switchCameraButton(), screen->screenShareButton(), screen->cameraButton(),
                               screen->chatButton()})
        EXPECT_FALSE(hidden->isVisibleTo(screen)) << hidden->objectName().toStdString();
    for (CallButton* shown : {screen->speakerButton(), screen->microphoneButton(), screen->hangUpButton(),
                              screen->speakerLargeButton()})
        EXPECT_TRUE(shown->isVisibleTo(screen)) << shown->objectName().toStdString();
    EXPECT_FALSE(screen->peerNameLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->localPreview(), nullptr);
    EXPECT_TRUE(clock.pending.empty());
    screen->tapScreen();
    EXPECT_TRUE(screen->controlsVisible());
}

TEST_F(CallScreensTest, VideoControlsHideAfterFiveSecondsAndATapBringsThemBack)
{
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, true);
    test::settle();
    EXPECT_TRUE(screen->controlsVisible());
    clock.advance(5s);
    EXPECT_FALSE(screen->controlsVisible());
    screen->tapScreen();
    EXPECT_TRUE(screen->controlsVisible());
    clock.advance(4s);
    EXPECT_TRUE(screen->controlsVisible());
    // A tap while shown hides them at once; the earlier timer then does nothing.
    screen->tapScreen();
    EXPECT_FALSE(screen->controlsVisible());
    screen->tapScreen();
    clock.advance(1s);
    EXPECT_TRUE(screen->controlsVisible());
    clock.advance(4s);
    EXPECT_FALSE(screen->controlsVisible());
}

TEST_F(CallScreensTest, TheControlsFollowTheManagersFlags)
{
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, true);
    test::settle();
    EXPECT_TRUE(screen->localPreview()->isVisible());
    EXPECT_EQ(screen->findChild<QWidget*>(u"fake_local_view"_s)->property("mirrored"), true);
    EXPECT_EQ(screen->remoteView()->property("mirrored"), false);

    QTest::mouseClick(screen->cameraButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->localPreview()->isVisible());
    EXPECT_EQ(screen->cameraButton()->caption(), u"Bật cam"_s);
    EXPECT_EQ(screen->cameraButton()->fill(), QColor(Qt::white));
    QTest::mouseClick(screen->cameraButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->localPreview()->isVisible());

    QTest::mouseClick(screen->microphoneButton(), Qt::LeftButton);
    EXPECT_EQ(screen->microphoneButton()->caption(), u"Bật mic"_s);
    QTest::mouseClick(screen->speakerLargeButton(), Qt::LeftButton);
    EXPECT_EQ(screen->speakerButton()->caption(), u"Tai nghe"_s);
    EXPECT_EQ(screen->speakerLargeButton()->caption(), u"Tai nghe"_s);
    QTest::mouseClick(screen->switchCameraButton(), Qt::LeftButton);
    EXPECT_EQ(session.cameraSwitches, 1);

    QTest::mouseClick(screen->screenShareButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(screen->screenShareButton()->caption(), u"Dừng"_s);
    EXPECT_FALSE(screen->localPreview()->isVisible());
    QTest::mouseClick(screen->screenShareButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(screen->screenShareButton()->caption(), u"Chia sẻ"_s);

    session.shareFailure = "NotAllowedError: screen";
    QTest::mouseClick(screen->screenShareButton(), Qt::LeftButton);
    test::settle();
    ASSERT_NE(SnackBarOverlay::current(screen), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen)->text(), u"Lỗi chia sẻ màn hình: NotAllowedError: screen"_s);
    EXPECT_EQ(screen->screenShareButton()->caption(), u"Chia sẻ"_s);
}

TEST_F(CallScreensTest, HangingUpOrThePeersHangUpClosesOnlyTheCallScreen)
{
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, true);
    QObject::connect(CallPage::of(screen), &CallPage::completed, [this] { ++closes; });
    QTest::mouseClick(screen->hangUpButton(), Qt::LeftButton);
    session.setState(VanuCallState::ended);
    test::settle();
    EXPECT_EQ(session.hangUps, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(beneath->isVisible());

    ActiveCallScreen* second = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, false);
    QObject::connect(CallPage::of(second), &CallPage::completed, [this] { ++closes; });
    session.setState(VanuCallState::idle);
    test::settle();
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(pages().empty());
}

TEST_F(CallScreensTest, AFailedHangUpLeavesTheScreenOpen)
{
    session.hangUpFails = true;
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, false);
    QTest::mouseClick(screen->hangUpButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(shownScreen<ActiveCallScreen>(), screen);
}

struct PreviewCase
{
    QPoint offset;
    QSize area;
    QPoint drawnAt;
};

class PreviewPlacement : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(PreviewPlacement, StaysInsideTheArea)
{
    EXPECT_EQ(ActiveCallScreen::previewPosition(GetParam().offset, GetParam().area), GetParam().drawnAt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewPlacement,
    ::testing::Values(PreviewCase{{16, 100}, {420, 820}, {420 - 16 - 120, 100}},
                      // Dragged past the top-right corner: held at 80 from the top and 16 from the right.
                      PreviewCase{{-300, -50}, {420, 820}, {420 - 16 - 120, 80}},
                      // Past the bottom-left: top at most 820 - 160 - 100, right at most 420 - 120 - 16.
                      PreviewCase{{900, 2000}, {420, 820}, {16, 560}},
                      // A window smaller than the bounds: the minimum offsets.
                      PreviewCase{{200, 300}, {100, 200}, {100 - 16 - 120, 80}}));

TEST_F(CallScreensTest, ADragPastTheEdgeMovesBackOnlyOnceTheExcessIsUndone)
{
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, true);
    test::settle();
    const QPoint start = screen->localPreview()->pos();
    screen->dragPreview(QPoint(0, -40)); // from 100 to 60: 20 px past the top bound
    EXPECT_EQ(screen->localPreview()->y(), 80);
    screen->dragPreview(QPoint(0, 10));
    EXPECT_EQ(screen->localPreview()->y(), 80);
    screen->dragPreview(QPoint(0, 30));
    EXPECT_EQ(screen->localPreview()->y(), 100);
    EXPECT_EQ(screen->localPreview()->x(), start.x());
}

// The peer picks their own display name: a name with markup shows as written on the calling, the active
// call and its information sheet.
TEST_F(CallScreensTest, APeersNameWithMarkupShowsAsWritten)
{
    const QString name = u"<b>Lan</b> & <i>Hà</i>"_s;
    // Every label that carries the name, read as a user sees it.
    const auto shownNames = [&name](const QWidget* root) {
        QStringList shown;
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            if (label->text().contains(name))
                shown << test::shownText(label->text(), label->textFormat());
        }
        return shown;
    };
    OutgoingCallRequest request = kVideoCall;
    request.peerName = name;
    placeCall(request);
    session.setState(VanuCallState::connected);
    test::settle();
    ActiveCallScreen* active = shownScreen<ActiveCallScreen>();
    ASSERT_NE(active, nullptr);
    QWidget* sheet = active->showInfoSheet();
    test::settle();
    for (const QWidget* root : {static_cast<const QWidget*>(active), static_cast<const QWidget*>(sheet)}) {
        const QStringList shown = shownNames(root);
        ASSERT_FALSE(shown.isEmpty()) << root->metaObject()->className();
        for (const QString& text : shown)
            EXPECT_TRUE(text.contains(name)) << text.toStdString();
    }
}

TEST_F(CallScreensTest, TheInformationSheetTellsTheEncryptionByTheRoom)
{
    EXPECT_EQ(ActiveCallScreen::securityText(true), u"Mã hóa đầu-cuối P2P DTLS-SRTP trực tiếp"_s);
    EXPECT_EQ(ActiveCallScreen::securityText(false), u"Mã hóa đường truyền DTLS-SRTP"_s);
    session.encryptedRooms = {u"!a:b"_s};
    session.connectCall(u"Lan"_s, true, QDateTime::currentDateTime());
    session.ring(u"!a:b"_s, u"@lan:b"_s, u"Lan"_s, true);
    session.setState(VanuCallState::connected);
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, true);
    screen->tick(7);
    QWidget* sheet = screen->showInfoSheet();
    test::settle();
    EXPECT_EQ(sheet->findChild<QLabel*>(u"active_call_info_title"_s)->text(), u"Tùy chọn cuộc gọi với Lan"_s);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"active_call_info_security"_s)->text(),
              u"Mã hóa đầu-cuối P2P DTLS-SRTP trực tiếp"_s);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"active_call_info_link"_s)->text(),
              u"Thời gian đàm thoại: 00:07 • WebRTC P2P"_s);
    screen->tick(1);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"active_call_info_link"_s)->text(),
              u"Thời gian đàm thoại: 00:07 • WebRTC P2P"_s);
    EXPECT_EQ(screen->durationLabel()->text(), u"00:08"_s);

    // The peer hangs up: the sheet goes with the screen.
    QPointer<QWidget> open = sheet;
    session.setState(VanuCallState::ended);
    test::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
}

TEST_F(CallScreensTest, ACallLeftThroughChatComesBackThroughTheBar)
{
    ActiveCallBar bar(&window, context());
    session.connectCall(u"Lan"_s, true, QDateTime::currentDateTime().addSecs(-65));
    ActiveCallScreen* screen = ActiveCallScreen::open(&window, context(), u"Lan"_s, std::nullopt, true);
    test::settle();
    EXPECT_FALSE(bar.isVisible());
    QTest::mouseClick(screen->chatButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session.hangUps, 0);
    ASSERT_TRUE(test::waitUntil([&] { return bar.isVisible(); }, 2s));
    EXPECT_EQ(bar.textLabel()->text(), u"Đang trong cuộc gọi · Quay lại"_s);
    EXPECT_EQ(bar.timeLabel()->text(), u"01:05"_s);
    QTest::mouseClick(&bar, Qt::LeftButton);
    test::settle();
    ActiveCallScreen* reopened = shownScreen<ActiveCallScreen>();
    ASSERT_NE(reopened, nullptr);
    EXPECT_GE(reopened->elapsedSeconds(), 65);
    EXPECT_FALSE(bar.isVisible());
}

} // namespace
} // namespace zv

namespace zv {
namespace {

class CallScreenShots : public CallScreensTest, public ::testing::WithParamInterface<ThemeMode>
{
protected:
    QString theme() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }
    void shoot(const QString& name)
    {
        // Past the label's cross-fade.
        QTest::qWait(350);
        EXPECT_TRUE(test::shoot(window, u"calls-"_s + name + u'-' + theme()));
    }
};

TEST_P(CallScreenShots, EveryCallScreen)
{
    env.setThemeMode(GetParam());
    session.holdStart = true;
    OutgoingCallScreen* outgoing = placeCall();
    shoot(u"outgoing-calling"_s);
    session.release();
    test::settle();
    shoot(u"outgoing-ringing"_s);
    clock.advance(30s);
    shoot(u"outgoing-ended"_s);
    clock.advance(2s);
    test::settle();
    ASSERT_TRUE(pages().empty());
    Q_UNUSED(outgoing);

    const L10nVi vi;
    const L10nEn en;
    for (const L10n* language : {static_cast<const L10n*>(&vi), static_cast<const L10n*>(&en)}) {
        l10n = language;
        auto* incoming = new IncomingCallScreen(context(), u"!a:b"_s, u"@an:b"_s, u"Trần Thị Bích Ngọc"_s, std::nullopt,
                                                true);
        CallPage::push(&window, incoming);
        shoot(u"incoming-"_s + language->languageCode());
        CallPage::close(incoming);
        test::settle();
    }
    l10n = nullptr;

    session.connectCall(u"Lan Nguyễn"_s, true, QDateTime::currentDateTime());
    ActiveCallScreen* video = ActiveCallScreen::open(&window, context(), u"Lan Nguyễn"_s, std::nullopt, true);
    video->tick(7);
    shoot(u"active-video"_s);
    video->showInfoSheet();
    test::settle();
    QTest::qWait(400);
    shoot(u"active-info-sheet"_s);
    CallPage::close(video);
    test::settle();
    ActiveCallScreen* voice = ActiveCallScreen::open(&window, context(), u"Lan Nguyễn"_s, std::nullopt, false);
    voice->tick(3600);
    shoot(u"active-voice"_s);
    CallPage::close(voice);
    test::settle();
    ActiveCallBar bar(&window, context());
    bar.refresh();
    shoot(u"in-call-bar"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, CallScreenShots, ::testing::Values(ThemeMode::dark, ThemeMode::light));

} // namespace
} // namespace zv
