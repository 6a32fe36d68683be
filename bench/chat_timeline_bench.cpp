// The room's message list with a room of 10,000 events (generate_sync_fixture.py --rooms 0 --mixed-events 10000:
// one group room of mixed events), on the offscreen platform in a 480 x 800 window.
//
// The room's messages are made from the recording once (text, replies, threads, notices of membership, edits
// folded, poll votes, reactions counted) as the room service would hand them over, newest first; the list
// follows them through a feed the benchmark drives, so the figures are the list's own share.
//
// Figures (wall time of the main thread):
// - open_to_first_paint: a new list over the room's 10,000 messages until its first paint of the newest rows
//   (median of 30 opens; target < 100 ms);
// - scroll_frame: page steps from the newest message to the oldest, each step's move and paint (max < 16 ms,
//   p99 < 8 ms);
// - new_message: a new whole list with one more message until it is painted (median of 50; target < 8 ms), and
//   whether the model was ever reset (it must not be);
// - jump_5000_up: a jump to a loaded message 5,000 rows up until it is flashed and painted (median of 20;
//   target < 100 ms);
// - memory_per_room: heap added by one open list (view, model, layout caches) after a scroll to the oldest
//   message and back (target < 20 MB); the room's message list itself is reported apart.
//
// Run: build the Release tree, then `QT_QPA_PLATFORM=offscreen build-release/bench/chat_timeline_bench`; arguments
// naming figures (e.g. `scroll_frame new_message`) measure only those, for profiling one of them.

#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_list_access.h"
#include "chat_room_bench_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using namespace zv::chatbench;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList figures = QCoreApplication::arguments().mid(1);
    const auto wanted = [&figures](const QString& figure) { return figures.isEmpty() || figures.contains(figure); };

    const size_t heapBeforeMessages = heapInUse();
    BenchAccess access;
    access.messages = messagesOf(ZV_CHAT_TIMELINE_FIXTURE);
    const size_t messagesHeap = heapInUse() - heapBeforeMessages;
    std::printf("room: %zu messages (%.1f MB as the room service's list)\n", access.messages.size(),
        double(messagesHeap) / (1024.0 * 1024.0));

    // Warm the fonts and the style once.
    {
        zv::ChatMessageList warm(access, kRoom, false);
        warm.resize(480, 800);
        warm.show();
        paint(warm);
    }

    std::vector<double> opens;
    for (int i = 0; i < (wanted(u"open_to_first_paint"_s) ? 30 : 0); ++i) {
        const auto start = Clock::now();
        zv::ChatMessageList list(access, kRoom, false);
        list.resize(480, 800);
        list.show();
        paint(list);
        opens.push_back(ms(Clock::now() - start));
    }
    if (!opens.empty())
        std::printf("open_to_first_paint: median %.2f ms, max %.2f ms (target < 100 ms)\n", percentile(opens, 0.5),
        percentile(opens, 1.0));

    const size_t heapBeforeList = heapInUse();
    auto list = std::make_unique<zv::ChatMessageList>(access, kRoom, false);
    list->resize(480, 800);
    list->show();
    paint(*list);
    QAbstractItemView* view = list->view();

    std::vector<double> frames;
    int guard = 0;
    while (wanted(u"scroll_frame"_s) && view->verticalScrollBar()->value() > 0 && guard++ < 100000) {
        const auto start = Clock::now();
        QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
        QApplication::sendEvent(view, &pageUp);
        paint(*list);
        frames.push_back(ms(Clock::now() - start));
    }
    if (!frames.empty())
        std::printf("scroll_frame: %zu page steps, max %.2f ms, p99 %.2f ms, median %.2f ms (targets max < 16, p99 < 8)\n",
        frames.size(), percentile(frames, 1.0), percentile(frames, 0.99), percentile(frames, 0.5));
    list->scrollToBottom(false);
    paint(*list);
    std::vector<double> wheelFrames;
    for (int step = 0; step < (wanted(u"wheel_frame"_s) ? 600 : 0); ++step) {
        const auto start = Clock::now();
        const QPointF at(240, 400);
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        paint(*list);
        wheelFrames.push_back(ms(Clock::now() - start));
    }
    if (!wheelFrames.empty())
        std::printf("wheel_frame: %zu wheel steps of %d px, max %.2f ms, p99 %.2f ms, median %.2f ms\n",
        wheelFrames.size(), 3 * view->verticalScrollBar()->singleStep(), percentile(wheelFrames, 1.0),
        percentile(wheelFrames, 0.99), percentile(wheelFrames, 0.5));
    list->scrollToBottom(false);
    paint(*list);
    const size_t listHeap = heapInUse() - heapBeforeList;
    std::printf("memory_per_room: %.2f MB for the list, its model and caches (target < 20 MB)\n",
        double(listHeap) / (1024.0 * 1024.0));

    QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
    std::vector<double> arrivals;
    std::vector<double> updates;
    std::vector<zv::TimelineMessage> current = access.current->state().messages;
    for (int i = 0; i < (wanted(u"new_message"_s) ? 50 : 0); ++i) {
        zv::TimelineMessage next = current[size_t(i % 7)];
        next.id = next.eventId = u"$new%1"_s.arg(i);
        next.timestamp = current.front().timestamp.addSecs(30);
        next.threadRootId.reset();
        current.insert(current.begin(), next);
        std::vector<zv::TimelineMessage> copy = current;
        const auto start = Clock::now();
        access.current->set(std::move(copy));
        updates.push_back(ms(Clock::now() - start));
        paint(*list);
        arrivals.push_back(ms(Clock::now() - start));
    }
    if (!arrivals.empty())
        std::printf("new_message: median %.2f ms, p99 %.2f ms to the painted list (of which the list's update median "
                "%.2f ms), model resets %lld (target < 8 ms, no reset)\n",
        percentile(arrivals, 0.5), percentile(arrivals, 0.99), percentile(updates, 0.5), qlonglong(resets.size()));

    const auto visible = list->visibleMessages();
    std::vector<double> jumps;
    for (int i = 0; i < (wanted(u"jump_5000_up"_s) ? 20 : 0); ++i) {
        const QString target = visible[std::min(visible.size() - 1, size_t(5000 + i * 3))].eventId;
        list->scrollToBottom(false);
        paint(*list);
        const auto start = Clock::now();
        auto jump = list->jumpToMessage(target);
        while (list->highlightedMessageId() != target)
            QCoreApplication::processEvents();
        paint(*list);
        jumps.push_back(ms(Clock::now() - start));
    }
    if (!jumps.empty())
        std::printf("jump_5000_up: median %.2f ms, max %.2f ms (target: flashed in < 100 ms)\n", percentile(jumps, 0.5),
        percentile(jumps, 1.0));
    list.reset();
    return 0;
}
