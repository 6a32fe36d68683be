// The tasks dashboard as a real widget over a room service whose tasks the test sets: which tab holds which task,
// what the search and the chips leave, the card buttons and what they send, refusals, and screenshots.
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/room_service.h"
#include "features/tasks_dashboard/tasks_dashboard_screen.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/features/tasks_dashboard/task_rooms.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kMe = u"@me:hs.example"_s;
const QString kOther = u"@lan:hs.example"_s;
const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 0));

struct TaskSpec
{
    QString title;
    QString creatorId = kOther;
    std::optional<QString> assigneeId = std::nullopt;
    std::optional<QString> assigneeName = std::nullopt;
    TaskStatus status = TaskStatus::pending;
    std::optional<QDateTime> dueDate = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QString> roomId = u"!room:hs.example"_s;
    TaskPriority priority = TaskPriority::medium;
};

MatrixTask taskOf(const TaskSpec& spec)
{
    MatrixTask task;
    task.id = u"task_"_s + spec.title;
    task.eventId = u"$ev_"_s + spec.title;
    task.title = spec.title;
    task.creatorId = spec.creatorId;
    task.creatorName = spec.creatorId == kMe ? u"Tôi"_s : u"Lan"_s;
    task.assigneeId = spec.assigneeId;
    task.assigneeName = spec.assigneeName;
    task.status = spec.status;
    task.dueDate = spec.dueDate;
    task.description = spec.description;
    task.roomId = spec.roomId;
    task.priority = spec.priority;
    task.createdAt = kNow.addDays(-1);
    return task;
}

std::vector<MatrixTask> tasksOf(const std::vector<TaskSpec>& specs)
{
    std::vector<MatrixTask> tasks;
    for (const TaskSpec& spec : specs)
        tasks.push_back(taskOf(spec));
    return tasks;
}

class TasksDashboard : public ::testing::Test
{
protected:
    // The screen over `service` (none: no room service yet) for the user `me`.
    TasksDashboardScreen& open(test::TaskRooms* service, const QString& me = kMe, QSize size = QSize(1000, 760))
    {
        window_.reset();
        providers_ = std::make_unique<platform::state::ProviderContainer>();
        providers_->overrideWith(matrixRoomServiceProvider,
            [service](platform::state::Ref&) -> MatrixRoomService* { return service; });
        providers_->overrideWith(currentUserIdProvider,
            [me](platform::state::Ref&) -> std::optional<QString> {
                return me.isEmpty() ? std::nullopt : std::optional<QString>(me);
            });
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        screen_ = new TasksDashboardScreen(*providers_, nullptr, window_.get(), [] { return kNow; });
        screen_->setGeometry(window_->rect());
        window_->show();
        QCoreApplication::processEvents();
        return *screen_;
    }

    QStringList titles(TaskDashboardTab tab) const
    {
        QStringList shown;
        const TaskCardModel* model = screen_->model(tab);
        for (int row = 0; row < model->rowCount(); ++row)
            shown.append(model->taskAt(row).title);
        return shown;
    }

    QStringList tabLabels() const
    {
        QStringList labels;
        for (int i = 0; i < screen_->tabBar()->count(); ++i)
            labels.append(screen_->tabBar()->tabText(i));
        return labels;
    }

    // Clicks the button of the card with that title on the tab (which is brought forward first).
    void press(TaskDashboardTab tab, const QString& title, TaskCardAction action)
    {
        screen_->tabBar()->setCurrentIndex(static_cast<int>(tab));
        QCoreApplication::processEvents();
        QListView* list = screen_->listView(tab);
        const int row = static_cast<int>(titles(tab).indexOf(title));
        ASSERT_GE(row, 0) << title.toStdString();
        const QModelIndex index = screen_->model(tab)->index(row);
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        const TaskCardGeometry g = screen_->delegate(tab)->geometry(rect, screen_->model(tab)->taskAt(row));
        const std::optional<QRect> target = action == TaskCardAction::toggle ? std::optional<QRect>(g.toggle)
            : action == TaskCardAction::note                                ? std::optional<QRect>(g.note)
            : action == TaskCardAction::ping                                ? g.ping
                                                                            : g.openRoom;
        ASSERT_TRUE(target.has_value()) << "no such button on " << title.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target->center());
        QCoreApplication::processEvents();
    }

    QString snackText() const
    {
        SnackBarOverlay* snack = SnackBarOverlay::current(screen_);
        return snack ? snack->text() : QString();
    }

    QDialog* noteDialog() const { return window_->findChild<QDialog*>(u"task_note_dialog"_s); }

    void TearDown() override { window_.reset(); }

    test::WorkspaceEnvironment env_;
    // The screen's own providers: the room service and the user of each open().
    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<QWidget> window_;
    TasksDashboardScreen* screen_ = nullptr;
};

