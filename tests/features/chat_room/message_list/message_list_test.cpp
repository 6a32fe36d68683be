// The room's message list on the offscreen platform: the timeline listener (new-message counter, read marking,
// keeping the reader's place, the thread-only rule and the thread reply pill), the scroll thresholds, the
// loading, error and empty views, and screenshots of the list in both themes.
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_rows.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/chat_room/message_list/vault_filter_bar.h"

#include "tests/features/chat_room/message_list/message_list_fakes.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "shared/widgets/tooltip_delay.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QStyle>
#include <QToolTip>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kRoom = u"!room:hs"_s;

TimelineMessage textMessage(int n, const QDateTime& at, const QString& sender = u"@lan:hs"_s)
{
    TimelineMessage m;
    m.id = m.eventId = u"$e%1"_s.arg(n);
    m.senderId = sender;
    m.senderName = sender == u"@me:hs"_s ? u"Tôi"_s : u"Lan"_s;
    m.isMe = sender == u"@me:hs"_s;
    // Bodies of different lengths give rows of different heights.
    m.body = u"Tin nhắn số %1"_s.arg(n) + QString(u" nội dung dài hơn một chút"_s).repeated(n % 4);
    m.timestamp = at;
    return m;
}

// Messages first..last (the highest number is the newest), newest first, one every two minutes.
std::vector<TimelineMessage> range(int first, int last)
{
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    std::vector<TimelineMessage> messages;
    for (int n = last; n >= first; --n)
        messages.push_back(textMessage(n, base.addSecs(n * 120), n % 3 == 0 ? u"@me:hs"_s : u"@lan:hs"_s));
    return messages;
}

