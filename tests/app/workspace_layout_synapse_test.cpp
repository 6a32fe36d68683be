// The wide-window workspace at the window sizes people use (1440 × 900, 1280 × 800 and 820 × 600), over a real
// account on the local homeserver: the room list, a group conversation with its readers and the room information
// pane, in both themes. What the panes show at each size is checked (the room's name is readable, the room list
// gives way in a small window), and each picture is saved for a person to look at.
#include "app/root_view.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/chat_room/chat_room_header.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/room_info/room_info_tab.h"
#include "features/workspace_rooms/web_room_list_pane.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/tooltip_delay.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kRoomName = u"Dự án Logistics miền Bắc"_s;

class WorkspaceLayoutOverAccount : public test::ShellOverAccountFixture
{
protected:
    static QString send(const test::TestUser& user, const QString& roomId, const QString& txn, const char* body)
    {
        return platform::json::readString(call(user, "PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, txn},
                                               nlohmann::json{{"msgtype", "m.text"}, {"body", body}}),
                                          "event_id");
    }

    static void readUpTo(const test::TestUser& user, const QString& roomId, const QString& eventId)
    {
        call(user, "POST", {u"rooms"_s, roomId, u"receipt"_s, u"m.read"_s, eventId}, nlohmann::json::object());
    }

    // The room's name as the header paints it in its width.
    QString paintedTitle(ChatDetailScreen* screen) const
    {
        auto* title = screen->header()->findChild<QWidget*>(u"chat_header_title"_s);
        if (!title)
            return {};
        return QFontMetrics(title->font()).elidedText(screen->header()->titleText(), Qt::ElideRight, title->width());
    }

    // The whole name in a window of 1280 px or more; in a smaller one, the name's first two words and more.
    void expectReadableTitle(ChatDetailScreen* screen, int windowWidth) const
    {
        const QString painted = paintedTitle(screen);
        if (windowWidth >= 1280)
            EXPECT_EQ(painted.toStdString(), kRoomName.toStdString());
        else
            EXPECT_GE(painted.size(), 12) << painted.toStdString();
    }

    void shootBoth(const QString& name)
    {
        for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
            setMode(mode);
            EXPECT_TRUE(shoot(name + (mode == ThemeMode::dark ? u"-dark"_s : u"-light"_s)));
        }
    }
};

TEST_F(WorkspaceLayoutOverAccount, TheRoomListConversationAndRoomInformationAtThreeWindowSizes)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"layout-alice"_s), 60s);
    const test::TestUser bao = test::runTask(test::registerUser(u"layout-bao"_s), 60s);
    const test::TestUser chi = test::runTask(test::registerUser(u"layout-chi"_s), 60s);
    setDisplayName(alice, u"Alice Nguyễn"_s);
    setDisplayName(bao, u"Bảo Trần"_s);
    setDisplayName(chi, u"Chi Lê"_s);
    const QString room = createRoomAs(bao, {{"name", kRoomName.toStdString()}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString(),
                                                                              chi.userId.toStdString()})}});
    join(alice, room);
    join(chi, room);
    send(bao, room, u"l1"_s, "Chào cả nhóm, tuần này mình chốt lịch giao hàng cho các tỉnh phía Bắc nhé");
    send(chi, room, u"l2"_s, "Mình gửi bảng tuyến đường chiều nay");
    const QString early = send(bao, room, u"l3"_s, "Nhớ ghi chú kho Bắc Ninh đóng cửa thứ bảy");
    const QString own = platform::json::readString(
        call(alice, "PUT", {u"rooms"_s, room, u"send"_s, u"m.room.message"_s, u"l4"_s},
             nlohmann::json{{"msgtype", "m.text"}, {"body", "Ok, mình sẽ xem lại chi phí vận chuyển"}}),
        "event_id");
    const QString latest = send(bao, room, u"l5"_s, "Cảm ơn mọi người!");
    // Chi has read up to an earlier message, Bảo to the newest.
    readUpTo(chi, room, early);
    readUpTo(bao, room, latest);

    signIn(alice);
    show(u"/"_s, QSize(1440, 900));
    auto* scaffold = shown<WebDesktopScaffold>();
    ASSERT_NE(scaffold, nullptr);
    WebWorkspaceController& workspace = scaffold->controller();
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomById(room) != nullptr; }, 60s));
    workspace.onRoomSelected(room);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* screen = shown<ChatDetailScreen>();
        return screen && screen->header()->titleText() == kRoomName;
    }, 30s));
    auto* screen = shown<ChatDetailScreen>();

    struct Size
    {
        QSize window;
        const char* name;
    };
    for (const Size& size : {Size{{1440, 900}, "1440x900"}, Size{{1280, 800}, "1280x800"}, Size{{820, 600}, "820x600"}}) {
        SCOPED_TRACE(size.name);
        const QString name = QString::fromLatin1(size.name);
        root_->resize(size.window);
        workspace.closeRightPane();
        settle();
        // The room list and the conversation.
        EXPECT_GE(scaffold->roomListHost()->width(), 260);
        expectReadableTitle(screen, size.window.width());
        shootBoth(u"workspace-layout-"_s + name);
        // The pointer over the user's own message: its quick-reaction bar, whole, inside the list.
        auto* view = static_cast<ChatMessageView*>(screen->messageList()->view());
        const auto* model = static_cast<const ChatMessageModel*>(view->model());
        const QRect ownRow = view->rowRect(model->rowOf(own));
        QTest::mouseMove(view->viewport(), ownRow.center());
        settle();
        bool barShown = false;
        int barRight = 0;
        for (int y = ownRow.top(); y <= ownRow.bottom(); y += 2) {
            for (int x = ownRow.left(); x <= ownRow.right(); x += 2) {
                const ToolTipSpot spot = view->toolTipSpotAt(QPoint(x, y));
                if (!spot.region.isEmpty() && (spot.text == u"Thả tim"_s || spot.text == u"Trả lời"_s)) {
                    barShown = true;
                    barRight = std::max(barRight, spot.region.right());
                }
            }
        }
        EXPECT_TRUE(barShown);
        EXPECT_LT(barRight, view->viewport()->width() - view->verticalScrollBar()->width() / 2);
        shootBoth(u"workspace-layout-hover-"_s + name);
        QTest::mouseMove(screen->header(), QPoint(5, 5));

        // With the room information open beside the conversation.
        workspace.setRightTab(RightPanelTab::roomInfo);
        settle();
        ASSERT_TRUE(test::waitUntil([&] { return scaffold->findChild<RoomInfoTab*>() != nullptr; }, 30s));
        settle();
        shootBoth(u"workspace-layout-info-"_s + name);
        expectReadableTitle(screen, size.window.width());
    }
    // A small window gives the conversation the room the room list can spare.
    root_->resize(820, 600);
    workspace.closeRightPane();
    settle();
    EXPECT_LT(scaffold->roomListHost()->width(), 360);
}

} // namespace
} // namespace zv
