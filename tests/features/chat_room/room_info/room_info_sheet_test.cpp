// The room info sheet over services the test records: the head, rows and taps for the personal room, a group
// and a direct chat; "Đánh dấu đã đọc" and leaving with their messages and the checks made after each wait.
#include "features/chat_room/members/room_member_list_model.h"
#include "features/chat_room/members/room_member_services.h"
#include "features/chat_room/members/room_member_snapshot_section.h"
#include "features/chat_room/room_info/room_info_actions.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "features/chat_room/room_info/room_info_sheet.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

const QString kRoom = u"!room:vanu.example"_s;

class RecordingRoomInfoServices : public RoomInfoServices
{
public:
    bool roomServiceExists() const override { return exists; }
    bool isPersonalRoom(const QString& roomId) const override { return personal && roomId == kRoom; }
    int unreadThreadCount(const QString&) const override { return unreadThreads; }
    QCoro::Task<bool> markAsRead(QString roomId) override
    {
        marked.append(roomId);
        co_await QCoro::sleepFor(5ms);
        co_return markResult;
    }
    QCoro::Task<void> markAllThreadsOpened(QString roomId) override
    {
        threadsMarked.append(roomId);
        if (threadsFail)
            throw std::runtime_error("thread state unavailable");
        co_return;
    }
    QCoro::Task<bool> leaveRoom(QString roomId) override
    {
        left.append(roomId);
        co_await QCoro::sleepFor(5ms);
        if (switchAccountWhileLeaving)
            ++generation;
        if (leaveFails)
            throw std::runtime_error("boom");
        co_return leaveResult;
    }
    qint64 sessionGeneration() const override { return generation; }
    std::optional<RoomNotifyState> notifyState(const QString&) const override { return notify; }
    QCoro::Task<void> setNotifyState(QString, RoomNotifyState state) override
    {
        co_await QCoro::sleepFor(5ms);
        if (notifyFails)
            throw std::runtime_error("boom");
        notifySet.append(state);
        notify = state;
    }

    std::optional<RoomNotifyState> notify = RoomNotifyState::notify;
    bool notifyFails = false;
    QList<RoomNotifyState> notifySet;
    bool exists = true;
    bool personal = false;
    int unreadThreads = 0;
    bool markResult = true;
    bool threadsFail = false;
    bool leaveResult = true;
    bool leaveFails = false;
    bool switchAccountWhileLeaving = false;
    qint64 generation = 1;
    QStringList marked;
    QStringList threadsMarked;
    QStringList left;
};