std::vector<TimelineMessage> concat(std::vector<TimelineMessage> a, const std::vector<TimelineMessage>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TimelineMessage threadReply(int n, const QString& root, const QString& senderName = u"Minh"_s)
{
    TimelineMessage m = textMessage(n, QDateTime::currentDateTime(), u"@minh:hs"_s);
    m.senderName = senderName;
    m.threadRootId = root;
    return m;
}

class MessageListTest : public ::testing::Test
{
protected:
    void open(std::vector<TimelineMessage> messages, bool embedded = false)
    {
        TimelineState state;
        state.messages = std::move(messages);
        state.isLoading = false;
        access.initial.insert(kRoom, state);
        list = std::make_unique<ChatMessageList>(access, kRoom, embedded);
        list->resize(480, 640);
        list->show();
        settle();
        access.marks.clear();
    }
    // Lets the view lay out and paint.
    void settle()
    {
        list->view()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    ChatMessageView& view() { return *static_cast<ChatMessageView*>(list->view()); }
    ChatMessageModel& model() { return *static_cast<ChatMessageModel*>(list->view()->model()); }
    test::FakeTimelineFeed& feed() { return *access.feeds.value(kRoom).data(); }
    QWidget* jumpButton() { return list->findChild<QWidget*>(u"jumpToLatestButton"_s); }
    QString jumpLabel() { return static_cast<QAbstractButton*>(jumpButton())->text(); }
    QWidget* pill() { return list->findChild<QWidget*>(u"threadReplyPill"_s); }
    QString pillLabel() { return list->findChild<QLabel*>(u"threadReplyLabel"_s)->text(); }
    // The main-timeline marks: the visible event id of each.
    QStringList mainMarks()
    {
        QStringList ids;
        for (const auto& mark : access.marks) {
            if (mark.options.mainTimelineOnly)
                ids.append(mark.options.visibleEventId.value_or(u"<none>"_s));
        }
        return ids;
    }
    int roomMarks()
    {
        int count = 0;
        for (const auto& mark : access.marks)
            count += !mark.options.mainTimelineOnly && !mark.options.includeAllEvents ? 1 : 0;
        return count;
    }
    qreal topOf(const QString& eventId) { return view().rowRect(model().rowOf(eventId)).top(); }

    test::WorkspaceEnvironment environment;
    test::FakeMessageListAccess access;
    std::unique_ptr<ChatMessageList> list;
};

struct ListenerCase
{
    const char* name;
    // Where the reader is before the update: distance from the newest end.
    qreal offset;
    // How many new main-timeline messages and thread replies arrive at the newest end, and older ones at the top.
    int newMain;
    int newReplies;
    int olderPage;
    // The button label after the update ("" for no button), whether the main marker moved, and whether the
    // view stayed at the newest end (else the reader's row kept its place).
    const char* label;
    bool marksMain;
    bool atNewest;
};

class TimelineListener : public MessageListTest, public ::testing::WithParamInterface<ListenerCase> {};

TEST_P(TimelineListener, CountsArrivalsMarksReadAndKeepsThePlace)
{
    const ListenerCase& c = GetParam();
    open(range(100, 160));
    view().setOffset(c.offset);
    settle();
    ASSERT_NEAR(view().offset(), c.offset, 0.01);
    access.marks.clear();
    const auto anchor = view().anchor();

    std::vector<TimelineMessage> next;
    for (int i = 0; i < c.newReplies; ++i)
        next.push_back(threadReply(900 + i, u"$e120"_s));
    next = concat(next, range(161, 160 + c.newMain));
    next = concat(next, range(100, 160));
    next = concat(next, range(100 - c.olderPage, 99));
    feed().setMessages(next);
    settle();

    EXPECT_EQ(list->showJumpToLatest(), QByteArray(c.label) != "") << list->newMessagesBelow();
    if (list->showJumpToLatest())
        EXPECT_EQ(jumpLabel(), QString::fromUtf8(c.label));
    EXPECT_EQ(jumpButton()->isVisible(), list->showJumpToLatest());
    if (c.marksMain) {
        EXPECT_EQ(mainMarks(), QStringList({u"$e%1"_s.arg(160 + c.newMain)}));
        EXPECT_EQ(roomMarks(), 1);
    } else {
        EXPECT_TRUE(access.marks.empty());
    }
    if (c.atNewest) {
        EXPECT_EQ(view().offset(), 0);
    } else {
        ASSERT_TRUE(anchor.has_value());
        EXPECT_NEAR(topOf(anchor->key), anchor->top, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TimelineListener,
    ::testing::Values(
        ListenerCase{"at_newest", 0, 3, 0, 0, "", true, true},
        ListenerCase{"within_one_px", 1.0, 3, 0, 0, "", true, true},
        ListenerCase{"scrolled_up", 300, 3, 0, 0, "3 tin mới", true, false},
        ListenerCase{"scrolled_up_older_page_too", 300, 2, 0, 30, "2 tin mới", true, false},
        ListenerCase{"older_page_only", 300, 0, 0, 30, "Mới nhất", true, false},
        ListenerCase{"only_thread_replies", 300, 0, 2, 0, "Mới nhất", false, false},
        ListenerCase{"replies_and_one_message", 300, 1, 2, 0, "1 tin mới", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageListTest, ANewListUpdatesEditedRowsAndTheNeighboursOfNewOnes)
{
    auto messages = range(100, 160);
    open(messages);
    const ChatListRow& before = model().rowAt(model().rowOf(u"$e160"_s));
    ASSERT_TRUE(before.bubble->lastInGroup);

    // An edit of an older message, and a new message of the newest one's sender a minute later.
    messages[10].body = u"đã sửa"_s;
    TimelineMessage next = messages.front();
    next.id = next.eventId = u"$e161"_s;
    next.timestamp = messages.front().timestamp.addSecs(60);
    feed().setMessages(concat({next}, messages));
    EXPECT_EQ(model().rowAt(model().rowOf(messages[10].eventId)).bubble->message.body, u"đã sửa"_s);
    EXPECT_FALSE(model().rowAt(model().rowOf(u"$e160"_s)).bubble->lastInGroup);
    EXPECT_FALSE(model().rowAt(model().rowOf(u"$e161"_s)).bubble->firstInGroup);
    // Rows that did not change keep what they showed.
    EXPECT_EQ(model().rowAt(model().rowOf(u"$e130"_s)).bubble->message.body, messages[30].body);
    EXPECT_EQ(model().rowCount(), 63);
}

// A new list made of the last one and messages arrived at its newest end, with or without other changes, ends
// in the rows a list opened on it shows.
struct ArrivalCase
{
    const char* name;
    // Turns the list's messages (newest first) into the next ones; may change the preferences and readers.
    std::function<std::vector<TimelineMessage>(std::vector<TimelineMessage>, test::FakeMessageListAccess&)> next;
};

class ListFollowsArrivals : public MessageListTest, public ::testing::WithParamInterface<ArrivalCase> {};

// The newest message's sender writes again `seconds` later.
TimelineMessage arrival(const std::vector<TimelineMessage>& messages, int n, int seconds)
{
    TimelineMessage next = messages.front();
    next.id = next.eventId = u"$e%1"_s.arg(n);
    next.body = u"Tin mới %1"_s.arg(n);
    next.timestamp = messages.front().timestamp.addSecs(seconds);
    return next;
}

TEST_P(ListFollowsArrivals, EndsInTheRowsOfAListOpenedOnTheNewList)
{
    std::vector<TimelineMessage> base = range(100, 160);
    // A thread reply that a main-timeline message quotes, a quote of a message not loaded yet, and a notice.
    TimelineMessage reply = threadReply(800, u"$e120"_s);
    reply.timestamp = base[35].timestamp.addSecs(10);
    base.insert(base.begin() + 35, reply);
    base[20].replyToEventId = reply.eventId;
    base[25].replyToEventId = u"$e999"_s;
    TimelineMessage notice = textMessage(700, base[50].timestamp.addSecs(5));
    notice.isSystemNotice = true;
    notice.type = MessageType::notice;
    notice.systemNoticeKind = SystemNoticeKind::joinLeave;
    notice.body = u"Lan đã tham gia nhóm"_s;
    base.insert(base.begin() + 50, notice);
    access.stored.insert(ChatMessageList::hiddenMessagesKey(access.userId, kRoom), {u"$e555"_s});
    access.receipts[u"$e160"_s] = {ReadReceiptInfo{u"@minh:hs"_s, u"Minh"_s, std::nullopt, {}}};
    access.receipts[u"$e150"_s] = {ReadReceiptInfo{u"@hoa:hs"_s, u"Hoa"_s, std::nullopt, {}}};
    open(base);

    // Each case starts from the list above, then one more state of the same kind follows.
    std::vector<TimelineMessage> next = GetParam().next(base, access);
    feed().setMessages(next);
    settle();
    next = GetParam().next(next, access);
    feed().setMessages(next);
    settle();

    test::FakeMessageListAccess freshAccess;
    freshAccess.initial.insert(kRoom, feed().state());
    freshAccess.preferences = access.preferences;
    freshAccess.receipts = access.receipts;
    freshAccess.stored = access.stored;
    ChatMessageList fresh(freshAccess, kRoom, false);
    fresh.resize(480, 640);
    const auto& expected = *static_cast<ChatMessageModel*>(fresh.view()->model());

    ASSERT_EQ(model().rowCount(), expected.rowCount());
    for (int row = 0; row < expected.rowCount(); ++row) {
        const ChatListRow& got = model().rowAt(row);
        const ChatListRow& want = expected.rowAt(row);
        SCOPED_TRACE(want.key.toStdString());
        ASSERT_EQ(got.key, want.key);
        EXPECT_EQ(got.separator, want.separator);
        EXPECT_EQ(got.separatorIsDate, want.separatorIsDate);
        EXPECT_EQ(got.revision, want.revision);
        if (want.kind != ChatListRow::Kind::message)
            continue;
        EXPECT_TRUE(ChatMessageRows::sameMessage(got.bubble->message, want.bubble->message));
        EXPECT_EQ(got.bubble->firstInGroup, want.bubble->firstInGroup);
        EXPECT_EQ(got.bubble->lastInGroup, want.bubble->lastInGroup);
        EXPECT_EQ(got.bubble->sameMinuteAsNext, want.bubble->sameMinuteAsNext);
        ASSERT_EQ(bool(got.bubble->replyTarget), bool(want.bubble->replyTarget));
        if (want.bubble->replyTarget)
            EXPECT_EQ(got.bubble->replyTarget->body, want.bubble->replyTarget->body);
        ASSERT_EQ(got.bubble->receipts.size(), want.bubble->receipts.size());
        for (size_t i = 0; i < want.bubble->receipts.size(); ++i)
            EXPECT_EQ(got.bubble->receipts[i].userId, want.bubble->receipts[i].userId);
    }
}

int newestNumber(const std::vector<TimelineMessage>& messages)
{
    return messages.front().eventId.mid(2).toInt();
}

INSTANTIATE_TEST_SUITE_P(Table, ListFollowsArrivals,
    ::testing::Values(
        ArrivalCase{"one_grouped_arrival",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                return concat({arrival(m, newestNumber(m) + 1, 60)}, m);
            }},
        ArrivalCase{"arrival_on_the_next_day",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                return concat({arrival(m, newestNumber(m) + 1, 86400)}, m);
            }},
        ArrivalCase{"arrival_after_a_pause_and_a_reaction_far_up",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                m[40].reactions[u"👍"_s] += 1;
                return concat({arrival(m, newestNumber(m) + 1, 31 * 60)}, m);
            }},
        ArrivalCase{"arrival_that_an_older_message_quotes",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                // An older message quotes "$e999", which arrives now (and a message after it the next time).
                TimelineMessage next = arrival(m, newestNumber(m) + 1, 60);
                if (m.front().eventId != u"$e999"_s)
                    next.id = next.eventId = u"$e999"_s;
                return concat({next}, m);
            }},
        ArrivalCase{"thread_reply_arrival_raises_the_root_count",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                TimelineMessage next = threadReply(newestNumber(m) + 1, u"$e150"_s);
                next.id = next.eventId = u"$e%1"_s.arg(newestNumber(m) + 1) + u"r"_s;
                for (auto& message : m) {
                    if (message.eventId == u"$e150"_s)
                        message.threadReplyCount += 1;
                }
                return concat({next}, m);
            }},
        ArrivalCase{"arrival_and_an_edit_of_a_quoted_thread_reply",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                for (auto& message : m) {
                    if (message.eventId == u"$e800"_s)
                        message.body += u" (sửa)"_s;
                }
                return concat({arrival(m, newestNumber(m) + 1, 60)}, m);
            }},
        ArrivalCase{"arrival_and_a_redaction_while_redactions_are_hidden",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess& access) {
                access.preferences.showRedactions = false;
                for (auto& message : m) {
                    if (!message.isRedacted && !message.threadRootId && !message.isSystemNotice) {
                        message.isRedacted = true;
                        break;
                    }
                }
                return concat({arrival(m, newestNumber(m) + 1, 60)}, m);
            }},
        ArrivalCase{"arrival_while_join_notices_are_turned_off",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess& access) {
                access.preferences.showJoinLeaves = !access.preferences.showJoinLeaves;
                return concat({arrival(m, newestNumber(m) + 1, 60)}, m);
            }},
        ArrivalCase{"arrival_hidden_on_this_device",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                TimelineMessage next = arrival(m, newestNumber(m) + 1, 60);
                next.id = next.eventId = u"$e555"_s;
                return concat({next}, m);
            }},
        ArrivalCase{"readers_move_to_the_arrival",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess& access) {
                TimelineMessage next = arrival(m, newestNumber(m) + 1, 60);
                // Both readers, one of them ten rows up, read the arrival.
                access.receipts.clear();
                access.receipts[next.eventId] = {ReadReceiptInfo{u"@minh:hs"_s, u"Minh"_s, std::nullopt, {}},
                    ReadReceiptInfo{u"@hoa:hs"_s, u"Hoa"_s, std::nullopt, {}}};
                return concat({next}, m);
            }},
        ArrivalCase{"many_arrivals_at_once",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                std::vector<TimelineMessage> arrivals;
                for (int i = 20; i >= 1; --i)
                    arrivals.push_back(arrival(m, newestNumber(m) + i, 60 * i));
                return concat(arrivals, m);
            }},
        ArrivalCase{"own_echo_then_its_server_id",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                // The user's message shows under its transaction id while it is sent, then takes its event id.
                if (m.front().status == MessageStatus::sending) {
                    m.front().id = m.front().eventId = u"$e%1"_s.arg(m.front().eventId.mid(2));
                    m.front().status = MessageStatus::sent;
                    return m;
                }
                TimelineMessage echo = arrival(m, newestNumber(m) + 1, 60);
                echo.id = echo.eventId = u"~t%1"_s.arg(newestNumber(m) + 1);
                echo.status = MessageStatus::sending;
                echo.isMe = true;
                return concat({echo}, m);
            }},
        ArrivalCase{"newest_message_settles_and_another_arrives",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                m.front().status = m.front().status == MessageStatus::synced ? MessageStatus::sent
                                                                            : MessageStatus::synced;
                return concat({arrival(m, newestNumber(m) + 1, 60)}, m);
            }},
        ArrivalCase{"newest_message_removed",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                m.erase(m.begin());
                return m;
            }},
        ArrivalCase{"newest_message_edited_while_an_older_one_quotes_it",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                m[4].replyToEventId = m.front().eventId;
                m.front().body += u" (sửa)"_s;
                return m;
            }},
        ArrivalCase{"second_newest_changed_and_newest_hidden_on_this_device",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                m[1].reactions[u"❤️"_s] += 1;
                m.front().id = m.front().eventId = u"$e555"_s;
                return m;
            }},
        ArrivalCase{"a_message_removed_as_one_arrives",
            [](std::vector<TimelineMessage> m, test::FakeMessageListAccess&) {
                TimelineMessage next = arrival(m, newestNumber(m) + 1, 60);
                m.erase(m.begin() + 3);
                return concat({next}, m);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// The room service may publish a newer list while the list is still taking in the one before (from a call the
// list makes of it): the list ends in the rows of the newest one, counts every arrival once and marks up to the
// newest message, and reads nothing of the list it was taking in after that list is gone.
struct NestedPublicationCase
{
    const char* name;
    test::FakeMessageListAccess::Call call;
};

class NewerListWhileFollowing : public MessageListTest, public ::testing::WithParamInterface<NestedPublicationCase>
{};

TEST_P(NewerListWhileFollowing, EndsInTheRowsOfTheNewestList)
{
    open(range(100, 160));
    view().setOffset(300);
    settle();
    access.marks.clear();

    // Three messages arrive; while the list takes them in, a fourth arrives and the oldest loaded one goes.
    std::vector<TimelineMessage> newest = concat(range(161, 164), range(101, 160));
    access.onNextCall(GetParam().call, [this, newest] { feed().setMessages(newest); });
    feed().setMessages(concat(range(161, 163), range(100, 160)));
    settle();

    test::FakeMessageListAccess freshAccess;
    freshAccess.initial.insert(kRoom, feed().state());
    ChatMessageList fresh(freshAccess, kRoom, false);
    fresh.resize(480, 640);
    const auto& expected = *static_cast<ChatMessageModel*>(fresh.view()->model());
    ASSERT_EQ(model().rowCount(), expected.rowCount());
    for (int row = 0; row < expected.rowCount(); ++row) {
        SCOPED_TRACE(expected.rowAt(row).key.toStdString());
        ASSERT_EQ(model().rowAt(row).key, expected.rowAt(row).key);
        EXPECT_EQ(model().rowAt(row).revision, expected.rowAt(row).revision);
    }
    EXPECT_EQ(list->newMessagesBelow(), 4);
    ASSERT_FALSE(mainMarks().isEmpty());
    EXPECT_EQ(mainMarks().back(), u"$e164"_s);

    // The next arrival is counted against the newest list.
    feed().setMessages(concat(range(161, 165), range(101, 160)));
    settle();
    EXPECT_EQ(list->newMessagesBelow(), 5);
}

INSTANTIATE_TEST_SUITE_P(Table, NewerListWhileFollowing,
    ::testing::Values(NestedPublicationCase{"while_marking_read", test::FakeMessageListAccess::Call::markAsRead},
        NestedPublicationCase{"while_reading_receipts", test::FakeMessageListAccess::Call::readReceipts},
        NestedPublicationCase{"while_reading_thread_summaries", test::FakeMessageListAccess::Call::threadSummaries}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageListTest, OpeningMarksReadUpToTheNewestMainTimelineMessage)
{
    open(concat({threadReply(500, u"$e110"_s)}, range(100, 120)));
    list->markOpened();
    EXPECT_EQ(mainMarks(), QStringList({u"$e120"_s}));
    EXPECT_EQ(roomMarks(), 1);
    // An edited message is marked by the id of its edit.
    auto messages = range(100, 120);
    messages.front().editedEventId = u"$edit"_s;
    feed().setMessages(messages);
    access.marks.clear();
    list->markOpened();
    EXPECT_EQ(mainMarks(), QStringList({u"$edit"_s}));
}

TEST_F(MessageListTest, JumpButtonShowsPastOneHundredSixtyPixelsAndOlderHistoryLoadsNearTheTop)
{
    access.reservoir[kRoom] = {};
    open(range(100, 200));
    view().setOffset(160);
    EXPECT_FALSE(list->showJumpToLatest());
    view().setOffset(160.5);
    EXPECT_TRUE(list->showJumpToLatest());
    EXPECT_EQ(jumpLabel(), u"Mới nhất"_s);

    const qreal top = view().maxOffset();
    view().setOffset(top - 151);
    EXPECT_EQ(access.pageLoads, 0);
    view().setOffset(top - 150);
    EXPECT_EQ(access.pageLoads, 1);
    EXPECT_TRUE(list->isLoadingOlder());
    ASSERT_TRUE(test::waitUntil([&] { return !list->isLoadingOlder(); }));

    // Back under the threshold the counter clears and the button goes.
    view().setOffset(100);
    EXPECT_FALSE(list->showJumpToLatest());
    EXPECT_FALSE(jumpButton()->isVisible());
}

TEST_F(MessageListTest, TappingTheJumpButtonReturnsToTheNewestAndClearsTheCounter)
{
    open(range(100, 160));
    view().setOffset(400);
    feed().setMessages(concat(range(161, 163), range(100, 160)));
    settle();
    ASSERT_EQ(jumpLabel(), u"3 tin mới"_s);
    QTest::mouseClick(jumpButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view().offset() == 0; }));
    EXPECT_FALSE(list->showJumpToLatest());
    EXPECT_EQ(list->newMessagesBelow(), 0);
}

// Each send scrolls to the newest message with an animation that frees itself at the end; the reader scrolls
// up between sends, and the next send (or a jump to a row) has to begin from there without the finished one.
TEST_F(MessageListTest, SendsAfterReadingHistoryEachAnimateBackToTheNewest)
{
    open(range(100, 160));
    auto send = [this](int last) {
        feed().setMessages(range(100, last));
        settle();
        list->scrollToBottom(true);
        QPointer<QVariantAnimation> animation = view().findChild<QVariantAnimation*>();
        ASSERT_TRUE(animation);
        ASSERT_TRUE(test::waitUntilDeleted(animation));
        EXPECT_EQ(view().offset(), 0);
        EXPECT_FALSE(list->showJumpToLatest());
    };
    for (int last : {161, 162, 163}) {
        SCOPED_TRACE(last);
        view().setOffset(400);
        settle();
        send(last);
    }
    view().setOffset(400);
    test::runTask(list->jumpToMessage(u"$e130"_s));
    EXPECT_TRUE(view().rowRect(model().rowOf(u"$e130"_s)).intersects(view().viewport()->rect()));
}

// Bringing the newest message back after reading history takes 200 ms and slows down towards the end.
TEST_F(MessageListTest, ScrollingToTheNewestAnimatesForTwoHundredMillisecondsEasingOut)
{
    open(range(100, 160));
    view().setOffset(400);
    settle();
    list->scrollToBottom(true);
    QPointer<QVariantAnimation> animation = view().findChild<QVariantAnimation*>();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), 200);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutCubic);
    ASSERT_TRUE(test::waitUntilDeleted(animation));
    EXPECT_EQ(view().offset(), 0);
}

