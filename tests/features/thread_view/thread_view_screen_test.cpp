// The thread view on the offscreen platform over a room service the test holds: the root and its failure,
// merged replies, paging older replies, a load whose answer comes after a session change, locating a reply,
// marking the thread read, pending attachments, and screenshots in both themes.
#include "features/thread_view/thread_view_screen.h"

#include "core/matrix/threads/open_thread_registry.h"
#include "features/media_send/pending_media_bubble.h"
#include "features/thread_view/thread_root_card.h"
#include "features/thread_view/thread_view_page.h"
#include "features/thread_widgets/thread_message_list.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_avatar.h"
#include "tests/features/media_send/media_send_test_support.h"
#include "tests/features/thread_view/thread_view_test_support.h"
#include "tests/support/case_names.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FakeThreadSendAccess;
using test::FakeThreadViewAccess;
using test::Gate;

const QString kViewRoom = u"!room:x"_s;
const QString kViewRoot = u"$root"_s;

TimelineMessage threadMessage(const QString& eventId, qint64 minute, std::optional<QString> root = kViewRoot,
    MessageStatus status = MessageStatus::synced)
{
    TimelineMessage message;
    message.id = eventId;
    message.eventId = eventId;
    message.senderId = u"@binh:x"_s;
    message.senderName = u"Bình"_s;
    message.body = u"Phản hồi "_s + eventId;
    message.timestamp = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000 + minute * 60'000);
    message.threadRootId = std::move(root);
    message.status = status;
    return message;
}

TimelineMessage rootMessage()
{
    TimelineMessage root = threadMessage(kViewRoot, 0, std::nullopt);
    root.body = u"Kế hoạch phát hành tuần này"_s;
    root.senderName = u"An"_s;
    root.threadReplyCount = 2;
    root.reactions = {{u"👍"_s, 2}, {u"🔥"_s, 1}};
    root.myReactions = {u"👍"_s};
    return root;
}

class NoActions final : public ThreadActionAccess
{
public:
    bool roomServiceExists() const override { return true; }
    bool canRedactOthers(const QString&) const override { return false; }
    bool isMessagePinned(const QString&, const QString&) const override { return false; }
    QCoro::Task<bool> togglePin(QString, QString) override { co_return true; }
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString) override
    {
        reactions << eventId + u" "_s + key;
        co_return;
    }
    QCoro::Task<bool> deleteMessage(QString, QString) override { co_return true; }
    QCoro::Task<bool> copyMessage(QObject*, TimelineMessage, QString) override { co_return true; }
    QStringList reactions;
};

class ThreadView : public ::testing::Test
{
protected:
    ThreadView()
    {
        test::loadTestFonts();
        page_.resize(480, 760);
        new QVBoxLayout(&page_);
        page_.layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~ThreadView() override { delete screen_; }

    ThreadViewScreen* open(ThreadViewScreen::Arguments arguments = {kViewRoom, kViewRoot})
    {
        screen_ = new ThreadViewScreen(
            {
                .access = access_,
                .sends = sends_,
                .actions = actions_,
                .clock = clock_,
                .onBack = [] {},
                .probeImage = [](QByteArray) -> QCoro::Task<std::optional<MediaPixelSize>> { co_return std::nullopt; },
            },
            std::move(arguments), &page_);
        page_.layout()->addWidget(screen_);
        page_.show();
        QCoreApplication::processEvents();
        return screen_;
    }

    QWidget page_;
    std::shared_ptr<FakeThreadViewAccess> access_ = std::make_shared<FakeThreadViewAccess>();
    std::shared_ptr<FakeThreadSendAccess> sends_ = std::make_shared<FakeThreadSendAccess>();
    std::shared_ptr<NoActions> actions_ = std::make_shared<NoActions>();
    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    ThreadViewScreen* screen_ = nullptr;
};

TEST_F(ThreadView, ARootNobodyCanFetchOffersARetryAfterTheFirstLoadFails)
{
    access_->holdPages = std::make_shared<Gate>();
    access_->rootFailure = true;
    ThreadViewScreen* screen = open();
    EXPECT_FALSE(screen->rootCard()->isVisible());
    EXPECT_EQ(screen->rootPlaceholder()->text(), u"Đang tải tin nhắn gốc..."_s);
    EXPECT_FALSE(screen->retryButton()->isVisible());
    EXPECT_TRUE(screen->loadingView()->isVisible());

    access_->holdPages->open();
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->rootFailed());
    EXPECT_EQ(screen->rootPlaceholder()->text(), u"Không tải được tin gốc"_s);
    ASSERT_TRUE(screen->retryButton()->isVisible());
    EXPECT_TRUE(screen->emptyView()->isVisible());

