// The workspace's room column on a large account: 10,000 room records of a busy user's list (direct rooms,
// invitations, favourites, unread and muted rooms, Vietnamese names and previews with accents), the pane's
// pipeline, its model and its painting delegate in a list view painted on the offscreen platform.
//
// Figures (wall time of the main thread):
// - PanePipeline: one run of the pipeline (search, quick filter, space, buckets) over the 10,000 rooms under the
//   "all" filter and under a chosen space (p50_ms, p99_ms);
// - SearchKeystroke: an accent-folded search text grown or shrunk by one character ("nguyen van" and back), the
//   pipeline with the pane's kept folded texts (p50_ms, p99_ms), the first keystroke (first_ms) and the folding
//   of every room's texts when the search box takes the focus (focus_ms);
// - SyncTenRooms: a new list in which 10 rooms changed (new previews and counts), through the pipeline into the
//   painted model until the view repainted what it was told of (p50_ms, p99_ms); rows_changed counts the lines
//   the model told the view about and rows_painted the height the view repainted, in room rows, per sync (the
//   visible list is 14 rows high); the run fails when the model resets or lays out its rows anew.
//
// Run: build the Release tree, then `build-release/bench/workspace_bench/room_pane_bench 2>/dev/null`.

#include "bench_application.h"
#include "bench_statistics.h"

#include "features/workspace_rooms/room_pane_pipeline.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_list_view.h"
#include "features/workspace_rooms/web_room_row_delegate.h"
#include "shared/widgets/list_avatar_painter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>

#include <chrono>
#include <random>

using namespace Qt::StringLiterals;
using zv::bench::percentile;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kRooms = 10000;

const QStringList kFamily{u"Nguyễn"_s, u"Trần"_s, u"Lê"_s, u"Phạm"_s, u"Hoàng"_s, u"Huỳnh"_s, u"Phan"_s, u"Võ"_s,
                          u"Đặng"_s, u"Bùi"_s};
const QStringList kGiven{u"Văn An"_s, u"Thị Bình"_s, u"Minh Châu"_s, u"Quốc Dũng"_s, u"Thu Hà"_s, u"Đức Huy"_s,
                         u"Ngọc Lan"_s, u"Hữu Phước"_s, u"Thanh Tâm"_s, u"Xuân Trường"_s};
const QStringList kGroups{u"Dự án"_s, u"Phòng kế toán"_s, u"Nhóm thiết kế"_s, u"Báo cáo quý"_s, u"Kỹ thuật"_s};
const QStringList kPreviews{u"Anh xem giúp em bản báo cáo doanh thu nhé"_s, u"Đã gửi một ảnh"_s,
                            u"Họp lúc 3 giờ chiều ở phòng lớn"_s, u"Cảm ơn mọi người rất nhiều!"_s,
                            u"Tài liệu đã được cập nhật trên hệ thống"_s};

std::vector<zv::RoomInfo> busyAccount()
{
    std::mt19937 random(42);
    std::vector<zv::RoomInfo> rooms;
    rooms.reserve(kRooms);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kRooms; ++i) {
        zv::RoomInfo room;
        room.roomId = u"!room%1:bench.local"_s.arg(i);
        room.isDirect = i % 5 < 2;
        room.name = room.isDirect ? kFamily[int(random() % 10)] + u' ' + kGiven[int(random() % 10)]
                                  : kGroups[int(random() % 5)] + u' ' + QString::number(i);
        room.lastMessage = kPreviews[int(random() % 5)];
        room.lastMessageTime = now.addSecs(-qint64(i) * 97);
        room.unreadCount = i % 5 == 0 ? int(random() % 30) : 0;
        room.isUnread = room.unreadCount > 0;
        room.isFavourite = i % 20 == 0;
        room.isMuted = i % 13 == 0;
        if (i % 50 == 7)
            room.membership = matrix::Membership::Invite;
        room.ownPowerLevel = i % 7 == 0 ? 100 : 0;
        rooms.push_back(std::move(room));
    }
    return rooms;
}

zv::RoomPanePipelineResult run(const zv::RoomInfoList& rooms, const QString& query,
                               const std::optional<QSet<QString>>& space, zv::RoomSearchIndex& index)
{
    return zv::runRoomPanePipeline({.rooms = &rooms, .filter = zv::QuickRoomFilter::all, .query = query,
                                    .spaceRoomIds = &space, .l10n = nullptr, .searchIndex = &index});
}