TEST_F(MessageListTest, ThreadRepliesRaiseAPillThatHidesEightSecondsAfterItsLastUpdate)
{
    access.openThreads.insert(kRoom + u"|$e105"_s);
    open(range(100, 120));
    // A reply in an open thread, an own reply and one of the user's other device: no pill.
    TimelineMessage own = threadReply(801, u"$e110"_s);
    own.isMe = true;
    TimelineMessage otherDevice = threadReply(802, u"$e110"_s);
    otherDevice.senderId = u"@me:hs"_s;
    feed().setMessages(concat({threadReply(800, u"$e105"_s), own, otherDevice}, range(100, 120)));
    EXPECT_FALSE(list->threadReplyNotice().has_value());

    auto messages = concat({threadReply(803, u"$e110"_s, u"Hoa"_s)}, feed().state().messages);
    feed().setMessages(messages);
    ASSERT_TRUE(list->threadReplyNotice().has_value());
    EXPECT_TRUE(pill()->isVisible());
    EXPECT_EQ(pillLabel(), u"Hoa vừa trả lời trong một luồng"_s);

    QTest::qWait(4000);
    feed().setMessages(concat({threadReply(804, u"$e112"_s)}, messages));
    EXPECT_EQ(pillLabel(), u"2 phản hồi mới trong luồng"_s);
    // Restarted: still there 7 s after the second batch, 11 s after the first.
    QTest::qWait(7000);
    EXPECT_TRUE(pill()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !pill()->isVisible(); }, std::chrono::milliseconds(2500)));
    EXPECT_FALSE(list->threadReplyNotice().has_value());
}

