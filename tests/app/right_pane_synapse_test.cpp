// The workspace's right pane inside the signed-in shell against the local homeserver: Bob's room has two threads
// and a pinned message; Alice opens the room in a wide window and the conversation's toggles open the pane. Her
// thread reply carries the thread relation Bob reads back, each thread keeps its own draft, the pinned tab counts
// a pin it cannot show, a refused unpin says why, and a search hit inside a thread opens that thread in the pane.
#include "core/matrix/threads/open_thread_registry.h"
#include "features/right_pane/pane_pinned_view.h"
#include "features/right_pane/pane_thread_composer_state.h"
#include "features/right_pane/pane_thread_conversation.h"
#include "features/right_pane/web_right_detail_pane.h"
#include "features/chat_cards/create_task_dialog.h"
#include "features/room_info/room_info_tab.h"
#include "features/thread_widgets/thread_message_list.h"
#include "features/thread_list/thread_list_model.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/vanu_toast.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class RightPaneOverAccount : public test::ShellOverAccountFixture
{
protected:
    static QString send(const test::TestUser& user, const QString& roomId, const QString& txn, nlohmann::json content)
    {
        return platform::json::readString(
            call(user, "PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, txn}, std::move(content)),
            "event_id");
    }

    static nlohmann::json threaded(const char* body, const QString& root)
    {
        return {{"msgtype", "m.text"}, {"body", body},
                {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root.toStdString()}}}};
    }

    WebRightDetailPane* pane() const { return shown<WebRightDetailPane>(); }

    void shootBoth(const QString& name)
    {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            setMode(mode);
            EXPECT_TRUE(shoot(name + (mode == ThemeMode::dark ? u"-dark"_s : u"-light"_s)));
        }
        setMode(ThemeMode::light);
    }
};

