#include "core/ai/http_direct_ai_client.h"

#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "platform/async/timeout.h"
#include "platform/http/http_error.h"
#include "platform/json/qt_json.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

using platform::http::HttpError;
using platform::http::HttpErrorKind;
using platform::http::HttpRequest;
using platform::json::toQString;
using platform::json::toStdString;

using Json = nlohmann::ordered_json;

namespace {

const QString kRefusalText = u"Claude từ chối trả lời yêu cầu này vì chính sách an toàn."_s;
const QString kTokenLimitText = u"Claude dùng hết giới hạn token trước khi kịp trả lời. Hãy tăng \"Max tokens\" trong "
                                u"Cấu hình AI."_s;

enum class Dialect { openAi, claude, gemini };

Dialect dialectOf(AIProvider provider)
{
    switch (provider) {
    case AIProvider::claude:
        return Dialect::claude;
    case AIProvider::gemini:
        return Dialect::gemini;
    default:
        return Dialect::openAi;
    }
}

QString baseOf(const AIConfig& config)
{
    QString base = config.effectiveBaseUrl().trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

bool hasItems(const std::optional<QStringList>& list)
{
    return list && !list->isEmpty();
}

// The part of a data URL (or bare base64) after its last comma.
QString dataOf(const QString& image)
{
    const qsizetype comma = image.lastIndexOf(u',');
    return comma < 0 ? image : image.mid(comma + 1);
}

Json openAiMessages(const AIConfig& config, const std::vector<DirectAIMessage>& messages)
{
    Json list = Json::array();
    const QString prompt = config.systemPrompt.trimmed();
    if (!prompt.isEmpty())
        list.push_back(Json{{"role", "system"}, {"content", toStdString(prompt)}});
    for (const DirectAIMessage& message : messages) {
        Json entry;
        entry["role"] = toStdString(message.role);
        if (!hasItems(message.images) && !hasItems(message.files)) {
            entry["content"] = toStdString(message.content);
            list.push_back(std::move(entry));
            continue;
        }
        Json parts = Json::array();
        if (!message.content.isEmpty())
            parts.push_back(Json{{"type", "text"}, {"text", toStdString(message.content)}});
        for (const QString& image : message.images.value_or(QStringList())) {
            const QString url = image.startsWith(u"data:"_s) || image.startsWith(u"http"_s)
                ? image : u"data:image/jpeg;base64,"_s + image;
            parts.push_back(Json{{"type", "image_url"}, {"image_url", Json{{"url", toStdString(url)}}}});
        }
        const QStringList files = message.files.value_or(QStringList());
        const QStringList names = message.fileNames.value_or(QStringList());
        for (qsizetype j = 0; j < files.size(); ++j) {
            const QString name = j < names.size() ? names[j]
                : files[j].startsWith(u"data:audio/"_s) ? u"audio_record.m4a"_s : u"tai-lieu.pdf"_s;
            parts.push_back(Json{{"type", "file"},
                                 {"file", Json{{"filename", toStdString(name)}, {"file_data", toStdString(files[j])}}}});
        }
        entry["content"] = std::move(parts);
        list.push_back(std::move(entry));
    }
    return list;
}

Json claudeMessages(const std::vector<DirectAIMessage>& messages)
{
    Json list = Json::array();
    for (const DirectAIMessage& message : messages) {
        Json entry;
        entry["role"] = message.role == u"assistant"_s ? "assistant" : "user";
        if (hasItems(message.images)) {
            Json parts = Json::array();
            if (!message.content.isEmpty())
                parts.push_back(Json{{"type", "text"}, {"text", toStdString(message.content)}});
            for (const QString& image : *message.images)
                parts.push_back(Json{{"type", "image"},
                                     {"source", Json{{"type", "base64"}, {"media_type", "image/jpeg"},
                                                     {"data", toStdString(dataOf(image))}}}});
            entry["content"] = std::move(parts);
        } else {
            entry["content"] = toStdString(message.content);
        }
        list.push_back(std::move(entry));
    }
    return list;
}

QString geminiMimeOf(const QString& file)
{
    if (file.startsWith(u"data:"_s)) {
        const qsizetype semicolon = file.indexOf(u';');
        return semicolon < 0 ? file.mid(5) : file.mid(5, semicolon - 5);
    }
    return file.startsWith(u"audio/"_s) ? u"audio/mp4"_s : u"application/pdf"_s;
}

Json geminiContents(const std::vector<DirectAIMessage>& messages)
{
    Json list = Json::array();
    for (const DirectAIMessage& message : messages) {
        Json parts = Json::array();
        if (!message.content.isEmpty())
            parts.push_back(Json{{"text", toStdString(message.content)}});
        for (const QString& image : message.images.value_or(QStringList()))
            parts.push_back(Json{{"inline_data", Json{{"mime_type", "image/jpeg"}, {"data", toStdString(dataOf(image))}}}});
        for (const QString& file : message.files.value_or(QStringList()))
            parts.push_back(Json{{"inline_data", Json{{"mime_type", toStdString(geminiMimeOf(file))},
                                                     {"data", toStdString(dataOf(file))}}}});
        if (parts.empty())
            continue;
        list.push_back(Json{{"role", message.role == u"assistant"_s ? "model" : "user"}, {"parts", std::move(parts)}});
    }
    return list;
}

bool hasAudio(const std::vector<DirectAIMessage>& messages)
{
    for (const DirectAIMessage& message : messages)
        for (const QString& file : message.files.value_or(QStringList()))
            if (file.startsWith(u"data:audio/"_s))
                return true;
    return false;
}

bool isVisual(const std::vector<DirectAIMessage>& messages)
{
    for (const DirectAIMessage& message : messages) {
        if (hasItems(message.images))
            return true;
        for (const QString& file : message.files.value_or(QStringList()))
            if (!file.startsWith(u"data:audio/"_s))
                return true;
    }
    return false;
}

bool isTimeout(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AiRequestTimeout&) {
        return true;
    } catch (const HttpError& failure) {
        return failure.kind() == HttpErrorKind::TotalTimeout || failure.kind() == HttpErrorKind::HeaderTimeout
            || failure.kind() == HttpErrorKind::BodyStall;
    } catch (...) {
        return false;
    }
}

// The body of an error reply decoded by its charset: UTF-8 for JSON without one, Latin-1 for other types.
QString errorBodyText(const platform::http::HttpResponse& response)
{
    const QByteArray charset = response.charset();
    if (!charset.isEmpty())
        return response.text();
    const QByteArray type = response.headers.value("content-type").toLower();
    if (type.startsWith("application/json"))
        return QString::fromUtf8(response.body);
    return QString::fromLatin1(response.body);
}

QRegularExpression& tagPattern()
{
    static QRegularExpression pattern(u"<[^>]*>"_s);
    return pattern;
}

} // namespace

