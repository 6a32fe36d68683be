#include "core/ai/direct_smart_reply_notifier.h"

#include "core/ai/ai_config_service.h"
#include "core/ai/direct_ai_client.h"
#include "platform/json/qt_json.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

DirectSmartReplyNotifier::DirectSmartReplyNotifier(QObject* parent)
    : DirectSmartReplyNotifier(AIAccount::currentUserId(), DirectAIClient::instance(), AIConfigService::instance(),
                               parent)
{
}

DirectSmartReplyNotifier::DirectSmartReplyNotifier(std::optional<QString> userId, DirectAIClient& client,
                                                   AIConfigService& configs, QObject* parent)
    : SmartReplyNotifier(parent)
    , userId_(std::move(userId))
    , client_(client)
    , configs_(configs)
{
}

void DirectSmartReplyNotifier::generateSuggestions(std::vector<AiMessage> messages, bool encryptedContent)
{
    if (messages.empty() || state().isLoading)
        return;
    SmartReplyState loading = state();
    loading.isLoading = true;
    loading.error.reset();
    setState(std::move(loading));
    auto running = request(std::move(messages), encryptedContent);
    Q_UNUSED(running);
}

QCoro::Task<void> DirectSmartReplyNotifier::request(std::vector<AiMessage> messages, bool encryptedContent)
{
    QPointer<DirectSmartReplyNotifier> self(this);
    std::exception_ptr failure;
    try {
        const std::optional<QString> userId = userId_;
        AIConfig config = co_await configs_.loadConfig(userId);
        if (encryptedContent) {
            QString refusal;
            const std::optional<AIConfig> consented = config.forEncryptedContent(&refusal);
            if (!consented)
                throw std::runtime_error(refusal.toStdString());
            config = *consented;
        }
        if (!self)
            co_return;
        DirectAIMessage system;
        system.role = u"system"_s;
        system.content = QString::fromUtf8(kSystemPrompt);
        DirectAIMessage user;
        user.role = u"user"_s;
        user.content = conversationText(messages);
        std::vector<DirectAIMessage> asked{system, user};
        QString answer = co_await client_.chat(config, std::move(asked));
        if (!self)
            co_return;
        SmartReplyState done;
        done.suggestions = parseSuggestions(answer);
        if (done.suggestions.isEmpty())
            done.error = QString::fromUtf8(kNoSuggestionText);
        setState(std::move(done));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = DirectAIClient::formatErrorFor(failure);
    qDebug().noquote() << u"⚠️ DirectAI SmartReply note: "_s + text;
    if (!self)
        co_return;
    SmartReplyState failed;
    failed.error = u"Không tạo được gợi ý: "_s + text;
    setState(std::move(failed));
}

QString DirectSmartReplyNotifier::conversationText(const std::vector<AiMessage>& messages)
{
    QStringList lines;
    const size_t first = messages.size() > size_t(kTurns) ? messages.size() - size_t(kTurns) : 0;
    for (size_t i = first; i < messages.size(); ++i)
        lines << (messages[i].role == u"user"_s ? u"Tôi"_s : u"Đối phương"_s) + u": "_s + messages[i].content;
    return u"Lịch sử cuộc trò chuyện:\n"_s + lines.join(u'\n');
}

QStringList DirectSmartReplyNotifier::parseSuggestions(const QString& answer)
{
    QString text = answer.trimmed();
    text.remove(u"```json"_s);
    text.remove(u"```"_s);
    text = text.trimmed();
    QStringList suggestions;
    const std::optional<nlohmann::json> parsed = platform::json::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return suggestions;
    for (const nlohmann::json& element : *parsed) {
        const QString suggestion = platform::json::textForm(element).trimmed();
        if (suggestion.isEmpty())
            continue;
        suggestions << suggestion;
        if (suggestions.size() == kSuggestions)
            break;
    }
    return suggestions;
}

void DirectSmartReplyNotifier::install()
{
    SmartReplyNotifier::setMaker([](const QString&, QObject* parent) -> std::unique_ptr<SmartReplyNotifier> {
        return std::make_unique<DirectSmartReplyNotifier>(parent);
    });
}

} // namespace zv