    // "Thử lại" loads the first page again; a root that arrives replaces the placeholder.
    access_->holdPages = nullptr;
    access_->rootFailure = false;
    access_->onPage = [this](bool) { access_->fetchedRoot = rootMessage(); };
    screen->retryButton()->click();
    EXPECT_EQ(access_->pageRequests, (std::vector<bool>{false, false}));
    EXPECT_FALSE(screen->rootFailed());
    EXPECT_TRUE(screen->rootCard()->isVisible());
    EXPECT_FALSE(screen->rootPlaceholder()->isVisible());
}

TEST_F(ThreadView, AFailedFirstPageCountsAsARootFailureAndAFailedOlderPageChangesNothing)
{
    access_->pageFailure = true;
    access_->nextBatch = u"t1"_s;
    ThreadViewScreen* screen = open();
    EXPECT_TRUE(screen->rootFailed());
    access_->changeTimeline({rootMessage()});
    QCoro::waitFor(screen->loadThreadRepliesFromServer(true));
    EXPECT_TRUE(screen->rootFailed());
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->loadMoreButton()->isEnabled());
}

TEST_F(ThreadView, RepliesAreMergedOnceWithTheTimelinesCopyAndMessagesInFlightLast)
{
    TimelineMessage cachedCopy = threadMessage(u"$b"_s, 2);
    cachedCopy.body = u"cũ"_s;
    access_->cachedReplies = {threadMessage(u"$a"_s, 1), cachedCopy};
    TimelineMessage timelineCopy = threadMessage(u"$b"_s, 2);
    timelineCopy.body = u"mới"_s;
    access_->timeline.messages = {rootMessage(), threadMessage(u"$sending"_s, 0, kViewRoot, MessageStatus::sending),
        timelineCopy, threadMessage(u"$other"_s, 3, u"$another-root"_s), threadMessage(u"$c"_s, 5)};
    ThreadViewScreen* screen = open();

    const std::vector<TimelineMessage> replies = screen->currentReplies();
    QStringList ids;
    for (const TimelineMessage& reply : replies)
        ids << reply.eventId;
    EXPECT_EQ(ids, (QStringList{u"$a"_s, u"$b"_s, u"$c"_s, u"$sending"_s}));
    EXPECT_EQ(replies[1].body, u"mới"_s);
    EXPECT_EQ(screen->countLabel()->text(), u"4 phản hồi"_s);
    EXPECT_TRUE(screen->messageList()->isVisible());
    EXPECT_EQ(screen->messageList()->messageModel()->messages().size(), 4u);
}

TEST_F(ThreadView, OlderRepliesArePagedOnlyWhileTheServerHasAToken)
{
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1)};
    ThreadViewScreen* screen = open();
    EXPECT_FALSE(screen->loadMoreButton()->isVisible());

    access_->nextBatch = u"older"_s;
    access_->holdPages = std::make_shared<Gate>();
    access_->changeTimeline(access_->timeline.messages);
    ASSERT_TRUE(screen->loadMoreButton()->isVisible());
    EXPECT_EQ(screen->loadMoreButton()->text(), u"Tải phản hồi cũ hơn"_s);
    screen->loadMoreButton()->click();
    EXPECT_EQ(screen->loadMoreButton()->text(), u"Đang tải..."_s);
    EXPECT_FALSE(screen->loadMoreButton()->isEnabled());
    // One load at a time.
    screen->loadThreadRepliesFromServer(true);
    EXPECT_EQ(access_->pageRequests, (std::vector<bool>{false, true}));
    access_->nextBatch.reset();
    access_->holdPages->open();
    EXPECT_FALSE(screen->loadMoreButton()->isVisible());
}

