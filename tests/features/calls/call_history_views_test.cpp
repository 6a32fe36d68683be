#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_history_card.h"
#include "features/calls/call_history_screen.h"
#include "features/calls/room_call_history_sheet.h"

#include "tests/features/discover/shell_screen_test_support.h"
#include "tests/support/wait_until.h"

#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

const QString kRoom = u"!lan:example.org"_s;

ProjectedCallHistory call(CallHistoryOutcome outcome, std::optional<bool> video = true,
                          CallHistoryDirection direction = CallHistoryDirection::outgoing,
                          std::optional<qint64> durationMs = std::nullopt, const QString& room = kRoom)
{
    ProjectedCallHistory made;
    made.roomId = room;
    made.eventId = u"$invite"_s;
    if (video)
        made.callerUserId = u"@me:example.org"_s;
    made.isVideo = video;
    made.direction = direction;
    made.outcome = outcome;
    if (durationMs)
        made.duration = std::chrono::milliseconds(*durationMs);
    made.startedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 30));
    return made;
}

struct CardCase
{
    ProjectedCallHistory call;
    const char* kind;
    const char* outcome;
};

class CallHistoryCardTexts : public ::testing::TestWithParam<CardCase>
{
};

TEST_P(CallHistoryCardTexts, KindDirectionOutcomeAndDuration)
{
    EXPECT_EQ(CallHistoryCard::kindLine(GetParam().call), QString::fromUtf8(GetParam().kind));
    EXPECT_EQ(CallHistoryCard::outcomeLine(GetParam().call), QString::fromUtf8(GetParam().outcome));
    EXPECT_EQ(CallHistoryCard::timeLine(GetParam().call), u"17/12 09:30"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallHistoryCardTexts,
    ::testing::Values(
        CardCase{call(CallHistoryOutcome::canceled), "Gọi video · Gọi đi", "Đã hủy"},
        CardCase{call(CallHistoryOutcome::ended, true, CallHistoryDirection::outgoing, 125000), "Gọi video · Gọi đi",
                 "Đã kết thúc · 2:05"},
        CardCase{call(CallHistoryOutcome::ended, false, CallHistoryDirection::incoming, 3725000), "Gọi thoại · Gọi đến",
                 "Đã kết thúc · 62:05"},
        CardCase{call(CallHistoryOutcome::missed, false, CallHistoryDirection::incoming), "Gọi thoại · Gọi đến",
                 "Cuộc gọi nhỡ"},
        CardCase{call(CallHistoryOutcome::interrupted, true, CallHistoryDirection::unknown, 5000),
                 "Gọi video · Chưa rõ chiều gọi", "Bị gián đoạn · 0:05"},
        CardCase{call(CallHistoryOutcome::unknown, std::nullopt), "Cuộc gọi · Gọi đi", "Chưa rõ kết quả"},
        CardCase{call(CallHistoryOutcome::unanswered), "Gọi video · Gọi đi", "Không được trả lời"},
        CardCase{call(CallHistoryOutcome::rejected), "Gọi video · Gọi đi", "Đã từ chối"}));

TEST(CallHistoryCard, AnUnknownKindShowsAPhoneAndNoCallBack)
{
    const ProjectedCallHistory unknown = call(CallHistoryOutcome::ended, std::nullopt);
    EXPECT_EQ(CallHistoryCard::iconGlyph(unknown), callglyph::call);
    EXPECT_FALSE(CallHistoryCard::showsCallBack(unknown, true));
    const ProjectedCallHistory video = call(CallHistoryOutcome::ended, true);
    EXPECT_EQ(CallHistoryCard::iconGlyph(video), callglyph::videocam);
    EXPECT_TRUE(CallHistoryCard::showsCallBack(video, true));
    EXPECT_FALSE(CallHistoryCard::showsCallBack(video, false));
}

TEST(CallHistoryCard, OnlyAMissedCallIsDrawnInTheErrorColour)
{
    AppThemeData theme;
    const QColor primary = CallHistoryCard::iconColor(call(CallHistoryOutcome::ended), theme);
    for (CallHistoryOutcome outcome : {CallHistoryOutcome::canceled, CallHistoryOutcome::rejected,
                                       CallHistoryOutcome::unanswered, CallHistoryOutcome::unknown})
        EXPECT_EQ(CallHistoryCard::iconColor(call(outcome), theme), primary);
    EXPECT_NE(CallHistoryCard::iconColor(call(CallHistoryOutcome::missed), theme), primary);
}

TEST(CallHistoryCard, OutgoingCardsAlignRightAndOthersLeft)
{
    const QRectF box(0, 0, 600, 90);
    EXPECT_EQ(CallHistoryCard::cardRect(call(CallHistoryOutcome::ended), box).right(), 600);
    const QRectF incoming =
        CallHistoryCard::cardRect(call(CallHistoryOutcome::ended, true, CallHistoryDirection::incoming), box);
    EXPECT_EQ(incoming.left(), 0);
    EXPECT_EQ(incoming.width(), CallHistoryCard::kMaxWidth);
}

// An older-history load the test finishes by hand.
struct PendingLoad
{
    int started = 0;
    bool fail = false;
    std::optional<QCoro::Task<void>> waiting;
    std::function<void()> finish;
};

class CallHistoryViewsTest : public ::testing::Test
{
protected:
    RoomCallHistorySheet::Actions makeActions()
    {
        RoomCallHistorySheet::Actions made;
        made.callAgain = [this](const ProjectedCallHistory& record) { calledBack.push_back(record); };
        made.loadOlder = [this]() -> QCoro::Task<void> {
            ++load.started;
            auto gate = std::make_shared<QTimer>();
            gate->setSingleShot(true);
            load.finish = [gate] { gate->start(0); };
            co_await qCoro(gate.get(), &QTimer::timeout);
            if (load.fail)
                throw std::runtime_error("network");
        };
        return made;
    }

    WorkspaceEnvironment env;
    PendingLoad load;
    std::vector<ProjectedCallHistory> calledBack;
};

TEST_F(CallHistoryViewsTest, TheSheetLoadsOlderHistoryOnceAtATimeAndKeepsTheRetryLineUntilALoadSucceeds)
{
    RoomCallHistorySheet sheet(makeActions());
    sheet.resize(480, 600);
    sheet.setRecords({}, true);
    sheet.setVisible(true);
    test::settle();
    EXPECT_TRUE(sheet.emptyLabel()->isVisible());
    EXPECT_EQ(sheet.emptyLabel()->text(), u"Chưa có cuộc gọi trong phần đã tải"_s);
    ASSERT_TRUE(sheet.loadOlderButton()->isVisible());
    EXPECT_EQ(sheet.loadOlderButton()->text(), u"Tải tin cũ hơn"_s);

    load.fail = true;
    sheet.loadOlderButton()->click();
    EXPECT_EQ(sheet.loadOlderButton()->text(), u"Đang tải…"_s);
    EXPECT_FALSE(sheet.loadOlderButton()->isEnabled());
    sheet.loadOlderButton()->click();
    EXPECT_EQ(load.started, 1);
    load.finish();
    ASSERT_TRUE(test::waitUntil([&] { return sheet.failureLabel()->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_EQ(sheet.failureLabel()->text(), u"Không tải được tin cũ hơn. Vui lòng thử lại."_s);
    EXPECT_EQ(sheet.retryButton()->text(), u"Thử lại"_s);
    EXPECT_FALSE(sheet.loadOlderButton()->isVisible());

    // No more history meanwhile: the retry line stays, and its button does nothing.
    sheet.setRecords({call(CallHistoryOutcome::ended)}, false);
    EXPECT_TRUE(sheet.failureLabel()->isVisible());
    sheet.retryButton()->click();
    EXPECT_EQ(load.started, 1);

    // With history left, a retry that succeeds removes the line.
    sheet.setRecords({call(CallHistoryOutcome::ended)}, true);
    load.fail = false;
    sheet.retryButton()->click();
    EXPECT_EQ(sheet.retryButton()->text(), u"Đang tải…"_s);
    load.finish();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet.failureLabel()->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_TRUE(sheet.loadOlderButton()->isVisible());
}

TEST_F(CallHistoryViewsTest, TheCallBackButtonOfACardRunsTheActionWithItsCall)
{
    RoomCallHistorySheet sheet(makeActions());
    sheet.resize(480, 600);
    const ProjectedCallHistory known = call(CallHistoryOutcome::ended, false, CallHistoryDirection::incoming);
    sheet.setRecords({call(CallHistoryOutcome::ended, std::nullopt), known}, false);
    sheet.setVisible(true);
    test::settle();
    EXPECT_TRUE(sheet.list()->callBackRect(0).isEmpty());
    const QRect button = sheet.list()->callBackRect(1);
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(calledBack.size(), 1u);
    EXPECT_EQ(calledBack.front(), known);
    // A click on the card beside the button does nothing.
    QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, button.center() - QPoint(120, 0));
    EXPECT_EQ(calledBack.size(), 1u);
}

// The history screen over a room list and timelines the test sets.
class CallHistoryScreenTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    using RoomsHolder = platform::state::StateHolder<RoomInfoList>;

    CallHistoryScreenTest()
    {
        env.container->overrideWith(roomListProvider,
                                    [this](platform::state::Ref& ref) { return ref.watch(testRooms).value(); });
        env.container->overrideWith(timelineNotifierProvider, [](platform::state::Ref&, const QString& roomId) {
            return std::make_unique<TimelineNotifier>(roomId, nullptr);
        });
        setRooms({direct(kRoom, u"Lan"_s), group(u"!team:example.org"_s, u"Nhóm dự án"_s),
                  direct(u"!minh:example.org"_s, u"Minh"_s)});
    }

    static RoomInfo direct(const QString& id, const QString& name)
    {
        RoomInfo room;
        room.roomId = id;
        room.name = name;
        room.isDirect = true;
        room.directPeerUserId = u"@"_s + name.toLower() + u":example.org"_s;
        return room;
    }
    static RoomInfo group(const QString& id, const QString& name)
    {
        RoomInfo room;
        room.roomId = id;
        room.name = name;
        return room;
    }
    void setRooms(std::vector<RoomInfo> rooms) { env.container->read(testRooms).set(RoomInfoList(std::move(rooms))); }
    void setCalls(const QString& roomId, std::vector<ProjectedCallHistory> calls, bool hasMore)
    {
        TimelineState state;
        state.isLoading = false;
        state.hasMore = hasMore;
        std::vector<TimelineMessage> messages;
        for (const ProjectedCallHistory& made : calls) {
            TimelineMessage message;
            message.eventId = made.eventId;
            message.callHistory = made;
            messages.push_back(message);
        }
        state.messages = std::move(messages);
        env.container->read(timelineNotifierProvider(roomId)).set(state);
    }
    CallHistoryScreen& open()
    {
        screen = std::make_unique<CallHistoryScreen>(
            *env.container, [this](QWidget*, const OutgoingCallRequest& request) { opened.push_back(request); });
        screen->resize(480, 760);
        screen->show();
        test::settle();
        return *screen;
    }
    QDialog* dialog() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QDialog*>(widget); found && found->isVisible())
                return found;
        return nullptr;
    }

    WorkspaceEnvironment env;
    platform::state::NotifierProvider<RoomsHolder> testRooms{
        [](platform::state::Ref&) { return std::make_unique<RoomsHolder>(); }};
    std::unique_ptr<CallHistoryScreen> screen;
    std::vector<OutgoingCallRequest> opened;
};

