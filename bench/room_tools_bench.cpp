// The poll and task payloads carried in message texts, on one core: how fast the readers turn away the ordinary
// bodies of a busy timeline (no JSON is parsed for them), how fast a full task body is read back, and how fast a
// poll body is written.
//
// Figures (items_per_second):
// - RejectPlainBodies: every body of a mixed set of chat lines, links, mentions, replies and code handed to both
//   readers, as the timeline conversion does for each message;
// - ParseTaskBody: a task body as the create dialog sends it (description, due date, assignee, two notes);
// - EncodePoll: a four-option poll with twelve votes written as its message body.
//
// Run pinned to one core: taskset -c 0 build-release/bench/room_tools_bench

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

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

void ParseTaskBody(benchmark::State& state)
{
    const QString body = reportTask().encodeToMessageBody();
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
BENCHMARK(ParseTaskBody);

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

} // namespace

BENCHMARK_MAIN();
