// The thread list on real widgets: rows rebuilt from the room's thread projections and summaries (a fake of the
// room service's thread facts, the opened-at markers in the real preferences store), pages of roots answered by
// the test in any order, the time labels and the empty-state titles; screenshots in both themes.
#include "features/thread_list/thread_list_screen.h"
#include "tests/features/thread_list/thread_list_test_fakes.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/threads/thread_providers.h"
#include "features/thread_list/thread_list_pages.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPromise>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::ControlledPages;
using test::FakeThreadFacts;
using test::pageOf;
using test::rootJson;

const QString kRoom = u"!room:x"_s;
const QString kMe = u"@me:x"_s;
const QDateTime kNow = QDateTime(QDate(2026, 3, 4), QTime(14, 0), Qt::LocalTime);

void settle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

TimelineMessage message(const QString& id, const QString& sender, const QString& body, qint64 minutesAgo,
    std::optional<QString> threadRoot = std::nullopt)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = sender;
    m.senderName = sender == kMe ? u"Tôi"_s : sender.mid(1, 1).toUpper() + u"ương"_s;
    m.body = body;
    m.timestamp = kNow.addSecs(-60 * minutesAgo);
    m.threadRootId = std::move(threadRoot);
    m.isMe = sender == kMe;
    return m;
}

class ThreadListScreenTest : public ::testing::Test
{
protected:
    ThreadListScreenTest()
    {
        resetThreadReadStateForAccountSwitch();
        auto& providers = *env.container;
        test::useThreadFakes(providers, facts, pages);
        setThreadMarkerClock([] { return kNow; });
    }
    ~ThreadListScreenTest() override
    {
        screen.reset();
        setThreadMarkerClock({});
        resetThreadReadStateForAccountSwitch();
    }

    // Three threads: Bình's with an unread reply 5 minutes ago, Chi's where the user answered last (2 hours ago),
    // and one whose root is not loaded, with a reply of 30 seconds ago.
    void seedThreads()
    {
        facts.threadMessages = {message(u"$r1"_s, u"@b:x"_s, u"Kế hoạch đi Đà Lạt"_s, 300),
            message(u"$r1a"_s, u"@c:x"_s, u"Đặt xe chưa?"_s, 5, u"$r1"_s),
            message(u"$r2"_s, u"@c:x"_s, u"Báo cáo quý"_s, 600),
            message(u"$r2a"_s, kMe, u"Xong rồi"_s, 120, u"$r2"_s),
            message(u"$r3a"_s, u"@d:x"_s, u"Ai đó?"_s, 0, u"$lost"_s)};
        facts.participated = {u"$r2"_s};
        facts.memberships.insert(u"@b:x"_s, u"leave"_s);
    }

    void open(ThreadFilter filter = ThreadFilter::all)
    {
        screen = std::make_unique<ThreadListScreen>(*env.container, kRoom, filter,
            ThreadListScreen::Options{.openThread = [this](const QString&, const QString& root, std::function<void()>) {
                opened.append(root);
            }, .now = [] { return kNow; }});
        screen->resize(420, 720);
        screen->show();
        settle();
    }

    void answer(size_t request, MatrixThreadsPage page)
    {
        pages.requests.at(request)->page = std::move(page);
        pages.requests.at(request)->answered.finish();
        settle();
    }

    QStringList shownRoots() const
    {
        QStringList roots;
        for (const ThreadInfo& row : screen->rows())
            roots.append(row.threadRootId);
        return roots;
    }

    test::WorkspaceEnvironment env;
    FakeThreadFacts facts;
    ControlledPages pages;
    QStringList opened;
    std::unique_ptr<ThreadListScreen> screen;
};

