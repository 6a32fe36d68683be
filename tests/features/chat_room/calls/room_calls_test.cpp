#include "features/calls/room_call_history_sheet.h"
#include "features/chat_room/calls/room_calls.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/chat_room/message_list/message_list_fakes.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kRoom = u"!abc:example.org"_s;

class RecordingCallServices final : public RoomCallServices
{
public:
    void startDirectCall(QWidget*, const DirectCallRequest& request) override { calls.push_back(request); }
    QString meetingHost() const override { return u"meet.example.org"_s; }
    bool openInBrowser(const QUrl& url) override
    {
        opened.append(url.toString(QUrl::FullyEncoded));
        return true;
    }
    QString callerDisplayName(const QString&) const override { return u"Nguyễn Văn A"_s; }

    std::vector<DirectCallRequest> calls;
    QStringList opened;
};

class RoomCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(820, 720);
        page.show();
        RoomCalls::Context context;
        context.screen = &page;
        context.roomId = [this] { return roomId; };
        context.isGroup = [this] { return group; };
        context.isPeerUnavailable = [this] { return unavailable; };
        context.chatName = [] { return u"Lan"_s; };
        context.chatAvatar = [] { return std::optional<QString>(u"mxc://example.org/lan"_s); };
        context.calleeUserId = [] { return u"@lan:example.org"_s; };
        context.sendText = [this](const QString& room, const QString& text) { sent.append(room + u" "_s + text); };
        context.watchTimeline = [this](const QString& room) { return list.watchTimeline(room); };
        context.loadMore = [this](QString room) { return list.loadMoreMessages(room); };
        calls = std::make_unique<RoomCalls>(std::move(context), services);
    }

    template <typename T>
    T* find(const QString& name) const
    {
        return page.findChild<T*>(name);
    }

    QString snack() const
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(&page);
        return overlay ? overlay->text() : QString();
    }

    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    static ProjectedCallHistory record(const QString& room, bool video, bool inviteLoaded = true)
    {
        ProjectedCallHistory made;
        made.roomId = room;
        made.eventId = u"$call"_s;
        made.isVideo = video;
        made.direction = CallHistoryDirection::outgoing;
        made.outcome = CallHistoryOutcome::ended;
        made.startedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 30));
        if (inviteLoaded)
            made.callerUserId = u"@me:example.org"_s;
        return made;
    }

    test::WorkspaceEnvironment env;
    QWidget page;
    std::shared_ptr<RecordingCallServices> services = std::make_shared<RecordingCallServices>();
    test::FakeMessageListAccess list;
    QString roomId = kRoom;
    bool group = false;
    bool unavailable = false;
    QStringList sent;
    std::unique_ptr<RoomCalls> calls;
};

struct DecisionCase
{
    bool unavailable;
    bool group;
    bool video;
    const char* snack;
    const char* effect;
};

void PrintTo(const DecisionCase& c, std::ostream* os)
{
    *os << (c.unavailable ? "unavailable " : "available ") << (c.group ? "group " : "direct ")
        << (c.video ? "video" : "voice");
}

class CallButtonDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(CallButtonDecision, FirstMatchWins)
{
    test::WorkspaceEnvironment env;
    QWidget page;
    page.show();
    QString effect = u"none"_s;
    handleCallButtonPressed(&page, GetParam().group, GetParam().unavailable, GetParam().video,
        [&] { effect = u"direct"_s; }, [&] { effect = u"group"_s; });
    EXPECT_EQ(effect, QString::fromUtf8(GetParam().effect));
    SnackBarOverlay* overlay = SnackBarOverlay::current(&page);
    EXPECT_EQ(overlay ? overlay->text() : QString(), QString::fromUtf8(GetParam().snack));
}

INSTANTIATE_TEST_SUITE_P(Table, CallButtonDecision, ::testing::Values(
    DecisionCase{true, false, false, "Không thể gọi cho liên hệ không hoạt động.", "none"},
    DecisionCase{true, true, true, "Không thể gọi video cho liên hệ không hoạt động.", "none"},
    DecisionCase{false, true, false, "", "group"},
    DecisionCase{false, false, true, "", "direct"}));

