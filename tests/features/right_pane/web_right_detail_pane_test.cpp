// The right detail pane on real widgets: its thread list over a fake of the room service's thread facts and thread
// pages the test answers, the open thread over a scripted thread view access, and the pinned tab over a fake
// room access; the workspace controller is the real one.
#include "features/right_pane/pane_pinned_view.h"
#include "features/right_pane/pane_thread_composer.h"
#include "features/right_pane/pane_thread_composer_state.h"
#include "features/thread_widgets/thread_message_list.h"
#include "features/right_pane/pane_thread_conversation.h"
#include "features/right_pane/right_pane_room_access.h"
#include "features/right_pane/thread_pane_texts.h"
#include "shared/widgets/widget_theme.h"
#include "features/right_pane/web_right_detail_pane.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/matrix_permission_exception.h"
#include "core/matrix/sync/message_search_service.h"
#include "core/matrix/threads/open_thread_registry.h"
#include "features/thread_list/thread_list_model.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/vanu_toast.h"
#include "features/thread_view/thread_message_actions.h"
#include "tests/features/thread_list/thread_list_test_fakes.h"
#include "tests/features/thread_view/thread_view_test_support.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/case_names.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kPaneRoom = u"!room:x"_s;
const QString kMe = u"@me:x"_s;
const QDateTime kPaneNow(QDate(2026, 12, 18), QTime(15, 0));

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
    m.senderName = sender.mid(1, 1).toUpper() + u"ương"_s;
    m.body = body;
    m.timestamp = kPaneNow.addSecs(-60 * minutesAgo);
    m.threadRootId = std::move(threadRoot);
    m.isMe = sender == kMe;
    return m;
}

// The room as the pinned tab reads it, held by the test.
class FakeRoomAccess final : public RightPaneRoomAccess
{
public:
    bool roomExists(const QString&) const override { return true; }
    bool isDirect(const QString&) const override { return direct; }
    QStringList pinnedEventIds(const QString&) const override { return pinned; }
    std::vector<TimelineMessage> knownMessages(const QString&) const override { return cached; }
    std::optional<TimelineMessage> messageById(const QString&, const QString& eventId) const override
    {
        return byId.contains(eventId) ? std::optional<TimelineMessage>(byId.value(eventId)) : std::nullopt;
    }
    QCoro::Task<bool> unpinMessage(QString, QString eventId) override
    {
        if (refuseUnpin)
            throw MatrixPermissionException(u"Bạn không có quyền bỏ ghim tin nhắn trong phòng này."_s);
        unpinned.append(eventId);
        co_return true;
    }
    std::pair<QString, std::optional<QString>> senderIdentity(const QString&, const QString& userId) const override
    {
        return {userId.mid(1, 1).toUpper() + u"ương"_s, std::nullopt};
    }

    bool direct = false;
    QStringList pinned;
    std::vector<TimelineMessage> cached;
    QHash<QString, TimelineMessage> byId;
    bool refuseUnpin = false;
    QStringList unpinned;
};

// The message actions of the room service, held by the test: whether others' messages may be recalled, and what a
// recall answers.
class FakeActions final : public ThreadActionAccess
{
public:
    bool roomServiceExists() const override { return true; }
    bool canRedactOthers(const QString&) const override { return mayRedact; }
    bool isMessagePinned(const QString&, const QString&) const override { return false; }
    QCoro::Task<bool> togglePin(QString, QString) override { co_return true; }
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString) override
    {
        reactions.append(eventId + u' ' + key);
        co_return;
    }
    QCoro::Task<bool> deleteMessage(QString eventId, QString) override
    {
        recalled.append(eventId);
        if (recallFailure)
            throw std::runtime_error("M_FORBIDDEN: not allowed");
        co_return true;
    }
    QCoro::Task<bool> copyMessage(QObject*, TimelineMessage, QString) override { co_return true; }

    bool mayRedact = false;
    bool recallFailure = false;
    QStringList reactions;
    QStringList recalled;
};