TEST_F(CallHistoryScreenTest, PicksADirectChatAndGoesBackToThePickerWhenItStopsBeingOne)
{
    CallHistoryScreen& s = open();
    ASSERT_EQ(s.roomPicker()->model()->rowCount(), 2);
    EXPECT_EQ(s.roomPicker()->model()->index(0, 0).data().toString(), u"Lan"_s);
    EXPECT_EQ(s.roomPicker()->model()->index(1, 0).data().toString(), u"Minh"_s);

    s.selectRoom(kRoom);
    setCalls(kRoom, {call(CallHistoryOutcome::ended), call(CallHistoryOutcome::missed, true, CallHistoryDirection::incoming),
                     call(CallHistoryOutcome::ended, true, CallHistoryDirection::outgoing, std::nullopt, u"!x:y"_s)},
             true);
    test::settle();
    EXPECT_EQ(s.selectedRoomLabel()->text(), u"Lan"_s);
    EXPECT_EQ(s.sheet()->list()->model()->rowCount(), 2);
    EXPECT_TRUE(s.sheet()->loadOlderButton()->isVisible());

    // The room becomes a group: back to the picker.
    RoomInfo turned = group(kRoom, u"Lan"_s);
    setRooms({turned, direct(u"!minh:example.org"_s, u"Minh"_s)});
    test::settle();
    EXPECT_FALSE(s.selectedRoomId());
    EXPECT_TRUE(s.roomPicker()->isVisible());
    EXPECT_EQ(s.roomPicker()->model()->rowCount(), 1);

    s.selectRoom(u"!minh:example.org"_s);
    test::settle();
    s.changeRoomButton()->click();
    EXPECT_FALSE(s.selectedRoomId());
}

