// The thread view over a thread of 1,000 loaded replies, on the offscreen platform in a 480 x 900 window.
//
// The room service holds 995 replies of the thread from its pages; the room timeline holds the root, the five
// newest replies (two of them also among the cached ones) and messages of other threads. A new reply arrives
// through the room timeline.
//
// Figures (wall time of the main thread):
// - merge: the view's replies after the new reply: the cached replies and the timeline's merged by event id and
//   sorted oldest first (median of 50; part of the 8 ms below);
// - new_reply: the whole answer of the view to the timeline change: merge, sort, regrouping in the reply list,
//   the count and paging row, and the repaint of what is on screen (median of 50; target <= 8 ms).
//
// Run: build the Release tree, then `QT_QPA_PLATFORM=offscreen build-release/bench/thread_view_bench`.

#include "features/thread_view/thread_view_screen.h"

#include "bench_statistics.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

const QString kRoom = u"!bench:example.org"_s;
const QString kRoot = u"$root"_s;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

zv::TimelineMessage message(int i, std::optional<QString> root = kRoot)
{
    zv::TimelineMessage m;
    m.id = m.eventId = u"$m"_s + QString::number(i);
    const int sender = (i / 3) % 6;
    m.senderId = u"@u"_s + QString::number(sender) + u":example.org"_s;
    m.senderName = u"Người "_s + QString::number(sender);
    m.isMe = sender == 0;
    m.body = i % 4 == 0 ? u"Mình đã xem và góp ý trong tài liệu, mọi người kiểm tra giúp nhé."_s : u"Ok 👍"_s;
    m.timestamp = QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(qint64(i) * 65);
    m.threadRootId = std::move(root);
    if (m.threadRootId)
        m.replyToEventId = kRoot;
    return m;
}

// The room service and the session as the view reads them, held in memory.
class BenchAccess final : public zv::ThreadViewAccess
{
public:
    bool roomServiceExists() const override { return true; }
    QString signedInUserId() const override { return u"@u0:example.org"_s; }
    qint64 sessionGeneration() const override { return 1; }
    std::function<bool()> captureMediaIntent(const QString&) override { return [] { return true; }; }
    void watchTimeline(const QString&) override {}
    zv::ThreadTimelineState timelineState(const QString&) const override { return timeline; }
    std::vector<zv::TimelineMessage> cachedThreadReplies(const QString&) const override { return cached; }
    std::optional<zv::TimelineMessage> fetchedThreadRoot(const QString&) const override { return std::nullopt; }
    std::optional<QString> threadRepliesNextBatch(const QString&, const QString&) const override { return u"t"_s; }
    bool hasThreadRootFetchFailure(const QString&, const QString&) const override { return false; }
    QCoro::Task<bool> fetchThreadRepliesPage(QString, QString, bool) override { co_return true; }
    QCoro::Task<bool> loadMoreMessages(QString) override { co_return false; }
    bool isReadSurfaceActive() const override { return false; }
    QCoro::Task<void> markThreadOpened(QString, QString, std::optional<QString>) override { co_return; }
    void trimTimelines() override {}
    std::optional<QString> senderAccountStatusLabel(const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    zv::MediaUploadQueueLookup uploadQueue() override { return {}; }
    std::shared_ptr<zv::ThreadReplyDraft> bindDraft(zv::ThreadDraftBinding) override { return nullptr; }

    void arrive(zv::TimelineMessage reply)
    {
        timeline.messages.push_back(std::move(reply));
        emit timelineChanged(kRoom);
    }

    zv::ThreadTimelineState timeline{{}, false};
    std::vector<zv::TimelineMessage> cached;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto access = std::make_shared<BenchAccess>();
    for (int i = 0; i < 997; ++i)
        access->cached.push_back(message(i));
    access->timeline.messages.push_back(message(-1, std::nullopt));
    for (int i = 995; i < 1000; ++i)
        access->timeline.messages.push_back(message(i));
    for (int i = 0; i < 200; ++i)
        access->timeline.messages.push_back(message(5000 + i, i % 2 ? std::optional<QString>(u"$other"_s) : std::nullopt));

    zv::ThreadViewScreen screen({.access = access}, {kRoom, kRoot});
    screen.resize(480, 900);
    screen.show();
    QCoreApplication::processEvents();
    screen.replyArea()->verticalScrollBar()->setValue(screen.replyArea()->verticalScrollBar()->maximum());
    screen.repaint();

    std::vector<double> merges;
    std::vector<double> arrivals;
    for (int i = 0; i < 50; ++i) {
        auto start = Clock::now();
        const std::vector<zv::TimelineMessage> replies = screen.currentReplies();
        merges.push_back(msSince(start));
        if (replies.size() < 1000)
            std::printf("unexpected reply count %zu\n", replies.size());

        start = Clock::now();
        access->arrive(message(1000 + i));
        screen.replyArea()->verticalScrollBar()->setValue(screen.replyArea()->verticalScrollBar()->maximum());
        screen.repaint();
        arrivals.push_back(msSince(start));
    }
    std::printf("merge: median %.2f ms, max %.2f\n", zv::bench::percentile(merges, 0.5), *std::max_element(merges.begin(), merges.end()));
    std::printf("new_reply: median %.2f ms (target <= 8 ms), max %.2f\n", zv::bench::percentile(arrivals, 0.5),
        *std::max_element(arrivals.begin(), arrivals.end()));
    return 0;
}