// A group of three with a moderator, read from memory; nothing changes memberships here.
class ThreeMembers : public RoomMemberServices
{
public:
    QString ownUserId() const override { return u"@an:vanu.example"_s; }
    bool hasRoom(const QString&) const override { return true; }
    int powerLevel(const QString&, const QString& userId) const override
    {
        return userId == ownUserId() ? 100 : (userId.startsWith(u"@binh"_s) ? 50 : 0);
    }
    bool canKick(const QString&) const override { return true; }
    QString memberDisplayName(const QString&, const QString& userId) const override { return userId.mid(1, 4); }
    std::optional<QString> memberAvatarUrl(const QString&, const QString&) const override { return std::nullopt; }
    std::optional<RoomMembersSnapshot> liveSnapshot(const QString&) const override
    {
        return RoomMembersSnapshot::of({{u"@an:vanu.example"_s, matrix::Membership::Join},
            {u"@binh:vanu.example"_s, matrix::Membership::Join}, {u"@chi:vanu.example"_s, matrix::Membership::Invite}},
            QDateTime::currentDateTime(), true);
    }
    std::optional<AutoMemberLoadState> autoLoadState(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> kick(QString, QString) override { co_return; }
    QCoro::Task<void> ban(QString, QString) override { co_return; }
    QCoro::Task<void> unban(QString, QString) override { co_return; }
    QCoro::Task<QString> createDM(QString) override { co_return QString(); }
};

class RoomInfoSheetTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_.resize(480, 860);
        screen_ = new QWidget(&window_);
        screen_->setGeometry(window_.rect());
        window_.show();
        services_ = std::make_shared<RecordingRoomInfoServices>();
    }

    RoomInfoSheet* open(RoomInfoSheet::Options options)
    {
        options.roomId = kRoom;
        options.onSearch = [this] { ++searches_; };
        options.onVaultFilter = [this](int filter) { filters_.append(filter); };
        options.onLeft = [this] { ++leaves_; };
        return RoomInfoSheet::show(screen_, services_, std::move(options));
    }

    std::function<void(bool)> recordThreads()
    {
        return [this](bool unreadOnly) { threadOpens_.append(unreadOnly); };
    }

    static QStringList titles(const RoomInfoSheet& sheet)
    {
        QStringList result;
        for (const RoomInfoRow* row : sheet.rows())
            result.append(row->look().title);
        return result;
    }

    // Taps a row and waits until the sheet is gone and the row's action ran.
    void tap(QPointer<RoomInfoSheet> sheet, const QString& title)
    {
        RoomInfoRow* row = sheet->row(title);
        ASSERT_NE(row, nullptr) << title.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(waitUntilDeleted(sheet));
        QCoreApplication::processEvents();
    }

    QString snackOn(QWidget* page) const
    {
        const SnackBarOverlay* overlay = SnackBarOverlay::current(page);
        return overlay ? overlay->text() : QString();
    }

    LeaveRoomDialog* openDialog() const
    {
        LeaveRoomDialog* dialog = nullptr;
        waitUntil([&] {
            dialog = screen_->findChild<LeaveRoomDialog*>();
            return dialog != nullptr;
        });
        return dialog;
    }

    QString themeName() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }

    WorkspaceEnvironment env_;
    QWidget window_;
    QWidget* screen_ = nullptr;
    std::shared_ptr<RecordingRoomInfoServices> services_;
    int searches_ = 0;
    int leaves_ = 0;
    QList<int> filters_;
    QList<bool> threadOpens_;
};

TEST_P(RoomInfoSheetTest, ThePersonalRoomOffersItsFiltersAndNothingToLeaveOrMark)
{
    services_->personal = true;
    services_->unreadThreads = 4;
    QPointer<RoomInfoSheet> sheet = open({.chatName = u"Cloud của tôi"_s, .isGroup = true,
        .onOpenThreads = recordThreads()});
    EXPECT_TRUE(sheet->isSelfChat());
    EXPECT_FALSE(sheet->isGroup());
    EXPECT_EQ(sheet->statusText(), u"Cloud của tôi • Kho lưu trữ riêng tư"_s);
    EXPECT_EQ(titles(*sheet), (QStringList{u"Ảnh & Video đã lưu"_s, u"Tệp & Tài liệu đã lưu"_s,
        u"Liên kết đã lưu"_s}));
    // The AI tools, search, pinned and the (not yet built) settings; nothing to notify, add, or wall.
    QStringList labels;
    for (const RoomInfoAction* action : sheet->actions())
        labels.append(action->text());
    EXPECT_EQ(labels, (QStringList{u"Vanu AI"_s, u"Tìm kiếm"_s, u"Đã ghim"_s, u"Cài đặt"_s}));
    EXPECT_DOUBLE_EQ(sheet->sheet()->extent(), 0.75);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_info_self_"_s + themeName()));

    tap(sheet, u"Tệp & Tài liệu đã lưu"_s);
    EXPECT_EQ(filters_, QList<int>{2});
}

TEST_P(RoomInfoSheetTest, ANameLikeThePersonalRoomsDoesNotMakeAGroupOne)
{
    // Anyone in a group can name it "Cloud của tôi"; only the room service's test counts.
    RoomInfoSheet* sheet = open({.chatName = u"Cloud của tôi"_s, .isGroup = true,
        .presentation = RoomPresentation::group(3)});
    EXPECT_FALSE(sheet->isSelfChat());
    EXPECT_TRUE(sheet->isGroup());
    EXPECT_NE(sheet->row(u"Rời khỏi nhóm"_s), nullptr);
}