AiClientError::AiClientError(const QString& message)
    : std::runtime_error((u"Exception: "_s + message).toStdString())
{
}

AiRequestException::AiRequestException(QString text, bool partial)
    : std::runtime_error(text.toStdString())
    , message(std::move(text))
    , isPartial(partial)
{
}

QStringList SseSplitter::feed(const QString& text)
{
    QStringList out;
    for (const QChar c : text) {
        if (c == u'\n') {
            if (afterCr_) {
                afterCr_ = false;
                continue;
            }
            endLine(out);
        } else if (c == u'\r') {
            endLine(out);
            afterCr_ = true;
        } else {
            afterCr_ = false;
            line_.append(c);
        }
    }
    return out;
}

QStringList SseSplitter::finish()
{
    QStringList out;
    if (!line_.isEmpty())
        endLine(out);
    return out;
}

void SseSplitter::endLine(QStringList& out)
{
    if (line_.startsWith(u"data: "_s)) {
        const QString payload = line_.mid(6).trimmed();
        if (!payload.isEmpty() && payload != u"[DONE]"_s)
            out.push_back(payload);
    }
    line_.clear();
}

HttpDirectAIClient::HttpDirectAIClient(std::shared_ptr<platform::http::HttpClient> http, Timeouts timeouts)
    : http_(std::move(http))
    , timeouts_(timeouts)
{
}

std::shared_ptr<HttpDirectAIClient> HttpDirectAIClient::withUsageRecording()
{
    auto http = std::make_shared<platform::http::HttpClient>();
    http->addInterceptor(std::make_shared<AIUsageRecorder>(AIUsageService::instance(), [] {
        return AIAccount::currentUserId();
    }));
    return std::make_shared<HttpDirectAIClient>(std::move(http));
}

QString HttpDirectAIClient::insecureKeyText()
{
    return u"Khóa API chỉ được gửi qua https (http chỉ dành cho máy cục bộ)."_s;
}

bool HttpDirectAIClient::isTextOnlyModel(const QString& model)
{
    const QString lower = model.toLower();
    for (const char* reader : {"vision", "flash", "gpt-4o", "claude-3", "claude-opus-5", "claude-sonnet-5", "gemini"})
        if (lower.contains(QLatin1String(reader)))
            return false;
    for (const char* textOnly : {"deepseek", "llama", "mistral", "qwen", "gemma", "r1"})
        if (lower.contains(QLatin1String(textOnly)))
            return true;
    return false;
}