TEST_F(MessageListTest, ThreadRepliesRaiseNoPillWhileAnotherPageCoversTheScreen)
{
    open(range(100, 120));
    list->setScreenVisible(false);
    feed().setMessages(concat({threadReply(800, u"$e110"_s)}, range(100, 120)));
    EXPECT_FALSE(list->threadReplyNotice().has_value());

    // The workspace's centre pane is always visible.
    list.reset();
    open(range(100, 120), /*embedded=*/true);
    list->setScreenVisible(false);
    feed().setMessages(concat({threadReply(801, u"$e110"_s)}, range(100, 120)));
    EXPECT_TRUE(list->threadReplyNotice().has_value());
    QSignalSpy opened(list.get(), &ChatMessageList::openThreadRequested);
    QTest::mouseClick(pill()->findChild<QPushButton*>(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), u"$e110"_s);
    EXPECT_FALSE(list->threadReplyNotice().has_value());
}

TEST_F(MessageListTest, LoadingErrorAndEmptyViewsShowOnlyWithoutMessages)
{
    TimelineState loading;
    access.initial.insert(kRoom, loading);
    list = std::make_unique<ChatMessageList>(access, kRoom, false);
    list->resize(480, 640);
    list->show();
    EXPECT_FALSE(list->view()->isVisible());

    TimelineState failed;
    failed.isLoading = false;
    failed.error = u"Mất kết nối"_s;
    feed().set(failed);
    auto* errorText = list->findChild<QLabel*>(u"timelineErrorText"_s);
    ASSERT_TRUE(errorText->isVisible());
    EXPECT_EQ(errorText->text(), u"Lỗi tải tin nhắn: Mất kết nối"_s);
    QTest::mouseClick(list->findChild<QPushButton*>(u"timelineRetryButton"_s), Qt::LeftButton);
    EXPECT_EQ(feed().refreshes, 1);

    TimelineState empty;
    empty.isLoading = false;
    feed().set(empty);
    EXPECT_TRUE(list->findChild<QLabel*>(u"timelineEmptyText"_s)->isVisible());

    // Messages that are all hidden still show the list (with its older-history row), not the empty view.
    failed.messages = {threadReply(1, u"$root"_s)};
    feed().set(failed);
    EXPECT_TRUE(list->view()->isVisible());
    EXPECT_EQ(model().rowCount(), 1);
}