TEST(MeetingLink, EveryCharacterButAsciiLettersAndDigitsBecomesAnUnderscore)
{
    EXPECT_EQ(meetlink::meetUrl(u"meet.example.org"_s, u" !abc:exa-mple.org "_s).toString(),
              u"https://meet.example.org/vanu__abc_exa_mple_org"_s);
    EXPECT_EQ(meetlink::meetUrl(u"meet.example.org"_s, u"!a:b"_s, u"  "_s).toString(),
              u"https://meet.example.org/vanu__a_b"_s);
    const QUrl named = meetlink::meetUrl(u"meet.example.org"_s, u"!a:b"_s, u" Văn A "_s);
    EXPECT_EQ(named.toString(QUrl::FullyEncoded),
              u"https://meet.example.org/vanu__a_b#userInfo.displayName=%22V%C4%83n%20A%22"_s);
    EXPECT_EQ(named.fragment(QUrl::FullyDecoded), u"userInfo.displayName=\"Văn A\""_s);
    EXPECT_EQ(meetlink::inviteMessage(u"meet.example.org"_s, true, u"!a:b"_s, u"Nhóm dự án"_s),
              u"📞 Cuộc gọi video nhóm: \"Nhóm dự án\"\nBấm vào liên kết bên dưới để tham gia cuộc họp trực tuyến:\n"
              u"https://meet.example.org/vanu__a_b#"_s);
}

TEST_F(RoomCallsTest, ADirectRoomOpensTheOutgoingCallWithThePeer)
{
    calls->handleCallButtonPressed(true);
    ASSERT_EQ(services->calls.size(), 1u);
    const DirectCallRequest& request = services->calls.front();
    EXPECT_EQ(request.roomId, kRoom);
    EXPECT_EQ(request.calleeUserId, u"@lan:example.org"_s);
    EXPECT_EQ(request.peerName, u"Lan"_s);
    EXPECT_EQ(request.peerAvatar, u"mxc://example.org/lan"_s);
    EXPECT_TRUE(request.video);

    unavailable = true;
    calls->handleCallButtonPressed(false);
    EXPECT_EQ(services->calls.size(), 1u);
    EXPECT_EQ(snack(), u"Không thể gọi cho liên hệ không hoạt động."_s);
}

TEST_F(RoomCallsTest, AGroupGetsTheMeetingDialogToCopyPostOrJoin)
{
    group = true;
    calls->handleCallButtonPressed(false);
    QCoreApplication::processEvents();
    ASSERT_NE(find<QDialog>(u"group_call_dialog"_s), nullptr);
    EXPECT_EQ(find<QLabel>(u"group_call_title"_s)->text(), u"Cuộc gọi thoại nhóm"_s);
    EXPECT_EQ(find<QLabel>(u"group_call_text"_s)->text(),
              u"Cuộc họp trực tuyến dành cho nhóm \"Lan\" trên hệ thống QVR Meet bảo mật (meet.example.org)."_s);
    // The shown and posted link ends in "#"; the one opened carries the caller's name there.
    const QString page = u"https://meet.example.org/vanu__abc_example_org"_s;
    const QString link = page + u"#"_s;
    click(u"group_call_copy"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    EXPECT_EQ(snack(), u"Đã sao chép liên kết cuộc họp."_s);
    EXPECT_NE(find<QDialog>(u"group_call_dialog"_s), nullptr) << "copying keeps the dialog";

    // Joining opens the link that carries the caller's name; the shown one does not.
    click(u"group_call_join"_s);
    ASSERT_EQ(services->opened.size(), 1);
    EXPECT_EQ(services->opened.first(), page + u"#userInfo.displayName=%22Nguy%E1%BB%85n%20V%C4%83n%20A%22"_s);
    EXPECT_TRUE(sent.isEmpty());

    calls->handleCallButtonPressed(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::waitUntil([&] {
        auto* title = find<QLabel>(u"group_call_title"_s);
        return title && title->text() == u"Cuộc gọi video nhóm"_s;
    }, 2s));
    click(u"group_call_post"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), kRoom + u" 📞 Cuộc gọi video nhóm: \"Lan\"\nBấm vào liên kết bên dưới để tham gia cuộc họp "
                                    u"trực tuyến:\n"_s + link);
    EXPECT_EQ(services->opened.size(), 2) << "posting the link also opens the meeting";
}

