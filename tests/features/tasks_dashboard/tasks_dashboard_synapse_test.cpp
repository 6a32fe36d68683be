// The tasks dashboard through its route over real accounts on the local homeserver: the reminder, the note and
// the status change land in the task's room as the exact messages other clients read, a refused change puts the
// old status back and says why, and "Vào phòng" opens the room.
#include "core/matrix/rooms/room_timelines.h"
#include "features/discover/discover_screen.h"
#include "features/discover/discover_widgets.h"
#include "features/tasks_dashboard/tasks_dashboard_screen.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"

#include <QDialog>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class TasksDashboardOverAccount : public test::ShellOverAccountFixture
{
protected:
    TasksDashboardScreen* screen() const { return shown<TasksDashboardScreen>(); }

    static MatrixTask taskFor(const QString& title, const QString& assignee, int dueInDays)
    {
        MatrixTask task;
        task.id = u"task_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + title.left(3);
        task.title = title;
        task.description = u"Bản cuối gửi cả phòng"_s;
        task.assigneeName = assignee;
        task.dueDate = QDateTime::currentDateTime().addDays(dueInDays);
        task.priority = TaskPriority::high;
        task.createdAt = QDateTime::currentDateTime();
        return task;
    }

    // Sends the task as `user` the way the task dialog does: the body and the same record as extra content.
    static QString sendTask(const test::TestUser& user, const QString& roomId, const MatrixTask& task)
    {
        nlohmann::json content{{"msgtype", "m.text"}, {"body", task.encodeToMessageBody().toStdString()},
            {"type", "task"}, {"task", nlohmann::json::parse(task.toJson().dump())}};
        return platform::json::readString(call(user, "PUT",
                                              {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, task.id},
                                              content),
            "event_id");
    }

    // The bodies of the room's newest text messages, newest first, as `user` reads them from the server.
    static QStringList newestBodies(const test::TestUser& user, const QString& roomId)
    {
        auto api = apiFor(user);
        const nlohmann::json page = test::runTask(api->request("GET",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}), {{u"dir"_s, u"b"_s}, {u"limit"_s, u"20"_s}}));
        QStringList bodies;
        for (const auto& event : page.value("chunk", nlohmann::json::array()))
            if (event.value("type", "") == "m.room.message")
                bodies.append(QString::fromStdString(event["content"].value("body", "")));
        return bodies;
    }

    // Waits until the newest message of the room starts with `prefix` and hands back its body.
    static QString awaitBody(const test::TestUser& user, const QString& roomId, const QString& prefix)
    {
        QString found;
        EXPECT_TRUE(test::waitUntil([&] {
            const QStringList bodies = newestBodies(user, roomId);
            found = bodies.isEmpty() ? QString() : bodies.front();
            return found.startsWith(prefix);
        }, 60s)) << found.toStdString();
        return found;
    }

    static nlohmann::ordered_json payloadAfter(const QString& body, const QString& prefix)
    {
        return nlohmann::ordered_json::parse(body.mid(prefix.size()).toStdString());
    }

    static std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
    {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items())
            keys.push_back(key);
        return keys;
    }

    std::optional<int> rowOf(TaskDashboardTab tab, const QString& taskId) const
    {
        const TaskCardModel* model = screen()->model(tab);
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->taskAt(row).id == taskId)
                return row;
        return std::nullopt;
    }

    void press(TaskDashboardTab tab, const QString& taskId, TaskCardAction action)
    {
        TasksDashboardScreen* dashboard = screen();
        ASSERT_NE(dashboard, nullptr);
        dashboard->tabBar()->setCurrentIndex(static_cast<int>(tab));
        settle();
        const auto row = rowOf(tab, taskId);
        ASSERT_TRUE(row.has_value()) << taskId.toStdString();
        QListView* list = dashboard->listView(tab);
        const QModelIndex index = dashboard->model(tab)->index(*row);
        list->scrollTo(index);
        const TaskCardGeometry g
            = dashboard->delegate(tab)->geometry(list->visualRect(index), dashboard->model(tab)->taskAt(*row));
        const std::optional<QRect> target = action == TaskCardAction::toggle ? std::optional<QRect>(g.toggle)
            : action == TaskCardAction::note                                ? std::optional<QRect>(g.note)
            : action == TaskCardAction::ping                                ? g.ping
                                                                            : g.openRoom;
        ASSERT_TRUE(target.has_value());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target->center());
        settle();
    }

    QString snackText() const
    {
        SnackBarOverlay* snack = screen() ? SnackBarOverlay::current(screen()) : nullptr;
        return snack ? snack->text() : QString();
    }

    // Waits until the dashboard, read again, holds the task in the tab.
    bool awaitTask(TaskDashboardTab tab, const QString& taskId)
    {
        return test::waitUntil([&] {
            if (TasksDashboardScreen* dashboard = screen())
                dashboard->rebuild();
            return rowOf(tab, taskId).has_value();
        }, 60s);
    }
};