std::vector<AIConfig> HttpDirectAIClient::candidateConfigs(const AIConfig& config,
                                                           const std::vector<DirectAIMessage>& messages)
{
    std::vector<AIConfig> candidates;
    std::optional<QString> adapterModel;
    if (hasAudio(messages) && config.enableAudioAdapter)
        adapterModel = config.effectiveAudioModel();
    else if (isVisual(messages) && config.enableVisionAdapter && isTextOnlyModel(config.effectiveModel()))
        adapterModel = config.effectiveVisionModel();
    const bool routedToBuiltIn = adapterModel
        && (adapterModel->startsWith(u"ag/"_s) || adapterModel->startsWith(u"oc/"_s) || config.provider == AIProvider::system);
    // Encrypted-room content goes to the consented provider alone: an adapter only where it is that provider.
    const bool adapterAllowed = !config.primaryOnly || (routedToBuiltIn && config.provider == AIProvider::system)
        || (!routedToBuiltIn && adapterModel);
    if (adapterModel && adapterAllowed) {
        AIConfig adapter = config.copyWith(std::nullopt, std::nullopt, std::nullopt, *adapterModel);
        if (routedToBuiltIn) {
            const AIConfig builtIn = AIConfig::builtInSystem();
            adapter = adapter.copyWith(AIProvider::system, builtIn.apiKey, builtIn.baseUrl);
        }
        candidates.push_back(std::move(adapter));
    }
    candidates.push_back(config);
    if (config.primaryOnly || !config.enableAutoFallback)
        return candidates;
    for (const AIProviderBackup& backup : config.backups)
        if (backup.isEnabled)
            candidates.push_back(backup.toAIConfig());
    if (config.provider != AIProvider::system)
        candidates.push_back(AIConfig::builtInSystem());
    return candidates;
}

const char* HttpDirectAIClient::openAiTokenLimitFor(const AIConfig& config)
{
    return config.provider == AIProvider::openai ? "max_completion_tokens" : "max_tokens";
}

HttpRequest HttpDirectAIClient::buildRequest(const AIConfig& config, const std::vector<DirectAIMessage>& messages,
                                             bool stream)
{
    const QString base = baseOf(config);
    const QString model = config.effectiveModel().trimmed();
    const QByteArray key = config.effectiveApiKey().trimmed().toUtf8();
    const QString prompt = config.systemPrompt.trimmed();
    HttpRequest request;
    request.method = "POST";
    request.headers.set("Content-Type", "application/json");
    Json body;
    switch (dialectOf(config.provider)) {
    case Dialect::openAi:
        request.url = QUrl(base.endsWith(u"/chat/completions"_s) ? base : base + u"/chat/completions"_s);
        if (!key.isEmpty())
            request.headers.set("Authorization", "Bearer " + key);
        body["model"] = toStdString(model);
        body["messages"] = openAiMessages(config, messages);
        body["temperature"] = config.temperature;
        body[openAiTokenLimitFor(config)] = config.maxTokens;
        body["stream"] = stream;
        break;
    case Dialect::claude:
        request.url = QUrl(base.endsWith(u"/messages"_s) ? base : base + u"/messages"_s);
        request.headers.set("x-api-key", key);
        request.headers.set("anthropic-version", "2026-10-21");
        body["model"] = toStdString(model);
        body["messages"] = claudeMessages(messages);
        if (!prompt.isEmpty())
            body["system"] = toStdString(prompt);
        body["max_tokens"] = config.maxTokens;
        body["stream"] = stream;
        break;
    case Dialect::gemini:
        request.url = QUrl(base + u"/models/"_s + model
                           + (stream ? u":streamGenerateContent?alt=sse"_s : u":generateContent"_s));
        if (!key.isEmpty())
            request.headers.set("x-goog-api-key", key);
        body["contents"] = geminiContents(messages);
        if (!prompt.isEmpty())
            body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", toStdString(prompt)}}})}};
        body["generationConfig"] = Json{{"temperature", config.temperature}, {"maxOutputTokens", config.maxTokens}};
        break;
    }
    request.body = QByteArray::fromStdString(body.dump());
    return request;
}

QString HttpDirectAIClient::extractClaudeText(const nlohmann::json& reply)
{
    if (!reply.is_object())
        return {};
    QString text;
    const auto content = reply.find("content");
    if (content != reply.end() && content->is_array())
        for (const nlohmann::json& block : *content)
            if (block.is_object() && block.value("type", nlohmann::json()) == "text") {
                const auto part = block.find("text");
                if (part != block.end() && part->is_string())
                    text += toQString(part->get<std::string>());
            }
    const nlohmann::json stop = reply.value("stop_reason", nlohmann::json());
    if (stop == "refusal")
        throw AiClientError(kRefusalText);
    if (!text.isEmpty())
        return text;
    if (stop == "max_tokens")
        throw AiClientError(kTokenLimitText);
    return {};
}

QString HttpDirectAIClient::extractGeminiText(const nlohmann::json& reply)
{
    if (!reply.is_object())
        return {};
    const auto candidates = reply.find("candidates");
    if (candidates == reply.end() || !candidates->is_array() || candidates->empty() || !candidates->front().is_object())
        return {};
    const auto content = candidates->front().find("content");
    if (content == candidates->front().end() || !content->is_object())
        return {};
    const auto parts = content->find("parts");
    if (parts == content->end() || !parts->is_array())
        return {};
    QString text;
    for (const nlohmann::json& part : *parts) {
        if (!part.is_object() || part.value("thought", nlohmann::json()) == true)
            continue;
        const auto piece = part.find("text");
        if (piece != part.end() && piece->is_string())
            text += toQString(piece->get<std::string>());
    }
    return text;
}

