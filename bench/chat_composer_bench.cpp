// The room composer in front of the room of 10,000 events of chat_timeline_bench, on the offscreen platform in
// a 1100 x 800 window: the message list over the room's messages above the composer's footer in its wide form,
// the composer bound to a draft session of the process's encrypted draft store (preferences file and keyring).
//
// Figures (wall time of the main thread):
// - keystroke_to_repaint: one key typed into the composer until the composer is painted (median < 2 ms,
//   max < 8 ms over 400 keys typed 125 ms apart on the composer's clock, the 120 ms mention check running
//   between them), and how often the list's model or the footer was put together again meanwhile (must be 0);
// - session_memory_only: what the keys wrote to durable storage before the 1500 ms pause (the sealed draft
//   entry of the preferences must not change; the session memory holds the text), and after the pause;
// - enter_to_echo_painted: Enter on a typed text until the list has painted the message's local echo row (median
//   and p99 of 50 sends). The room's timeline feed plays the room service: it publishes the echo list on the
//   send, so the figure is the composer's and the list's share; the room service's own rebuild for the echo is
//   room_send_bench's "echo" figure.
//
// Run: build the Release tree, then inside `dbus-run-session` with an unlocked keyring
// (`scripts/lib/test-keyring start <dir>`): `QT_QPA_PLATFORM=offscreen build-release/bench/chat_composer_bench`.

#include "chat_room_bench_support.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/composer_text/composer_access.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "host/services/registrations.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace zv::chatbench;

namespace {

const QString kHomeserver = u"https://bench.example.org"_s;

// The room as the composer reads it from the room service and the session: a fixed session, the room's members
// from its senders, the room's messages; a send publishes the local echo list on the room's feed, calls back and
// answers with an event id.
class BenchComposerAccess final : public zv::ComposerAccess
{
public:
    explicit BenchComposerAccess(BenchAccess& room) : room_(room)
    {
        QSet<QString> seen;
        for (const zv::TimelineMessage& message : room_.messages) {
            if (message.senderId.isEmpty() || seen.contains(message.senderId))
                continue;
            seen.insert(message.senderId);
            participants_.push_back({message.senderId, message.senderName, {}, u"join"_s});
        }
    }

    zv::ComposerSessionStamp session() const override { return {1, this}; }
    QString signedInUserId() const override { return u"@owner:bench.example.org"_s; }
    QString homeserverUrl() const override { return kHomeserver; }
    std::optional<QString> membership(const QString&) const override { return u"join"_s; }
    bool isPersonalRoom(const QString&) const override { return false; }
    std::vector<zv::TimelineMessage> timelineMessages(const QString&) const override
    {
        return room_.current->state().messages;
    }
    std::vector<zv::TimelineMessage> threadReplies(const QString&, const QString&) const override { return {}; }
    bool canReplyTo(const zv::TimelineMessage&) const override { return true; }
    std::optional<std::vector<zv::ComposerParticipant>> participants(const QString&) const override
    {
        return participants_;
    }
    QCoro::Task<QString> sendTextMessage(QString, QString text, std::function<void()> onEcho) override
    {
        sendCalledAt = Clock::now();
        std::vector<zv::TimelineMessage> next = room_.current->state().messages;
        zv::TimelineMessage echo;
        const QString id = u"$bench-sent-%1"_s.arg(++sent_);
        echo.id = echo.eventId = id;
        echo.senderId = signedInUserId();
        echo.senderName = u"owner"_s;
        echo.isMe = true;
        echo.body = text;
        echo.status = zv::MessageStatus::sent;
        echo.timestamp = next.empty() ? QDateTime::currentDateTime() : next.front().timestamp.addSecs(20);
        next.insert(next.begin(), echo);
        room_.current->set(std::move(next));
        onEcho();
        co_return id;
    }
    QCoro::Task<QString> sendReply(QString text, QString, QString roomId, std::function<void()> onEcho) override
    {
        co_return co_await sendTextMessage(std::move(roomId), std::move(text), std::move(onEcho));
    }
    QCoro::Task<void> editMessage(QString, QString, std::function<void()> onEcho, QString) override
    {
        onEcho();
        co_return;
    }
    QCoro::Task<bool> sendTyping(QString, bool) override { co_return true; }
    std::vector<zv::ComposerTypist> typingUsers(const QString&) const override { return {}; }

    // When the composer last called the room service's send.
    Clock::time_point sendCalledAt;

private:
    BenchAccess& room_;
    std::vector<zv::ComposerParticipant> participants_;
    int sent_ = 0;
};

// The sealed draft entries of the preferences, as the file holds them now.
std::string storedDrafts()
{
    zv::platform::prefs::Preferences preferences;
    std::string drafts;
    for (const QString& key : preferences.keys(u"vanu_drafts_"_s, zv::platform::prefs::Preferences::Read::Fresh))
        drafts += key.toStdString() + '=' + preferences.getRawString(key, {}, zv::platform::prefs::Preferences::Read::Fresh) + '\n';
    return drafts;
}

void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const QStringList figures = QCoreApplication::arguments().mid(1);
    const auto wanted = [&figures](const QString& figure) { return figures.isEmpty() || figures.contains(figure); };

    zv::platform::PlatformRegistry registry;
    zv::host::registerPreferences(registry.registrarFor(zv::platform::names::preferences));
    zv::host::registerSecureStorage(registry.registrarFor(zv::platform::names::secureStorage));
    zv::platform::setRegistry(&registry);