TEST_F(MessageListTest, HiddenMessagesAreReadFromTheStoredListOfTheUserAndRoom)
{
    EXPECT_EQ(ChatMessageList::hiddenMessagesKey(u"@me:hs"_s, kRoom), u"vanu_hidden_msgs__me_hs__room_hs"_s);
    EXPECT_EQ(ChatMessageList::hiddenMessagesKey(QString(), u"!a:b"_s), u"vanu_hidden_msgs_anon__a_b"_s);
    access.stored.insert(u"vanu_hidden_msgs__me_hs__room_hs"_s, {u"$e110"_s});
    access.stored.insert(u"vanu_hidden_msgs__me_hs__other_hs"_s, {u"$e111"_s});
    open(range(100, 120));
    EXPECT_EQ(model().rowOf(u"$e110"_s), -1);
    EXPECT_GE(model().rowOf(u"$e111"_s), 0);

    // A room change in place reads the new room's list, and forgets the old one's.
    access.initial.insert(u"!other:hs"_s, feed().state());
    list->setRoomId(u"!other:hs"_s);
    EXPECT_GE(model().rowOf(u"$e110"_s), 0);
    EXPECT_EQ(model().rowOf(u"$e111"_s), -1);
}

TEST_F(MessageListTest, RoomChangeInPlaceDropsCounterPillAndFlash)
{
    open(range(100, 160));
    view().setOffset(400);
    feed().setMessages(concat({threadReply(800, u"$e150"_s)}, concat(range(161, 162), range(100, 160))));
    ASSERT_TRUE(list->showJumpToLatest());
    ASSERT_TRUE(list->threadReplyNotice().has_value());
    access.initial.insert(u"!other:hs"_s, TimelineState{});
    list->setRoomId(u"!other:hs"_s);
    EXPECT_FALSE(list->showJumpToLatest());
    EXPECT_EQ(list->newMessagesBelow(), 0);
    EXPECT_FALSE(list->threadReplyNotice().has_value());
    EXPECT_FALSE(list->isJumping());
}