TEST_F(ThreadListScreenTest, RowsSortByNewestActivityAndCarryTheirMarks)
{
    seedThreads();
    open();
    answer(0, pageOf({u"$r1"_s, u"$r2"_s}, std::nullopt));

    EXPECT_EQ(shownRoots(), (QStringList{u"$lost"_s, u"$r1"_s, u"$r2"_s}));
    const std::vector<ThreadInfo>& rows = screen->rows();
    EXPECT_EQ(rows[0].rootText, u"Tin nhắn gốc chưa được tải"_s);
    EXPECT_EQ(rows[0].rootSenderName, u"Thành viên"_s);
    EXPECT_TRUE(rows[1].unread);
    EXPECT_FALSE(rows[2].unread);
    EXPECT_TRUE(rows[2].participated);
    const auto& cards = screen->model()->cards();
    EXPECT_EQ(cards[0].timeLabel, u"Vừa xong"_s);
    EXPECT_EQ(cards[1].timeLabel, u"5p trước"_s);
    EXPECT_EQ(cards[1].senderStatus, u"Đã rời phòng"_s);
    EXPECT_EQ(cards[2].timeLabel, u"2h trước"_s);
    EXPECT_EQ(screen->unreadCount(), 2);
    EXPECT_TRUE(screen->markAllButton()->isVisible());
    EXPECT_EQ(screen->appBar()->title(), u"Luồng thảo luận"_s);
    // Both senders of each root the page named were resolved.
    EXPECT_EQ(pages.resolved, (QStringList{u"@b:x"_s, u"@c:x"_s, u"@b:x"_s, u"@c:x"_s}));

    // Search ignores accents and case, over the root text, the sender and the latest preview.
    screen->searchBox()->setText(u"da lat"_s);
    EXPECT_EQ(shownRoots(), QStringList{u"$r1"_s});
    screen->searchBox()->setText(u"XONG"_s);
    EXPECT_EQ(shownRoots(), QStringList{u"$r2"_s});
    screen->searchBox()->setFocus();
    QTest::keyClick(screen->searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(screen->searchBox()->text().isEmpty());
    EXPECT_EQ(screen->rows().size(), 3u);

    // A card opens its thread; its "Mới" mark marks it read without opening it.
    screen->openThread(u"$r2"_s);
    EXPECT_EQ(opened, QStringList{u"$r2"_s});
    screen->markThreadRead(u"$r1"_s);
    settle();
    EXPECT_FALSE(screen->rows()[1].unread);
    EXPECT_EQ(opened, QStringList{u"$r2"_s});
    EXPECT_EQ(pages.requests.size(), 1u);
}

TEST_F(ThreadListScreenTest, MarkAllSaysHowManyAndTheButtonGoesWithTheUnreadThreads)
{
    seedThreads();
    open();
    answer(0, pageOf({u"$r1"_s}, std::nullopt));
    ASSERT_TRUE(screen->markAllButton()->isVisible());
    screen->markAllButton()->click();
    settle();
    SnackBarOverlay* snack = SnackBarOverlay::current(screen.get());
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), u"✓ Đã đánh dấu 2 luồng thảo luận là đã đọc"_s);
    EXPECT_EQ(screen->unreadCount(), 0);
    EXPECT_FALSE(screen->markAllButton()->isVisible());
    for (const ThreadInfo& row : screen->rows())
        EXPECT_FALSE(row.unread) << row.threadRootId.toStdString();
}

TEST_F(ThreadListScreenTest, ScrollingNearTheEndLoadsTheNextPageOnce)
{
    for (int i = 0; i < 30; ++i) {
        const QString root = u"$t%1"_s.arg(i);
        facts.threadMessages.push_back(message(root, u"@b:x"_s, u"Chủ đề %1"_s.arg(i), 600 + i));
        facts.threadMessages.push_back(message(root + u"a"_s, u"@c:x"_s, u"trả lời"_s, 300 + i, root));
    }
    open();
    answer(0, pageOf({u"$t0"_s}, u"t1"_s));
    ASSERT_EQ(screen->bodyPage(), 1);
    QScrollBar* bar = screen->list()->verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { QCoreApplication::processEvents(); return bar->maximum() > 400; }, 5s));
    bar->setValue(bar->maximum() - 400);
    settle();
    EXPECT_EQ(pages.requests.size(), 1u);
    bar->setValue(bar->maximum() - 150);
    settle();
    bar->setValue(bar->maximum());
    settle();
    ASSERT_EQ(pages.requests.size(), 2u);
    EXPECT_EQ(pages.requests[1]->from, u"t1"_s);
    EXPECT_EQ(screen->model()->trailer(), ThreadListModel::Trailer::loadingMore);
}

TEST_F(ThreadListScreenTest, UnreadFilterShowsItsStripAndClearingItAsksNothing)
{
    seedThreads();
    open(ThreadFilter::unread);
    answer(0, pageOf({u"$r1"_s}, std::nullopt));
    EXPECT_EQ(shownRoots(), (QStringList{u"$lost"_s, u"$r1"_s}));
    EXPECT_TRUE(screen->filterStrip()->isVisible());
    EXPECT_EQ(screen->filterStripText()->text(), u"Đang hiển thị luồng chưa đọc"_s);

    screen->clearFilterButton()->click();
    settle();
    EXPECT_EQ(screen->filter(), ThreadFilter::all);
    EXPECT_FALSE(screen->filterStrip()->isVisible());
    EXPECT_EQ(shownRoots().size(), 3);
    EXPECT_EQ(pages.requests.size(), 1u);

    // Choosing "Luồng đã tham gia" asks for the threads the user took part in.
    screen->selectFilter(ThreadFilter::participating);
    settle();
    ASSERT_EQ(pages.requests.size(), 2u);
    EXPECT_TRUE(pages.requests[1]->participatedOnly);
    answer(1, pageOf({u"$r2"_s}, std::nullopt));
    EXPECT_EQ(shownRoots(), QStringList{u"$r2"_s});
    EXPECT_EQ(screen->filterStripText()->text(), u"Đang hiển thị luồng bạn đã tham gia"_s);
}