TEST_P(RoomInfoSheetTest, AGroupShowsItsMembersLineAndUnreadThreadsOpenFiltered)
{
    services_->unreadThreads = 2;
    RoomPresentation presentation;
    presentation.isDirect = false;
    presentation.joinedMemberCount = 12;
    presentation.onlineCount = 3;
    presentation.onlineExact = true;
    QPointer<RoomInfoSheet> sheet = open({.chatName = u"Nhóm dự án Zentrivo"_s, .isGroup = true,
        .presentation = presentation, .onOpenThreads = recordThreads()});
    EXPECT_EQ(sheet->statusText(), presentation.mobileSubtitle());
    EXPECT_FALSE(sheet->avatar()->presenceDotColor().has_value());
    EXPECT_EQ(titles(*sheet), (QStringList{u"Dadu vu & Tường nhóm"_s, u"Luồng trò chuyện (Threads)"_s,
        u"Đánh dấu đã đọc"_s, u"Rời khỏi nhóm"_s}));
    EXPECT_EQ(sheet->row(u"Dadu vu & Tường nhóm"_s)->look().subtitle,
        u"Xem bài đăng, hình ảnh và hoạt động chung của Nhóm dự án Zentrivo"_s);
    EXPECT_EQ(sheet->row(u"Luồng trò chuyện (Threads)"_s)->look().unreadCount, 2);
    EXPECT_EQ(sheet->row(u"Luồng trò chuyện (Threads)"_s)->look().subtitle,
        u"Xem tất cả các chủ đề thảo luận trong phòng"_s);
    EXPECT_TRUE(sheet->row(u"Rời khỏi nhóm"_s)->look().danger);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_info_group_"_s + themeName()));
    tap(sheet, u"Luồng trò chuyện (Threads)"_s);
    EXPECT_EQ(threadOpens_, QList<bool>{true});
}