    // Drafts of an earlier run were sealed with a key of an earlier keyring: start without them.
    {
        zv::platform::prefs::Preferences preferences;
        for (const QString& key : preferences.keys(u"vanu_drafts_"_s, zv::platform::prefs::Preferences::Read::Fresh))
            preferences.remove(key);
    }

    BenchAccess roomAccess;
    roomAccess.messages = messagesOf(ZV_CHAT_TIMELINE_FIXTURE);
    std::printf("room: %zu messages\n", roomAccess.messages.size());

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* list = new zv::ChatMessageList(roomAccess, kRoom, false, &window);
    column->addWidget(list, 1);

    BenchComposerAccess composerAccess(roomAccess);
    zv::ManualRoomServiceClock clock;
    auto composer = std::make_unique<zv::ChatComposer>(
        zv::ChatComposer::Dependencies{
            .access = composerAccess,
            .clock = clock,
            .preferences = [] { return zv::ChatPreferences{}; },
        },
        kRoom);
    auto* footer = new zv::ChatComposerFooter(*composer, {}, &window);
    column->addWidget(footer);
    window.resize(1100, 800);
    window.show();
    paint(window);
    zv::ComposerTextField* field = footer->textField();
    footer->focusComposer();

    QAbstractItemModel* model = list->view()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy rebuilt(footer, &zv::ChatComposerFooter::rebuilt);
    const std::string draftsBefore = storedDrafts();

    // Paints the composer alone, as the frame after a keystroke repaints only what changed.
    const auto paintComposer = [field] {
        QImage frame(field->size(), QImage::Format_ARGB32_Premultiplied);
        field->render(&frame);
    };
    const QString sentence = u"Chiều nay mình chốt bản thiết kế, mọi người xem giúp nhé @"_s;
    std::vector<double> keystrokes;
    for (int i = 0; i < (wanted(u"keystroke_to_repaint"_s) || wanted(u"session_memory_only"_s) ? 400 : 0); ++i) {
        const QChar c = sentence.at(i % sentence.size());
        const auto start = Clock::now();
        QTest::sendKeyEvent(QTest::Click, field, c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
            QString(c), Qt::NoModifier);
        paintComposer();
        keystrokes.push_back(ms(Clock::now() - start));
        // The next key comes 125 ms later: the mention check runs, the draft's 1500 ms wait starts again.
        clock.advance(std::chrono::milliseconds(125));
        pump();
    }
    if (!keystrokes.empty()) {
        std::printf("keystroke_to_repaint: median %.3f ms, p99 %.3f ms, max %.3f ms over %zu keys (targets median "
                    "< 2, max < 8); list model resets %lld, layout changes %lld, row inserts %lld, row changes %lld, "
                    "footer rebuilds %lld (target 0)\n",
            percentile(keystrokes, 0.5), percentile(keystrokes, 0.99), percentile(keystrokes, 1.0), keystrokes.size(),
            qlonglong(resets.size()), qlonglong(layouts.size()), qlonglong(inserts.size()), qlonglong(changes.size()),
            qlonglong(rebuilt.size()));

        const std::string draftsTyped = storedDrafts();
        const zv::DraftScope scope{zv::DraftOwner(kHomeserver, composerAccess.signedInUserId()), kRoom, std::nullopt};
        auto remembered = zv::EncryptedDraftStore::instance().loadSession(scope);
        const std::optional<zv::TextDraft> inMemory = QCoro::waitFor(remembered);
        clock.advance(std::chrono::milliseconds(1500));
        for (int i = 0; i < 1000 && storedDrafts() == draftsTyped; ++i) {
            QTest::qWait(10);
        }
        const bool writtenAfterPause = storedDrafts() != draftsTyped;
        std::printf("session_memory_only: durable draft entry changed while typing: %s; session memory holds the "
                    "text: %s; written after the 1500 ms pause: %s\n",
            draftsTyped == draftsBefore ? "no" : "YES",
            inMemory && inMemory->text == field->toPlainText() ? "yes" : "no", writtenAfterPause ? "yes" : "NO");
    }

    std::vector<double> echoes;
    std::vector<double> untilSend;
    for (int i = 0; i < (wanted(u"enter_to_echo_painted"_s) ? 50 : 0); ++i) {
        composer->controller().setText(u"Tin số %1 từ bàn phím"_s.arg(i));
        pump();
        const QString sent = composer->controller().text();
        const auto start = Clock::now();
        QTest::keyClick(field, Qt::Key_Return);
        // Until the list holds the echo and has painted it.
        while (list->visibleMessages().empty() || list->visibleMessages().front().body != sent)
            QCoreApplication::processEvents();
        paint(*list);
        echoes.push_back(ms(Clock::now() - start));
        untilSend.push_back(ms(composerAccess.sendCalledAt - start));
        clock.advance(std::chrono::milliseconds(200));
        pump();
    }
    if (!echoes.empty())
        std::printf("enter_to_echo_painted: median %.2f ms, p99 %.2f ms over %zu sends (targets median < 33, p99 < 50; "
                    "the room service's echo rebuild not included, see room_send_bench echo); of which Enter to the "
                    "room service's send call (the draft written first): median %.2f ms, p99 %.2f ms\n",
            percentile(echoes, 0.5), percentile(echoes, 0.99), echoes.size(), percentile(untilSend, 0.5),
            percentile(untilSend, 0.99));

    delete footer;
    composer.reset();
    zv::platform::setRegistry(nullptr);
    return 0;
}