class RightPaneTest : public ::testing::Test
{
protected:
    RightPaneTest()
    {
        resetThreadReadStateForAccountSwitch();
        auto& providers = *env.container;
        test::useThreadFakes(providers, facts, pages);
        setThreadMarkerClock([] { return kPaneNow; });
        workspace.setRooms({{kPaneRoom, false}});
        workspace.userId_ = kMe;
        controller = std::make_unique<WebWorkspaceController>(*env.container, &workspace, env.preferences(),
            std::nullopt);
        controller->onRoomSelected(kPaneRoom);
        clock = std::make_shared<ManualRoomServiceClock>(kPaneNow);
    }
    ~RightPaneTest() override
    {
        pane.reset();
        controller.reset();
        setThreadMarkerClock({});
        resetThreadReadStateForAccountSwitch();
    }

    // Bình's thread with a reply of someone else 5 minutes ago (unread), Chi's that the user answered.
    void seedThreads()
    {
        facts.threadMessages = {message(u"$r1"_s, u"@b:x"_s, u"Kế hoạch đi Đà Lạt"_s, 300),
            message(u"$r1a"_s, u"@c:x"_s, u"Đặt xe chưa?"_s, 5, u"$r1"_s),
            message(u"$r2"_s, u"@c:x"_s, u"Báo cáo quý"_s, 600),
            message(u"$r2a"_s, kMe, u"Xong rồi"_s, 120, u"$r2"_s)};
        facts.participated = {u"$r2"_s};
    }

    void open(RightPanelTab tab)
    {
        controller->setRightTab(tab);
        WebRightDetailPane::Dependencies dependencies;
        dependencies.providers = env.container.get();
        dependencies.threads = threads;
        dependencies.sends = sends;
        dependencies.actions = actions;
        dependencies.room = room;
        dependencies.clock = clock;
        RightPaneInputs inputs;
        inputs.roomId = kPaneRoom;
        inputs.onTabChanged = [this](RightPanelTab next) { controller->setRightTab(next); };
        inputs.onClose = [this] { controller->closeRightPane(); };
        pane = std::make_unique<WebRightDetailPane>(std::move(dependencies), inputs, *controller);
        pane->resize(380, 720);
        pane->show();
        settle();
    }

    void answer(size_t request, MatrixThreadsPage page)
    {
        pages.requests.at(request)->page = std::move(page);
        pages.requests.at(request)->answered.finish();
        settle();
    }

    WorkspaceEnvironment env;
    TestWorkspaceServices workspace;
    FakeThreadFacts facts;
    ControlledPages pages;
    std::shared_ptr<FakeThreadViewAccess> threads = std::make_shared<FakeThreadViewAccess>();
    std::shared_ptr<FakeThreadSendAccess> sends = std::make_shared<FakeThreadSendAccess>();
    std::shared_ptr<FakeRoomAccess> room = std::make_shared<FakeRoomAccess>();
    std::shared_ptr<FakeActions> actions = std::make_shared<FakeActions>();
    std::shared_ptr<ManualRoomServiceClock> clock;
    std::unique_ptr<WebWorkspaceController> controller;
    std::unique_ptr<WebRightDetailPane> pane;
};

TEST_F(RightPaneTest, TheThreadHeaderCountsUnreadThreadsAndMarkAllGoesWithThem)
{
    seedThreads();
    open(RightPanelTab::threads);
    answer(0, pageOf({u"$r1"_s, u"$r2"_s}, std::nullopt));
    EXPECT_EQ(pane->headerTitleText(), u"Threads · 1 mới"_s);
    EXPECT_TRUE(pane->unreadBadge()->isVisible());
    EXPECT_EQ(pane->unreadBadge()->text(), u"1"_s);
    EXPECT_TRUE(pane->markAllButton()->isVisible());
    EXPECT_EQ(pane->filterBox()->itemText(1), u"Unread (đã tải)  1"_s);
    ASSERT_EQ(pane->threadListModel()->cards().size(), 2u);
    EXPECT_EQ(pane->threadListModel()->cards()[0].info.threadRootId, u"$r1"_s);
    EXPECT_EQ(pane->threadListModel()->cards()[0].timeLabel, u"2:55 PM"_s);
    EXPECT_FALSE(pane->threadListModel()->cards()[0].senderInactive);

    pane->markAllThreadsRead();
    settle();
    EXPECT_EQ(pane->headerTitleText(), u"Threads"_s);
    EXPECT_FALSE(pane->unreadBadge()->isVisible());
    EXPECT_FALSE(pane->markAllButton()->isVisible());
}