TEST_F(RightPaneOverAccount, ThreadsPinsAndSearchOfARoomInTheRightPane)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"pane-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"pane-bob"_s), 60s);
    const QString room = createRoomAs(bob, {{"name", "Nhóm Thiết kế"}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);
    const QString rootOne = send(bob, room, u"t1"_s, {{"msgtype", "m.text"}, {"body", "Bản thiết kế trang chủ"}});
    send(bob, room, u"t1r"_s, threaded("Mọi người xem giúp bản nháp", rootOne));
    const QString rootTwo = send(bob, room, u"t2"_s, {{"msgtype", "m.text"}, {"body", "Kế hoạch tuần sau"}});
    send(bob, room, u"t2r"_s, threaded("Thứ hai họp lúc 9 giờ", rootTwo));
    const QString duty = send(bob, room, u"p1"_s, {{"msgtype", "m.text"}, {"body", "Lịch trực tuần này"}});
    call(bob, "PUT", {u"rooms"_s, room, u"state"_s, u"m.room.pinned_events"_s, QString()},
         nlohmann::json{{"pinned", nlohmann::json::array({duty.toStdString(), "$never-seen:localhost"})}});

    signIn(alice);
    show(u"/"_s, QSize(1280, 800));
    auto* scaffold = shown<WebDesktopScaffold>();
    ASSERT_NE(scaffold, nullptr);
    WebWorkspaceController& workspace = scaffold->controller();
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomById(room) != nullptr; }, 60s));
    workspace.onRoomSelected(room);
    // A thread summary of the conversation opens the pane on that thread at once, not on the list.
    workspace.openThreadFromConversation(room, rootTwo);
    settle();
    ASSERT_NE(pane(), nullptr);
    EXPECT_EQ(pane()->roomId(), room);
    EXPECT_EQ(pane()->activeThreadRootId(), std::optional<QString>(rootTwo));
    EXPECT_EQ(pane()->currentContent(), pane()->conversation());
    ASSERT_TRUE(test::waitUntil([&] { return pane()->conversation()->replies().size() == 1; }, 60s));
    // The conversation's threads button shows the list.
    pane()->backToThreadList();
    workspace.toggleThreads();
    workspace.toggleThreads();
    settle();
    ASSERT_NE(pane(), nullptr);

    // The thread list: both threads, newest activity first.
    ASSERT_TRUE(test::waitUntil([&] { return pane()->threadListModel()->cards().size() == 2; }, 60s));
    EXPECT_EQ(pane()->threadListModel()->cards().front().info.threadRootId, rootTwo);
    EXPECT_TRUE(pane()->headerTitle()->text().startsWith(u"Threads"_s));
    shootBoth(u"right-pane-threads"_s);

    // The open thread: root, Bob's reply, and Alice's reply carrying the thread relation.
    pane()->openThreadFromList(rootOne);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(room, rootOne));
    PaneThreadConversation* conversation = pane()->conversation();
    ASSERT_TRUE(test::waitUntil([&] { return conversation->root() && conversation->replies().size() == 1; }, 60s));
    EXPECT_EQ(pane()->headerTitle()->text(), u"Thread"_s);
    PaneThreadComposerState& composer = pane()->composerState();
    composer.controller().setText(u"Đã xem, ổn rồi"_s);
    test::runTask(composer.send(rootOne), 60s);
    EXPECT_TRUE(composer.controller().text().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return conversation->replies().size() == 2; }, 60s));
    const QString aliceReply = conversation->replies().back().eventId;
    ASSERT_TRUE(aliceReply.startsWith(u'$'));
    const nlohmann::json relation = call(bob, "GET", {u"rooms"_s, room, u"event"_s, aliceReply})["content"]["m.relates_to"];
    EXPECT_EQ(relation["rel_type"], "m.thread");
    EXPECT_EQ(relation["event_id"], rootOne.toStdString());
    // The bar over Bob's reply quotes it in the composer.
    const QString bobReply = conversation->replies().front().eventId;
    conversation->hoverAt(conversation->list()->rowRect(bobReply).center());
    ASSERT_TRUE(conversation->hoverToolbar()->isVisible());
    conversation->hoverToolbar()->findChild<QAbstractButton*>(u"thread_pane_hover_quote"_s)->click();
    ASSERT_TRUE(composer.replyTarget());
    EXPECT_EQ(composer.replyTarget()->eventId, bobReply);
    composer.controller().setText(u"Mình sẽ sửa phần đầu"_s);
    shootBoth(u"right-pane-open-thread"_s);
    composer.clearReply();
    composer.controller().clear();
    // The message menu's "Tạo việc / Lịch" opens the task dialog with the reply's text.
    conversation->showMessageMenu(conversation->replies().front(), conversation->mapToGlobal(QPoint(40, 40)));
    auto* menu = conversation->findChild<QMenu*>(u"thread_pane_message_menu"_s);
    ASSERT_NE(menu, nullptr);
    QAction* createTask = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == u"Tạo việc / Lịch"_s)
            createTask = action;
    }
    ASSERT_NE(createTask, nullptr);
    createTask->trigger();
    menu->close();
    CreateTaskDialog* taskDialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // It opens inside the window, over a barrier.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (CreateTaskDialog* dialog : top->findChildren<CreateTaskDialog*>()) {
                if (dialog->isVisible())
                    taskDialog = dialog;
            }
        }
        return taskDialog != nullptr;
    }, 10s));
    EXPECT_NE(taskDialog->aiFillButton(), nullptr);
    taskDialog->reject();
    settle();

    // Each thread keeps its own draft.
    composer.controller().setText(u"nháp của luồng một"_s);
    pane()->backToThreadList();
    pane()->openThreadFromList(rootTwo);
    EXPECT_TRUE(composer.controller().text().isEmpty());
    composer.controller().setText(u"nháp của luồng hai"_s);
    pane()->backToThreadList();
    pane()->openThreadFromList(rootOne);
    EXPECT_TRUE(test::waitUntil([&] { return composer.controller().text() == u"nháp của luồng một"_s; }, 30s))
        << composer.controller().text().toStdString();
    pane()->backToThreadList();
    pane()->openThreadFromList(rootTwo);
    EXPECT_TRUE(test::waitUntil([&] { return composer.controller().text() == u"nháp của luồng hai"_s; }, 30s))
        << composer.controller().text().toStdString();
    composer.controller().clear();
    pane()->backToThreadList();

    // The pinned tab: two pins, one the client never saw.
    workspace.toggleRightTab(RightPanelTab::pinned);
    settle();
    ASSERT_NE(pane(), nullptr);
    ASSERT_NE(pane()->pinnedView(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return pane()->pinnedView()->shown().size() == 1; }, 60s));
    EXPECT_EQ(pane()->pinnedView()->header()->text(), u"Tin nhắn đã ghim (2)"_s);
    EXPECT_EQ(pane()->pinnedView()->olderLine()->text(), u"+ 1 tin nhắn ghim cũ hơn"_s);
    EXPECT_EQ(pane()->headerTitle()->text(), u"Tin nhắn đã ghim"_s);
    shootBoth(u"right-pane-pinned"_s);
    // Alice may not change the room's pins: the card stays and the refusal is shown.
    test::runTask(pane()->pinnedView()->unpin(duty), 60s);
    EXPECT_TRUE(VanuToast::shownLines().contains(u"Bạn không có quyền bỏ ghim tin nhắn trong phòng này."_s))
        << VanuToast::shownLines().join(u" | "_s).toStdString();
    EXPECT_EQ(pane()->pinnedView()->shown().size(), 1u);

    // The room information tab (its content comes from elsewhere).
    workspace.setRightTab(RightPanelTab::roomInfo);
    settle();
    EXPECT_EQ(pane()->headerTitle()->text(), u"Thông tin phòng & Thành viên"_s);
    // Its content is the room information tab of this room: Alice is a member of Bob's group.
    auto* info = pane()->findChild<RoomInfoTab*>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->roomId(), room);
    EXPECT_FALSE(info->isDirect());
    ASSERT_TRUE(test::waitUntil([&] { return info->roleChipText() == u"Thành viên"_s; }, 30s))
        << info->roleChipText().toStdString();
    shootBoth(u"right-pane-room-info"_s);

    // The search tab: a hit inside a thread opens that thread in the pane at the hit.
    workspace.setRightTab(RightPanelTab::search);
    settle();
    ASSERT_NE(pane()->searchField(), nullptr);
    pane()->searchField()->setText(u"  ổn rồi "_s);
    EXPECT_EQ(pane()->searchQuery(), u"ổn rồi"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !pane()->searchResults()->hits().isEmpty(); }, 60s));
    shootBoth(u"right-pane-search"_s);
    const MessageSearchHit hit = pane()->searchResults()->hits().front();
    ASSERT_EQ(hit.threadRootId, std::optional<QString>(rootOne));
    pane()->selectSearchHit(hit);
    settle();
    EXPECT_EQ(workspace.rightTab(), std::optional<RightPanelTab>(RightPanelTab::threads));
    EXPECT_EQ(pane()->activeThreadRootId(), std::optional<QString>(rootOne));
    EXPECT_EQ(pane()->threadFocusEventId(), std::optional<QString>(hit.eventId));
    ASSERT_NE(pane()->focusedThreadView(), nullptr);
    EXPECT_EQ(pane()->currentContent(), pane()->focusedThreadView());

    // Closing the pane forgets which thread it showed.
    QPointer<WebRightDetailPane> closing = pane();
    workspace.closeRightPane();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_TRUE(closing.isNull());
    EXPECT_FALSE(OpenThreadRegistry::isOpen(room, rootOne));
}

} // namespace
} // namespace zv