TEST_F(CallHistoryScreenTest, CallingBackAsksAndReachesOnlyAnActivePeer)
{
    CallHistoryScreen& s = open();
    s.selectRoom(kRoom);
    setCalls(kRoom, {call(CallHistoryOutcome::ended, false)}, false);
    test::settle();
    const RoomInfo room = direct(kRoom, u"Lan"_s);

    s.callAgain(room, call(CallHistoryOutcome::ended, false));
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, std::chrono::seconds(2)));
    EXPECT_EQ(dialog()->findChild<QLabel*>(u"call_again_title"_s)->text(), u"Gọi lại bằng thoại?"_s);
    EXPECT_EQ(dialog()->findChild<QLabel*>(u"call_again_text"_s)->text(), u"Gọi cho Lan?"_s);
    dialog()->findChild<QPushButton*>(u"call_again_confirm"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(opened.front(), (OutgoingCallRequest{kRoom, u"@lan:example.org"_s, u"Lan"_s, std::nullopt, false}));

    // "Hủy" calls nobody.
    s.callAgain(room, call(CallHistoryOutcome::ended, true));
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, std::chrono::seconds(2)));
    EXPECT_EQ(dialog()->findChild<QLabel*>(u"call_again_title"_s)->text(), u"Gọi lại bằng video?"_s);
    dialog()->findChild<QPushButton*>(u"call_again_cancel"_s)->click();
    test::settle();

    // A peer whose account is no longer active is not called after the confirmation.
    RoomInfo inactive = room;
    inactive.peerAvailability = PeerAvailabilityStatus::deactivated;
    setRooms({inactive});
    s.callAgain(room, call(CallHistoryOutcome::ended, true));
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, std::chrono::seconds(2)));
    dialog()->findChild<QPushButton*>(u"call_again_confirm"_s)->click();
    test::settle();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_P(CallHistoryScreenTest, Screenshots)
{
    env.setThemeMode(GetParam());
    const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    CallHistoryScreen& s = open();
    EXPECT_TRUE(test::shoot(s, u"calls-history-picker-"_s + theme));
    s.selectRoom(kRoom);
    setCalls(kRoom,
             {call(CallHistoryOutcome::ended, true, CallHistoryDirection::outgoing, 125000),
              call(CallHistoryOutcome::missed, false, CallHistoryDirection::incoming),
              call(CallHistoryOutcome::canceled, true), call(CallHistoryOutcome::unknown, std::nullopt,
                                                              CallHistoryDirection::unknown)},
             true);
    EXPECT_TRUE(test::shoot(s, u"calls-history-room-"_s + theme));

    QWidget page;
    page.resize(480, 800);
    page.show();
    RoomCallHistorySheet* sheet = RoomCallHistorySheet::show(&page, {});
    sheet->setRecords({call(CallHistoryOutcome::ended, true, CallHistoryDirection::outgoing, 125000),
                       call(CallHistoryOutcome::missed, false, CallHistoryDirection::incoming)},
                      true);
    EXPECT_TRUE(test::shoot(page, u"calls-history-sheet-"_s + theme));
}

INSTANTIATE_TEST_SUITE_P(Themes, CallHistoryScreenTest, ::testing::Values(ThemeMode::dark, ThemeMode::light));

} // namespace
} // namespace zv