TEST_F(RightPaneTest, FiltersShareOrKeepTheirPagesAndLoadMoreRunsOnce)
{
    seedThreads();
    open(RightPanelTab::threads);
    ASSERT_EQ(pages.requests.size(), 1u);
    answer(0, pageOf({u"$r1"_s, u"$r2"_s}, u"next"_s));

    // "all" and "unread" read one source: no request.
    pane->selectThreadFilter(u"unread"_s);
    pane->selectThreadFilter(u"all"_s);
    EXPECT_EQ(pages.requests.size(), 1u);
    // "my" asks once for its own first page, and never again once loaded.
    pane->selectThreadFilter(u"my"_s);
    ASSERT_EQ(pages.requests.size(), 2u);
    EXPECT_TRUE(pages.requests[1]->participatedOnly);
    answer(1, pageOf({u"$r2"_s}, std::nullopt));
    pane->selectThreadFilter(u"all"_s);
    EXPECT_EQ(pane->threadsNextBatch(), std::optional<QString>(u"next"_s));
    pane->selectThreadFilter(u"my"_s);
    pane->selectThreadFilter(u"all"_s);
    EXPECT_EQ(pages.requests.size(), 2u);

    // Two quick presses of load-more start one page; an empty page with a token ends the paging.
    pane->fetchThreads(true);
    pane->fetchThreads(true);
    ASSERT_EQ(pages.requests.size(), 3u);
    EXPECT_EQ(pages.requests[2]->from, std::optional<QString>(u"next"_s));
    answer(2, pageOf({}, u"again"_s));
    EXPECT_FALSE(pane->threadsHasMore());
    EXPECT_EQ(pane->threadListModel()->trailer(), ThreadListModel::Trailer::none);
}

TEST_F(RightPaneTest, ARootOfABannedSenderIsDimmedStruckAndLabelled)
{
    seedThreads();
    facts.memberships.insert(u"@b:x"_s, u"ban"_s);
    open(RightPanelTab::threads);
    answer(0, pageOf({u"$r1"_s, u"$r2"_s}, std::nullopt));
    const auto& cards = pane->threadListModel()->cards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].info.threadRootId, u"$r1"_s);
    EXPECT_TRUE(cards[0].senderInactive);
    EXPECT_EQ(cards[0].senderStatus, std::optional<QString>(u"Đã bị chặn"_s));
    EXPECT_FALSE(cards[1].senderInactive);
    EXPECT_EQ(cards[1].nameColor, threadUserColor(cards[1].info.rootSenderName, WidgetTheme::of(pane.get())));
}

TEST_F(RightPaneTest, OnlyComingBackToTheThreadsTabFetchesTheFirstPageAgain)
{
    seedThreads();
    open(RightPanelTab::pinned);
    EXPECT_TRUE(pages.requests.empty());
    controller->setRightTab(RightPanelTab::search);
    controller->setRightTab(RightPanelTab::roomInfo);
    settle();
    EXPECT_TRUE(pages.requests.empty());
    controller->setRightTab(RightPanelTab::threads);
    settle();
    ASSERT_EQ(pages.requests.size(), 1u);
    EXPECT_FALSE(pages.requests[0]->from);
    answer(0, pageOf({u"$r1"_s}, u"next"_s));
    controller->setRightTab(RightPanelTab::pinned);
    controller->setRightTab(RightPanelTab::threads);
    settle();
    ASSERT_EQ(pages.requests.size(), 2u);
    EXPECT_FALSE(pages.requests[1]->from);
}

struct EmptyCase
{
    const char* what;
    const char* filter;
    bool serverRoots;
    std::optional<const char*> nextBatch;
    const char* title;
};