TEST_F(TasksDashboardOverAccount, ActionsLandInTheTaskRoomAsTheirMessagesAndARefusalPutsTheStatusBack)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"tasks-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"tasks-bob"_s), 60s);
    const QString room = createRoomAs(alice, {{"name", "Phòng dự án"}});
    const MatrixTask report = taskFor(u"Nộp báo cáo \"quý 4\""_s, u"Minh"_s, 10);
    const QString reportEvent = sendTask(alice, room, report);
    // Bob's room, where Alice may read but, once Bob raises the bar, not post.
    const QString strict = createRoomAs(bob, {{"name", "Phòng chỉ đọc"}, {"invite", {alice.userId.toStdString()}}});
    join(alice, strict);
    const MatrixTask shared = taskFor(u"Kiểm kê kho"_s, u"Cả nhóm"_s, 3);
    sendTask(bob, strict, shared);

    signIn(alice);
    // The dashboard gathers the tasks of the rooms whose messages the device holds: Alice has seen both rooms.
    for (const QString& id : {room, strict}) {
        ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomInfoById(id).has_value(); }, 60s));
        test::runTask(roomService().timelines().initializeTimeline(id), 60s);
    }
    // In through discover's "Lịch & Task" tile.
    show(u"/discover"_s, QSize(1100, 800));
    DiscoverScreen* discover = shown<DiscoverScreen>();
    ASSERT_NE(discover, nullptr);
    discover::MiniAppTile* tasksTile = nullptr;
    for (discover::MiniAppTile* tile : discover->tiles())
        if (tile->app().label == u"Lịch & Task"_s)
            tasksTile = tile;
    ASSERT_NE(tasksTile, nullptr);
    tasksTile->click();
    settle();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(router().location(), u"/tasks"_s);
    ASSERT_TRUE(awaitTask(TaskDashboardTab::assignedByMe, report.id));
    ASSERT_TRUE(awaitTask(TaskDashboardTab::assignedToMe, shared.id));

    // The reminder, with the deadline text as the card shows it.
    const MatrixTask shown = screen()->model(TaskDashboardTab::assignedByMe)->taskAt(
        *rowOf(TaskDashboardTab::assignedByMe, report.id));
    EXPECT_EQ(shown.eventId, reportEvent);
    EXPECT_EQ(shown.creatorId, alice.userId);
    press(TaskDashboardTab::assignedByMe, report.id, TaskCardAction::ping);
    const QString ping = awaitBody(alice, room, u"🔔 "_s);
    EXPECT_EQ(ping, u"🔔 @Minh: Nhắc việc: \"Nộp báo cáo \"quý 4\"\" (Hạn chót: "_s + shown.deadlineFormatted()
            + u"). Vui lòng kiểm tra và cập nhật tiến độ!"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }, 30s));
    EXPECT_EQ(snackText(), u"🔔 Đã gửi tin nhắn nhắc nhở vào phòng chat!"_s);

    // The note, trimmed, as a task update carrying the note record.
    press(TaskDashboardTab::assignedByMe, report.id, TaskCardAction::note);
    QPointer<QDialog> dialog = screen()->window()->findChild<QDialog*>(u"task_note_dialog"_s);
    ASSERT_TRUE(dialog);
    dialog->findChild<QPlainTextEdit*>(u"task_note_field"_s)->setPlainText(u"  Xong phần doanh thu  "_s);
    dialog->findChild<QPushButton*>(u"task_note_save"_s)->click();
    const QString noteBody = awaitBody(alice, room, u"📝 [TASK_UPDATE]: "_s);
    const nlohmann::ordered_json note = payloadAfter(noteBody, u"📝 [TASK_UPDATE]: "_s);
    EXPECT_EQ(keysOf(note), (std::vector<std::string>{"type", "task_id", "task_event_id", "note", "updated_by",
                                "updated_at"}));
    EXPECT_EQ(noteBody, u"📝 [TASK_UPDATE]: "_s + QString::fromStdString(note.dump()));
    EXPECT_EQ(note["type"], "task_update");
    EXPECT_EQ(note["task_id"], report.id.toStdString());
    EXPECT_EQ(note["task_event_id"], reportEvent.toStdString());
    EXPECT_EQ(note["note"]["text"], "Xong phần doanh thu");
    EXPECT_EQ(note["note"]["authorId"], alice.userId.toStdString());
    EXPECT_EQ(note["updated_by"], alice.userId.toStdString());
    ASSERT_TRUE(test::waitUntil([&] { return !dialog; }, 30s));
    EXPECT_EQ(snackText(), u"Đã cập nhật ghi chú tiến độ!"_s);
    auto row = rowOf(TaskDashboardTab::assignedByMe, report.id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(screen()->model(TaskDashboardTab::assignedByMe)->taskAt(*row).notes.size(), 1u);

    // Done, then open again.
    for (const TaskStatus status : {TaskStatus::completed, TaskStatus::pending}) {
        const std::string name = taskStatusToString(status);
        press(TaskDashboardTab::assignedByMe, report.id, TaskCardAction::toggle);
        QString body;
        ASSERT_TRUE(test::waitUntil([&] {
            body = newestBodies(alice, room).value(0);
            return body.startsWith(u"📋 [TASK_UPDATE]: "_s)
                && payloadAfter(body, u"📋 [TASK_UPDATE]: "_s).value("status", "") == name;
        }, 60s)) << body.toStdString();
        const nlohmann::ordered_json update = payloadAfter(body, u"📋 [TASK_UPDATE]: "_s);
        EXPECT_EQ(keysOf(update), (std::vector<std::string>{"type", "task_id", "task_event_id", "status",
                                      "updated_by", "updated_at"}));
        // Compact: the text is the object written without spaces.
        EXPECT_EQ(body, u"📋 [TASK_UPDATE]: "_s + QString::fromStdString(update.dump()));
        EXPECT_EQ(update["task_event_id"], reportEvent.toStdString());
        EXPECT_EQ(update["updated_by"], alice.userId.toStdString());
        ASSERT_TRUE(test::waitUntil([&] {
            const auto at = rowOf(TaskDashboardTab::assignedByMe, report.id);
            return at && screen()->model(TaskDashboardTab::assignedByMe)->taskAt(*at).status == status;
        }, 30s));
    }

    // Bob lets only moderators post: Alice's change is refused, the status goes back and the screen says why.
    nlohmann::json levels = stateOf(bob, strict, u"m.room.power_levels"_s);
    levels["events_default"] = 50;
    call(bob, "PUT", {u"rooms"_s, strict, u"state"_s, u"m.room.power_levels"_s, QString()}, levels);
    press(TaskDashboardTab::assignedToMe, shared.id, TaskCardAction::toggle);
    ASSERT_TRUE(test::waitUntil([&] { return snackText().startsWith(u"Lỗi cập nhật: "_s); }, 60s))
        << snackText().toStdString();
    row = rowOf(TaskDashboardTab::assignedToMe, shared.id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(screen()->model(TaskDashboardTab::assignedToMe)->taskAt(*row).status, TaskStatus::pending);
    EXPECT_FALSE(newestBodies(alice, strict).value(0).startsWith(u"📋 [TASK_UPDATE]: "_s));

    for (const auto& [mode, suffix] :
        {std::pair{ThemeMode::dark, u"dark"_s}, std::pair{ThemeMode::light, u"light"_s}}) {
        setMode(mode);
        screen()->tabBar()->setCurrentIndex(static_cast<int>(TaskDashboardTab::assignedByMe));
        EXPECT_TRUE(shoot(u"tasks-dashboard-route-"_s + suffix));
    }

    // "Vào phòng" opens the task's room over the dashboard.
    press(TaskDashboardTab::assignedByMe, report.id, TaskCardAction::openRoom);
    EXPECT_EQ(router().location(), u"/chat/"_s + room);
    EXPECT_TRUE(router().canPop());
}

} // namespace
} // namespace zv
