// Finding a message in older history and bringing it into view: the history locator's paging rules, the jump
// on the real list (flash, alignment, not-found notice) and its cancellation, and the model's updates by id.
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/chat_room/message_list/message_history_locator.h"
#include "shared/widgets/snack_bar_overlay.h"

#include "tests/features/chat_room/message_list/message_list_fakes.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kJumpRoom = u"!room:hs"_s;

struct LocatorCase
{
    const char* name;
    // The message is present after this many pages (-1: never).
    int presentAfter;
    // The loader answers false (no more history) on this page (-1: never).
    int exhaustedOn;
    // The caller cancels after this many pages (-1: never).
    int cancelAfter;
    bool found;
    int pagesLoaded;
};

class HistoryLocator : public ::testing::TestWithParam<LocatorCase> {};

TEST_P(HistoryLocator, PagesUntilFoundExhaustedCancelledOrFifteenPages)
{
    const LocatorCase c = GetParam();
    int pages = 0;
    auto present = [&] { return c.presentAfter >= 0 && pages >= c.presentAfter; };
    auto cancelled = [&] { return c.cancelAfter >= 0 && pages >= c.cancelAfter; };
    auto load = [&]() -> QCoro::Task<bool> {
        auto turn = QCoro::sleepFor(0ms);
        co_await std::move(turn);
        ++pages;
        co_return pages != c.exhaustedOn;
    };
    EXPECT_EQ(test::runTask(MessageHistoryLocator::find(present, cancelled, load)), c.found);
    EXPECT_EQ(pages, c.pagesLoaded);
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryLocator,
    ::testing::Values(LocatorCase{"found_at_once", 0, -1, -1, true, 0},
        LocatorCase{"found_after_page_4", 4, -1, -1, true, 4},
        // The page that ends history may still bring the message.
        LocatorCase{"found_on_the_last_page", 3, 3, -1, true, 3},
        LocatorCase{"loader_false_at_once", -1, 1, -1, false, 1},
        LocatorCase{"cancelled_after_page_2", 5, -1, 2, false, 2},
        LocatorCase{"fifteen_pages", -1, -1, -1, false, 15},
        LocatorCase{"found_on_page_15", 15, -1, -1, true, 15}),
    [](const auto& info) { return std::string(info.param.name); });

TimelineMessage numbered(int n)
{
    TimelineMessage m;
    m.id = m.eventId = u"$e%1"_s.arg(n);
    m.senderId = n % 2 ? u"@lan:hs"_s : u"@me:hs"_s;
    m.isMe = n % 2 == 0;
    m.senderName = m.isMe ? u"Tôi"_s : u"Lan"_s;
    m.body = u"Tin nhắn %1"_s.arg(n) + QString(u" thêm chữ"_s).repeated(n % 5);
    m.timestamp = QDateTime::currentDateTime().addSecs(-3600 * 24 * 3 + n * 30);
    return m;
}

// Messages first..last, newest first.
std::vector<TimelineMessage> jumpRange(int first, int last)
{
    std::vector<TimelineMessage> messages;
    for (int n = last; n >= first; --n)
        messages.push_back(numbered(n));
    return messages;
}

class JumpTest : public ::testing::Test
{
protected:
    // The room holds 1000..1100 loaded, and `older` more messages below 1000 in history.
    void open(int older)
    {
        TimelineState state;
        state.messages = jumpRange(1000, 1100);
        state.isLoading = false;
        access.initial.insert(kJumpRoom, state);
        for (int n = 999; n >= 1000 - older; --n)
            access.reservoir[kJumpRoom].push_back(numbered(n));
        list = std::make_unique<ChatMessageList>(access, kJumpRoom, false);
        list->resize(480, 700);
        list->show();
        view().viewport()->repaint();
        QCoreApplication::processEvents();
    }
    ChatMessageView& view() { return *static_cast<ChatMessageView*>(list->view()); }
    ChatMessageModel& model() { return *static_cast<ChatMessageModel*>(list->view()->model()); }
    QRect rowOf(const QString& id) { return view().rowRect(model().rowOf(id)); }
    QString snack()
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(list.get());
        return overlay ? overlay->text() : QString();
    }

    test::WorkspaceEnvironment environment;
    test::FakeMessageListAccess access;
    std::unique_ptr<ChatMessageList> list;
};

TEST_F(JumpTest, AMessageOnScreenIsAlignedAndFlashedWithoutPaging)
{
    open(0);
    QSignalSpy jumping(list.get(), &ChatMessageList::jumpingChanged);
    test::runTask(list->jumpToMessage(u"$e1085"_s, u"Tin"_s));
    EXPECT_EQ(access.pageLoads, 0);
    EXPECT_EQ(list->highlightedMessageId(), u"$e1085"_s);
    const QRect rect = rowOf(u"$e1085"_s);
    EXPECT_NEAR(rect.top(), 0.3 * (view().viewport()->height() - rect.height()), 1.0);
    // The flash ends after 1500 ms.
    QTest::qWait(1300);
    EXPECT_TRUE(list->highlightedMessageId().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return !list->highlightedMessageId().has_value(); }, 1000ms));
    EXPECT_FALSE(list->isJumping());
}