TEST_P(RoomInfoSheetTest, ADirectChatShowsThePresenceAndOpensAllThreads)
{
    services_->unreadThreads = 2;
    QPointer<RoomInfoSheet> sheet = open({.chatName = u"Trần Minh"_s, .isGroup = false,
        .presence = PresencePresentation::online(), .onOpenThreads = recordThreads()});
    EXPECT_EQ(sheet->statusText(), u"Trực tuyến"_s);
    EXPECT_TRUE(sheet->avatar()->presenceDotColor().has_value());
    EXPECT_EQ(sheet->row(u"Luồng trò chuyện (Threads)"_s)->look().unreadCount, 2);
    EXPECT_NE(sheet->row(u"Xóa cuộc trò chuyện"_s), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_info_direct_"_s + themeName()));
    tap(sheet, u"Luồng trò chuyện (Threads)"_s);
    EXPECT_EQ(threadOpens_, QList<bool>{false});
}

TEST_P(RoomInfoSheetTest, AnUnknownPresenceReadsUnknownAndThreadsWithoutAListAreDisabled)
{
    RoomInfoSheet* sheet = open({.chatName = u"Trần Minh"_s, .isGroup = false});
    EXPECT_EQ(sheet->statusText(), u"Không rõ trạng thái"_s);
    EXPECT_FALSE(sheet->avatar()->presenceDotColor().has_value());
    EXPECT_FALSE(sheet->row(u"Luồng trò chuyện (Threads)"_s)->isEnabled());
}

TEST_P(RoomInfoSheetTest, TheArchiveRowsAndTheTasksActionOpenTheirTabAfterTheSheetCloses)
{
    struct Case
    {
        bool group;
        QString title;
        int tab;
    };
    const std::vector<Case> cases{
        {true, u"Ảnh & Video trong nhóm"_s, 0},
        {true, u"Tệp & Tài liệu đính kèm"_s, 1},
        {true, u"Liên kết đã chia sẻ"_s, 2},
        {false, u"Ảnh & Video"_s, 0},
        {false, u"Tệp đính kèm"_s, 1},
        {false, u"Liên kết"_s, 2},
        {false, u"Nhiệm vụ & Lịch của phòng"_s, 4},
    };
    for (const Case& c : cases) {
        QList<int> opened;
        QPointer<RoomInfoSheet> sheet = open({.chatName = u"Phòng"_s, .isGroup = c.group,
            .onOpenGallery = [&opened](int tab) { opened.append(tab); }});
        tap(sheet, c.title);
        EXPECT_EQ(opened, QList<int>{c.tab}) << c.title.toStdString();
    }
    QList<int> opened;
    QPointer<RoomInfoSheet> sheet = open({.chatName = u"Phòng"_s, .isGroup = true,
        .onOpenGallery = [&opened](int tab) { opened.append(tab); }});
    EXPECT_EQ(titles(*sheet), (QStringList{u"Dadu vu & Tường nhóm"_s, u"Luồng trò chuyện (Threads)"_s,
        u"Ảnh & Video trong nhóm"_s, u"Tệp & Tài liệu đính kèm"_s, u"Liên kết đã chia sẻ"_s, u"Đánh dấu đã đọc"_s,
        u"Rời khỏi nhóm"_s}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_info_group_archive_"_s + themeName()));
    auto* tasks = sheet->findChild<RoomInfoAction*>(u"room_info_action_tasks"_s);
    ASSERT_NE(tasks, nullptr);
    QTest::mouseClick(tasks, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened == QList<int>{4}; }));
}

TEST_P(RoomInfoSheetTest, SearchClosesTheSheetFirst)
{
    QPointer<RoomInfoSheet> sheet = open({.chatName = u"Trần Minh"_s});
    QPointer<DraggableSheet> frame = sheet->sheet();
    QTest::mouseClick(sheet->action(u"Tìm kiếm"_s), Qt::LeftButton);
    EXPECT_TRUE(frame.isNull() || frame->isDismissed());
    EXPECT_EQ(searches_, 0) << "the action runs after the sheet is gone";
    ASSERT_TRUE(waitUntil([&] { return searches_ == 1; }));
}

struct MarkReadCase
{
    const char* name;
    bool serviceExists;
    bool marked;
    bool threadsFail;
    bool snack;
};

class RoomInfoMarkRead : public ::testing::TestWithParam<MarkReadCase> {};

TEST_P(RoomInfoMarkRead, ConfirmsOnlyWhenTheMarkingRan)
{
    WorkspaceEnvironment env;
    QWidget window;
    window.resize(480, 860);
    auto* screen = new QWidget(&window);
    screen->setGeometry(window.rect());
    window.show();
    auto services = std::make_shared<RecordingRoomInfoServices>();
    services->exists = GetParam().serviceExists;
    services->markResult = GetParam().marked;
    services->threadsFail = GetParam().threadsFail;
    QPointer<RoomInfoSheet> sheet = RoomInfoSheet::show(screen, services,
        {.roomId = kRoom, .chatName = u"Nhóm \"A\""_s, .isGroup = true});
    QTest::mouseClick(sheet->row(u"Đánh dấu đã đọc"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntilDeleted(sheet));
    ASSERT_TRUE(waitUntil([&] { return !services->exists || !services->marked.isEmpty(); }));
    waitUntil([&] { return SnackBarOverlay::current(screen) != nullptr; }, 300ms);
    const SnackBarOverlay* overlay = SnackBarOverlay::current(screen);
    if (GetParam().snack) {
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->text(), u"✓ Đã đánh dấu \"Nhóm \"A\"\" là đã đọc"_s);
        EXPECT_EQ(overlay->duration(), 2000);
    } else {
        EXPECT_EQ(overlay, nullptr);
    }
    EXPECT_EQ(services->threadsMarked.size(), services->exists ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomInfoMarkRead, ::testing::Values(
    MarkReadCase{"Marked", true, true, false, true},
    MarkReadCase{"NotMarked", true, false, false, false},
    MarkReadCase{"ThreadsFailed", true, true, true, false},
    MarkReadCase{"NoRoomService", false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RoomInfoSheetTest, DeletingADirectChatAsksThenLeavesAndTakesTheUserOut)
{
    QPointer<RoomInfoSheet> sheet = open({.chatName = u"Trần Minh"_s, .isGroup = false});
    tap(sheet, u"Xóa cuộc trò chuyện"_s);
    LeaveRoomDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText(), u"Xóa cuộc trò chuyện?"_s);
    EXPECT_EQ(dialog->bodyText(),
        u"Bạn có chắc chắn muốn xóa cuộc trò chuyện này không? Cuộc trò chuyện sẽ được xóa khỏi danh sách."_s);
    EXPECT_EQ(dialog->cancelButton()->text(), u"Hủy"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"Xóa"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*dialog, u"chat_room_info_delete_dialog_"_s + themeName()));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return leaves_ == 1; }));
    EXPECT_EQ(services_->left, QStringList{kRoom});
    EXPECT_EQ(snackOn(&window_), u"Đã xóa cuộc trò chuyện"_s);
}