void BM_PanePipeline(benchmark::State& state)
{
    const zv::RoomInfoList rooms(busyAccount());
    std::optional<QSet<QString>> space;
    if (state.range(0) == 1) {
        space = QSet<QString>();
        for (int i = 0; i < kRooms; i += 3)
            space->insert(u"!room%1:bench.local"_s.arg(i));
    }
    zv::RoomSearchIndex index;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto result = run(rooms, {}, space, index);
        benchmark::DoNotOptimize(result);
        const double took = ms(Clock::now() - start);
        samples.push_back(took);
        state.SetIterationTime(took / 1000);
    }
    state.SetLabel(state.range(0) == 1 ? "space" : "all");
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p99_ms"] = percentile(samples, 0.99);
}
BENCHMARK(BM_PanePipeline)->Arg(0)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state)
{
    const zv::RoomInfoList rooms(busyAccount());
    const std::optional<QSet<QString>> noSpace;
    zv::RoomSearchIndex index;
    const QString typed = u"nguyen van"_s;
    // The pane folds the texts when the search box takes the focus, before the first key.
    auto start = Clock::now();
    index.warm(rooms);
    const double warm = ms(Clock::now() - start);
    start = Clock::now();
    run(rooms, typed.left(1), noSpace, index);
    const double first = ms(Clock::now() - start);
    std::vector<double> samples;
    int length = 1;
    int step = 1;
    for (auto _ : state) {
        length += step;
        if (length == typed.size() || length == 1)
            step = -step;
        start = Clock::now();
        auto result = run(rooms, typed.left(length), noSpace, index);
        benchmark::DoNotOptimize(result);
        const double took = ms(Clock::now() - start);
        samples.push_back(took);
        state.SetIterationTime(took / 1000);
    }
    state.counters["focus_ms"] = warm;
    state.counters["first_ms"] = first;
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p99_ms"] = percentile(samples, 0.99);
}
BENCHMARK(BM_SearchKeystroke)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SyncTenRooms(benchmark::State& state)
{
    std::vector<zv::RoomInfo> records = busyAccount();
    std::vector<zv::RoomInfoList::Record> shared;
    shared.reserve(records.size());
    for (zv::RoomInfo& room : records)
        shared.push_back(std::make_shared<const zv::RoomInfo>(std::move(room)));
    const std::optional<QSet<QString>> noSpace;
    zv::RoomSearchIndex index;

    zv::ListAvatarPainter avatars;
    zv::WebRoomListModel model;
    auto* delegate = new zv::WebRoomRowDelegate(avatars);
    auto list = std::make_unique<zv::WebRoomListView>(model, delegate, avatars);
    list->resize(360, 900);
    list->show();
    model.setEntries(run(zv::RoomInfoList(shared), {}, noSpace, index).entries);
    QCoreApplication::processEvents();
    list->repaint();

    // The lines the view repainted: the height of every painted rectangle, in room rows.
    struct PaintedArea : QObject
    {
        double pixels = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                pixels += static_cast<QPaintEvent*>(event)->region().boundingRect().height();
            return false;
        }
    } painted;
    list->viewport()->installEventFilter(&painted);
    int resets = 0;
    int rowsChanged = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&resets] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&rowsChanged](const QModelIndex& from, const QModelIndex& to) {
                         rowsChanged += to.row() - from.row() + 1;
                     });
    std::mt19937 random(7);
    std::vector<double> samples;
    int round = 0;
    for (auto _ : state) {
        // The service hands out a new list: the touched rooms as new records, the others shared as they were.
        ++round;
        for (int touched = 0; touched < 10; ++touched) {
            const std::size_t at = std::size_t(random() % std::uint32_t(shared.size()));
            zv::RoomInfo changed = *shared[at];
            changed.lastMessage = u"Tin mới %1"_s.arg(round);
            changed.unreadCount += 1;
            changed.isUnread = true;
            shared[at] = std::make_shared<const zv::RoomInfo>(std::move(changed));
        }
        const zv::RoomInfoList next(shared);
        const auto start = Clock::now();
        model.setEntries(run(next, {}, noSpace, index).entries);
        // The view repaints the rectangles of the lines it was told about.
        QCoreApplication::processEvents();
        const double took = ms(Clock::now() - start);
        samples.push_back(took);
        state.SetIterationTime(took / 1000);
    }
    if (resets > 0)
        state.SkipWithError("the model reset or laid out its rows anew");
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["rows_changed"] = double(rowsChanged) / double(samples.size());
    state.counters["rows_painted"] =
        painted.pixels / zv::WebRoomRowDelegate::kRoomRowHeight / double(samples.size());
}
BENCHMARK(BM_SyncTenRooms)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return zv::bench::runBenchmarkProgram(argc, argv);
}
