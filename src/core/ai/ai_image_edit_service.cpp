#include "core/ai/ai_image_edit_service.h"

#include "core/ai/ai_usage.h"
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "platform/http/http_client.h"
#include "platform/http/http_error.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::http::HttpError;
using platform::http::HttpErrorKind;
using platform::http::HttpRequest;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString textOf(const nlohmann::json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The body as UTF-8 (malformed sequences replaced) and as JSON, or nothing when it is not JSON.
std::pair<QString, nlohmann::json> decodeReply(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body);
    nlohmann::json json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded())
        json = nlohmann::json();
    return {text, json};
}

QString errorDetail(const QString& text, const nlohmann::json& json)
{
    if (json.is_object() && json.contains("error") && json["error"].is_object()) {
        const nlohmann::json& error = json["error"];
        if (error.contains("message") && error["message"].is_string())
            return textOf(error["message"]);
    }
    return text;
}

bool isPicture(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

// A picture decoded from the vendor's base64 text; none when the text holds no picture.
std::optional<QByteArray> pictureFromBase64(const QString& data)
{
    auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !isPicture(*decoded))
        return std::nullopt;
    return *decoded;
}

QString vendorName(AIImageEditVendor vendor)
{
    return vendor == AIImageEditVendor::openai ? u"OpenAI"_s : u"Gemini"_s;
}

QString noPictureText(AIImageEditVendor vendor)
{
    return vendorName(vendor) + u" không trả về ảnh."_s;
}

void requireSafeKeyTransport(const QUrl& url)
{
    if (!sendsKeysSafely(url))
        throw AIImageEditException(HttpDirectAIClient::insecureKeyText());
}

} // namespace

AIImageEditException::AIImageEditException(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
}

std::vector<AIImageEditTarget> AIImageEditTarget::fromConfig(const AIConfig& config)
{
    struct Candidate
    {
        AIProvider provider;
        QString key;
        QString baseUrl;
        QString label;
    };
    std::vector<Candidate> candidates{{config.provider, config.apiKey, config.baseUrl,
        AIProviderExtension::displayName(config.provider) + u" (cấu hình chính)"_s}};
    for (const AIProviderBackup& backup : config.backups)
        if (backup.isEnabled)
            candidates.push_back({backup.provider, backup.apiKey, backup.baseUrl, backup.name + u" (dự phòng)"_s});
    std::vector<AIImageEditTarget> targets;
    for (const Candidate& candidate : candidates) {
        const QString key = candidate.key.trimmed();
        if (key.isEmpty())
            continue;
        AIImageEditVendor vendor;
        if (candidate.provider == AIProvider::openai)
            vendor = AIImageEditVendor::openai;
        else if (candidate.provider == AIProvider::gemini)
            vendor = AIImageEditVendor::gemini;
        else
            continue;
        const bool duplicate = std::any_of(targets.begin(), targets.end(),
            [&](const AIImageEditTarget& target) { return target.vendor == vendor && target.apiKey == key; });
        if (duplicate)
            continue;
        QString base = candidate.baseUrl.trimmed();
        if (base.isEmpty())
            base = AIProviderExtension::defaultBaseUrl(candidate.provider);
        targets.push_back({vendor, key, base, candidate.label});
    }
    return targets;
}

AIImageCaption AIImageCaption::parse(const QString& text)
{
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    static const QRegularExpression leading(u"^[*\\-#\\s]+"_s);
    AIImageCaption out;
    const auto valueOf = [](const QString& line) {
        const qsizetype colon = line.indexOf(u':');
        QString value = colon < 0 ? line : line.mid(colon + 1);
        return value.remove(u'*').trimmed();
    };
    for (QString line : text.split(lineBreak)) {
        line = line.trimmed().remove(leading);
        const QString lower = line.toLower();
        if (lower.startsWith(u"chú thích"_s))
            out.caption = valueOf(line);
        else if (lower.startsWith(u"mô tả thay thế"_s) || lower.startsWith(u"alt"_s))
            out.altText = valueOf(line);
    }
    if (out.caption.isEmpty() && out.altText.isEmpty())
        out.caption = text.trimmed();
    return out;
}