QString HttpDirectAIClient::answerOf(AIProvider provider, const QByteArray& body)
{
    const nlohmann::json reply = nlohmann::json::parse(body.toStdString());
    switch (dialectOf(provider)) {
    case Dialect::claude:
        return extractClaudeText(reply);
    case Dialect::gemini:
        return extractGeminiText(reply);
    case Dialect::openAi:
        break;
    }
    if (!reply.is_object())
        throw std::invalid_argument("the reply is not a JSON object");
    // Missing or empty parts give an empty answer; a part of another type fails the request.
    const auto choices = reply.find("choices");
    if (choices == reply.end() || choices->is_null())
        return {};
    if (!choices->is_array())
        throw std::invalid_argument("\"choices\" is not a list");
    if (choices->empty())
        return {};
    const nlohmann::json& first = choices->front();
    if (!first.is_object())
        throw std::invalid_argument("a choice is not an object");
    const auto message = first.find("message");
    if (message == first.end() || message->is_null())
        return {};
    if (!message->is_object())
        throw std::invalid_argument("\"message\" is not an object");
    const auto content = message->find("content");
    if (content == message->end() || content->is_null())
        return {};
    return toQString(content->get<std::string>());
}

std::optional<QString> HttpDirectAIClient::pieceOf(AIProvider provider, const QString& payload)
{
    const nlohmann::json event = nlohmann::json::parse(payload.toStdString(), nullptr, false);
    if (event.is_discarded())
        return std::nullopt;
    switch (dialectOf(provider)) {
    case Dialect::openAi: {
        if (!event.is_object())
            return std::nullopt;
        const auto choices = event.find("choices");
        if (choices == event.end() || !choices->is_array() || choices->empty() || !choices->front().is_object())
            return std::nullopt;
        const auto delta = choices->front().find("delta");
        if (delta == choices->front().end() || !delta->is_object())
            return std::nullopt;
        const auto content = delta->find("content");
        if (content == delta->end() || !content->is_string() || content->get<std::string>().empty())
            return std::nullopt;
        return toQString(content->get<std::string>());
    }
    case Dialect::claude: {
        if (!event.is_object())
            return std::nullopt;
        const nlohmann::json type = event.value("type", nlohmann::json());
        if (type == "content_block_delta") {
            const auto delta = event.find("delta");
            if (delta == event.end() || !delta->is_object() || delta->value("type", nlohmann::json()) != "text_delta")
                return std::nullopt;
            const auto text = delta->find("text");
            if (text == delta->end() || !text->is_string() || text->get<std::string>().empty())
                return std::nullopt;
            return toQString(text->get<std::string>());
        }
        if (type == "error") {
            const auto error = event.find("error");
            QString detail = payload;
            if (error != event.end() && error->is_object() && error->contains("message"))
                detail = (*error)["message"].is_string() ? toQString((*error)["message"].get<std::string>())
                                                         : toQString((*error)["message"].dump());
            throw AiClientError(u"Claude API Error (stream): "_s + detail);
        }
        if (type == "message_delta") {
            const auto delta = event.find("delta");
            if (delta != event.end() && delta->is_object() && delta->value("stop_reason", nlohmann::json()) == "refusal")
                throw AiClientError(kRefusalText);
        }
        return std::nullopt;
    }
    case Dialect::gemini: {
        const QString text = extractGeminiText(event);
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    }
    return std::nullopt;
}

QString HttpDirectAIClient::extractHttpErrorMessage(int status, const QString& rawBody)
{
    const QString body = rawBody.trimmed();
    if (body.isEmpty())
        return u"Lỗi máy chủ (%1). Vui lòng thử lại sau."_s.arg(status);
    const nlohmann::json parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (!parsed.is_discarded()) {
        if (parsed.is_object()) {
            const auto error = parsed.find("error");
            if (error != parsed.end() && error->is_object() && error->contains("message")
                && !(*error)["message"].is_null()) {
                const nlohmann::json& message = (*error)["message"];
                const QString text = (message.is_string() ? toQString(message.get<std::string>())
                                                          : toQString(message.dump())).trimmed();
                if (!text.isEmpty())
                    return text;
            } else if (error != parsed.end() && error->is_string()
                       && !toQString(error->get<std::string>()).trimmed().isEmpty()) {
                return toQString(error->get<std::string>()).trimmed();
            } else if (const auto message = parsed.find("message"); message != parsed.end() && message->is_string()
                       && !toQString(message->get<std::string>()).trimmed().isEmpty()) {
                return toQString(message->get<std::string>()).trimmed();
            }
        }
    } else {
        if (status == 413 || body.contains(u"413 Request Entity Too Large"_s))
            return u"Tệp gửi lên quá lớn so với giới hạn của máy chủ AI (Lỗi 413). Vui lòng thử lại với tệp hoặc hình "
                   u"ảnh nhỏ hơn."_s;
        if (status == 502 || body.contains(u"502 Bad Gateway"_s))
            return u"Máy chủ AI tạm thời mất kết nối (Lỗi 502 Bad Gateway). Vui lòng thử lại sau ít phút."_s;
        if (status == 504 || body.contains(u"504 Gateway Time-out"_s))
            return u"Máy chủ AI phản hồi quá thời gian chờ (Lỗi 504 Gateway Timeout). Vui lòng thử lại."_s;
        if (status == 401)
            return u"Khóa API AI không hợp lệ hoặc chưa được ủy quyền (Lỗi 401)."_s;
        if (status == 403)
            return u"Máy chủ từ chối quyền truy cập AI (Lỗi 403)."_s;
        if (status == 429)
            return u"Hạn ngạch AI tạm thời vượt quá giới hạn (Lỗi 429). Vui lòng thử lại sau."_s;
    }
    static const QRegularExpression spaces(u"\\s+"_s);
    QString plain = body;
    plain.replace(tagPattern(), u" "_s);
    plain.replace(spaces, u" "_s);
    plain = plain.trimmed();
    if (!plain.isEmpty() && plain.size() < 120 && !plain.toLower().contains(u"html"_s))
        return u"Lỗi máy chủ (%1): %2"_s.arg(status).arg(plain);
    return u"Lỗi máy chủ AI (HTTP %1). Vui lòng thử lại sau."_s.arg(status);
}

namespace {

// A keyed request goes only over https or to this machine.
void checkKeyTransport(const HttpRequest& request)
{
    const bool keyed = !request.headers.value("authorization").isEmpty() || !request.headers.value("x-api-key").isEmpty()
        || !request.headers.value("x-goog-api-key").isEmpty();
    if (keyed && !sendsKeysSafely(request.url))
        throw AiClientError(HttpDirectAIClient::insecureKeyText());
}

QString maskKey(QString text, const QString& key)
{
    if (key.size() >= 4)
        text.replace(key, u"***"_s);
    return text;
}

} // namespace

QCoro::Task<QString> HttpDirectAIClient::executeSingleChat(AIConfig config, std::vector<DirectAIMessage> messages,
                                                            std::optional<AIFeature> feature)
{
    HttpRequest request = buildRequest(config, messages, false);
    checkKeyTransport(request);
    request.timeouts.total = timeouts_.request;
    request.context = QVariant::fromValue(AIRequestContext{feature.value_or(AIFeature::other), 0});
    const QString key = config.effectiveApiKey().trimmed();
    std::shared_ptr<platform::http::HttpClient> http = http_;
    platform::http::HttpResponse response;
    try {
        response = co_await http->send(std::move(request));
    } catch (const HttpError& error) {
        if (error.kind() == HttpErrorKind::TotalTimeout || error.kind() == HttpErrorKind::HeaderTimeout
            || error.kind() == HttpErrorKind::BodyStall)
            throw AiRequestTimeout(error.what());
        throw;
    }
    if (response.status != 200)
        throw AiClientError(maskKey(extractHttpErrorMessage(response.status, errorBodyText(response)), key));
    QString answer = answerOf(config.provider, response.body);
    co_return answer;
}

QCoro::Task<QString> HttpDirectAIClient::chat(AIConfig config, std::vector<DirectAIMessage> messages,
                                              FallbackNotice onFallback)
{
    const std::optional<AIFeature> feature = AIUsageScope::current();
    const std::vector<AIConfig> candidates = candidateConfigs(config, messages);
    std::exception_ptr last;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const AIConfig& candidate = candidates[i];
        try {
            QString answer = co_await executeSingleChat(candidate, messages, feature);
            if (i > 0 && onFallback)
                onFallback(config, candidate);
            co_return answer;
        } catch (...) {
            last = std::current_exception();
        }
        qDebug().noquote() << u"AI Provider "_s + candidate.displayName() + u" failed ("_s
                + formatErrorFor(last) + u"). Attempting fallback..."_s;
    }
    throw AiRequestException(formatErrorFor(last), false);
}

