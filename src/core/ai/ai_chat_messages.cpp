#include "core/ai/ai_chat_messages.h"

#include "core/ai/ai_config_service.h"
#include "core/ai/ai_sessions.h"
#include "core/ai/direct_ai_client.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>

#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

bool emptyList(const std::optional<QStringList>& list)
{
    return !list || list->isEmpty();
}

// A text, pictures or the names of attachments: what makes a message worth sending back and storing.
bool carriesContent(const ChatMessage& message)
{
    return !message.content.isEmpty() || !emptyList(message.images) || !emptyList(message.attachmentNames);
}

QString errorText(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        text = QString::fromUtf8(failure.what());
    } catch (...) {
        text = u"unknown error"_s;
    }
    return text.remove(u"Exception: "_s);
}

} // namespace

// One streamed reply: what it received and how it ended, and the wait of its send.
class ChatMessagesNotifier::Reply
{
public:
    QString received;
    std::optional<QString> fallbackNotice;
    std::exception_ptr error;
    bool stopped = false;
    bool finished = false;
    AiTextStreamPtr stream;
    QPromise<void> done;
};

AIConfigNotifier::AIConfigNotifier(std::optional<QString> userId, AIConfigService* service)
    : userId_(std::move(userId))
    , service_(service ? *service : AIConfigService::instance())
{
    loadedPromise_.start();
    auto loading = load();
    Q_UNUSED(loading);
}

AIConfigNotifier::~AIConfigNotifier()
{
    *alive_ = false;
    if (!loaded_)
        loadedPromise_.finish();
}

QCoro::Task<void> AIConfigNotifier::load()
{
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> userId = userId_;
    std::optional<AIConfig> config;
    try {
        config = co_await service_.loadConfig(userId);
    } catch (const std::exception& error) {
        // The defaults stay in force.
        qDebug().noquote() << u"⚠️ Không tải được cấu hình AI: "_s + QString::fromUtf8(error.what());
    }
    if (!*alive)
        co_return;
    if (config)
        set(std::move(*config));
    loaded_ = true;
    loadedPromise_.finish();
}

QCoro::Task<void> AIConfigNotifier::loaded()
{
    if (loaded_)
        co_return;
    QFuture<void> finished = loadedPromise_.future();
    co_await finished;
}

QCoro::Task<void> AIConfigNotifier::updateConfig(AIConfig config)
{
    set(config);
    const std::optional<QString> userId = userId_;
    co_await service_.saveConfig(std::move(config), userId);
}

ChatMessagesNotifier::ChatMessagesNotifier(platform::state::ProviderContainer& container,
                                           std::function<QDateTime()> clock)
    : container_(container)
    , clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
{
    // Deleting the session shown, or clearing them all, ends its running reply like a switch.
    AISessionsNotifier& sessions = container_.read(aiSessionsProvider);
    connect(&sessions, &platform::state::StateHolderBase::changed, this, [this] {
        if (shownSession_.isEmpty())
            return;
        const std::vector<AIChatSession>& list = container_.read(aiSessionsProvider).value();
        if (std::none_of(list.begin(), list.end(), [&](const AIChatSession& s) { return s.id == shownSession_; })) {
            shownSession_.clear();
            changeConversation();
        }
    });
}

ChatMessagesNotifier::~ChatMessagesNotifier()
{
    // Nothing more is written: the running replies only end their requests.
    *alive_ = false;
    const std::map<const Reply*, std::function<void()>> running = running_;
    for (const auto& [reply, end] : running)
        end();
}

DirectAIClient& ChatMessagesNotifier::client() const
{
    return *container_.read(directAiClientProvider);
}

void ChatMessagesNotifier::stopGeneration()
{
    if (stopAction_) {
        // A copy: the action clears the slot it is held in.
        const std::function<void()> stop = stopAction_;
        stop();
    }
}

void ChatMessagesNotifier::changeConversation()
{
    stopGeneration();
    ++conversation_;
}

QString ChatMessagesNotifier::sessionTitleFor(const QString& text, const ChatMessageAttachments& attachments)
{
    QString title = text.trimmed().replace(u'\n', u' ');
    if (title.isEmpty() && !emptyList(attachments.fileNames))
        title = u"📎 "_s + attachments.fileNames->first();
    else if (title.isEmpty() && !emptyList(attachments.attachmentNames))
        title = u"📎 "_s + attachments.attachmentNames->first();
    else if (title.isEmpty())
        title = u"🖼️ Hình ảnh đính kèm"_s;
    if (title.size() > kTitleLength)
        title = title.left(kTitleLength) + u"..."_s;
    return title;
}