TEST_P(RoomInfoSheetTest, LeavingAGroupThatTheServerRefusesStaysInTheRoom)
{
    services_->leaveResult = false;
    LeaveRoomDialog* dialog = confirmLeaveOrDeleteCurrentRoom(screen_, services_, kRoom, true, [this] { ++leaves_; });
    EXPECT_EQ(dialog->titleText(), u"Rời khỏi nhóm?"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"Rời nhóm"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !snackOn(screen_).isEmpty(); }));
    EXPECT_EQ(snackOn(screen_), u"Không thể rời khỏi phòng. Vui lòng thử lại."_s);
    EXPECT_EQ(SnackBarOverlay::current(screen_)->duration(), 4000);
    EXPECT_EQ(leaves_, 0);

    services_->leaveResult = true;
    services_->leaveFails = true;
    QTest::mouseClick(confirmLeaveOrDeleteCurrentRoom(screen_, services_, kRoom, true, {})->confirmButton(),
        Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snackOn(screen_) == u"Lỗi: boom"_s; }));
}

TEST_P(RoomInfoSheetTest, CancellingOrSwitchingAccountsMidwayLeavesSilently)
{
    LeaveRoomDialog* dialog = confirmLeaveOrDeleteCurrentRoom(screen_, services_, kRoom, true, [this] { ++leaves_; });
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(services_->left.isEmpty());

    services_->switchAccountWhileLeaving = true;
    dialog = confirmLeaveOrDeleteCurrentRoom(screen_, services_, kRoom, true, [this] { ++leaves_; });
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !services_->left.isEmpty(); }));
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(leaves_, 0);
    EXPECT_TRUE(snackOn(screen_).isEmpty());
    EXPECT_TRUE(snackOn(&window_).isEmpty());
}