class RightPaneEmptyStates : public RightPaneTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(RightPaneEmptyStates, TitleTellsWhetherTheListIsOnlyPartlyLoaded)
{
    const EmptyCase& row = GetParam();
    // Only a thread the user took part in and has read: nothing for "unread", nothing but it for "my".
    facts.threadMessages = {message(u"$r2"_s, u"@c:x"_s, u"Báo cáo quý"_s, 600),
        message(u"$r2a"_s, kMe, u"Xong rồi"_s, 120, u"$r2"_s)};
    if (QString::fromUtf8(row.filter) == u"my"_s)
        facts.threadMessages.clear();
    open(RightPanelTab::threads);
    std::optional<QString> next;
    if (row.nextBatch)
        next = QString::fromUtf8(*row.nextBatch);
    answer(0, pageOf(row.serverRoots ? QStringList{u"$r2"_s} : QStringList{}, next));
    if (QString::fromUtf8(row.filter) != u"all"_s) {
        pane->selectThreadFilter(QString::fromUtf8(row.filter));
        settle();
        if (QString::fromUtf8(row.filter) == u"my"_s)
            answer(1, pageOf(row.serverRoots ? QStringList{u"$r2"_s} : QStringList{}, next));
    }
    EXPECT_EQ(pane->emptyTitle()->text(), QString::fromUtf8(row.title));
    EXPECT_EQ(pane->emptyLoadMore()->isVisible(), row.nextBatch.has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, RightPaneEmptyStates, ::testing::Values(
    EmptyCase{"unread with loaded roots", "unread", true, std::nullopt, "Chưa có luồng chưa đọc trong phần đã tải"},
    EmptyCase{"unread with a further page", "unread", false, "next", "Chưa có luồng chưa đọc trong phần đã tải"},
    EmptyCase{"unread nothing loaded", "unread", false, std::nullopt, "Không có luồng chưa đọc"},
    EmptyCase{"my nothing at all", "my", false, std::nullopt, "Bạn chưa tham gia luồng nào"}),
    CaseName{});

TEST_F(RightPaneTest, AReplyLoadBelongsToItsOwnThread)
{
    seedThreads();
    open(RightPanelTab::threads);
    answer(0, pageOf({u"$r1"_s, u"$r2"_s}, std::nullopt));
    // Chi's thread loads at once; Bình's waits.
    pane->openThreadFromList(u"$r2"_s);
    settle();
    EXPECT_FALSE(pane->threadRepliesLoading());
    pane->backToThreadList();
    threads->holdPages = std::make_shared<Gate>();
    pane->openThreadFromList(u"$r1"_s);
    settle();
    EXPECT_TRUE(pane->threadRepliesLoading());
    EXPECT_TRUE(pane->conversation()->olderButton()->isHidden() || !pane->conversation()->olderButton()->isEnabled());
    // Back on Chi's thread, nothing is loading there.
    pane->backToThreadList();
    pane->openThreadFromList(u"$r2"_s);
    settle();
    EXPECT_FALSE(pane->threadRepliesLoading());
    EXPECT_FALSE(pane->conversation()->loadingRow()->isVisible());
    threads->holdPages->open();
    settle();
    EXPECT_FALSE(pane->threadRepliesLoading());
    EXPECT_EQ(OpenThreadRegistry::isOpen(kPaneRoom, u"$r2"_s), true);
    pane.reset();
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kPaneRoom, u"$r2"_s));
}