TEST_F(ThreadView, ASessionChangeDuringALoadDropsTheAnswerButClearsTheSpinner)
{
    access_->holdPages = std::make_shared<Gate>();
    access_->rootFailure = true;
    access_->nextBatch = u"older"_s;
    ThreadViewScreen* screen = open();
    EXPECT_TRUE(screen->isLoading());
    ++access_->generation;
    access_->holdPages->open();
    EXPECT_FALSE(screen->isLoading());
    // The answer of the old session is not taken: the root did not fail for this session.
    EXPECT_FALSE(screen->rootFailed());
    EXPECT_FALSE(screen->loadingView()->isVisible());
    EXPECT_TRUE(screen->loadMoreButton()->isEnabled());
    EXPECT_EQ(screen->loadMoreButton()->text(), u"Tải phản hồi cũ hơn"_s);
    EXPECT_TRUE(access_->marked.empty());
}

TEST_F(ThreadView, ATargetBeyondTheLoadedHistoryIsSoughtFifteenPagesThenReported)
{
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1)};
    ThreadViewScreen* screen = open({kViewRoom, kViewRoot, u"$far"_s, u"phát hành"_s});
    ASSERT_TRUE(test::waitUntil([&] { return SnackBarOverlay::current(screen) != nullptr; }, 5s));
    EXPECT_EQ(access_->historyPages, 15);
    EXPECT_EQ(SnackBarOverlay::current(screen)->text(), u"Không tìm thấy phản hồi trong lịch sử đã tải"_s);
    EXPECT_FALSE(screen->highlightedEventId());
}

TEST_F(ThreadView, AFoundTargetIsFlashedFor1500Milliseconds)
{
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1)};
    access_->onHistoryPage = [this](int page) {
        if (page == 3)
            access_->cachedReplies = {threadMessage(u"$found"_s, 0)};
    };
    ThreadViewScreen* screen = open({kViewRoom, kViewRoot, u"$found"_s, std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return screen->highlightedEventId().has_value(); }, 5s));
    EXPECT_EQ(access_->historyPages, 3);
    EXPECT_EQ(screen->highlightedEventId(), u"$found"_s);
    clock_->advance(ThreadViewScreen::kHighlight - 1ms);
    EXPECT_TRUE(screen->highlightedEventId());
    clock_->advance(1ms);
    EXPECT_FALSE(screen->highlightedEventId());
}

TEST_F(ThreadView, ANewerLocateStopsTheOlderOneWithoutItsHighlight)
{
    access_->timeline.messages = {rootMessage()};
    ThreadViewScreen* screen = nullptr;
    access_->onHistoryPage = [&](int page) {
        if (page != 1)
            return;
        // While the first attempt pages, both replies arrive and the view is asked for the second.
        access_->cachedReplies = {threadMessage(u"$first"_s, 1), threadMessage(u"$second"_s, 2)};
        screen->setArguments({kViewRoom, kViewRoot, u"$second"_s, std::nullopt});
    };
    access_->holdPages = std::make_shared<Gate>();
    screen = open({kViewRoom, kViewRoot, u"$first"_s, std::nullopt});
    access_->holdPages->open();
    ASSERT_TRUE(test::waitUntil([&] { return screen->highlightedEventId().has_value(); }, 5s));
    EXPECT_EQ(screen->highlightedEventId(), u"$second"_s);
    QTest::qWait(50);
    EXPECT_EQ(screen->highlightedEventId(), u"$second"_s);
    EXPECT_EQ(SnackBarOverlay::current(screen), nullptr);
}