TEST_F(TasksDashboard, EachTaskLandsInTheTabsItsCreatorAndAssigneeName)
{
    test::TaskRooms rooms;
    rooms.tasks = tasksOf({
        {.title = u"mine-by-id"_s, .assigneeId = kMe, .assigneeName = u"Bình"_s},
        {.title = u"named-toi"_s, .assigneeName = u"Giao cho TÔI"_s},
        {.title = u"own-for-nobody"_s, .creatorId = kMe},
        {.title = u"own-for-group"_s, .creatorId = kMe, .assigneeName = u"Cả nhóm"_s},
        {.title = u"own-for-me"_s, .creatorId = kMe, .assigneeName = u"Tôi"_s},
        {.title = u"own-for-accounts"_s, .creatorId = kMe, .assigneeName = u"Kế toán"_s},
        {.title = u"others-for-group"_s, .assigneeName = u"Cả nhóm"_s},
        {.title = u"others-for-nobody"_s},
        {.title = u"others-for-someone"_s, .assigneeId = u"@minh:hs.example"_s, .assigneeName = u"Minh"_s},
    });
    open(&rooms);
    using enum TaskDashboardTab;
    EXPECT_EQ(titles(mine), (QStringList{u"mine-by-id"_s, u"named-toi"_s, u"own-for-nobody"_s, u"own-for-group"_s,
                                u"own-for-me"_s}));
    EXPECT_EQ(titles(assignedToMe),
        (QStringList{u"mine-by-id"_s, u"named-toi"_s, u"others-for-group"_s}));
    EXPECT_EQ(titles(assignedByMe), (QStringList{u"own-for-group"_s, u"own-for-accounts"_s}));
    EXPECT_EQ(tabLabels(), (QStringList{u"Việc của tôi (5)"_s, u"Được giao (3)"_s, u"Tôi giao (2)"_s}));
}

TEST_F(TasksDashboard, WithoutARoomServiceOrAnAccountEveryTabIsEmpty)
{
    for (const bool withService : {false, true}) {
        SCOPED_TRACE(withService ? "service, nobody signed in" : "no service");
        // The real service hands out nothing while nobody is signed in; ids alone must not match an empty user.
        test::TaskRooms rooms;
        open(withService ? &rooms : nullptr, QString());
        EXPECT_EQ(tabLabels(), (QStringList{u"Việc của tôi (0)"_s, u"Được giao (0)"_s, u"Tôi giao (0)"_s}));
        for (const TaskDashboardTab tab : {TaskDashboardTab::mine, TaskDashboardTab::assignedToMe,
                 TaskDashboardTab::assignedByMe})
            EXPECT_TRUE(screen_->showsEmptyNotice(tab));
    }
    // An empty user id must not match tasks whose creator or assignee id is empty either.
    test::TaskRooms rooms;
    rooms.tasks = tasksOf({{.title = u"preview"_s, .creatorId = QString(), .assigneeId = QString()}});
    open(&rooms, QString());
    EXPECT_EQ(tabLabels(), (QStringList{u"Việc của tôi (0)"_s, u"Được giao (0)"_s, u"Tôi giao (0)"_s}));
}

