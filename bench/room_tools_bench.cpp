// The poll and task payloads carried in message texts, on one core: how fast the readers turn away the ordinary
// bodies of a busy timeline (no JSON is parsed for them), how fast a full task body is read back, and how fast a
// poll body is written.
//
// Figures (items_per_second):
// - RejectPlainBodies: every body of a mixed set of chat lines, links, mentions, replies and code handed to both
//   readers, as the timeline conversion does for each message;
// - ParseTaskBody: a task body as the create dialog sends it (description, due date, assignee, two notes);
// - ParseOtherClientsTaskBody: the same task with a space after each separator, read by the general JSON reader;
// - EncodePoll: a four-option poll with twelve votes written as its message body;
// - DashboardSearchKeystroke: the tasks dashboard over 5,000 tasks in 1,000 rooms, one letter typed into (or
//   taken out of) its search: the tasks read again from the room service, split, filtered, the lists reset and
//   the window repainted (offscreen). Counter ms_per_keystroke.
//
// Run pinned to one core: taskset -c 0 build-release/bench/room_tools_bench

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "features/tasks_dashboard/tasks_dashboard_screen.h"
#include "tests/features/tasks_dashboard/task_rooms.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 17), QTime(9, 30, 15, 250));

std::vector<QString> plainBodies()
{
    return {u"ok"_s, u"Chào cả nhà, sáng nay họp lúc 9 giờ nhé 😄"_s,
        u"https://example.org/tai-lieu/bao-cao-quy-4.pdf?id=42&v=3"_s,
        u"@an:hs.example mình gửi file rồi đó, xem giúp với"_s,
        u"> <@lan:hs.example> Ai đặt phòng họp chưa?\n\nMình đặt rồi, phòng 302"_s,
        u"if (a < b) { return x; } // đoạn mã dán vào"_s,
        u"Tối nay 7:30 ăn lẩu ở quán cũ: ai đi thì thả tim ❤️"_s,
        u"Được rồi 👍"_s};
}

zv::MatrixTask reportTask()
{
    zv::MatrixTask task;
    task.id = u"task_1765963815250"_s;
    task.title = u"Nộp báo cáo quý 4 cho phòng kế toán"_s;
    task.description = u"Gồm bảng chi phí, doanh thu và ghi chú của từng dự án 📈"_s;
    task.dueDate = QDateTime(QDate(2026, 12, 20), QTime(17, 0));
    task.priority = zv::TaskPriority::high;
    task.creatorId = u"@lan:hs.example"_s;
    task.creatorName = u"Lan Nguyễn"_s;
    task.assigneeName = u"Minh Trần"_s;
    task.createdAt = kNow;
    task.reminderMinutesBefore = 30;
    task.notes = {zv::TaskNote{u"note_1"_s, u"@minh:hs.example"_s, u"Minh Trần"_s, u"Xong phần doanh thu"_s, kNow},
        zv::TaskNote{u"note_2"_s, u"@minh:hs.example"_s, u"Minh Trần"_s, u"Còn thiếu chi phí tháng 11"_s, kNow}};
    return task;
}

zv::MatrixPoll lunchPoll()
{
    zv::MatrixPoll poll;
    poll.id = u"7f1c2e9a-4b6d-4c1e-9a51-2f8d3b6e0c47"_s;
    poll.eventId = u"$a1b2c3d4e5f6:hs.example"_s;
    poll.question = u"Trưa thứ Sáu ăn gì? 🍜"_s;
    const QStringList texts{u"Phở bò"_s, u"Bún chả"_s, u"Cơm tấm"_s, u"Bánh mì"_s};
    for (int i = 0; i < texts.size(); ++i) {
        zv::PollOption option{u"opt_%1"_s.arg(i + 1), texts[i], {}, {}};
        for (int v = 0; v < 3; ++v) {
            option.voterIds.append(u"@user%1:hs.example"_s.arg(i * 3 + v));
            option.voterNames.append(u"Người dùng %1"_s.arg(i * 3 + v));
        }
        poll.options.push_back(option);
    }
    poll.maxSelections = 2;
    poll.endsAt = QDateTime(QDate(2026, 12, 19), QTime(11, 0));
    poll.creatorId = u"@lan:hs.example"_s;
    poll.creatorName = u"Lan Nguyễn"_s;
    poll.createdAt = kNow;
    return poll;
}