TEST_P(RoomInfoSheetTest, QuickActionsAndRowsFollowTheKindOfRoomAndRunAfterTheSheetCloses)
{
    QStringList ran;
    const auto record = [&ran](const QString& what) { return [&ran, what] { ran.append(what); }; };
    const auto labels = [](const RoomInfoSheet& sheet) {
        QStringList result;
        for (const RoomInfoAction* action : sheet.actions())
            result.append(action->text());
        return result;
    };
    const auto openWith = [&](bool group, bool withCalls) {
        RoomInfoSheet::Options options{.chatName = u"Trần Minh"_s, .isGroup = group};
        options.onOpenGallery = [](int) {};
        options.onAiTools = record(u"ai"_s);
        options.onOpenWall = record(u"wall"_s);
        options.onOpenPinned = record(u"pinned"_s);
        options.onOpenSettings = record(u"settings"_s);
        if (group)
            options.onAddMember = record(u"add"_s);
        if (withCalls)
            options.onCallHistory = record(u"history"_s);
        return QPointer<RoomInfoSheet>(open(std::move(options)));
    };

    QPointer<RoomInfoSheet> group = openWith(true, false);
    EXPECT_EQ(labels(*group), (QStringList{u"Vanu AI"_s, u"Tìm kiếm"_s, u"Thông báo"_s, u"Thêm"_s, u"Tường nhóm"_s,
        u"Nhiệm vụ"_s, u"Đã ghim"_s, u"Cài đặt"_s}));
    EXPECT_TRUE(group->action(u"Thêm"_s)->isEnabled());
    EXPECT_TRUE(group->action(u"Cài đặt"_s)->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_info_group_actions_"_s + themeName()));
    QPointer<DraggableSheet> frame = group->sheet();
    QTest::mouseClick(group->action(u"Tường nhóm"_s), Qt::LeftButton);
    EXPECT_TRUE(ran.isEmpty()) << "the action runs after the sheet is gone";
    ASSERT_TRUE(waitUntil([&] { return ran == QStringList{u"wall"_s}; }));
    EXPECT_TRUE(frame.isNull() || frame->isDismissed());

    QPointer<RoomInfoSheet> direct = openWith(false, true);
    EXPECT_EQ(labels(*direct), (QStringList{u"Vanu AI"_s, u"Tìm kiếm"_s, u"Thông báo"_s, u"Dadu vu"_s, u"Nhiệm vụ"_s,
        u"Đã ghim"_s, u"Lịch sử"_s, u"Cài đặt"_s}));
    EXPECT_EQ(titles(*direct), (QStringList{u"Trang Dadu vu của Trần Minh"_s, u"Luồng trò chuyện (Threads)"_s,
        u"Ảnh & Video"_s, u"Tệp đính kèm"_s, u"Liên kết"_s, u"Trợ lý Vanu AI"_s, u"Nhiệm vụ & Lịch của phòng"_s,
        u"Lịch sử cuộc gọi"_s, u"Đánh dấu đã đọc"_s, u"Xóa cuộc trò chuyện"_s}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_info_direct_actions_"_s + themeName()));
    tap(direct, u"Lịch sử cuộc gọi"_s);
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran.back(), u"history"_s);

    for (const auto& entry : {std::pair{u"Vanu AI"_s, u"ai"_s}, std::pair{u"Đã ghim"_s, u"pinned"_s},
             std::pair{u"Dadu vu"_s, u"wall"_s}, std::pair{u"Cài đặt"_s, u"settings"_s}}) {
        const QString label = entry.first;
        const QString what = entry.second;
        QPointer<RoomInfoSheet> sheet = openWith(false, true);
        QPointer<DraggableSheet> shown = sheet->sheet();
        QTest::mouseClick(sheet->action(label), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return ran.back() == what; })) << label.toStdString();
        EXPECT_TRUE(shown.isNull() || shown->isDismissed());
    }

    // A group's "Thêm" opens the add-member dialog once the sheet is gone.
    QPointer<RoomInfoSheet> adding = openWith(true, false);
    QTest::mouseClick(adding->action(u"Thêm"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ran.back() == u"add"_s; }));

    // Without the call history (calls come later) its entries stay disabled.
    QPointer<RoomInfoSheet> noCalls = openWith(false, false);
    EXPECT_FALSE(noCalls->action(u"Lịch sử"_s)->isEnabled());
    EXPECT_FALSE(noCalls->row(u"Lịch sử cuộc gọi"_s)->isEnabled());
}