TEST_F(ThreadListScreenTest, AnAnswerArrivingAfterAFilterSwitchIsDropped)
{
    open();
    ASSERT_EQ(pages.requests.size(), 1u);
    screen->selectFilter(ThreadFilter::unread);
    settle();
    ASSERT_EQ(pages.requests.size(), 2u);

    // The first request's answer records nothing and leaves the newer request's spinner.
    answer(0, pageOf({u"$old1"_s, u"$old2"_s}, u"t-old"_s));
    EXPECT_TRUE(screen->fetchedRoots().isEmpty());
    EXPECT_FALSE(screen->nextBatch());
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(screen->bodyPage(), 0);
    EXPECT_TRUE(pages.resolved.isEmpty());

    answer(1, pageOf({u"$new"_s}, u"t-new"_s));
    EXPECT_EQ(screen->fetchedRoots(), QStringList{u"$new"_s});
    EXPECT_EQ(screen->nextBatch(), u"t-new"_s);
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(ThreadListScreenTest, LoadMoreRunsOnceAtATimeAndAPageWithATokenButNoRootsStopsPaging)
{
    open();
    answer(0, pageOf({u"$a"_s, u"$b"_s}, u"t1"_s));
    EXPECT_TRUE(screen->canLoadMore());
    EXPECT_TRUE(screen->emptyLoadMoreButton()->isVisible());

    // Two quick taps: one request.
    screen->emptyLoadMoreButton()->click();
    screen->fetchThreads(true);
    settle();
    ASSERT_EQ(pages.requests.size(), 2u);
    EXPECT_EQ(pages.requests[1]->from, u"t1"_s);
    EXPECT_TRUE(screen->isLoadingMore());
    answer(1, pageOf({u"$b"_s, u"$c"_s}, u"t2"_s));
    EXPECT_EQ(screen->fetchedRoots(), (QStringList{u"$a"_s, u"$b"_s, u"$c"_s}));
    EXPECT_FALSE(screen->isLoadingMore());

    screen->fetchThreads(true);
    settle();
    ASSERT_EQ(pages.requests.size(), 3u);
    answer(2, pageOf({}, u"t3"_s));
    EXPECT_FALSE(screen->hasMore());
    EXPECT_FALSE(screen->canLoadMore());
    EXPECT_FALSE(screen->emptyLoadMoreButton()->isVisible());
    screen->fetchThreads(true);
    settle();
    EXPECT_EQ(pages.requests.size(), 3u);
}

TEST_F(ThreadListScreenTest, AFailedPageKeepsTheTokenAndClearsTheSpinner)
{
    open();
    answer(0, pageOf({u"$a"_s}, u"t1"_s));
    screen->fetchThreads(true);
    settle();
    pages.requests[1]->fails = true;
    pages.requests[1]->answered.finish();
    settle();
    EXPECT_FALSE(screen->isLoadingMore());
    EXPECT_EQ(screen->nextBatch(), u"t1"_s);
    EXPECT_TRUE(screen->canLoadMore());
}

struct EmptyCase
{
    const char* name;
    ThreadFilter filter;
    std::optional<QString> token; // the first page's next batch token
    QStringList roots;            // the first page's roots (none of them has replies)
    QString search;
    const char* title;
    bool partialHint;
};

std::ostream& operator<<(std::ostream& out, const EmptyCase& c)
{
    return out << c.name;
}

class ThreadListEmptyState : public ThreadListScreenTest, public ::testing::WithParamInterface<EmptyCase>
{
};

TEST_P(ThreadListEmptyState, TitleFollowsFilterAndWhatIsLoaded)
{
    const EmptyCase& c = GetParam();
    open(c.filter);
    answer(0, pageOf(c.roots, c.token));
    screen->searchBox()->setText(c.search);
    settle();
    EXPECT_EQ(screen->bodyPage(), 2);
    EXPECT_EQ(screen->emptyTitle()->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(screen->emptyHint()->text(),
        c.partialHint ? u"Danh sách mới tải một phần; tải thêm để kiểm tra các luồng cũ hơn."_s
                      : u"Nhấn giữ tin nhắn và chọn \"Trả lời trong luồng\" để bắt đầu"_s);
    EXPECT_EQ(screen->emptyLoadMoreButton()->isVisible(), c.token.has_value() && !c.roots.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadListEmptyState, ::testing::Values(
    EmptyCase{"AllNothing", ThreadFilter::all, std::nullopt, {}, {}, "Chưa có luồng thảo luận nào", false},
    EmptyCase{"AllMoreToLoad", ThreadFilter::all, u"t"_s, {u"$a"_s}, {}, "Chưa có luồng phù hợp trong phần đã tải", true},
    EmptyCase{"AllSearching", ThreadFilter::all, std::nullopt, {}, u"xyz"_s, "Chưa có luồng phù hợp trong phần đã tải", true},
    EmptyCase{"AllRootsButNoMore", ThreadFilter::all, std::nullopt, {u"$a"_s}, {}, "Chưa có luồng thảo luận nào", false},
    EmptyCase{"UnreadNothing", ThreadFilter::unread, std::nullopt, {}, {}, "Không có luồng chưa đọc", false},
    EmptyCase{"UnreadRootsFetched", ThreadFilter::unread, std::nullopt, {u"$a"_s}, {}, "Chưa có luồng chưa đọc trong phần đã tải", true},
    EmptyCase{"UnreadTokenWithoutRoots", ThreadFilter::unread, u"t"_s, {}, {}, "Không có luồng chưa đọc", false},
    EmptyCase{"MineNothing", ThreadFilter::participating, std::nullopt, {}, {}, "Bạn chưa tham gia luồng nào", false},
    EmptyCase{"MineRootsFetched", ThreadFilter::participating, std::nullopt, {u"$a"_s}, {}, "Chưa có luồng bạn tham gia trong phần đã tải", true}),
    [](const ::testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });

struct TimeCase
{
    qint64 secondsAgo;
    const char* label;
};

class ThreadListTimeLabel : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(ThreadListTimeLabel, FollowsTheAgeOfTheLatestActivity)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(14, 0), Qt::LocalTime);
    EXPECT_EQ(formatThreadListTimestamp(now.addSecs(-GetParam().secondsAgo), now), QString::fromUtf8(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadListTimeLabel, ::testing::Values(
    TimeCase{-3600, "Vừa xong"}, TimeCase{0, "Vừa xong"}, TimeCase{30, "Vừa xong"}, TimeCase{59, "Vừa xong"},
    TimeCase{60, "1p trước"}, TimeCase{59 * 60, "59p trước"}, TimeCase{59 * 60 + 59, "59p trước"},
    TimeCase{3600, "1h trước"}, TimeCase{24 * 3600 - 1, "23h trước"}, TimeCase{25 * 3600, "3/3"},
    TimeCase{40 * 24 * 3600, "23/1"}));

TEST(ThreadFilterText, NamesEachFilter)
{
    EXPECT_EQ(toString(ThreadFilter::all), u"ThreadFilter.all"_s);
    EXPECT_EQ(toString(ThreadFilter::participating), u"ThreadFilter.participating"_s);
    EXPECT_EQ(toString(ThreadFilter::unread), u"ThreadFilter.unread"_s);
}

// The list as a user sees it: every thread, the unread strip, nothing at all, and a partly loaded list.
TEST_F(ThreadListScreenTest, Screenshots)
{
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        const QString theme = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
        env.setThemeMode(mode);
        facts.threadMessages.clear();
        pages.requests.clear();
        seedThreads();
        open();
        answer(0, pageOf({u"$r1"_s, u"$r2"_s}, u"t1"_s));
        EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(*screen, u"thread_list_all_"_s + theme));
        screen->selectFilter(ThreadFilter::unread);
        settle();
        answer(1, pageOf({u"$r1"_s}, std::nullopt));
        EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(*screen, u"thread_list_unread_"_s + theme));

        facts.threadMessages.clear();
        pages.requests.clear();
        open();
        answer(0, pageOf({}, std::nullopt));
        EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(*screen, u"thread_list_empty_"_s + theme));
        pages.requests.clear();
        open(ThreadFilter::unread);
        answer(0, pageOf({u"$a"_s}, u"t1"_s));
        EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(*screen, u"thread_list_partial_"_s + theme));
    }
}

} // namespace
} // namespace zv