TEST_F(MessageListTest, ChipsAndQuickBarNameThemselvesAfterTheirOwnRests)
{
    std::vector<TimelineMessage> messages = range(1, 6);
    messages.front().reactions[u"👍"_s] = 2;
    messages.front().reactionUsers[u"👍"_s] = {u"Lan"_s, u"Minh"_s};
    open(messages);
    QWidget* viewport = view().viewport();
    // Where each painted control lies: the first point of the viewport naming it.
    const auto spotOf = [&](const QString& text) -> std::optional<ToolTipSpot> {
        for (int y = 0; y < viewport->height(); y += 2) {
            for (int x = 0; x < viewport->width(); x += 2) {
                ToolTipSpot spot = view().toolTipSpotAt(QPoint(x, y));
                if (spot.text == text)
                    return spot;
            }
        }
        return std::nullopt;
    };
    const int platform = viewport->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, viewport);
    struct Control
    {
        QString text;
        int restMs;
        bool above;
    };
    for (const Control& control : {Control{u"👍  Lan, Minh"_s, 150, true}, Control{u"Trả lời"_s, 300, false}}) {
        SCOPED_TRACE(control.text.toStdString());
        QToolTip::hideText();
        ASSERT_TRUE(test::waitUntil([] { return !QToolTip::isVisible(); }, 2s));
        // The newest message's bar shows while the pointer is over its row.
        QTest::mouseMove(viewport, view().rowRect(model().rowOf(messages.front().eventId)).center());
        const std::optional<ToolTipSpot> spot = spotOf(control.text);
        ASSERT_TRUE(spot);
        QTest::mouseMove(viewport, QPoint(1, 1));
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseMove(viewport, spot->region.center());
        ASSERT_TRUE(test::waitUntil([] { return QToolTip::isVisible(); }, 3s));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(QToolTip::text(), control.text);
        EXPECT_GE(took, control.restMs * 9 / 10);
        EXPECT_LT(took, platform);
        if (control.above) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == u"qtooltip_label"_s && top->isVisible())
                    EXPECT_LE(top->geometry().bottom(), viewport->mapToGlobal(spot->region.topLeft()).y());
            }
        }
    }
    QToolTip::hideText();
}

