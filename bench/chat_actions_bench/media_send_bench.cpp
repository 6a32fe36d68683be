// The media figures of the conversation screen: the room's pending attachments following a queue busy with 200
// jobs of other rooms (20 snapshots a second, each a projection and a comparison, never a repaint), and the contact
// sheet over 1,000 rooms of 50 members (opening, then one keystroke of the search).
#include "features/chat_room/contact_card/contact_card.h"
#include "features/chat_room/contact_card/send_contact_sheet.h"
#include "features/media_send/pending_media_list.h"
#include "features/media_send/pending_media_message.h"
#include "shared/widgets/draggable_sheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kRoom = u"!open:bench.example"_s;

// The account's queue as a stream of snapshots the benchmark publishes.
class PublishedQueue final : public zv::MediaUploadQueuePort
{
public:
    QString userId() const override { return u"@me:bench.example"_s; }
    std::vector<zv::MediaUploadJob> snapshot() const override { return jobs; }
    QCoro::Task<zv::MediaUploadJournalRejection> enqueue(zv::MediaUploadJob, QByteArray) override
    {
        co_return zv::MediaUploadJournalRejection::none;
    }
    QCoro::Task<void> cancel(QString) override { co_return; }
    QCoro::Task<void> retry(QString) override { co_return; }

    void publish(std::vector<zv::MediaUploadJob> next)
    {
        jobs = std::move(next);
        emit jobsChanged(jobs);
    }

    std::vector<zv::MediaUploadJob> jobs;
};

// 200 uploading jobs of 20 other rooms, and two failed jobs of the open room; `step` moves every other room's
// progress.
std::vector<zv::MediaUploadJob> busyQueue(int step)
{
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000);
    std::vector<zv::MediaUploadJob> jobs;
    jobs.reserve(202);
    for (int i = 0; i < 200; ++i) {
        zv::MediaUploadJob job = zv::MediaUploadJob::queued(u"%1_%2"_s.arg(1'760'000'000'000'000LL + i).arg(i),
            u"!room%1:bench.example"_s.arg(i % 20), zv::MediaUploadKind::image, u"anh_%1.jpg"_s.arg(i),
            u"image/jpeg"_s, 4'000'000, created.addMSecs(i), 1600, 1200);
        zv::MediaUploadProgress progress;
        progress.sentBytes = qint64(step % 100) * 40'000 + i;
        progress.totalBytes = 4'000'000;
        jobs.push_back(job.startUploading().withProgress(progress));
    }
    // The open room's own rows wait for a retry: nothing of theirs moves, so any paint would be the snapshots'.
    for (int i = 0; i < 2; ++i)
        jobs.push_back(zv::MediaUploadJob::queued(u"own_%1"_s.arg(i), kRoom, zv::MediaUploadKind::file,
            u"tep_%1.pdf"_s.arg(i), u"application/pdf"_s, 1000, created, std::nullopt, std::nullopt)
                .markFailed({zv::MediaUploadFailureReason::network, std::nullopt}));
    return jobs;
}

// Counts the paints of a widget and its children.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void BM_PendingProjectionOfOtherRooms(benchmark::State& state)
{
    std::vector<std::vector<zv::MediaUploadJob>> snapshots;
    for (int step = 0; step < 20; ++step)
        snapshots.push_back(busyQueue(step));
    std::vector<zv::PendingMediaMessage> current = zv::PendingMediaMessage::project(snapshots[0], kRoom);
    size_t i = 0;
    int changed = 0;
    for (auto _ : state) {
        std::vector<zv::PendingMediaMessage> next = zv::PendingMediaMessage::project(snapshots[i++ % 20], kRoom);
        if (next != current) {
            ++changed;
            current = std::move(next);
        }
        benchmark::DoNotOptimize(current);
    }
    state.counters["changed"] = changed;
}
BENCHMARK(BM_PendingProjectionOfOtherRooms)->Unit(benchmark::kMicrosecond);