TEST_F(JumpTest, AMessageThreeHundredBackIsPagedInAlignedAndFlashed)
{
    open(400);
    QSignalSpy jumping(list.get(), &ChatMessageList::jumpingChanged);
    test::runTask(list->jumpToMessage(u"$e710"_s));
    EXPECT_EQ(access.pageLoads, 10);
    ASSERT_GE(jumping.size(), 2);
    EXPECT_TRUE(jumping.front().at(0).toBool());
    EXPECT_FALSE(list->isJumping());
    EXPECT_EQ(list->highlightedMessageId(), u"$e710"_s);
    const QRect rect = rowOf(u"$e710"_s);
    EXPECT_NEAR(rect.top(), 0.3 * (view().viewport()->height() - rect.height()), 1.0);
    // Painted (the flashed row laid out again), it stays where the jump put it.
    view().viewport()->repaint();
    EXPECT_NEAR(rowOf(u"$e710"_s).top(), rect.top(), 1.0);
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(JumpTest, ATapOnAReplyQuoteJumpsToTheQuotedMessage)
{
    TimelineState state;
    state.isLoading = false;
    std::vector<TimelineMessage> messages = jumpRange(1000, 1100);
    messages.front().replyToEventId = u"$e1040"_s;
    state.messages = std::move(messages);
    access.initial.insert(kJumpRoom, state);
    list = std::make_unique<ChatMessageList>(access, kJumpRoom, false);
    list->resize(480, 700);
    list->show();
    view().viewport()->repaint();

    // Somewhere in the newest row is its quote: tap across the row until a tap asks for the quoted message.
    const QRect row = rowOf(u"$e1100"_s);
    QSignalSpy others(list.get(), &ChatMessageList::bubbleActionRequested);
    for (int y = row.top() + 2; y < row.bottom() && !list->highlightedMessageId(); y += 4) {
        for (int x = 20; x < row.right() && !list->highlightedMessageId(); x += 24)
            QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, QPoint(x, y));
    }
    ASSERT_EQ(list->highlightedMessageId(), u"$e1040"_s);
    const QRect quoted = rowOf(u"$e1040"_s);
    EXPECT_TRUE(quoted.intersects(view().viewport()->rect()));
}

TEST_F(JumpTest, AHeldPressAsksForTheMessagesOptionsAndItsReleaseIsNoTap)
{
    open(40);
    const QRect row = rowOf(u"$e1100"_s);
    QSignalSpy held(list.get(), &ChatMessageList::messageLongPressed);
    QSignalSpy taps(list.get(), &ChatMessageList::bubbleActionRequested);
    const QPoint at(row.center().x() < 240 ? 60 : row.center().x(), row.center().y());
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }, 2s));
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(held.front().at(0).toString(), u"$e1100"_s);
    EXPECT_EQ(taps.size(), 0);
    // A press that moves is a swipe or a scroll, not a long press.
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, at);
    QTest::mouseMove(view().viewport(), at + QPoint(0, 30));
    QTest::qWait(700);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, at + QPoint(0, 30));
    EXPECT_EQ(held.size(), 1);
}

TEST_F(JumpTest, AMessageHiddenOnThisDeviceLeavesTheListAtOnce)
{
    open(40);
    list->hideMessage(u"$e1100"_s);
    EXPECT_TRUE(list->hiddenMessageIds().contains(u"$e1100"_s));
    const auto visible = list->visibleMessages();
    EXPECT_TRUE(std::none_of(visible.begin(), visible.end(),
        [](const TimelineMessage& m) { return m.eventId == u"$e1100"_s; }));
}

TEST_F(JumpTest, AMessageBeyondLoadedHistoryEndsWithTheNotice)
{
    open(40);
    test::runTask(list->jumpToMessage(u"$e1"_s));
    EXPECT_EQ(access.pageLoads, 2);
    EXPECT_FALSE(list->isJumping());
    EXPECT_FALSE(list->highlightedMessageId().has_value());
    EXPECT_EQ(snack(), u"Không tìm thấy tin nhắn trong lịch sử đã tải"_s);
}

TEST_F(JumpTest, AHiddenMessageIsNeverFoundAfterFifteenPages)
{
    access.stored.insert(ChatMessageList::hiddenMessagesKey(u"@me:hs"_s, kJumpRoom), {u"$e500"_s});
    access.pageSize = 10;
    open(600);
    test::runTask(list->jumpToMessage(u"$e500"_s));
    EXPECT_EQ(access.pageLoads, 15);
    EXPECT_EQ(snack(), u"Không tìm thấy tin nhắn trong lịch sử đã tải"_s);
}

TEST_F(JumpTest, APagingFailureCountsAsNotFound)
{
    open(100);
    access.failPages = true;
    test::runTask(list->jumpToMessage(u"$e950"_s));
    EXPECT_EQ(snack(), u"Không tìm thấy tin nhắn trong lịch sử đã tải"_s);
    EXPECT_FALSE(list->isJumping());
}