TEST_F(RoomCallsTest, CallAgainAsksByTheRecordsKindAndCallsOnlyWhenConfirmed)
{
    calls->confirmCallAgain(record(kRoom, true));
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"call_again_dialog"_s) != nullptr; }, 2s));
    EXPECT_EQ(find<QLabel>(u"call_again_title"_s)->text(), u"Gọi lại bằng video?"_s);
    EXPECT_EQ(find<QLabel>(u"call_again_text"_s)->text(), u"Gọi cho Lan?"_s);
    click(u"call_again_cancel"_s);
    QTest::qWait(20);
    EXPECT_TRUE(services->calls.empty());

    calls->confirmCallAgain(record(kRoom, false));
    ASSERT_TRUE(test::waitUntil([&] {
        auto* title = find<QLabel>(u"call_again_title"_s);
        return title && title->text() == u"Gọi lại bằng thoại?"_s;
    }, 2s));
    click(u"call_again_confirm"_s);
    ASSERT_TRUE(test::waitUntil([&] { return services->calls.size() == 1; }, 2s));
    EXPECT_FALSE(services->calls.front().video);

    // Another room's record, a record whose invite is not loaded, and a group room: nothing at all.
    calls->confirmCallAgain(record(u"!other:example.org"_s, true));
    calls->confirmCallAgain(record(kRoom, true, false));
    group = true;
    calls->confirmCallAgain(record(kRoom, true));
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find<QDialog>(u"call_again_dialog"_s), nullptr);
}

TEST_F(RoomCallsTest, TheHistorySheetFollowsTheTimelineAndLoadsOlderHistory)
{
    TimelineState state;
    state.isLoading = false;
    state.hasMore = true;
    list.initial.insert(kRoom, state);
    calls->showCallHistory();
    QCoreApplication::processEvents();
    auto* sheet = find<RoomCallHistorySheet>(u"room_call_history_content"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_EQ(sheet->emptyLabel()->text(), u"Chưa có cuộc gọi trong phần đã tải"_s);
    ASSERT_TRUE(sheet->loadOlderButton()->isVisible());

    // Older history holds a call of this room and one of another room.
    TimelineMessage call;
    call.eventId = u"$call"_s;
    call.callHistory = record(kRoom, true);
    TimelineMessage foreign = call;
    foreign.eventId = u"$foreign"_s;
    foreign.callHistory = record(u"!other:example.org"_s, false);
    list.reservoir[kRoom] = {call, foreign};
    list.holdPages = true;
    QTest::mouseClick(sheet->loadOlderButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->loadOlderButton()->text() == u"Đang tải…"_s; }, 2s));
    EXPECT_FALSE(sheet->loadOlderButton()->isEnabled());
    list.releasePage();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->list()->model()->rowCount() == 1; }, 2s));
    EXPECT_EQ(sheet->list()->callModel()->calls().front(), record(kRoom, true));
    EXPECT_FALSE(sheet->emptyLabel()->isVisible());
    // The timeline says no older history is left: the button goes.
    TimelineState end = list.feeds[kRoom]->state();
    end.hasMore = false;
    list.feeds[kRoom]->set(end);
    EXPECT_FALSE(sheet->loadOlderButton()->isVisible());

    // A tap on the card's call-back button closes the sheet and asks to call again.
    ASSERT_FALSE(sheet->list()->callBackRect(0).isEmpty());
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, sheet->list()->callBackRect(0).center());
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"call_again_dialog"_s) != nullptr; }, 2s));
    EXPECT_EQ(find<QLabel>(u"call_again_title"_s)->text(), u"Gọi lại bằng video?"_s);
}

TEST_F(RoomCallsTest, AFailedLoadOffersARetry)
{
    TimelineState state;
    state.isLoading = false;
    state.hasMore = true;
    list.initial.insert(kRoom, state);
    list.failPages = true;
    calls->showCallHistory();
    QCoreApplication::processEvents();
    auto* sheet = find<RoomCallHistorySheet>(u"room_call_history_content"_s);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->loadOlderButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->failureLabel()->isVisible(); }, 2s));
    EXPECT_EQ(sheet->failureLabel()->text(), u"Không tải được tin cũ hơn. Vui lòng thử lại."_s);
    auto* retry = find<QPushButton>(u"call_history_retry"_s);
    ASSERT_TRUE(retry && retry->isVisible());
    list.failPages = false;
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->failureLabel()->isVisible(); }, 2s));
}

} // namespace
} // namespace zv