TEST_F(RightPaneTest, TheBarOverTheReplyUnderThePointerQuotesIt)
{
    seedThreads();
    threads->cachedReplies = {message(u"$r1a"_s, u"@c:x"_s, u"Đặt xe chưa?"_s, 5, u"$r1"_s),
        message(u"$r1b"_s, u"@b:x"_s, u"Đặt rồi"_s, 4, u"$r1"_s)};
    open(RightPanelTab::threads);
    answer(0, pageOf({u"$r1"_s}, std::nullopt));
    pane->openThreadFromList(u"$r1"_s);
    settle();
    PaneThreadConversation* conversation = pane->conversation();
    ASSERT_EQ(conversation->replies().size(), 2u);
    EXPECT_EQ(conversation->countLine()->text(), u"2 PHẢN HỒI"_s);
    EXPECT_EQ(conversation->dateLine()->text(), u"Hôm nay, 18/12"_s);

    const QRect second = conversation->list()->rowRect(u"$r1b"_s);
    ASSERT_FALSE(second.isEmpty());
    conversation->hoverAt(second.center());
    EXPECT_TRUE(conversation->hoverToolbar()->isVisible());
    EXPECT_EQ(conversation->hoveredEventId(), u"$r1b"_s);
    conversation->hoverToolbar()->findChild<QAbstractButton*>(u"thread_pane_hover_quote"_s)->click();
    ASSERT_TRUE(pane->composerState().replyTarget());
    EXPECT_EQ(pane->composerState().replyTarget()->eventId, u"$r1b"_s);
    EXPECT_TRUE(conversation->composer()->quoteBox()->isVisible());

    conversation->hoverAt(QPoint(5, conversation->list()->viewport()->height() + 50));
    EXPECT_FALSE(conversation->hoverToolbar()->isVisible());
}

QStringList menuEntries(PaneThreadConversation* conversation)
{
    QStringList entries;
    if (auto* menu = conversation->findChild<QMenu*>(u"thread_pane_message_menu"_s)) {
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                entries.append(action->text());
        delete menu;
    }
    return entries;
}

TEST_F(RightPaneTest, RecallIsOfferedByRightAsksFirstAndSaysWhenItFailed)
{
    seedThreads();
    TimelineMessage mine = message(u"$mine"_s, kMe, u"Của tôi"_s, 3, u"$r1"_s);
    TimelineMessage theirs = message(u"$theirs"_s, u"@c:x"_s, u"Của Chi"_s, 4, u"$r1"_s);
    threads->cachedReplies = {theirs, mine};
    open(RightPanelTab::threads);
    answer(0, pageOf({u"$r1"_s}, std::nullopt));
    pane->openThreadFromList(u"$r1"_s);
    settle();
    PaneThreadConversation* conversation = pane->conversation();

    conversation->showMessageMenu(theirs, QPoint(10, 10));
    EXPECT_FALSE(menuEntries(conversation).contains(u"Thu hồi tin nhắn"_s));
    clock->advance(std::chrono::milliseconds(450));
    // One right click reaches two places: a second menu within 400 ms does not open.
    conversation->showMessageMenu(mine, QPoint(10, 10));
    conversation->showMessageMenu(mine, QPoint(10, 10));
    EXPECT_EQ(conversation->findChildren<QMenu*>(u"thread_pane_message_menu"_s).size(), 1);
    const QStringList entries = menuEntries(conversation);
    EXPECT_TRUE(entries.contains(u"Thu hồi tin nhắn"_s));
    EXPECT_TRUE(entries.contains(u"Trích dẫn trả lời"_s));
    EXPECT_TRUE(entries.contains(u"Sao chép tin nhắn"_s));
    EXPECT_TRUE(entries.contains(u"Ghim tin nhắn"_s));
    EXPECT_FALSE(entries.contains(u"Tạo việc / Lịch"_s)); // no task dialog in this build

    // Cancelled: nothing is recalled. Confirmed and refused: the failure is said.
    QStringList asked;
    bool answerYes = false;
    conversation->setConfirm([&](QWidget*, const QString& question) {
        asked.append(question);
        return answerYes;
    });
    conversation->recall(mine);
    settle();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(actions->recalled.isEmpty());
    answerYes = true;
    actions->recallFailure = true;
    conversation->recall(mine);
    settle();
    EXPECT_EQ(actions->recalled, QStringList{u"$mine"_s});
    EXPECT_TRUE(VanuToast::shownLines().join(u' ').startsWith(u"Không thể thu hồi tin nhắn:"_s))
        << VanuToast::shownLines().join(u' ').toStdString();
}