// One chatStream() request: its candidates, where it stands, and the body being read (to cancel it).
struct HttpDirectAIClient::StreamRun
{
    AIConfig config;
    std::vector<DirectAIMessage> messages;
    FallbackNotice onFallback;
    std::optional<AIFeature> feature;
    std::weak_ptr<AiTextStream> out;
    platform::http::HttpBody* body = nullptr;
    // Withdraws the candidate's request on the wire, also while it still waits for its headers.
    std::shared_ptr<platform::http::HttpCancellation> cancellation = std::make_shared<platform::http::HttpCancellation>();
    bool canceled = false;
};

AiTextStreamPtr HttpDirectAIClient::chatStream(const AIConfig& config, const std::vector<DirectAIMessage>& messages)
{
    return streamWithFallback(config, messages, {});
}

AiTextStreamPtr HttpDirectAIClient::streamWithFallback(const AIConfig& config,
                                                       const std::vector<DirectAIMessage>& messages,
                                                       FallbackNotice onFallback)
{
    auto stream = std::make_shared<AiTextStream>();
    auto run = std::make_shared<StreamRun>();
    run->config = config;
    run->messages = messages;
    run->onFallback = std::move(onFallback);
    run->feature = AIUsageScope::current();
    run->out = stream;
    QObject::connect(stream.get(), &AiTextStream::canceled, stream.get(), [run] {
        run->canceled = true;
        if (run->body)
            run->body->cancel();
        run->cancellation->cancel();
    });
    // A client held by a shared pointer stays alive while its streams run.
    std::shared_ptr<HttpDirectAIClient> keepAlive = weak_from_this().lock();
    // Started from the event loop, once the caller has connected to the stream.
    QTimer::singleShot(0, stream.get(), [this, keepAlive, run] {
        auto running = runStream(keepAlive, run);
        Q_UNUSED(running);
    });
    return stream;
}

