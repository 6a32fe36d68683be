// Reactions and message menus over the conversation benchmark's room of 10,000 events, reactions on 30 % of
// its messages (chips painted in the bubbles, no widget each):
// - scrolling_with_chips: page steps from the newest message to the oldest, each step's move and paint, by the
//   clock and by the processor time of the thread
//   (targets: no frame over 16 ms, p99 under 8 ms);
// - BM_ReactionChipRowPaint: one message's row of three chips painted once more, as every frame of a scroll does;
// - right_click_to_menu: a secondary click on a message until the context menu is painted (median and max of
//   50 openings; target within 16 ms).
#include "chat_actions_bench.h"
#include "chat_room_bench_support.h"

#include "features/chat_room/message_actions/message_action_services.h"
#include "features/chat_room/message_actions/message_actions_controller.h"
#include "features/chat_room/message_actions/message_context_menu.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "tests/features/chat_room/message_actions/quiet_action_services.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace zv::chatbench {
namespace {

// Reactions on three messages in ten, one to three keys each, some of them the owner's.
std::vector<TimelineMessage> withReactions(std::vector<TimelineMessage> messages)
{
    static const QStringList keys{u"👍"_s, u"❤️"_s, u"😂"_s, u"🎉"_s, u"🔥"_s};
    for (size_t i = 0; i < messages.size(); ++i) {
        if (i % 10 >= 3)
            continue;
        TimelineMessage& m = messages[i];
        for (size_t k = 0; k <= i % 3; ++k) {
            const QString& key = keys[qsizetype((i + k) % size_t(keys.size()))];
            m.reactions[key] = int(1 + (i + k) % 4);
            m.reactionUsers[key] = {u"Lan"_s, u"Minh"_s};
            if ((i + k) % 2 == 0)
                m.myReactions << key;
        }
    }
    return messages;
}


// The processor time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

BenchAccess& roomWithReactions()
{
    static BenchAccess access = [] {
        BenchAccess a;
        a.messages = withReactions(messagesOf(ZV_CHAT_TIMELINE_FIXTURE));
        return a;
    }();
    return access;
}

void scrollingWithChips()
{
    BenchAccess& access = roomWithReactions();
    ChatMessageList list(access, kRoom, false);
    list.resize(480, 800);
    list.show();
    paint(list);
    QAbstractItemView* view = list.view();
    std::vector<double> frames;
    // The processor time of each frame too: on a loaded machine the wall-clock figures carry the waits for a core.
    std::vector<double> cpu;
    int guard = 0;
    while (view->verticalScrollBar()->value() > 0 && guard++ < 100000) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
        QApplication::sendEvent(view, &pageUp);
        paint(list);
        frames.push_back(ms(Clock::now() - start));
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    std::printf("scrolling_with_chips: %zu messages, %zu page steps, max %.2f ms, p99 %.2f ms, median %.2f ms "
                "(targets max < 16, p99 < 8); processor time max %.2f ms, p99 %.2f ms, median %.2f ms\n",
        access.messages.size(), frames.size(), percentile(frames, 1.0), percentile(frames, 0.99),
        percentile(frames, 0.5), percentile(cpu, 1.0), percentile(cpu, 0.99), percentile(cpu, 0.5));
}

void rightClickToMenu()
{
    BenchAccess& access = roomWithReactions();
    QWidget window;
    window.resize(900, 800);
    ChatMessageList list(access, kRoom, false, &window);
    list.setGeometry(window.rect());
    window.show();
    paint(window);
    QDateTime now = QDateTime::currentDateTime();
    MessageActionHooks hooks;
    hooks.setReply = [](const TimelineMessage&) {};
    hooks.now = [&now] { return now; };
    // A room service that answers at once: the figure measures the menu, not the service.
    auto services = std::make_shared<zv::test::QuietActionServices>(u"@owner:bench.example.org"_s);
    auto* controller = new MessageActionsController(&window, services, [] { return kRoom; }, std::move(hooks));
    QObject::connect(&list, &ChatMessageList::messageMenuRequested, controller,
        [&list, controller](const QString& eventId, const QPoint& globalPos) {
            if (const std::optional<TimelineMessage> m = list.visibleMessage(eventId))
                controller->showMessageContextMenu(*m, globalPos);
        });
    QAbstractItemView* view = list.view();
    const QPoint at(view->viewport()->width() / 3, view->viewport()->height() - 60);
    std::vector<double> openings;
    for (int i = 0; i < 50; ++i) {
        now = now.addSecs(1);
        const auto start = Clock::now();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        auto* menu = window.findChild<MessageContextMenu*>();
        if (!menu) {
            std::printf("right_click_to_menu: no message under the pointer\n");
            return;
        }
        paint(*menu);
        openings.push_back(ms(Clock::now() - start));
        menu->dismiss();
        delete menu->barrier();
    }
    std::printf("right_click_to_menu: %zu openings, median %.2f ms, max %.2f ms (target within 16 ms)\n",
        openings.size(), percentile(openings, 0.5), percentile(openings, 1.0));
}

void BM_ReactionChipRowPaint(benchmark::State& state)
{
    TimelineMessage m;
    m.reactions = {{u"👍"_s, 3}, {u"❤️"_s, 1}, {u"🎉"_s, 12}};
    m.myReactions = {u"👍"_s};
    const ReactionChipRow row = ReactionChips::layout(m, 400);
    const AppThemeData theme = AppTheme::light();
    QImage image(480, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (auto _ : state)
        ReactionChips::paint(painter, QPointF(10.5, 4), row, theme);
}
BENCHMARK(BM_ReactionChipRowPaint)->Unit(benchmark::kMicrosecond);

const ChatActionsFigure scrolling("scrolling_with_chips", scrollingWithChips);
const ChatActionsFigure rightClick("right_click_to_menu", rightClickToMenu);

} // namespace
} // namespace zv::chatbench