TEST_F(MessageListTest, TheVaultBarFiltersTheSelfChatByCategory)
{
    auto messages = range(100, 110);
    messages[1].body = u"xem https://vanu.example/tai-lieu"_s;
    open(messages);
    list->setSelfChat(true);
    VaultFilterBar bar;
    QObject::connect(&bar, &VaultFilterBar::selectedChanged, list.get(), &ChatMessageList::setVaultFilter);
    QTest::mouseClick(bar.chip(3), Qt::LeftButton);
    EXPECT_EQ(bar.selected(), 3);
    EXPECT_TRUE(bar.chip(3)->isChecked());
    EXPECT_FALSE(bar.chip(0)->isChecked());
    ASSERT_EQ(list->visibleMessages().size(), 1u);
    EXPECT_EQ(list->visibleMessages().front().eventId, messages[1].eventId);
    EXPECT_EQ(model().rowCount(), 2);
    QTest::mouseClick(bar.chip(0), Qt::LeftButton);
    EXPECT_EQ(model().rowCount(), 12);
    bar.resize(480, VaultFilterBar::kHeight);
    EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(bar, u"vault_filter_bar"_s));
}

// The room service counts a reader on every message up to the one their receipt names; the list draws each
// reader once, beside the newest of those, while every one of them keeps the two ticks of a read message.
TEST_F(MessageListTest, EachReaderIsDrawnAtTheNewestMessageTheyReadOnly)
{
    const ReadReceiptInfo minh{u"@minh:hs"_s, u"Minh"_s, std::nullopt, {}};
    const ReadReceiptInfo hoa{u"@hoa:hs"_s, u"Hoa"_s, std::nullopt, {}};
    access.receipts[u"$e130"_s] = {minh};
    access.receipts[u"$e129"_s] = {minh};
    access.receipts[u"$e128"_s] = {minh, hoa};
    access.receipts[u"$e127"_s] = {hoa, minh};
    const std::vector<TimelineMessage> shown = range(120, 130);
    open(shown);

    const auto drawnAt = [&](const QString& eventId) {
        QStringList readers;
        for (const BubbleReceipt& receipt : model().rowAt(model().rowOf(eventId)).bubble->receipts)
            readers.append(receipt.userId);
        return readers;
    };
    EXPECT_EQ(drawnAt(u"$e130"_s), QStringList{u"@minh:hs"_s});
    EXPECT_EQ(drawnAt(u"$e129"_s), QStringList());
    EXPECT_EQ(drawnAt(u"$e128"_s), QStringList{u"@hoa:hs"_s});
    EXPECT_EQ(drawnAt(u"$e127"_s), QStringList());
    for (const QString& read : {u"$e130"_s, u"$e129"_s, u"$e128"_s, u"$e127"_s})
        EXPECT_TRUE(model().rowAt(model().rowOf(read)).bubble->readByOthers) << read.toStdString();
    EXPECT_FALSE(model().rowAt(model().rowOf(u"$e126"_s)).bubble->readByOthers);

    // Minh reads on: his avatar moves to the new message and leaves the one it stood at.
    access.receipts[u"$e131"_s] = {minh};
    feed().setMessages(concat({textMessage(131, shown.front().timestamp.addSecs(60))}, shown));
    settle();
    EXPECT_EQ(drawnAt(u"$e131"_s), QStringList{u"@minh:hs"_s});
    EXPECT_EQ(drawnAt(u"$e130"_s), QStringList());
    EXPECT_EQ(drawnAt(u"$e128"_s), QStringList{u"@hoa:hs"_s});
}