QCoro::Task<void> HttpDirectAIClient::runStream(std::shared_ptr<HttpDirectAIClient> keepAlive,
                                                std::shared_ptr<StreamRun> run)
{
    Q_UNUSED(keepAlive);
    HttpDirectAIClient* self = this;
    const std::vector<AIConfig> candidates = candidateConfigs(run->config, run->messages);
    std::exception_ptr last;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (run->canceled || run->out.expired())
            co_return;
        const AIConfig& candidate = candidates[i];
        bool delivered = false;
        try {
            HttpRequest request = buildRequest(candidate, run->messages, true);
            checkKeyTransport(request);
            request.timeouts.headerWait = self->timeouts_.streamStart;
            request.timeouts.bodyStall = self->timeouts_.streamIdle;
            request.context = QVariant::fromValue(AIRequestContext{run->feature.value_or(AIFeature::other), 0});
            request.cancellation = run->cancellation;
            std::shared_ptr<platform::http::HttpClient> http = self->http_;
            platform::http::HttpStreamedResponse response = co_await http->sendStreamed(std::move(request));
            run->body = response.body.get();
            if (run->canceled) {
                run->body = nullptr;
                co_return;
            }
            if (response.status != 200) {
                platform::http::HttpResponse whole = co_await platform::http::readAll(std::move(response));
                run->body = nullptr;
                throw AiClientError(maskKey(extractHttpErrorMessage(whole.status, QString::fromUtf8(whole.body)),
                                            candidate.effectiveApiKey().trimmed()));
            }
            QStringDecoder decoder(QStringDecoder::Utf8);
            SseSplitter splitter;
            while (true) {
                std::optional<QByteArray> chunk = co_await response.body->next();
                QStringList payloads;
                if (chunk) {
                    const QString text = decoder.decode(*chunk);
                    if (decoder.hasError())
                        throw AiClientError(u"the streamed reply is not valid UTF-8"_s);
                    payloads = splitter.feed(text);
                } else {
                    payloads = splitter.finish();
                }
                for (const QString& payload : payloads) {
                    std::optional<QString> piece = pieceOf(candidate.provider, payload);
                    if (!piece)
                        continue;
                    const AiTextStreamPtr out = run->out.lock();
                    if (!out || run->canceled) {
                        response.body->cancel();
                        run->body = nullptr;
                        co_return;
                    }
                    if (!delivered && i > 0 && run->onFallback)
                        run->onFallback(run->config, candidate);
                    delivered = true;
                    out->push(*piece);
                }
                if (!chunk)
                    break;
            }
            run->body = nullptr;
            if (const AiTextStreamPtr out = run->out.lock())
                out->finish();
            co_return;
        } catch (...) {
            last = std::current_exception();
        }
        run->body = nullptr;
        if (run->canceled)
            co_return;
        std::exception_ptr failure = last;
        if (isTimeout(failure))
            failure = std::make_exception_ptr(AiRequestTimeout(exceptionText(failure).toStdString()));
        qDebug().noquote() << u"AI Stream Provider "_s + candidate.displayName() + u" failed ("_s
                + formatErrorFor(failure) + u")."_s;
        last = failure;
        if (delivered) {
            if (const AiTextStreamPtr out = run->out.lock())
                out->fail(std::make_exception_ptr(AiRequestException(
                    u"Mất kết nối giữa chừng với "_s + candidate.displayName() + u": "_s + formatErrorFor(failure), true)));
            co_return;
        }
    }
    if (const AiTextStreamPtr out = run->out.lock())
        out->fail(std::make_exception_ptr(AiRequestException(formatErrorFor(last), false)));
}


// Image, speech and transcription requests: one request each, no candidates, none for any failure.