void RejectPlainBodies(benchmark::State& state)
{
    const std::vector<QString> bodies = plainBodies();
    const QString eventId = u"$e:hs.example"_s;
    const QString sender = u"@an:hs.example"_s;
    std::size_t i = 0;
    for (auto _ : state) {
        const QString& body = bodies[i++ % bodies.size()];
        auto poll = zv::MatrixPoll::parseFromMessageBody(body, eventId, sender, sender, kNow);
        auto task = zv::MatrixTask::parseFromMessageBody(body, eventId, sender, sender, kNow);
        benchmark::DoNotOptimize(poll);
        benchmark::DoNotOptimize(task);
        if (poll || task)
            state.SkipWithError("a plain body was read as a payload");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RejectPlainBodies);

// Reads `body` back as a task message of Lan's, over and over.
void readTaskBody(benchmark::State& state, const QString& body)
{
    const QString eventId = u"$task:hs.example"_s;
    const QString sender = u"@lan:hs.example"_s;
    for (auto _ : state) {
        auto task = zv::MatrixTask::parseFromMessageBody(body, eventId, sender, u"Lan Nguyễn"_s, kNow);
        if (!task)
            state.SkipWithError("the task body did not read back");
        benchmark::DoNotOptimize(task);
    }
    state.SetItemsProcessed(state.iterations());
}

void ParseTaskBody(benchmark::State& state)
{
    readTaskBody(state, reportTask().encodeToMessageBody());
}
BENCHMARK(ParseTaskBody);

// The same task as another client may write it (a space after each separator): the general JSON reader.
void ParseOtherClientsTaskBody(benchmark::State& state)
{
    readTaskBody(state, reportTask().encodeToMessageBody().replace(u"\",\""_s, u"\", \""_s));
}
BENCHMARK(ParseOtherClientsTaskBody);

void EncodePoll(benchmark::State& state)
{
    const zv::MatrixPoll poll = lunchPoll();
    for (auto _ : state) {
        QString body = poll.encodeToMessageBody();
        benchmark::DoNotOptimize(body);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EncodePoll);

// 5,000 tasks in 1,000 rooms as the room service orders them, a third of them the user's own or assigned to
// the user, a fifth with a description, a few notes here and there.
std::vector<zv::MatrixTask> dashboardTasks()
{
    const QStringList verbs{u"Nộp"_s, u"Chuẩn bị"_s, u"Kiểm tra"_s, u"Gửi"_s, u"Tổng hợp"_s, u"Duyệt"_s};
    const QStringList things{u"báo cáo quý"_s, u"hợp đồng"_s, u"slide thuyết trình"_s, u"bảng lương"_s,
        u"kế hoạch tuyển dụng"_s, u"ngân sách marketing"_s, u"biên bản họp"_s};
    const QStringList assignees{u"Tôi"_s, u"Cả nhóm"_s, u"Phòng Kế toán"_s, u"Minh Trần"_s, u"Lan Nguyễn"_s};
    std::vector<zv::MatrixTask> tasks;
    tasks.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        zv::MatrixTask task;
        task.id = u"task_%1"_s.arg(i);
        task.eventId = u"$task%1:hs.example"_s.arg(i);
        task.roomId = u"!room%1:hs.example"_s.arg(i % 1000);
        task.title = verbs[i % verbs.size()] + u' ' + things[(i / 6) % things.size()] + u" #%1"_s.arg(i);
        if (i % 5 == 0)
            task.description = u"Ghi chú chi tiết cho việc số %1, gửi lại trước hạn chót"_s.arg(i);
        task.creatorId = i % 3 == 0 ? u"@me:hs.example"_s : u"@lan:hs.example"_s;
        task.creatorName = i % 3 == 0 ? u"Tôi"_s : u"Lan"_s;
        if (i % 7 != 0)
            task.assigneeName = assignees[i % assignees.size()];
        if (i % 11 == 0)
            task.assigneeId = u"@me:hs.example"_s;
        task.status = i % 4 == 0 ? zv::TaskStatus::completed : zv::TaskStatus::pending;
        task.priority = zv::TaskPriority(i % 3);
        task.dueDate = kNow.addSecs(qint64(i % 400 - 100) * 3600);
        task.createdAt = kNow.addDays(-(i % 30));
        if (i % 9 == 0)
            task.notes.push_back(
                zv::TaskNote{u"n%1"_s.arg(i), u"@me:hs.example"_s, u"Tôi"_s, u"Đã xong phần 1"_s, kNow});
        tasks.push_back(std::move(task));
    }
    return tasks;
}

void DashboardSearchKeystroke(benchmark::State& state)
{
    zv::test::TaskRooms rooms;
    rooms.tasks = dashboardTasks();
    zv::platform::state::ProviderContainer providers;
    providers.overrideWith(zv::matrixRoomServiceProvider,
        [&rooms](zv::platform::state::Ref&) -> zv::MatrixRoomService* { return &rooms; });
    providers.overrideWith(zv::currentUserIdProvider,
        [](zv::platform::state::Ref&) -> std::optional<QString> { return u"@me:hs.example"_s; });
    QWidget window;
    window.resize(1100, 800);
    auto* screen = new zv::TasksDashboardScreen(providers, nullptr, &window, [] { return kNow; });
    screen->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    // "báo c" and "báo cá", one letter typed, then taken out again.
    const QString texts[] = {u"báo c"_s, u"báo cá"_s};
    screen->searchField()->setText(texts[0]);
    QCoreApplication::processEvents();
    std::size_t i = 1;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen->searchField()->setText(texts[i++ % 2]);
        QCoreApplication::processEvents();
        window.repaint();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ms_per_keystroke"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["tasks"] = double(rooms.tasks.size());
}
BENCHMARK(DashboardSearchKeystroke)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zv::AppAssets::setBaseDir(QCoreApplication::applicationDirPath() + u"/../bin"_s);
    zv::AppFonts::loadBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
