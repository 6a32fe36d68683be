#pragma once

#include "core/ai/direct_ai_client.h"
#include "core/ai/message_speech_service.h"
#include "core/ai/smart_reply_notifier.h"
#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/ai_tools/room_ai_logic.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class SmartReplyNotifier;

// The conversation screen's language-model help: the room tools sheet (summary, rewrite, translation of the
// composer text, reply suggestions, a free question, the assistant), the three actions on one message (explain,
// translate, read aloud) and the light bulb that fills the composer's suggestion strip.
//
// Each request is one user message to the process-wide DirectAIClient with the user's configuration, read at
// the start of the tool. Messages of an encrypted room leave the device only after the room's consent gate has
// allowed it, and then only to the provider the user set up: no fallback to other providers, and a custom
// endpoint only over https or on this machine. Each run takes the next task generation; "Huỷ" in the waiting
// dialog advances it too, so the outcome of a cancelled, overtaken or stale run (the screen gone, another room
// shown) is dropped. Main thread only.
class RoomAiTools : public QObject
{
    Q_OBJECT

public:
    struct Context
    {
        // The screen: parent of the dialogs and sheets, host of the snack bars.
        QWidget* screen = nullptr;
        std::function<QString()> roomId;
        std::function<bool()> isEncrypted = [] { return false; };
        std::function<QString()> chatName = [] { return QString(); };
        std::function<QString()> userId = [] { return QString(); };
        // The room's loaded messages, newest first.
        std::function<std::vector<TimelineMessage>()> messages = [] { return std::vector<TimelineMessage>{}; };
        std::function<QString()> composerText = [] { return QString(); };
        // Replaces the composer text and puts the caret at its end.
        std::function<void(const QString&)> setComposerText = [](const QString&) {};
        std::function<void()> focusComposer = [] {};
        // Pushes an application route ("/ai", "/ai/config").
        std::function<void(const QString&)> pushRoute = [](const QString&) {};
        // The room's consent gate; AiRoomConsentGate over the screen when not given.
        std::function<QCoro::Task<bool>(QWidget*, bool encrypted, QString roomId)> ensureConsent;
        // The user's configuration, read at the start of each tool; the configuration service's current one
        // when not given.
        std::function<AIConfig()> config;
    };

    explicit RoomAiTools(Context context, QObject* parent = nullptr);
    ~RoomAiTools() override;

    // The composer's suggestion strip follows this room's suggestions; a new holder for each room.
    SmartReplyNotifier* smartReplies() const { return smartReplies_.get(); }
    // The screen shows another room: its suggestions go.
    void roomChanged();

    void showAiToolsBottomSheet();
    QCoro::Task<void> aiSummarizeChat();
    QCoro::Task<void> aiRewriteMessage();
    QCoro::Task<void> aiTranslateInput(std::optional<QString> targetLang = std::nullopt);
    QCoro::Task<void> aiGenerateSmartReplies();
    QCoro::Task<void> aiAskInline();
    QCoro::Task<void> aiExplainMessage(TimelineMessage message);
    QCoro::Task<void> aiTranslateMessage(TimelineMessage message);
    QCoro::Task<void> speakMessage(TimelineMessage message);
    // The wide toolbar's light bulb: the newest five text messages to the room's suggestions.
    QCoro::Task<void> smartReplyAction();

    int aiTaskGeneration() const { return aiTaskGeneration_; }

signals:
    // Another room's suggestions replaced the previous ones (the old holder is gone).
    void smartRepliesReplaced(zv::SmartReplyNotifier* notifier);

private:
    // What a tool on the conversation sends: the configuration it may go to and the transcript.
    struct Conversation
    {
        AIConfig config;
        QString roomId;
        roomai::Transcript transcript;
    };

    // The common first steps of the conversation tools: the configuration check, `emptyText` when nothing
    // counts, the consent and endpoint step, the newest `count` messages; none when the tool stops.
    QCoro::Task<std::optional<Conversation>> prepareConversation(QString emptyText, int count, QString errorTitle);
    // The user's configuration when the tools may run with it; none after the set-up dialog.
    QCoro::Task<std::optional<AIConfig>> readyConfig();
    // What a tool on the composer's text starts from: the ready configuration and the trimmed text. Nothing when
    // AI is not set up, the screen went, or the composer is blank (then `blankText` is shown).
    struct ComposerInput
    {
        AIConfig config;
        QString text;
    };
    QCoro::Task<std::optional<ComposerInput>> composerInput(QString blankText);
    // Shows a copy confirmation (3 s) while the tools exist.
    std::function<void(const QString&)> copiedNote();
    QCoro::Task<bool> checkAiConfig(AIConfig config);
    QCoro::Task<bool> ensureAiRoomConsent();
    // The configuration a request with room content runs with; none, after the tool's error snack bar, when the
    // configured endpoint may not receive it.
    std::optional<AIConfig> configForRoomContent(const AIConfig& config, const QString& errorTitle);
    // The consent step, then configForRoomContent(); none when refused, stale or refused by the endpoint check.
    QCoro::Task<std::optional<AIConfig>> roomContentConfig(AIConfig config, QString roomId, QString errorTitle);
    QCoro::Task<std::optional<QString>> runAiTask(AIConfig config, QString errorTitle, QString waitingText,
                                                  std::vector<DirectAIMessage> messages);
    void showSnack(const QString& text, int durationMs = 4000);
    void showSpeechSnackBar(const QString& text, MessageSpeechResult result);
    AIConfig readConfig() const;
    bool stillOn(const QString& roomId) const;

    Context context_;
    QPointer<QWidget> screen_;
    int aiTaskGeneration_ = 0;
    std::optional<QString> fallbackNote_;
    std::unique_ptr<SmartReplyNotifier> smartReplies_;
};

} // namespace zv