QCoro::Task<AIImageCaption> AIImageCaption::generate(AIConfig config, QByteArray jpeg,
    DirectAIClient::FallbackNotice onFallback)
{
    DirectAIMessage message;
    message.role = u"user"_s;
    message.content = kPrompt;
    message.images = QStringList{u"data:image/jpeg;base64,"_s + QString::fromLatin1(jpeg.toBase64())};
    auto asking = AIUsageScope::run(AIFeature::imageCaption, [&] {
        return DirectAIClient::instance().chat(std::move(config), {std::move(message)}, std::move(onFallback));
    });
    const QString reply = co_await std::move(asking);
    if (reply.trimmed().isEmpty())
        throw AIImageEditException(u"AI không trả về nội dung. Model đang chọn có thể không đọc được ảnh — hãy chọn "
                                   u"model hỗ trợ hình ảnh trong Cấu hình AI."_s);
    co_return parse(reply);
}

namespace {
std::shared_ptr<AIImageEditService>& installed()
{
    static std::shared_ptr<AIImageEditService> service;
    return service;
}
} // namespace

AIImageEditService::AIImageEditService(std::shared_ptr<platform::http::HttpClient> http)
    : AIImageEditService(std::move(http), Timeouts())
{
}

AIImageEditService::AIImageEditService(std::shared_ptr<platform::http::HttpClient> http, Timeouts timeouts)
    : http_(std::move(http))
    , timeouts_(timeouts)
{
}

AIImageEditService& AIImageEditService::instance()
{
    std::shared_ptr<AIImageEditService>& service = installed();
    if (!service) {
        auto http = std::make_shared<platform::http::HttpClient>();
        http->addInterceptor(std::make_shared<AIUsageRecorder>(AIUsageService::instance(), [] {
            return AIAccount::currentUserId();
        }));
        service = std::make_shared<AIImageEditService>(std::move(http));
    }
    return *service;
}

void AIImageEditService::setInstance(std::shared_ptr<AIImageEditService> service)
{
    installed() = std::move(service);
}