TEST_F(ThreadView, ItMarksTheNewestShownReplyOnlyInTheForeground)
{
    access_->foreground = false;
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1), threadMessage(u"$b"_s, 2)};
    open();
    QTest::qWait(20);
    EXPECT_TRUE(access_->marked.empty());

    access_->foreground = true;
    access_->changeTimeline(access_->timeline.messages);
    ASSERT_TRUE(test::waitUntil([&] { return !access_->marked.empty(); }, 5s));
    EXPECT_EQ(access_->marked.back(), u"$b"_s);
    // A timeline still loading marks nothing.
    const size_t marks = access_->marked.size();
    access_->changeTimeline(access_->timeline.messages, true);
    QTest::qWait(20);
    EXPECT_EQ(access_->marked.size(), marks);
    // Nor does a view that is not on screen.
    screen_->hide();
    access_->changeTimeline(access_->timeline.messages);
    QTest::qWait(20);
    EXPECT_EQ(access_->marked.size(), marks);
}

TEST_F(ThreadView, TheOpenThreadIsRecordedWhileShownAndTheTimelinesAreTrimmedAfter)
{
    OpenThreadRegistry::activeAccount = u"@me:x"_s;
    open();
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kViewRoom, kViewRoot));
    delete screen_;
    screen_ = nullptr;
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kViewRoom, kViewRoot));
    EXPECT_EQ(access_->trims, 1);
}

TEST_F(ThreadView, AnotherThreadInTheSameViewStartsFromAnEmptyComposerWithoutLoading)
{
    OpenThreadRegistry::activeAccount = u"@me:x"_s;
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1)};
    ThreadViewScreen* screen = open();
    emit screen->messageList()->replyToRequested(u"$a"_s);
    screen->textController().setText(u"nháp cũ"_s);
    const size_t pages = access_->pageRequests.size();

    screen->setArguments({kViewRoom, u"$root2"_s});
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kViewRoom, kViewRoot));
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kViewRoom, u"$root2"_s));
    EXPECT_EQ(screen->textController().text(), QString());
    EXPECT_FALSE(screen->sender().replyTarget());
    EXPECT_EQ(screen->sender().threadRootId(), u"$root2"_s);
    EXPECT_EQ(access_->pageRequests.size(), pages);
}

TEST_F(ThreadView, ChoosingAReplyToAnswerSetsTheComposersTargetAndHint)
{
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1)};
    ThreadViewScreen* screen = open();
    emit screen->messageList()->replyToRequested(u"$a"_s);
    ASSERT_TRUE(screen->sender().replyTarget());
    EXPECT_EQ(screen->composer()->hintText(), u"Trả lời Bình…"_s);
    EXPECT_TRUE(screen->composer()->replyTo());
    screen->sender().clearReply();
    EXPECT_EQ(screen->composer()->hintText(), u"Trả lời trong luồng…"_s);
    // An id that is not among the replies changes nothing.
    emit screen->messageList()->replyToRequested(u"$elsewhere"_s);
    EXPECT_FALSE(screen->sender().replyTarget());
}

TEST_F(ThreadView, TheComposersSendGoesIntoTheThreadAnsweringTheChosenReply)
{
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1)};
    ThreadViewScreen* screen = open();
    emit screen->messageList()->replyToRequested(u"$a"_s);
    screen->textController().setText(u"  trả lời Bình  "_s);
    QCoro::waitFor(screen->composer()->handleSend());
    ASSERT_EQ(sends_->replies.size(), 1u);
    EXPECT_EQ(sends_->replies[0].roomId, kViewRoom);
    EXPECT_EQ(sends_->replies[0].threadRootId, kViewRoot);
    EXPECT_EQ(sends_->replies[0].text, u"trả lời Bình"_s);
    EXPECT_EQ(sends_->replies[0].replyTo, u"$a"_s);
    EXPECT_EQ(screen->textController().text(), QString());
    EXPECT_FALSE(screen->sender().replyTarget());
    EXPECT_EQ(screen->composer()->hintText(), u"Trả lời trong luồng…"_s);
}

