#pragma once

#include "core/ai/ai_config.h"
#include "core/ai/ai_text_stream.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class AIConfigService;
class DirectAIClient;
struct DirectAIMessage;

namespace platform::state {
class ProviderContainer;
}

// One message of the assistant conversation. A reply is rebuilt with every piece that arrives.
struct ChatMessage
{
    QString role = QStringLiteral("user");
    QString content;
    QDateTime timestamp;
    bool isStreaming = false;
    // A user message's pictures as base64 (bare or as "data:" URLs), or the one generated picture of a reply.
    std::optional<QStringList> images;
    std::optional<QStringList> attachmentNames;
    // PDF and audio files as "data:" URLs, and their names by position.
    std::optional<QStringList> files;
    std::optional<QStringList> fileNames;
    // The text block of the attached documents; absent when blank.
    std::optional<QString> fileContext;
    // A reply that reports a failure: never sent back to the model, never saved.
    bool isError = false;
    // Lines under a reply: the provider that answered instead, an error after some text, a stop.
    std::optional<QString> notice;

    bool operator==(const ChatMessage&) const = default;
};

// The signed-in user's AI configuration as every AI screen sees it: the defaults at once, the stored one once
// loaded. Main thread only.
class AIConfigNotifier final : public platform::state::StateHolder<AIConfig>
{
public:
    explicit AIConfigNotifier(std::optional<QString> userId, AIConfigService* service = nullptr);
    ~AIConfigNotifier() override;

    const std::optional<QString>& userId() const { return userId_; }
    bool isLoaded() const { return loaded_; }
    // Completes once the first load has ended, successful or not.
    QCoro::Task<void> loaded();
    // Sets the state at once, then stores it for the user; a storing failure reaches the caller.
    QCoro::Task<void> updateConfig(AIConfig config);

private:
    QCoro::Task<void> load();

    std::optional<QString> userId_;
    AIConfigService& service_;
    bool loaded_ = false;
    QPromise<void> loadedPromise_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What a message carries besides its text.
struct ChatMessageAttachments
{
    std::optional<QStringList> attachmentNames;
    std::optional<QStringList> images;
    std::optional<QStringList> files;
    std::optional<QStringList> fileNames;
    std::optional<QString> fileContext;
};

// The assistant conversation: sends a message, streams the model's reply into the list, makes pictures for
// image commands, stops and regenerates replies, opens stored sessions and starts new ones, and copies each
// finished conversation into its session.
//
// A reply belongs to the conversation it was sent in. Opening another session or a new one stops the running
// reply first (it ends with what it received and is saved in its own session), and so does deleting the
// session shown or clearing all sessions; a picture that arrives after the conversation changed is dropped.
// Reads the other AI entries from the container at each use. Main thread only.
class ChatMessagesNotifier final : public platform::state::StateHolder<std::vector<ChatMessage>>
{
public:
    static constexpr int kTitleLength = 32;

    explicit ChatMessagesNotifier(platform::state::ProviderContainer& container,
                                  std::function<QDateTime()> clock = {});
    ~ChatMessagesNotifier() override;

    bool isGenerating() const { return bool(stopAction_); }

    // Completes when the reply is final (text, picture or error).
    QCoro::Task<void> sendMessage(QString text, ChatMessageAttachments attachments = {});
    void stopGeneration();
    // Sends the last user message again in place of its replies.
    QCoro::Task<void> regenerateLastResponse();
    // Shows the stored session `id` (an empty conversation when no session has that id).
    void switchSession(QString id);
    // Creates and shows a new empty session.
    QCoro::Task<void> startNewSession();

    // The title a new session takes from the first message.
    static QString sessionTitleFor(const QString& text, const ChatMessageAttachments& attachments);
    // The prompt of an image command ("/image", "/ve" or "/taoanh", white space and a description), or none.
    static std::optional<QString> imagePromptOf(const QString& trimmedText);
    // What the model is sent for the messages before the reply.
    static std::vector<DirectAIMessage> historyFor(const std::vector<ChatMessage>& messages);

private:
    class Reply;

    QCoro::Task<void> imageReply(AIConfig config, QString prompt, size_t index, quint64 conversation,
                                 QString sessionId);
    QCoro::Task<void> streamedReply(AIConfig config, size_t index, quint64 conversation, QString sessionId);
    // The list changes to another conversation: the running reply stops first and belongs to the old one.
    void changeConversation();
    void replaceAt(size_t index, ChatMessage message);
    void saveSession(const QString& sessionId);
    QDateTime now() const { return clock_(); }
    DirectAIClient& client() const;

    platform::state::ProviderContainer& container_;
    std::function<QDateTime()> clock_;
    // Raised whenever the list starts showing another conversation.
    quint64 conversation_ = 0;
    // The stored session the list shows, while it is stored: its deletion ends the conversation.
    QString shownSession_;
    std::function<void()> stopAction_;
    const Reply* activeReply_ = nullptr;
    // Every stream still running, by its reply (overlapping sends each have one), and how to end it.
    std::map<const Reply*, std::function<void()>> running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The process-wide language-model client.
extern const platform::state::Provider<DirectAIClient*> directAiClientProvider;
// The signed-in user's AI configuration; rebuilt, and loaded again, when the signed-in user changes.
extern const platform::state::NotifierProvider<AIConfigNotifier> aiConfigProvider;
// The assistant conversation; rebuilt empty when the signed-in user changes.
extern const platform::state::NotifierProvider<ChatMessagesNotifier> chatMessagesProvider;

} // namespace zv