TEST_F(TasksDashboard, SearchAndChipsFilterEveryTabButNotTheCounts)
{
    test::TaskRooms rooms;
    rooms.tasks = tasksOf({
        {.title = u"Báo cáo thuế"_s, .assigneeId = kMe, .assigneeName = u"Phòng Kế toán"_s,
            .dueDate = kNow.addDays(-2)},
        {.title = u"Đặt phòng họp"_s, .assigneeId = kMe, .status = TaskStatus::inProgress,
            .dueDate = kNow.addSecs(3600)},
        {.title = u"Gửi hợp đồng"_s, .assigneeId = kMe, .status = TaskStatus::cancelled,
            .dueDate = kNow.addDays(-1), .description = u"Bản có chữ ký"_s},
        {.title = u"Chốt ngân sách"_s, .assigneeId = kMe, .status = TaskStatus::completed,
            .dueDate = kNow.addDays(-3)},
        {.title = u"Đúng hạn chót"_s, .assigneeId = kMe, .dueDate = kNow},
    });
    TasksDashboardScreen& screen = open(&rooms);
    const QStringList counts = tabLabels();
    struct Case
    {
        QString typed;
        TaskStatusFilter filter;
        QStringList shown;
    };
    const Case cases[] = {
        {u""_s, TaskStatusFilter::all,
            {u"Báo cáo thuế"_s, u"Đặt phòng họp"_s, u"Gửi hợp đồng"_s, u"Chốt ngân sách"_s, u"Đúng hạn chót"_s}},
        // The assignee name is searched, in any case.
        {u"TOÁN"_s, TaskStatusFilter::all, {u"Báo cáo thuế"_s}},
        // The description is searched; the query is trimmed first.
        {u"  chữ ký "_s, TaskStatusFilter::all, {u"Gửi hợp đồng"_s}},
        // Spaces alone search nothing.
        {u"   "_s, TaskStatusFilter::completed, {u"Chốt ngân sách"_s}},
        // "Chờ làm" keeps every task that is not completed, cancelled ones too.
        {u""_s, TaskStatusFilter::pending,
            {u"Báo cáo thuế"_s, u"Đặt phòng họp"_s, u"Gửi hợp đồng"_s, u"Đúng hạn chót"_s}},
        // "Quá hạn": strictly past due and neither completed nor cancelled.
        {u""_s, TaskStatusFilter::overdue, {u"Báo cáo thuế"_s}},
        // Search and chip together: "Gửi hợp đồng" is left out by the search, not by the chip.
        {u"phòng"_s, TaskStatusFilter::pending, {u"Báo cáo thuế"_s, u"Đặt phòng họp"_s}},
        {u"không có"_s, TaskStatusFilter::all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + taskStatusFilterValue(c.filter).toStdString());
        screen.searchField()->setText(c.typed);
        screen.filterChip(c.filter)->click();
        EXPECT_EQ(screen.searchQuery(), c.typed.trimmed());
        EXPECT_EQ(screen.statusFilter(), c.filter);
        EXPECT_TRUE(screen.filterChip(c.filter)->isChecked());
        EXPECT_EQ(screen.clearSearchAction()->isVisible(), !c.typed.trimmed().isEmpty());
        EXPECT_EQ(titles(TaskDashboardTab::mine), c.shown);
        EXPECT_EQ(titles(TaskDashboardTab::assignedToMe), c.shown);
        EXPECT_EQ(screen.showsEmptyNotice(TaskDashboardTab::mine), c.shown.isEmpty());
        EXPECT_EQ(tabLabels(), counts);
    }
    // The clear button empties the search.
    screen.searchField()->setText(u"thuế"_s);
    screen.clearSearchAction()->trigger();
    EXPECT_EQ(screen.searchQuery(), QString());
    EXPECT_EQ(screen.searchField()->text(), QString());
}

TEST_F(TasksDashboard, TheToggleSendsTheOtherStatusAndAFailureRereadsAndSaysWhy)
{
    test::TaskRooms rooms;
    rooms.tasks = tasksOf({
        {.title = u"đang-làm"_s, .assigneeId = kMe, .status = TaskStatus::inProgress},
        {.title = u"đã-xong"_s, .assigneeId = kMe, .status = TaskStatus::completed},
        {.title = u"đã-hủy"_s, .assigneeId = kMe, .status = TaskStatus::cancelled},
    });
    open(&rooms);
    using enum TaskDashboardTab;
    press(mine, u"đang-làm"_s, TaskCardAction::toggle);
    press(mine, u"đã-xong"_s, TaskCardAction::toggle);
    press(mine, u"đã-hủy"_s, TaskCardAction::toggle);
    EXPECT_EQ(rooms.sent, (QStringList{u"status completed !room:hs.example $ev_đang-làm task_đang-làm"_s,
                              u"status pending !room:hs.example $ev_đã-xong task_đã-xong"_s,
                              u"status completed !room:hs.example $ev_đã-hủy task_đã-hủy"_s}));
    // Each finished change shows what the service now holds.
    EXPECT_EQ(screen_->model(mine)->taskAt(0).status, TaskStatus::completed);
    EXPECT_EQ(screen_->model(mine)->taskAt(1).status, TaskStatus::pending);

    // Refused, whether the next read already has the old status back or still holds the refused one.
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale read" : "fresh read");
        rooms.sent.clear();
        rooms.refusal = u"M_FORBIDDEN: You don't have permission to post that to the room."_s;
        rooms.staleAfterRefusal = stale;
        const int readsBefore = rooms.reads;
        press(mine, u"đang-làm"_s, TaskCardAction::toggle);
        EXPECT_EQ(rooms.sent.size(), 1);
        EXPECT_GT(rooms.reads, readsBefore);
        EXPECT_EQ(snackText(), u"Lỗi cập nhật: M_FORBIDDEN: You don't have permission to post that to the room."_s);
        EXPECT_EQ(screen_->model(mine)->taskAt(0).status, TaskStatus::completed);
        rooms.tasks[0].status = TaskStatus::completed;
    }
}