TEST_F(ThreadView, PendingAttachmentsShowAsBubblesAndAreNotCounted)
{
    auto queue = std::make_shared<test::ScriptedUploadQueue>(u"@me:x"_s);
    access_->queue = queue;
    access_->timeline.messages = {rootMessage()};
    ThreadViewScreen* screen = open();
    screen->textController().setText(u"ảnh nè"_s);
    QCoro::waitFor(screen->sender().handleComposerSend(u"ảnh nè"_s,
        ThreadMediaAttachment{test::encodedPicture(QSize(64, 48), Qt::blue), u"a.png"_s, u"image/png"_s}));
    ASSERT_EQ(screen->pendingBubbles().size(), 1u);
    EXPECT_EQ(screen->pendingBubbles()[0]->objectName(), u"vanu.pending."_s + queue->enqueued[0].id);
    // The bubble shows the picture that was sent.
    EXPECT_TRUE(screen->pendingMedia().previewBytesFor(queue->enqueued[0].id));
    EXPECT_TRUE(test::waitUntil([&] { return screen->pendingBubbles()[0]->frame()->showsPicture(); }, 5s));
    EXPECT_EQ(screen->countLabel()->text(), u"0 phản hồi"_s);
    EXPECT_FALSE(screen->emptyView()->isVisible());
    EXPECT_FALSE(screen->loadingView()->isVisible());
}

TEST_F(ThreadView, TappingASendersAvatarOpensTheirProfile)
{
    access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 1)};
    QStringList opened;
    screen_ = new ThreadViewScreen(
        {
            .access = access_,
            .sends = sends_,
            .actions = actions_,
            .clock = clock_,
            .openProfile =
                [&opened](QWidget*, const QString& userId, const QString& name, const std::optional<QString>&,
                    const QString& roomId) { opened << userId + u"|"_s + name + u"|"_s + roomId; },
        },
        {kViewRoom, kViewRoot}, &page_);
    page_.layout()->addWidget(screen_);
    page_.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(screen_->rootCard()->avatar(), Qt::LeftButton);
    emit screen_->messageList()->profileRequested(u"@binh:x"_s, u"Bình"_s, std::nullopt, kViewRoom);
    EXPECT_EQ(opened, (QStringList{u"@binh:x|An|!room:x"_s, u"@binh:x|Bình|!room:x"_s}));
}

TEST_F(ThreadView, TheRootCardsChipsToggleReactionsOnTheRoot)
{
    access_->timeline.messages = {rootMessage()};
    ThreadViewScreen* screen = open();
    const auto chips = screen->rootCard()->reactionChips();
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0]->text(), u"👍 2"_s);
    EXPECT_TRUE(chips[0]->isChecked());
    EXPECT_EQ(chips[1]->text(), u"🔥 "_s);
    chips[1]->click();
    EXPECT_EQ(actions_->reactions, QStringList{u"$root 🔥"_s});
}

TEST_F(ThreadView, AsAPageOverTheWindowItsBackButtonClosesIt)
{
    QWidget window;
    window.resize(500, 700);
    auto* chat = new QWidget(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<ThreadViewScreen> screen = openThreadViewPage(chat,
        {.access = access_, .sends = sends_, .actions = actions_, .clock = clock_},
        {kViewRoom, kViewRoot, std::nullopt, std::nullopt, true});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->appBar());
    EXPECT_EQ(screen->appBar()->title(), u"Luồng thảo luận"_s);
    EXPECT_EQ(screen->window(), &window);
    EXPECT_EQ(screen->parentWidget()->geometry(), window.rect());
    ASSERT_TRUE(screen->appBar()->backButton());
    screen->appBar()->backButton()->click();
    EXPECT_TRUE(test::waitUntilDeleted(screen, 5s));
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kViewRoom, kViewRoot));
}