// The whole road of one snapshot through the room's list on screen: projection, preview pruning, comparison, and
// the paints it causes (none: only other rooms moved).
void BM_PendingListSnapshotOfOtherRooms(benchmark::State& state)
{
    auto queue = std::make_shared<PublishedQueue>();
    queue->jobs = busyQueue(0);
    zv::PendingMediaList list([queue] { return queue; }, kRoom);
    list.resize(420, 360);
    list.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    list.installEventFilter(&counter);
    for (QWidget* child : list.findChildren<QWidget*>())
        child->installEventFilter(&counter);
    // The first frames of the list are not the snapshots' doing.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    counter.paints = 0;
    int rebuilds = 0;
    QObject::connect(&list, &zv::PendingMediaList::pendingChanged, [&rebuilds] { ++rebuilds; });
    std::vector<std::vector<zv::MediaUploadJob>> snapshots;
    for (int step = 1; step <= 20; ++step)
        snapshots.push_back(busyQueue(step));
    size_t i = 0;
    for (auto _ : state) {
        queue->publish(snapshots[i++ % 20]);
        QCoreApplication::processEvents();
    }
    state.counters["rebuilds"] = rebuilds;
    state.counters["paints"] = counter.paints;
}
BENCHMARK(BM_PendingListSnapshotOfOtherRooms)->Unit(benchmark::kMicrosecond);

// 1,000 rooms of 50 members, 50,000 people in all, the open room among them.
class ManyRooms final : public zv::ContactCardSource
{
public:
    ManyRooms()
    {
        static const QStringList family{u"Nguyễn"_s, u"Trần"_s, u"Lê"_s, u"Phạm"_s, u"Hoàng"_s, u"Vũ"_s, u"Đặng"_s};
        static const QStringList given{u"An"_s, u"Bình"_s, u"Cường"_s, u"Dũng"_s, u"Hà"_s, u"Hương"_s, u"Lan"_s,
            u"Long"_s, u"Mai"_s, u"Minh"_s, u"Ngọc"_s, u"Quân"_s, u"Thảo"_s, u"Trang"_s};
        for (int r = 0; r < 1000; ++r) {
            const QString id = r == 0 ? kRoom : u"!r%1:bench.example"_s.arg(r);
            rooms.append(id);
            std::vector<zv::ContactMember> members;
            members.reserve(50);
            for (int m = 0; m < 50; ++m) {
                const int person = r * 50 + m;
                members.push_back({u"@nv%1:bench.example"_s.arg(person),
                    family[person % family.size()] + u" Văn "_s + given[(person / 7) % given.size()] + u' '
                        + QString::number(person),
                    QString()});
            }
            byRoom.emplace(id, std::move(members));
        }
    }

    QString ownUserId() const override { return u"@nv0:bench.example"_s; }
    QStringList roomIds() const override { return rooms; }
    std::optional<std::vector<zv::ContactMember>> participants(const QString& roomId) const override
    {
        const auto found = byRoom.find(roomId);
        if (found == byRoom.end())
            return std::nullopt;
        return found->second;
    }

    QStringList rooms;
    std::map<QString, std::vector<zv::ContactMember>> byRoom;
};

// The part of opening that reads the rooms: collecting, de-duplicating and sorting the candidates.
void BM_ContactCollect(benchmark::State& state)
{
    ManyRooms source;
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::ContactCards::collectAllKnownContacts(source, kRoom));
}
BENCHMARK(BM_ContactCollect)->Unit(benchmark::kMillisecond);

void BM_ContactSheetOpen(benchmark::State& state)
{
    ManyRooms source;
    QWidget page;
    page.resize(480, 900);
    page.show();
    QCoreApplication::processEvents();
    size_t candidates = 0;
    for (auto _ : state) {
        std::vector<zv::ContactCardEntry> contacts = zv::ContactCards::collectAllKnownContacts(source, kRoom);
        candidates = contacts.size();
        zv::SendContactSheet* sheet = zv::SendContactSheet::show(&page, std::move(contacts), {});
        // Drawn once: the first frame of the sheet.
        sheet->listView()->viewport()->repaint();
        state.PauseTiming();
        sheet->sheet()->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["candidates"] = double(candidates);
}
BENCHMARK(BM_ContactSheetOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ContactSheetKeystroke(benchmark::State& state)
{
    ManyRooms source;
    QWidget page;
    page.resize(480, 900);
    page.show();
    zv::SendContactSheet* sheet =
        zv::SendContactSheet::show(&page, zv::ContactCards::collectAllKnownContacts(source, kRoom), {});
    QCoreApplication::processEvents();
    // Typing a name without its accents, one letter at a time, then starting again.
    const QString typed = u"tran van huong"_s;
    int at = 0;
    for (auto _ : state) {
        at = at % typed.size() + 1;
        sheet->searchField()->setText(typed.left(at));
        sheet->listView()->viewport()->repaint();
    }
    state.counters["shown_at_end"] = sheet->model()->rowCount();
}
BENCHMARK(BM_ContactSheetKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