TEST_F(TasksDashboard, ButtonsFollowTheTaskAndATaskWithoutRoomDoesNothing)
{
    test::TaskRooms rooms;
    rooms.tasks = tasksOf({
        {.title = u"mở"_s, .assigneeId = kMe},
        {.title = u"xong"_s, .assigneeId = kMe, .status = TaskStatus::completed},
        {.title = u"không-phòng"_s, .assigneeId = kMe, .roomId = std::nullopt},
    });
    TasksDashboardScreen& screen = open(&rooms);
    TaskCardDelegate* delegate = screen.delegate(TaskDashboardTab::mine);
    const QRect row(0, 0, 900, 140);
    const auto shapeOf = [&](int i) { return delegate->geometry(row, rooms.tasks[i]); };
    EXPECT_TRUE(shapeOf(0).ping.has_value());
    EXPECT_TRUE(shapeOf(0).openRoom.has_value());
    EXPECT_FALSE(shapeOf(1).ping.has_value());
    EXPECT_FALSE(shapeOf(2).openRoom.has_value());

    // A hand over the buttons, an arrow elsewhere on the card.
    QListView* list = screen.listView(TaskDashboardTab::mine);
    const QRect first = list->visualRect(screen.model(TaskDashboardTab::mine)->index(0));
    const TaskCardGeometry shown = delegate->geometry(first, screen.model(TaskDashboardTab::mine)->taskAt(0));
    QTest::mouseMove(list->viewport(), shown.ping->center());
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(list->viewport(), shown.title.center());
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::ArrowCursor);

    press(TaskDashboardTab::mine, u"không-phòng"_s, TaskCardAction::toggle);
    press(TaskDashboardTab::mine, u"không-phòng"_s, TaskCardAction::ping);
    press(TaskDashboardTab::mine, u"không-phòng"_s, TaskCardAction::note);
    EXPECT_TRUE(rooms.sent.isEmpty());
    EXPECT_EQ(noteDialog(), nullptr);
    EXPECT_EQ(snackText(), QString());
}

TEST_F(TasksDashboard, TheReminderReportsItsOutcome)
{
    test::TaskRooms rooms;
    rooms.tasks = tasksOf({{.title = u"nhắc"_s, .assigneeId = kMe, .assigneeName = u"Minh"_s}});
    open(&rooms);
    press(TaskDashboardTab::mine, u"nhắc"_s, TaskCardAction::ping);
    EXPECT_EQ(rooms.sent, QStringList{u"ping !room:hs.example task_nhắc"_s});
    EXPECT_EQ(snackText(), u"🔔 Đã gửi tin nhắn nhắc nhở vào phòng chat!"_s);
    rooms.refusal = u"M_FORBIDDEN"_s;
    press(TaskDashboardTab::mine, u"nhắc"_s, TaskCardAction::ping);
    EXPECT_EQ(snackText(), u"Lỗi: M_FORBIDDEN"_s);
}

TEST_F(TasksDashboard, TheNoteDialogKeepsARefusedNoteAndClosesOnceItIsSent)
{
    test::TaskRooms rooms;
    rooms.tasks = tasksOf({{.title = u"ghi-chú"_s, .assigneeId = kMe}});
    open(&rooms);
    press(TaskDashboardTab::mine, u"ghi-chú"_s, TaskCardAction::note);
    QPointer<QDialog> dialog = noteDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QPlainTextEdit*>(u"task_note_field"_s);
    auto* save = dialog->findChild<QPushButton*>(u"task_note_save"_s);
    EXPECT_EQ(field->placeholderText(), u"Nhập ghi chú tiến độ công việc..."_s);

    // Blank: nothing is sent and the dialog stays.
    field->setPlainText(u"  \n "_s);
    save->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rooms.sent.isEmpty());
    ASSERT_TRUE(dialog);

    // Refused: the dialog stays with the text and says why; Esc while the note is on its way does not close it.
    rooms.refusal = u"M_FORBIDDEN"_s;
    QTimer gate;
    gate.setSingleShot(true);
    rooms.noteGate = &gate;
    field->setPlainText(u"  Xong phần 1\nđang làm phần 2  "_s);
    save->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(dialog && dialog->isVisible());
    gate.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return save->isEnabled(); }, std::chrono::seconds(5)));
    rooms.noteGate.clear();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"task_note_error"_s)->text(), u"Không thể lưu ghi chú: M_FORBIDDEN"_s);
    EXPECT_EQ(field->toPlainText(), u"  Xong phần 1\nđang làm phần 2  "_s);
    EXPECT_TRUE(save->isEnabled());

    // Sent: the trimmed note goes, the dialog closes, the card shows the note and the screen says so.
    save->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(rooms.sent.last(), u"note Xong phần 1\nđang làm phần 2 !room:hs.example $ev_ghi-chú task_ghi-chú"_s);
    EXPECT_EQ(screen_->model(TaskDashboardTab::mine)->taskAt(0).notes.size(), 1u);
    EXPECT_EQ(snackText(), u"Đã cập nhật ghi chú tiến độ!"_s);
}