QString AIImageEditService::trimBase(const QString& base)
{
    QString out = base.trimmed();
    while (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

QByteArray AIImageEditService::parseGeminiImageResponse(int status, const QByteArray& body)
{
    const auto [text, json] = decodeReply(body);
    if (status != 200)
        throw AIImageEditException(u"Gemini (%1): %2"_s.arg(status).arg(errorDetail(text, json)));
    QStringList texts;
    if (json.is_object() && json.contains("steps") && json["steps"].is_array()) {
        for (const nlohmann::json& step : json["steps"]) {
            if (!step.is_object() || !step.contains("content") || !step["content"].is_array())
                continue;
            for (const nlohmann::json& item : step["content"]) {
                if (!item.is_object())
                    continue;
                const QString type = item.contains("type") ? textOf(item["type"]) : QString();
                if (type == u"image"_s && item.contains("data") && item["data"].is_string()) {
                    if (std::optional<QByteArray> picture = pictureFromBase64(textOf(item["data"])))
                        return *picture;
                    throw AIImageEditException(noPictureText(AIImageEditVendor::gemini));
                }
                if (type == u"text"_s && item.contains("text") && item["text"].is_string())
                    texts.append(textOf(item["text"]));
            }
        }
    }
    const QString joined = texts.join(u' ').trimmed();
    if (joined.isEmpty())
        throw AIImageEditException(noPictureText(AIImageEditVendor::gemini));
    throw AIImageEditException(u"Gemini không trả về ảnh: "_s + joined);
}

QByteArray AIImageEditService::parseOpenAIImageResponse(int status, const QByteArray& body)
{
    const auto [text, json] = decodeReply(body);
    if (status != 200)
        throw AIImageEditException(u"OpenAI (%1): %2"_s.arg(status).arg(errorDetail(text, json)));
    if (json.is_object() && json.contains("data") && json["data"].is_array() && !json["data"].empty()) {
        const nlohmann::json& first = json["data"][0];
        if (first.is_object() && first.contains("b64_json") && first["b64_json"].is_string()) {
            const QString data = textOf(first["b64_json"]);
            if (!data.isEmpty())
                if (std::optional<QByteArray> picture = pictureFromBase64(data))
                    return *picture;
        }
    }
    throw AIImageEditException(noPictureText(AIImageEditVendor::openai));
}

namespace {

struct BoundedReply
{
    int status = 0;
    QByteArray body;
};

// Sends the request and reads its body up to the bound; over it, the vendor's "no picture". A body deadline, when
// given, runs from the headers' arrival.
QCoro::Task<BoundedReply> sendBounded(std::shared_ptr<platform::http::HttpClient> http, HttpRequest request,
    AIImageEditVendor vendor, std::optional<std::chrono::milliseconds> bodyDeadline)
{
    platform::http::HttpStreamedResponse response = co_await http->sendStreamed(std::move(request));
    BoundedReply reply{response.status, {}};
    std::shared_ptr<bool> expired = std::make_shared<bool>(false);
    std::unique_ptr<platform::http::HttpBody> body = std::move(response.body);
    QTimer deadline;
    if (bodyDeadline) {
        deadline.setSingleShot(true);
        platform::http::HttpBody* reading = body.get();
        QObject::connect(&deadline, &QTimer::timeout, [reading, expired] {
            *expired = true;
            reading->cancel();
        });
        deadline.start(*bodyDeadline);
    }
    try {
        while (std::optional<QByteArray> chunk = co_await body->next()) {
            if (reply.body.size() + chunk->size() > AIImageEditService::kMaxReplyBytes) {
                body->cancel();
                throw AIImageEditException(noPictureText(vendor));
            }
            reply.body.append(*chunk);
        }
    } catch (const HttpError&) {
        if (*expired)
            throw AiRequestTimeout("the reply's body took too long");
        throw;
    }
    co_return reply;
}

} // namespace

QCoro::Task<QByteArray> AIImageEditService::edit(QByteArray jpeg, QString model, QString prompt,
    AIImageEditTarget target)
{
    QString chosen = model.trimmed();
    if (chosen.isEmpty())
        chosen = target.vendor == AIImageEditVendor::openai ? kOpenAiDefaultModel : kGeminiDefaultModel;
    try {
        auto editing = AIUsageScope::run(AIFeature::imageEdit, [&] {
            return target.vendor == AIImageEditVendor::openai ? editOpenAI(jpeg, chosen, prompt, target)
                                                               : editGemini(jpeg, chosen, prompt, target);
        });
        co_return co_await std::move(editing);
    } catch (const AIImageEditException&) {
        throw;
    } catch (...) {
        throw AIImageEditException(DirectAIClient::formatErrorFor(std::current_exception()));
    }
}

QCoro::Task<QByteArray> AIImageEditService::editGemini(QByteArray jpeg, QString model, QString prompt,
    AIImageEditTarget target)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(trimBase(target.baseUrl) + u"/interactions"_s);
    requireSafeKeyTransport(request.url);
    request.headers.set("Content-Type", "application/json");
    request.headers.set("x-goog-api-key", target.apiKey.toUtf8());
    nlohmann::ordered_json body;
    body["model"] = utf8(model);
    body["input"] = nlohmann::ordered_json::array({nlohmann::ordered_json{{"type", "text"}, {"text", utf8(prompt)}},
        nlohmann::ordered_json{{"type", "image"}, {"mime_type", "image/jpeg"}, {"data", jpeg.toBase64().toStdString()}}});
    request.body = QByteArray::fromStdString(body.dump());
    request.timeouts.total = timeouts_.gemini;
    request.context = QVariant::fromValue(AIRequestContext{AIFeature::imageEdit, 0});
    const BoundedReply reply = co_await sendBounded(http_, std::move(request), AIImageEditVendor::gemini, std::nullopt);
    co_return parseGeminiImageResponse(reply.status, reply.body);
}

QCoro::Task<QByteArray> AIImageEditService::editOpenAI(QByteArray jpeg, QString model, QString prompt,
    AIImageEditTarget target)
{
    QString base = trimBase(target.baseUrl);
    if (base.endsWith(u"/chat/completions"_s))
        base.chop(QStringLiteral("/chat/completions").size());
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + u"/images/edits"_s);
    requireSafeKeyTransport(request.url);
    request.headers.set("Authorization", "Bearer " + target.apiKey.toUtf8());
    request.multipart = {{"model", model.toUtf8(), {}, {}}, {"prompt", prompt.toUtf8(), {}, {}}, {"n", "1", {}, {}},
        {"size", "auto", {}, {}}, {"quality", "medium", {}, {}},
        {"image", jpeg, u"image.jpg"_s, "application/octet-stream"}};
    request.timeouts.headerWait = timeouts_.openAiHeaders;
    request.context = QVariant::fromValue(AIRequestContext{AIFeature::imageEdit, 0});
    const BoundedReply reply =
        co_await sendBounded(http_, std::move(request), AIImageEditVendor::openai, timeouts_.openAiBody);
    co_return parseOpenAIImageResponse(reply.status, reply.body);
}

} // namespace zv