// Without a confirmation of the caller's own, the recall asks in a box laid inside the window and centred over the
// whole of it (not in a window of its own, which without a window manager opens at the screen's corner).
TEST_F(RightPaneTest, TheRecallQuestionStandsCentredInsideTheWindow)
{
    seedThreads();
    TimelineMessage mine = message(u"$mine"_s, kMe, u"Của tôi"_s, 3, u"$r1"_s);
    threads->cachedReplies = {mine};
    open(RightPanelTab::threads);
    answer(0, pageOf({u"$r1"_s}, std::nullopt));
    pane->openThreadFromList(u"$r1"_s);
    settle();
    PaneThreadConversation* conversation = pane->conversation();
    QWidget* window = conversation->window();
    conversation->recall(mine);
    settle();
    auto* box = window->findChild<QMessageBox*>(u"thread_pane_recall_confirmation"_s);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isWindow());
    const QPoint centre = window->mapFromGlobal(box->mapToGlobal(box->rect().center()));
    EXPECT_LE(std::abs(centre.x() - window->width() / 2), 1);
    EXPECT_LE(std::abs(centre.y() - window->height() / 2), 1);
    box->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_TRUE(actions->recalled.isEmpty());

    conversation->recall(mine);
    settle();
    box = window->findChild<QMessageBox*>(u"thread_pane_recall_confirmation"_s);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
    settle();
    EXPECT_EQ(actions->recalled, QStringList{u"$mine"_s});
}

TEST_F(RightPaneTest, PinnedTabCountsEveryPinAndShowsWhatItCan)
{
    TimelineMessage image = message(u"$img"_s, u"@b:x"_s, QString(), 30);
    image.type = MessageType::image;
    image.senderName = u"@b:x"_s;
    TimelineMessage recalled = message(u"$gone"_s, u"@c:x"_s, u"đã xoá"_s, 20);
    recalled.isRedacted = true;
    room->pinned = {u"$img"_s, u"$gone"_s, u"$unknown"_s};
    room->cached = {image, recalled};
    open(RightPanelTab::pinned);
    PanePinnedView* pinned = pane->pinnedView();
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pane->headerTitleText(), u"Tin nhắn đã ghim"_s);
    EXPECT_EQ(pinned->header()->text(), u"Tin nhắn đã ghim (3)"_s);
    ASSERT_EQ(pinned->cards().size(), 1u);
    EXPECT_EQ(pinned->olderLine()->text(), u"+ 2 tin nhắn ghim cũ hơn"_s);
    const QList<QLabel*> labels = pinned->cards()[0]->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels)
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"[Tệp đính kèm]"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(PanePinnedView::senderLabel(image)));
    EXPECT_NE(PanePinnedView::senderLabel(image), u"@b:x"_s);

    // A refused unpin keeps the card and says why.
    room->refuseUnpin = true;
    pinned->unpin(u"$img"_s);
    settle();
    // The toast wraps its text over the narrow window's lines.
    EXPECT_EQ(VanuToast::shownLines().join(u' '), u"Bạn không có quyền bỏ ghim tin nhắn trong phòng này."_s);
    EXPECT_EQ(pinned->cards().size(), 1u);
}

TEST_F(RightPaneTest, RoomInfoTitleFollowsTheKindOfRoomAndAHitOutsideThreadsJumps)
{
    room->direct = true;
    open(RightPanelTab::roomInfo);
    EXPECT_EQ(pane->headerTitle()->toolTip(), u"Thông tin cuộc trò chuyện"_s);
    room->direct = false;
    controller->setRightTab(RightPanelTab::search);
    settle();
    controller->setRightTab(RightPanelTab::roomInfo);
    settle();
    EXPECT_EQ(pane->headerTitle()->toolTip(), u"Thông tin phòng & Thành viên"_s);

    controller->setRightTab(RightPanelTab::search);
    settle();
    MessageSearchHit hit;
    hit.roomId = kPaneRoom;
    hit.eventId = u"$main"_s;
    pane->selectSearchHit(hit);
    EXPECT_EQ(controller->rightTab(), std::optional<RightPanelTab>(RightPanelTab::search));
    const std::optional<JumpToEventTarget> jump = env.container->read(chatJumpToEventProvider).value();
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->eventId, u"$main"_s);
}

} // namespace
} // namespace zv::test