TEST_P(RoomInfoSheetTest, AGroupListsItsMembersUnderTheMembersHead)
{
    RoomPresentation presentation;
    presentation.joinedMemberCount = 2;
    presentation.loadedMemberCount = 2;
    QPointer<RoomInfoSheet> sheet = open({.chatName = u"Nhóm dự án"_s, .isGroup = true, .presentation = presentation,
        .members = std::make_shared<ThreeMembers>()});
    ASSERT_NE(sheet->memberSection(), nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"room_info_members_label"_s)->text(), u"2 thành viên"_s);
    EXPECT_EQ(sheet->memberSection()->model()->rows().size(), 1u + 2 + 1 + 1);
    auto* scroll = sheet->findChild<QScrollArea*>(u"room_info_scroll"_s);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_info_group_members_"_s + themeName()));
    // The direct chat has no member section.
    EXPECT_EQ(open({.chatName = u"Lan"_s, .isGroup = false, .members = std::make_shared<ThreeMembers>()})
                  ->memberSection(), nullptr);
}

struct NotifyCase
{
    const char* name;
    std::optional<RoomNotifyState> state;
    bool fails;
    const char* label;
    std::optional<RoomNotifyState> written;
    const char* snack;
};

class RoomInfoNotifications : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(RoomInfoNotifications, TheSwitchTurnsNotifyingRoomsOffAndEveryOtherOn)
{
    const NotifyCase& c = GetParam();
    WorkspaceEnvironment env;
    QWidget window;
    window.resize(480, 860);
    auto* screen = new QWidget(&window);
    screen->setGeometry(window.rect());
    window.show();
    auto services = std::make_shared<RecordingRoomInfoServices>();
    services->notify = c.state;
    services->notifyFails = c.fails;
    int changed = 0;
    QPointer<RoomInfoSheet> sheet = RoomInfoSheet::show(screen, services,
        {.roomId = kRoom, .chatName = u"Nhóm"_s, .isGroup = true, .onNotificationsChanged = [&changed] { ++changed; }});
    RoomInfoAction* action = sheet->findChild<RoomInfoAction*>(u"room_info_action_notifications"_s);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8(c.label));
    if (c.state == RoomNotifyState::mentionsOnly) {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            env.setThemeMode(mode);
            QCoreApplication::processEvents();
            EXPECT_TRUE(env.screenshot(window, mode == ThemeMode::dark ? u"chat_room_info_muted_dark"_s
                                                                      : u"chat_room_info_muted_light"_s));
        }
    }
    QTest::mouseClick(action, Qt::LeftButton);
    const QString snack = QString::fromUtf8(c.snack);
    if (snack.isEmpty()) {
        waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(SnackBarOverlay::current(screen), nullptr);
    } else {
        ASSERT_TRUE(waitUntil([&] {
            const SnackBarOverlay* overlay = SnackBarOverlay::current(screen);
            return overlay && overlay->text() == snack;
        }));
    }
    EXPECT_EQ(services->notifySet, c.written ? QList<RoomNotifyState>{*c.written} : QList<RoomNotifyState>{});
    EXPECT_EQ(changed, c.written ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomInfoNotifications, ::testing::Values(
    NotifyCase{"Notifying", RoomNotifyState::notify, false, "Thông báo", RoomNotifyState::dontNotify,
        "🔕 Đã tắt thông báo cuộc trò chuyện này"},
    NotifyCase{"MentionsOnly", RoomNotifyState::mentionsOnly, false, "Đã tắt", RoomNotifyState::notify,
        "🔔 Đã bật thông báo cho cuộc trò chuyện"},
    NotifyCase{"Silent", RoomNotifyState::dontNotify, false, "Đã tắt", RoomNotifyState::notify,
        "🔔 Đã bật thông báo cho cuộc trò chuyện"},
    NotifyCase{"NoRoom", std::nullopt, false, "Thông báo", std::nullopt, ""},
    NotifyCase{"Refused", RoomNotifyState::notify, true, "Thông báo", std::nullopt, "Lỗi cài đặt thông báo: boom"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Themes, RoomInfoSheetTest, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv::test
