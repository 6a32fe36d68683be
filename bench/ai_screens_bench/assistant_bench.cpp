// The assistant screen's two figures, on the offscreen platform with the bundled fonts:
// - a streamed answer of 20,000 characters in 2,000 pieces: each piece handed to the conversation's list as the
//   conversation holder hands it (a new list whose last reply grew), then the list painted; per piece, the median
//   and the 99th percentile (target: 4 ms and 8 ms). Argument 0: the list stays where it is, as the screen leaves
//   it; 1: the list is held at its end at every piece, as a reader following the answer does (its growing end is
//   always on screen);
// - switching between two stored conversations of 500 messages each through the conversation holder, to the
//   first painted frame of the screen (target: 60 ms).
#include "bench_statistics.h"
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_sessions.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "features/ai_assistant/ai_assistant_screen.h"
#include "features/ai_assistant/ai_message_list.h"
#include "host/services/settings_preferences.h"
#include "platform/state/provider_container.h"
#include "tests/support/in_memory_secure_storage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// The bundled fonts, once (the program's main makes the application on the offscreen platform).
void loadFonts()
{
    static const bool loaded = [] {
        AppAssets::setBaseDir(QStringLiteral(ZV_BENCH_ASSET_BASE_DIR));
        AppFonts::loadBundledFonts();
        return true;
    }();
    Q_UNUSED(loaded);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// An answer as models write them: headings, prose with bold and inline code, lists and fenced code.
QString longAnswer(int length)
{
    const QString block
        = u"## Bước %1: chuẩn bị\nTrước hết hãy **kiểm tra cấu hình** và chạy lệnh `make check` trên máy của bạn. "
          u"Nếu có lỗi, đọc kỹ thông báo rồi thử lại từng phần một cách cẩn thận.\n"
          u"- Mục một của danh sách\n- Mục hai với `mã` nhỏ\n\n```cpp\nint main() {\n    return %1;\n}\n```\n"_s;
    QString text;
    for (int i = 1; text.size() < length; ++i)
        text += block.arg(i);
    text.truncate(length);
    return text;
}

ChatMessage messageOf(const QString& role, const QString& content, const QDateTime& at)
{
    ChatMessage message;
    message.role = role;
    message.content = content;
    message.timestamp = at;
    return message;
}

void BM_StreamedAnswerPiece(benchmark::State& state)
{
    loadFonts();
    constexpr int kLength = 20000;
    constexpr int kPieces = 2000;
    const QString answer = longAnswer(kLength);
    const QDateTime start = QDateTime::currentDateTime();
    const bool following = state.range(0) == 1;

    QWidget window;
    window.resize(900, 760);
    auto* list = new QListView(&window);
    list->setGeometry(window.rect());
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setResizeMode(QListView::Adjust);
    auto* model = new AIMessageListModel(list);
    list->setModel(model);
    list->setItemDelegate(new AIMessageDelegate(list, model));
    window.show();

    std::vector<double> perPiece;
    std::vector<double> updates;
    perPiece.reserve(kPieces);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ChatMessage> messages{messageOf(u"user"_s, u"Hướng dẫn tôi từng bước"_s, start),
                                          messageOf(u"assistant"_s, u"Chào bạn, đây là tóm tắt ngắn."_s, start),
                                          messageOf(u"user"_s, u"Chi tiết hơn nhé"_s, start)};
        ChatMessage reply = messageOf(u"assistant"_s, QString(), start);
        reply.isStreaming = true;
        messages.push_back(reply);
        model->setMessages(messages);
        settle();
        list->viewport()->repaint();
        state.ResumeTiming();
        QElapsedTimer clock;
        for (int piece = 1; piece <= kPieces; ++piece) {
            clock.start();
            // As the conversation holder does: a copy of the list with the reply replaced.
            std::vector<ChatMessage> next = messages;
            next.back().content = answer.left(piece * (kLength / kPieces));
            next.back().timestamp = start.addMSecs(piece);
            model->setMessages(next);
            QCoreApplication::processEvents();
            if (following)
                list->scrollToBottom();
            updates.push_back(double(clock.nsecsElapsed()) / 1e6);
            list->viewport()->repaint();
            perPiece.push_back(double(clock.nsecsElapsed()) / 1e6);
            messages = std::move(next);
        }
    }
    state.counters["piece_median_ms"] = bench::percentile(perPiece, 0.5);
    state.counters["piece_p99_ms"] = bench::percentile(perPiece, 0.99);
    state.counters["piece_max_ms"] = bench::percentile(perPiece, 1.0);
    state.counters["pieces"] = double(perPiece.size());
    // The part before painting: the new list compared, the reply's text parsed and its changed lines laid out.
    state.counters["update_median_ms"] = bench::percentile(updates, 0.5);
    state.counters["update_p99_ms"] = bench::percentile(updates, 0.99);
}
BENCHMARK(BM_StreamedAnswerPiece)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Two stored conversations of 500 messages; each iteration opens the other one.
void BM_SwitchTo500MessageConversation(benchmark::State& state)
{
    loadFonts();
    QTemporaryDir folder;
    auto preferences = std::make_shared<host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    AISessionService::setInstance(std::make_shared<AISessionService>(
        [preferences] { return platform::prefs::Preferences(preferences); },
        [] { return QDateTime::currentDateTime(); }));
    StoredAIConfigService configs([preferences] { return platform::prefs::Preferences(preferences); },
                                  platform::SecureStore(std::make_shared<test::InMemorySecureStorage>()));
    const std::optional<QString> user = u"@bench:hs.test"_s;
    platform::state::ProviderContainer providers;
    providers.overrideWith(currentUserIdProvider, [user](platform::state::Ref&) { return user; });
    providers.overrideWith(aiConfigProvider, [&configs](platform::state::Ref& ref) {
        return std::make_unique<AIConfigNotifier>(ref.watch(currentUserIdProvider), &configs);
    });

    AISessionsNotifier& sessions = providers.read(aiSessionsProvider);
    QStringList ids;
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (int conversation = 0; conversation < 2; ++conversation) {
        AIChatSession made = QCoro::waitFor(sessions.createSession(u"Bench %1"_s.arg(conversation), u"custom"_s,
                                                                   u"m"_s));
        std::vector<AIChatSessionMessage> stored;
        for (int i = 0; i < 500; ++i) {
            AIChatSessionMessage message;
            message.role = i % 2 ? u"assistant"_s : u"user"_s;
            message.content = i % 2 ? longAnswer(600 + (i % 7) * 50)
                                    : u"Câu hỏi số %1 của cuộc trò chuyện %2?"_s.arg(i).arg(conversation);
            message.timestamp = start.addSecs(i);
            stored.push_back(std::move(message));
        }
        QCoro::waitFor(sessions.updateSessionMessages(made.id, std::move(stored)));
        ids.append(made.id);
    }

    QWidget window;
    window.resize(900, 760);
    auto* screen = new AIAssistantScreen(providers, nullptr, &window);
    screen->setGeometry(window.rect());
    window.show();
    settle();
    ChatMessagesNotifier& chat = providers.read(chatMessagesProvider);
    chat.switchSession(ids[0]);
    settle();
    screen->messageList()->viewport()->repaint();

    std::vector<double> samples;
    std::vector<double> switched;
    std::vector<double> delivered;
    int next = 1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        chat.switchSession(ids[next]);
        switched.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        delivered.push_back(double(clock.nsecsElapsed()) / 1e6);
        screen->messageList()->viewport()->repaint();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
        next = 1 - next;
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["first_frame_median_ms"] = bench::percentile(samples, 0.5);
    state.counters["first_frame_p99_ms"] = bench::percentile(samples, 0.99);
    state.counters["rows"] = screen->messageModel()->rowCount();
    // Of which: the holder's switch (and what listens to it at once), then the list laid out.
    state.counters["switch_median_ms"] = bench::percentile(switched, 0.5);
    state.counters["laid_out_median_ms"] = bench::percentile(delivered, 0.5);
    delete screen;
    AISessionService::setInstance(nullptr);
}
BENCHMARK(BM_SwitchTo500MessageConversation)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
} // namespace zv