// The rows whose quick-reaction bar answers the pointer now: a row counts when some point of it names the bar's
// reply control.
QStringList rowsShowingQuickBar(ChatMessageView& view, ChatMessageModel& model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.rowAt(row).kind != ChatListRow::Kind::message)
            continue;
        const QRect rect = view.rowRect(row).intersected(view.viewport()->rect());
        bool shown = false;
        for (int y = rect.top(); y <= rect.bottom() && !shown; y += 3) {
            for (int x = rect.left(); x <= rect.right() && !shown; x += 3)
                shown = view.toolTipSpotAt(QPoint(x, y)).text == u"Trả lời"_s;
        }
        if (shown)
            keys.append(model.rowAt(row).key);
    }
    return keys;
}

// The bar of a message shows while the pointer is over its row and goes when the pointer moves on: one bar at a
// time, none once the pointer has left the list, and no bar covers the text or buttons of a row it is not over.
TEST_F(MessageListTest, TheQuickReactionBarFollowsThePointerAndLeavesWithIt)
{
    // Each message its own group (ten minutes apart), so each has a bar to show.
    std::vector<TimelineMessage> messages;
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int n = 8; n >= 1; --n)
        messages.push_back(textMessage(n, base.addSecs(n * 600), n % 2 ? u"@me:hs"_s : u"@lan:hs"_s));
    open(messages);
    QWidget* viewport = view().viewport();
    EXPECT_EQ(rowsShowingQuickBar(view(), model()), QStringList()) << "no bar before the pointer comes";

    const QImage before = viewport->grab().toImage();
    const QRect own = view().rowRect(model().rowOf(u"$e7"_s));
    const QRect other = view().rowRect(model().rowOf(u"$e8"_s));
    ASSERT_TRUE(viewport->rect().intersects(own) && viewport->rect().intersects(other));
    QTest::mouseMove(viewport, own.center());
    settle();
    EXPECT_EQ(rowsShowingQuickBar(view(), model()), QStringList{u"$e7"_s});
    EXPECT_NE(viewport->grab().toImage().copy(own), before.copy(own)) << "the bar is painted on the row";

    QTest::mouseMove(viewport, other.center());
    settle();
    EXPECT_EQ(rowsShowingQuickBar(view(), model()), QStringList{u"$e8"_s});
    EXPECT_EQ(viewport->grab().toImage().copy(own), before.copy(own)) << "the row left is painted without its bar";

    // Out of the list: no bar stays behind.
    QWidget outside;
    outside.setGeometry(list->geometry().translated(list->width() + 40, 0));
    outside.show();
    QTest::mouseMove(&outside, QPoint(10, 10));
    settle();
    EXPECT_EQ(rowsShowingQuickBar(view(), model()), QStringList());
    EXPECT_EQ(viewport->grab().toImage(), before);
}

struct ShotCase
{
    ThemeMode mode;
    const char* name;
};

class MessageListScreenshots : public MessageListTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(MessageListScreenshots, RowsSeparatorsAndOverlays)
{
    environment.setThemeMode(GetParam().mode);
    auto messages = range(100, 130);
    messages[2].replyToEventId = u"$e120"_s;
    access.receipts[u"$e130"_s] = {ReadReceiptInfo{u"@lan:hs"_s, u"Lan"_s, std::nullopt, {}, true}};
    open(messages);
    list->setGroupRoom(true);
    view().setOffset(200);
    feed().setMessages(concat({threadReply(800, u"$e120"_s)}, concat(range(131, 132), messages)));
    settle();
    EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(*list, QString::fromLatin1(GetParam().name)));
    // The top: the older-history row and the day's first separator.
    list->dismissThreadReplyNotice();
    view().setOffset(view().maxOffset());
    settle();
    view().setOffset(view().maxOffset());
    settle();
    EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(*list, QString::fromLatin1(GetParam().name) + u"_top"_s));
}

INSTANTIATE_TEST_SUITE_P(Themes, MessageListScreenshots,
    ::testing::Values(ShotCase{ThemeMode::light, "chat_message_list_light"},
        ShotCase{ThemeMode::dark, "chat_message_list_dark"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