std::optional<QString> ChatMessagesNotifier::imagePromptOf(const QString& trimmedText)
{
    static const QRegularExpression command(u"^/(image|ve|taoanh)\\s+"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = command.match(trimmedText);
    if (!match.hasMatch())
        return std::nullopt;
    return trimmedText.mid(match.capturedLength()).trimmed();
}

std::vector<DirectAIMessage> ChatMessagesNotifier::historyFor(const std::vector<ChatMessage>& messages)
{
    std::vector<DirectAIMessage> history;
    for (const ChatMessage& message : messages) {
        if (message.isStreaming || message.isError || !carriesContent(message))
            continue;
        QString text = message.content;
        // A reloaded message lost its pictures: its names still tell the model that something was attached.
        if (text.isEmpty() && emptyList(message.images))
            text = u"[Ảnh đính kèm: "_s + message.attachmentNames->join(u", "_s) + u']';
        if (!blank(message.fileContext))
            text = text.isEmpty() ? *message.fileContext : *message.fileContext + u"\n\n"_s + text;
        DirectAIMessage sent;
        sent.role = message.role;
        sent.content = text;
        sent.images = message.images;
        sent.attachmentNames = message.attachmentNames.value_or(QStringList());
        sent.files = message.files;
        sent.fileNames = message.fileNames;
        history.push_back(std::move(sent));
    }
    return history;
}

void ChatMessagesNotifier::replaceAt(size_t index, ChatMessage message)
{
    std::vector<ChatMessage> messages = value();
    if (index >= messages.size())
        return;
    messages[index] = std::move(message);
    set(std::move(messages));
}

void ChatMessagesNotifier::saveSession(const QString& sessionId)
{
    if (sessionId.isEmpty())
        return;
    std::vector<AIChatSessionMessage> kept;
    for (const ChatMessage& message : value()) {
        if (message.isError || !carriesContent(message))
            continue;
        AIChatSessionMessage stored;
        stored.role = message.role;
        stored.content = message.content;
        stored.timestamp = message.timestamp;
        stored.images = message.images;
        stored.attachmentNames = message.attachmentNames;
        kept.push_back(std::move(stored));
    }
    auto saving = container_.read(aiSessionsProvider).updateSessionMessages(sessionId, std::move(kept));
    Q_UNUSED(saving);
}

QCoro::Task<void> ChatMessagesNotifier::sendMessage(QString text, ChatMessageAttachments attachments)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && emptyList(attachments.images) && emptyList(attachments.files)
        && blank(attachments.fileContext))
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    AIConfig config = container_.read(aiConfigProvider).value();
    const QString title = sessionTitleFor(text, attachments);
    OptionalTextHolder& current = container_.read(currentSessionIdProvider);
    if (!current.value()) {
        const quint64 shownWhenAsked = conversation_;
        const QString providerName = toString(config.provider);
        auto creating = container_.read(aiSessionsProvider).createSession(title, providerName, config.model);
        AIChatSession created = co_await std::move(creating);
        if (!*alive)
            co_return;
        // Another conversation was opened meanwhile: the message would land in it.
        if (shownWhenAsked != conversation_)
            co_return;
        container_.read(currentSessionIdProvider).set(created.id);
        shownSession_ = created.id;
    } else if (value().empty()) {
        auto renaming = container_.read(aiSessionsProvider).renameSession(*current.value(), title);
        Q_UNUSED(renaming);
    }
    const QString sessionId = container_.read(currentSessionIdProvider).value().value_or(QString());

    std::vector<ChatMessage> messages = value();
    ChatMessage asked;
    asked.role = u"user"_s;
    asked.content = text;
    asked.timestamp = now();
    asked.images = attachments.images;
    asked.attachmentNames = attachments.attachmentNames;
    asked.files = attachments.files;
    asked.fileNames = attachments.fileNames;
    if (!blank(attachments.fileContext))
        asked.fileContext = attachments.fileContext;
    messages.push_back(std::move(asked));
    const size_t index = messages.size();
    ChatMessage placeholder;
    placeholder.role = u"assistant"_s;
    placeholder.timestamp = now();
    placeholder.isStreaming = true;
    messages.push_back(std::move(placeholder));
    set(std::move(messages));

    const quint64 conversation = conversation_;
    const std::optional<QString> prompt = imagePromptOf(trimmed);
    if (prompt)
        co_await imageReply(std::move(config), *prompt, index, conversation, sessionId);
    else
        co_await streamedReply(std::move(config), index, conversation, sessionId);
}