struct CancelCase
{
    const char* name;
    std::function<void(ChatMessageList&, test::FakeMessageListAccess&)> cancel;
    bool stillJumping;
};

class JumpCancellation : public JumpTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(JumpCancellation, EndsSilentlyWhenSupersededSwitchedOrLeft)
{
    open(200);
    access.holdPages = true;
    auto first = list->jumpToMessage(u"$e900"_s, u"tìm"_s);
    ASSERT_TRUE(test::waitUntil([&] { return access.pageLoads == 1; }));
    EXPECT_TRUE(list->isJumping());
    GetParam().cancel(*list, access);
    access.holdPages = false;
    access.releasePage();
    test::runTask(std::move(first));
    EXPECT_EQ(access.pageLoads, 1);
    EXPECT_TRUE(snack().isEmpty());
    EXPECT_NE(list->highlightedMessageId(), u"$e900"_s);
    EXPECT_EQ(list->isJumping(), GetParam().stillJumping);
}

INSTANTIATE_TEST_SUITE_P(Table, JumpCancellation,
    ::testing::Values(
        CancelCase{"account_switch",
            [](ChatMessageList&, test::FakeMessageListAccess& access) { ++access.session; }, true},
        CancelCase{"newer_jump_on_screen",
            [](ChatMessageList& list, test::FakeMessageListAccess&) { list.jumpToMessage(u"$e1090"_s); }, false},
        CancelCase{"room_change",
            [](ChatMessageList& list, test::FakeMessageListAccess&) { list.setRoomId(u"!other:hs"_s); }, false},
        CancelCase{"jump_to_newest",
            [](ChatMessageList& list, test::FakeMessageListAccess&) {
                QTest::mouseClick(list.findChild<QWidget*>(u"jumpToLatestButton"_s), Qt::LeftButton);
            },
            false}),
    [](const auto& info) { return std::string(info.param.name); });

ChatListRow row(const QString& key, quint64 revision)
{
    ChatListRow r;
    r.key = key;
    r.bubble = std::make_shared<BubbleRow>();
    r.bubble->message.eventId = key;
    r.revision = revision;
    return r;
}

QStringList keysOf(const ChatMessageModel& model)
{
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i)
        keys.append(model.rowAt(i).key);
    return keys;
}

TEST(ChatMessageModel, TurnsANewListIntoInsertsRemovesAndChangesByIdNeverAReset)
{
    ChatMessageModel model;
    model.apply({row(u"d"_s, 1), row(u"c"_s, 1), row(u"b"_s, 1), row(u"a"_s, 1)});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // One new message at the newest end, one gone, one edited, an older page at the end.
    model.apply({row(u"e"_s, 1), row(u"d"_s, 1), row(u"b"_s, 2), row(u"a"_s, 1), row(u"z"_s, 1), row(u"y"_s, 1)});
    EXPECT_EQ(keysOf(model), QStringList({u"e"_s, u"d"_s, u"b"_s, u"a"_s, u"z"_s, u"y"_s}));
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 4);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 5);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2);

    // A message that moved (a local echo overtaken) comes back at its new place.
    model.apply({row(u"d"_s, 1), row(u"e"_s, 1), row(u"b"_s, 2), row(u"a"_s, 1), row(u"z"_s, 1), row(u"y"_s, 1)});
    EXPECT_EQ(keysOf(model), QStringList({u"d"_s, u"e"_s, u"b"_s, u"a"_s, u"z"_s, u"y"_s}));
    EXPECT_EQ(model.rowOf(u"b"_s), 2);
    EXPECT_EQ(resets.size(), 0);
}

TEST(ChatMessageModel, ReplacesTheNewestRowsInPlaceAndLeavesTheRowsBelow)
{
    ChatListRow older;
    older.kind = ChatListRow::Kind::olderHistory;
    older.key = u"older"_s;
    ChatMessageModel model;
    model.apply({row(u"~t1"_s, 1), row(u"d"_s, 1), row(u"c"_s, 1), row(u"b"_s, 1), row(u"a"_s, 1), older});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The echo takes its server id and a message arrives; the row under them is built again, unchanged.
    ASSERT_TRUE(model.applyNewest({row(u"f"_s, 1), row(u"$e1"_s, 1), row(u"d"_s, 1)}, 2));
    EXPECT_EQ(keysOf(model), QStringList({u"f"_s, u"$e1"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s, u"older"_s}));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 0);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);
    EXPECT_EQ(changed.size(), 0);
    for (const QString& key : keysOf(model))
        EXPECT_EQ(model.rowAt(model.rowOf(key)).key, key);
    EXPECT_EQ(model.rowOf(u"~t1"_s), -1);

    // A new row that is one of the rows below is refused, with nothing changed.
    EXPECT_FALSE(model.applyNewest({row(u"b"_s, 2), row(u"f"_s, 1)}, 1));
    EXPECT_EQ(keysOf(model), QStringList({u"f"_s, u"$e1"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s, u"older"_s}));
    // The older-history row has no text.
    EXPECT_FALSE(model.index(model.rowCount() - 1).data(Qt::DisplayRole).isValid());
}

} // namespace
} // namespace zv