struct TimeCase
{
    const char* what;
    qint64 secondsAgo;
    QString label;
};

class RootTimeLabels : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(RootTimeLabels, FollowTheElapsedTime)
{
    const QDateTime now(QDate(2024, 3, 6), QTime(9, 7));
    EXPECT_EQ(ThreadRootCard::formatTime(now.addSecs(-GetParam().secondsAgo), now), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Cases, RootTimeLabels,
    ::testing::Values(TimeCase{"JustNow", 59, u"Vừa xong"_s}, TimeCase{"InTheFuture", -600, u"Vừa xong"_s},
        TimeCase{"OneMinute", 60, u"1 phút trước"_s}, TimeCase{"FiftyNineMinutes", 59 * 60 + 59, u"59 phút trước"_s},
        TimeCase{"AlmostADay", 23 * 3600 + 59 * 60, u"23 giờ trước"_s},
        TimeCase{"ADay", 24 * 3600, u"5/3/2024 09:07"_s}),
    test::CaseName{});

// Screenshots of the view while loading, after the root failed, and with replies and a pending bubble; and the
// action sheet over it.
TEST_F(ThreadView, Screenshots)
{
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        auto shoot = [&](const QString& name) {
            QCoreApplication::processEvents();
            QTest::qWait(30);
            const QString path = test::screenshotPath(u"thread_view_%1_%2.png"_s.arg(name, theme));
            EXPECT_TRUE(page_.grab().toImage().save(path)) << path.toStdString();
        };
        const QPalette applicationPalette = QApplication::palette();
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        test::setTheme(page_, dark);
        page_.setAutoFillBackground(true);
        page_.resize(480, 1000);

        access_ = std::make_shared<FakeThreadViewAccess>();
        access_->holdPages = std::make_shared<Gate>();
        open();
        shoot(u"loading"_s);
        access_->rootFailure = true;
        access_->holdPages->open();
        shoot(u"root_failed"_s);
        delete screen_;

        access_ = std::make_shared<FakeThreadViewAccess>();
        auto queue = std::make_shared<test::ScriptedUploadQueue>(u"@me:x"_s);
        access_->queue = queue;
        access_->nextBatch = u"older"_s;
        TimelineMessage mine = threadMessage(u"$c"_s, 7);
        mine.isMe = true;
        mine.senderName = u"Tôi"_s;
        mine.body = u"Mình gửi bản thiết kế trong luồng nhé"_s;
        TimelineMessage quoting = threadMessage(u"$d"_s, 9);
        quoting.senderName = u"Chi"_s;
        quoting.senderId = u"@chi:x"_s;
        quoting.body = u"Đồng ý, chốt thứ Sáu 👍"_s;
        quoting.replyToEventId = u"$c"_s;
        access_->timeline.messages = {rootMessage(), threadMessage(u"$a"_s, 3), threadMessage(u"$b"_s, 4), mine,
            quoting};
        ThreadViewScreen* screen = open();
        QCoro::waitFor(screen->sender().handleComposerSend(QString(),
            ThreadMediaAttachment{test::encodedPicture(QSize(400, 300), QColor(0x0EA5E9)), u"thiet_ke.png"_s,
                u"image/png"_s}));
        QTest::qWait(600);
        screen->replyArea()->verticalScrollBar()->setValue(0);
        shoot(u"replies_pending"_s);

        screen->messageActions().showMessageActions(screen, mine, true);
        shoot(u"action_sheet"_s);
        if (auto* sheet = screen->messageActions().openSheet())
            sheet->dismiss();
        delete screen_;
        screen_ = nullptr;
        QApplication::setPalette(applicationPalette);
    }
}

} // namespace
} // namespace zv