// What a person sees: the three tabs, a search and the note dialog, in both themes.
TEST_F(TasksDashboard, Screenshots)
{
    test::TaskRooms rooms;
    const QDateTime morning(kNow.date(), QTime(8, 0));
    rooms.tasks = tasksOf({
        {.title = u"Nộp báo cáo thuế quý I"_s, .assigneeId = kMe, .assigneeName = u"Tôi"_s,
            .dueDate = kNow.addDays(-2), .description = u"Gồm bảng kê hóa đơn đầu vào, đầu ra và tờ khai"_s,
            .priority = TaskPriority::high},
        {.title = u"Đặt phòng họp cho buổi review sprint"_s, .creatorId = kMe, .assigneeName = u"Cả nhóm"_s,
            .status = TaskStatus::inProgress, .dueDate = kNow.addSecs(8 * 3600 + 30 * 60)},
        {.title = u"Chuẩn bị slide giới thiệu sản phẩm mới cho khách hàng doanh nghiệp khu vực phía Nam"_s,
            .assigneeName = u"Cả nhóm"_s, .dueDate = kNow.addDays(3),
            .description = u"Cần có phần demo trực tiếp, bảng giá theo gói và các câu hỏi thường gặp. Gửi bản nháp "
                           u"cho chị Lan duyệt trước thứ Sáu để kịp in tài liệu."_s,
            .priority = TaskPriority::low},
        {.title = u"Gửi hợp đồng cho Phòng Kế toán"_s, .creatorId = kMe, .assigneeName = u"Phòng Kế toán"_s,
            .dueDate = kNow.addDays(9)},
        {.title = u"Chốt ngân sách marketing"_s, .assigneeId = kMe, .assigneeName = u"Tôi"_s,
            .status = TaskStatus::completed, .dueDate = morning, .roomId = std::nullopt},
    });
    rooms.tasks[1].notes.push_back(TaskNote{u"n1"_s, kMe, u"Tôi"_s, u"Đã gửi lịch"_s, kNow});
    rooms.tasks[1].notes.push_back(TaskNote{u"n2"_s, kOther, u"Lan"_s, u"OK"_s, kNow});
    rooms.tasks[4].completedAt = morning.addSecs(5 * 60);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        const QString theme = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
        env_.setThemeMode(mode);
        TasksDashboardScreen& screen = open(&rooms, kMe, QSize(1100, 760));
        const QString names[] = {u"mine"_s, u"assigned-to-me"_s, u"assigned-by-me"_s};
        for (int tab = 0; tab < kTaskDashboardTabCount; ++tab) {
            screen.tabBar()->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            EXPECT_TRUE(env_.screenshot(*window_, u"tasks-dashboard-"_s + names[tab] + u"-"_s + theme));
        }
        screen.tabBar()->setCurrentIndex(0);
        screen.searchField()->setText(u"báo cáo"_s);
        screen.filterChip(TaskStatusFilter::overdue)->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(env_.screenshot(*window_, u"tasks-dashboard-search-"_s + theme));
        screen.searchField()->setText(u"không có gì"_s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(env_.screenshot(*window_, u"tasks-dashboard-empty-"_s + theme));
        screen.searchField()->clear();
        screen.filterChip(TaskStatusFilter::all)->click();
        press(TaskDashboardTab::mine, u"Nộp báo cáo thuế quý I"_s, TaskCardAction::note);
        QDialog* dialog = noteDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPlainTextEdit*>(u"task_note_field"_s)->setPlainText(u"Đã xong bảng kê đầu vào"_s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(env_.screenshot(*dialog, u"tasks-dashboard-note-dialog-"_s + theme));
        dialog->reject();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace zv