bool HttpDirectAIClient::isValidImageBytes(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        return false;
    if (bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG"))
        return true;
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

AIConfig HttpDirectAIClient::mediaRouteFor(const AIConfig& config, const QString& model)
{
    const bool builtInModel = model.startsWith(u"ag/"_s) || model.startsWith(u"oc/"_s);
    // Content of an encrypted room goes to the consented primary alone, never on to the built-in endpoint.
    const bool toBuiltIn = config.provider == AIProvider::system || (builtInModel && !config.primaryOnly);
    AIConfig route = config;
    if (toBuiltIn) {
        const AIConfig builtIn = AIConfig::builtInSystem();
        route = config.copyWith(AIProvider::system, builtIn.apiKey, builtIn.baseUrl);
    }
    route.model = model;
    return route;
}

namespace {

HttpRequest mediaPost(const AIConfig& route, const QString& path, const Json& body)
{
    HttpRequest request;
    request.method = "POST";
    // Trailing slashes of the base URL are dropped so that the path never starts with "//".
    request.url = QUrl(baseOf(route) + path);
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", "Bearer " + route.effectiveApiKey().toUtf8());
    request.body = QByteArray::fromStdString(body.dump());
    request.context = QVariant::fromValue(AIRequestContext{AIUsageScope::current().value_or(AIFeature::other), 0});
    return request;
}

// A key travels only over https or to this machine; an empty "Bearer " header carries none.
bool keySafeFor(const AIConfig& route, const QUrl& url)
{
    return route.effectiveApiKey().isEmpty() || sendsKeysSafely(url);
}

// The model an image request asks for: the caller's when given, else the configuration's image model.
QString imageModelFor(const AIConfig& config, const QString& model)
{
    return model.trimmed().isEmpty() ? config.effectiveImageModel() : model.trimmed();
}

QString debugBody(const QByteArray& body, const AIConfig& route)
{
    return maskKey(QString::fromUtf8(body), route.effectiveApiKey().trimmed());
}

} // namespace

HttpRequest HttpDirectAIClient::imageRequest(const AIConfig& config, const QString& prompt, int width, int height,
                                             const QString& model)
{
    const QString chosen = imageModelFor(config, model);
    const AIConfig route = mediaRouteFor(config, chosen);
    Json body;
    body["model"] = toStdString(chosen);
    body["prompt"] = toStdString(prompt);
    body["n"] = 1;
    body["size"] = toStdString(u"%1x%2"_s.arg(width).arg(height));
    body["response_format"] = "b64_json";
    HttpRequest request = mediaPost(route, u"/images/generations"_s, body);
    request.timeouts.total = kImageTimeout;
    return request;
}

HttpRequest HttpDirectAIClient::speechRequest(const AIConfig& config, const QString& text)
{
    const AIConfig route = mediaRouteFor(config, config.effectiveTtsModel());
    Json body;
    body["model"] = toStdString(route.model);
    body["input"] = toStdString(text);
    body["voice"] = toStdString(config.effectiveTtsVoice());
    body["response_format"] = "mp3";
    body["speed"] = 1.0;
    HttpRequest request = mediaPost(route, u"/audio/speech"_s, body);
    request.timeouts.total = kSpeechTimeout;
    return request;
}

QCoro::Task<std::optional<QByteArray>> HttpDirectAIClient::generateImage(AIConfig config, QString prompt, int width,
                                                                         int height, QString model)
{
    std::shared_ptr<platform::http::HttpClient> http = http_;
    const AIConfig route = mediaRouteFor(config, imageModelFor(config, model));
    HttpRequest request = imageRequest(config, prompt, width, height, model);
    // The download of a returned URL is booked to the same feature.
    const QVariant context = request.context;
    if (!keySafeFor(route, request.url)) {
        qDebug().noquote() << u"generateImage exception: "_s + insecureKeyText();
        co_return std::nullopt;
    }
    try {
        const platform::http::HttpResponse response = co_await http->send(std::move(request));
        if (response.status != 200) {
            qDebug().noquote() << u"generateImage failed with status %1: "_s.arg(response.status)
                    + debugBody(response.body, route);
            co_return std::nullopt;
        }
        const Json reply = Json::parse(response.body.toStdString());
        if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array() || reply["data"].empty()
            || !reply["data"][0].is_object())
            co_return std::nullopt;
        const Json& first = reply["data"][0];
        if (first.contains("b64_json") && first["b64_json"].is_string() && !first["b64_json"].get<std::string>().empty()) {
            const auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromStdString(first["b64_json"].get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw std::invalid_argument("invalid base64 image data");
            if (decoded.decoded.size() > kMinImageBytes && isValidImageBytes(decoded.decoded))
                co_return decoded.decoded;
        }
        if (first.contains("url") && first["url"].is_string() && !first["url"].get<std::string>().empty()) {
            HttpRequest download;
            download.url = QUrl(toQString(first["url"].get<std::string>()));
            download.timeouts.total = kImageDownloadTimeout;
            download.context = context;
            const platform::http::HttpResponse image = co_await http->send(std::move(download));
            if (image.status == 200 && image.body.size() > kMinImageBytes && isValidImageBytes(image.body))
                co_return image.body;
        }
    } catch (...) {
        qDebug().noquote() << u"generateImage exception: "_s + formatErrorFor(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> HttpDirectAIClient::generateSpeech(AIConfig config, QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    std::shared_ptr<platform::http::HttpClient> http = http_;
    const AIConfig route = mediaRouteFor(config, config.effectiveTtsModel());
    HttpRequest request = speechRequest(config, trimmed);
    if (!keySafeFor(route, request.url)) {
        qDebug().noquote() << u"generateSpeech exception: "_s + insecureKeyText();
        co_return std::nullopt;
    }
    try {
        const platform::http::HttpResponse response = co_await http->send(std::move(request));
        if (response.status == 200 && response.body.size() > kMinSpeechBytes)
            co_return response.body;
        qDebug().noquote() << u"generateSpeech failed with status %1: "_s.arg(response.status)
                + debugBody(response.body, route);
    } catch (...) {
        qDebug().noquote() << u"generateSpeech exception: "_s + formatErrorFor(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> HttpDirectAIClient::transcribeAudio(QByteArray bytes, AIConfig config,
                                                                        QString mimeType)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    const AIConfig route = mediaRouteFor(config, config.effectiveAudioModel());
    DirectAIMessage instruction;
    instruction.role = u"system"_s;
    instruction.content = u"Bạn là chuyên gia chuyển đổi giọng nói sang văn bản tiếng Việt chính xác 100%. Hãy nghe "
                          u"tệp âm thanh đính kèm và chép lại toàn bộ lời nói thành văn bản tiếng Việt rõ ràng, đúng "
                          u"chính tả, có dấu câu. CHỈ trả về nội dung đã chép, không thêm bất kỳ nhận xét, giải thích "
                          u"hay lời mở đầu nào."_s;
    DirectAIMessage clip;
    clip.role = u"user"_s;
    clip.content = u"Hãy chép lại âm thanh này thành chữ:"_s;
    clip.files = QStringList{u"data:"_s + mimeType + u";base64,"_s + QString::fromLatin1(bytes.toBase64())};
    clip.fileNames = QStringList{u"voice_message.m4a"_s};
    std::exception_ptr failure;
    try {
        std::vector<DirectAIMessage> messages{instruction, clip};
        const QString answer = co_await platform::async::withTimeout(chat(route, std::move(messages)),
                                                                     kTranscriptionTimeout);
        const QString trimmed = answer.trimmed();
        if (trimmed.isEmpty())
            co_return std::nullopt;
        co_return trimmed;
    } catch (const platform::async::TimeoutError&) {
        failure = std::make_exception_ptr(AiRequestTimeout("transcription timed out"));
    } catch (...) {
        failure = std::current_exception();
    }
    qDebug().noquote() << u"transcribeAudio error: "_s + formatErrorFor(failure);
    co_return std::nullopt;
}

QCoro::Task<QString> HttpDirectAIClient::testConnection(AIConfig config)
{
    QString answer;
    try {
        std::vector<DirectAIMessage> messages = connectionTestMessages();
        const std::optional<AIFeature> feature = AIUsageScope::current();
        answer = co_await executeSingleChat(config, std::move(messages), feature);
    } catch (...) {
        throw std::runtime_error((u"Exception: "_s + formatErrorFor(std::current_exception())).toStdString());
    }
    co_return connectionTestText(answer);
}

QCoro::Task<std::optional<QByteArray>> HttpDirectAIClient::fetchThirdPartyIllustration(AIConfig config, QString text,
                                                                                       int width, int height)
{
    // Content of an encrypted room never goes to an outside service the user did not consent to.
    if (config.primaryOnly)
        co_return std::nullopt;
    std::shared_ptr<platform::http::HttpClient> http = http_;
    // Read now: the scope is gone once the rewrite has been waited for.
    const AIFeature feature = AIUsageScope::current().value_or(AIFeature::other);
    QString prompt = text.trimmed();
    try {
        DirectAIMessage instruction;
        instruction.role = u"system"_s;
        instruction.content = u"You are an AI visual prompt engineer. Convert the user request into a vivid, "
                              u"professional, family-friendly English image generation prompt (max 30 words). Output "
                              u"ONLY the English prompt, no quotes, no explanation."_s;
        DirectAIMessage request;
        request.role = u"user"_s;
        request.content = prompt;
        std::vector<DirectAIMessage> messages{instruction, request};
        const QString answer = co_await platform::async::withTimeout(chat(config, std::move(messages)),
                                                                     kPromptRewriteTimeout);
        const QString rewritten = answer.trimmed();
        if (!rewritten.isEmpty())
            prompt = QString(rewritten).remove(u'"').replace(u'\n', u' ');
    } catch (...) {
        // The trimmed text stays the prompt.
    }
    try {
        QString base = AIDeployment::current().textToImageBaseUrl.trimmed();
        while (base.endsWith(u'/'))
            base.chop(1);
        const QString described = prompt + u", modern digital illustration, high quality, vibrant lighting"_s;
        HttpRequest download;
        download.url = QUrl(base + u"/prompt/"_s + QString::fromLatin1(QUrl::toPercentEncoding(described))
                                + u"?width=%1&height=%2&nologo=true&seed=%3"_s.arg(width).arg(height).arg(
                                    QDateTime::currentMSecsSinceEpoch() % 999999),
                            QUrl::StrictMode);
        download.timeouts.total = kThirdPartyTimeout;
        download.context = QVariant::fromValue(AIRequestContext{feature, 0});
        const platform::http::HttpResponse response = co_await http->send(std::move(download));
        if (response.status == 200 && response.body.size() > kMinImageBytes)
            co_return response.body;
    } catch (...) {
        qDebug().noquote() << u"Cloud AI Image fallback to Studio Poster: "_s + formatErrorFor(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace zv