QCoro::Task<void> ChatMessagesNotifier::imageReply(AIConfig config, QString prompt, size_t index,
                                                   quint64 conversation, QString sessionId)
{
    const std::shared_ptr<bool> alive = alive_;
    const QString model = config.effectiveImageModel();
    ChatMessage making;
    making.role = u"assistant"_s;
    making.content = u"🎨 Đang tạo ảnh theo mô tả: \""_s + prompt + u"\"..."_s;
    making.timestamp = now();
    making.isStreaming = true;
    replaceAt(index, std::move(making));
    std::exception_ptr failure;
    try {
        auto generating = client().generateImage(config, prompt);
        std::optional<QByteArray> bytes = co_await std::move(generating);
        if (!*alive)
            co_return;
        // The conversation changed while the picture was made: it belongs to none shown now.
        if (conversation != conversation_)
            co_return;
        if (!bytes || bytes->isEmpty())
            throw std::runtime_error((u"Mô hình "_s + model + u" không phản hồi dữ liệu ảnh."_s).toStdString());
        ChatMessage made;
        made.role = u"assistant"_s;
        made.content = u"🎨 Ảnh được tạo bởi AI ("_s + model + u"):\n*\""_s + prompt + u"\"*"_s;
        made.timestamp = now();
        made.images = QStringList{QString::fromLatin1(bytes->toBase64())};
        made.attachmentNames = QStringList{u"image_%1.png"_s.arg(now().toMSecsSinceEpoch())};
        replaceAt(index, std::move(made));
        saveSession(sessionId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || conversation != conversation_)
        co_return;
    ChatMessage failed;
    failed.role = u"assistant"_s;
    failed.content = u"Không thể tạo ảnh: "_s + errorText(failure)
                     + u".\n💡 Bạn có thể kiểm tra hoặc đổi Model Tạo ảnh trong phần Cài đặt AI."_s;
    failed.timestamp = now();
    failed.isError = true;
    replaceAt(index, std::move(failed));
}

QCoro::Task<void> ChatMessagesNotifier::streamedReply(AIConfig config, size_t index, quint64 conversation,
                                                      QString sessionId)
{
    const std::shared_ptr<bool> alive = alive_;
    auto reply = std::make_shared<Reply>();
    reply->done.start();
    QFuture<void> finished = reply->done.future();
    const std::vector<ChatMessage> before(value().begin(), value().begin() + qsizetype(index));
    const std::weak_ptr<Reply> heard = reply;
    reply->stream = client().chatStream(config, historyFor(before),
        [heard](const AIConfig& primary, const AIConfig& used) {
            if (const auto reply = heard.lock())
                reply->fallbackNotice = u"↪ Đã trả lời bằng "_s + used.displayName() + u" vì "_s
                                        + primary.displayName() + u" không phản hồi."_s;
        });

    // Ends the reply once, from its last piece, its failure, a stop or the end of the holder: the request is
    // cancelled and, while the reply's conversation is still shown, the final message is written and saved.
    const auto finish = [this, alive, reply, index, conversation, sessionId] {
        if (reply->finished)
            return;
        reply->finished = true;
        running_.erase(reply.get());
        // The stop slot is the newest stream's: an older one that ends later leaves it be.
        if (activeReply_ == reply.get()) {
            activeReply_ = nullptr;
            stopAction_ = nullptr;
        }
        reply->stream->disconnect(this);
        reply->stream->cancel();
        if (*alive && conversation == conversation_) {
            ChatMessage last;
            last.role = u"assistant"_s;
            last.content = reply->received;
            last.timestamp = now();
            if (!reply->error || !reply->received.isEmpty()) {
                QStringList lines;
                if (reply->fallbackNotice)
                    lines << *reply->fallbackNotice;
                if (reply->error)
                    lines << u"⚠️ "_s + DirectAIClient::formatErrorFor(reply->error);
                if (reply->stopped)
                    lines << u"⏹ Đã dừng theo yêu cầu."_s;
                if (!lines.isEmpty())
                    last.notice = lines.join(u'\n');
            } else {
                last.content = u"❌ Lỗi kết nối AI: "_s + DirectAIClient::formatErrorFor(reply->error)
                                + u"\n\n👉 Vui lòng kiểm tra lại **API Key**, **Endpoint** hoặc **Model** trong phần "
                                  u"Cấu hình AI."_s;
                last.isError = true;
            }
            replaceAt(index, std::move(last));
            saveSession(sessionId);
        }
        reply->done.finish();
    };
    activeReply_ = reply.get();
    running_[reply.get()] = finish;
    stopAction_ = [reply, finish] {
        reply->stopped = true;
        finish();
    };
    connect(reply->stream.get(), &AiTextStream::chunk, this, [this, reply, index, conversation](const QString& piece) {
        reply->received += piece;
        if (conversation != conversation_)
            return;
        ChatMessage receiving;
        receiving.role = u"assistant"_s;
        receiving.content = reply->received;
        receiving.timestamp = now();
        receiving.isStreaming = true;
        receiving.notice = reply->fallbackNotice;
        replaceAt(index, std::move(receiving));
    });
    connect(reply->stream.get(), &AiTextStream::failed, this, [reply, finish](std::exception_ptr error) {
        reply->error = error;
        finish();
    });
    connect(reply->stream.get(), &AiTextStream::completed, this, finish);
    // A stream that ended before anything listened.
    if (reply->stream->isOver())
        finish();
    co_await finished;
}

QCoro::Task<void> ChatMessagesNotifier::regenerateLastResponse()
{
    const std::vector<ChatMessage> messages = value();
    const auto lastUser = std::find_if(messages.rbegin(), messages.rend(),
                                       [](const ChatMessage& message) { return message.role == u"user"_s; });
    if (lastUser == messages.rend())
        co_return;
    const ChatMessage again = *lastUser;
    set(std::vector<ChatMessage>(messages.begin(), std::prev(lastUser.base())));
    ChatMessageAttachments attachments;
    attachments.attachmentNames = again.attachmentNames;
    attachments.images = again.images;
    attachments.files = again.files;
    attachments.fileNames = again.fileNames;
    attachments.fileContext = again.fileContext;
    co_await sendMessage(again.content, std::move(attachments));
}

void ChatMessagesNotifier::switchSession(QString id)
{
    changeConversation();
    container_.read(currentSessionIdProvider).set(id);
    const std::vector<AIChatSession>& sessions = container_.read(aiSessionsProvider).value();
    const auto found =
        std::find_if(sessions.begin(), sessions.end(), [&](const AIChatSession& session) { return session.id == id; });
    // An id no longer stored shows a stand-by session that is never listed.
    const AIChatSession shown = found != sessions.end() ? *found : AISessionService::instance().createSession();
    shownSession_ = found != sessions.end() ? id : QString();
    std::vector<ChatMessage> messages;
    for (const AIChatSessionMessage& stored : shown.messages) {
        ChatMessage message;
        message.role = stored.role;
        message.content = stored.content;
        message.timestamp = stored.timestamp;
        message.images = stored.images;
        message.attachmentNames = stored.attachmentNames;
        messages.push_back(std::move(message));
    }
    set(std::move(messages));
}

QCoro::Task<void> ChatMessagesNotifier::startNewSession()
{
    const std::shared_ptr<bool> alive = alive_;
    changeConversation();
    const quint64 conversation = conversation_;
    const AIConfig config = container_.read(aiConfigProvider).value();
    auto creating = container_.read(aiSessionsProvider)
                        .createSession(u"Cuộc trò chuyện mới"_s, toString(config.provider), config.model);
    AIChatSession created = co_await std::move(creating);
    // Another conversation opened meanwhile stays shown.
    if (!*alive || conversation != conversation_)
        co_return;
    container_.read(currentSessionIdProvider).set(created.id);
    shownSession_ = created.id;
    set({});
}

using platform::state::NotifierProvider;
using platform::state::Ref;

const platform::state::Provider<DirectAIClient*> directAiClientProvider([](Ref&) -> DirectAIClient* {
    return &DirectAIClient::instance();
});

const NotifierProvider<AIConfigNotifier> aiConfigProvider([](Ref& ref) {
    return std::make_unique<AIConfigNotifier>(ref.watch(currentUserIdProvider));
});

const NotifierProvider<ChatMessagesNotifier> chatMessagesProvider([](Ref& ref) {
    ref.watch(currentUserIdProvider);
    return std::make_unique<ChatMessagesNotifier>(ref.element().container());
});

} // namespace zv
