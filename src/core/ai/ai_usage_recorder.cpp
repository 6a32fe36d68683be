#include "core/ai/ai_usage_recorder.h"

#include "core/ai/ai_config.h"
#include "core/ai/ai_usage_service.h"
#include "platform/http/http_error.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <deque>

using namespace Qt::StringLiterals;

namespace zv {

using platform::http::HttpBody;
using platform::http::HttpDecision;
using platform::http::HttpRequest;
using platform::http::HttpStreamedResponse;

namespace {

constexpr qsizetype kKeptBytes = 65536;

QString hostOf(const QString& url)
{
    return QUrl(url.trimmed()).host().toLower();
}

QString decodeReplacing(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

qint64 ceilQuarter(qint64 count)
{
    return (count + 3) / 4;
}

} // namespace

// One call between its request and its booking.
struct AIUsageRecorder::Call
{
    QString userId;
    AIFeature feature = AIFeature::other;
    QDateTime start;
    QString provider;
    QString model;
    qint64 inputEstimate = 0;
    std::optional<int> status;
    bool ok = false;
    bool text = true;
    qint64 totalBytes = 0;
    std::deque<QByteArray> kept;
    qint64 keptBytes = 0;
    qint64 contentChars = 0;
    bool finished = false;
    // The keys the request carried: a server that echoes one back never gets it into the log.
    QList<QByteArray> secrets;
    AIUsageService* service = nullptr;
    std::function<QDateTime()> clock;

    void collect(const QByteArray& chunk)
    {
        totalBytes += chunk.size();
        if (!text)
            return;
        kept.push_back(chunk);
        keptBytes += chunk.size();
        while (keptBytes > kKeptBytes && kept.size() > 1) {
            keptBytes -= kept.front().size();
            kept.pop_front();
        }
        contentChars += countContentChars(chunk);
    }

    QString collectedText() const
    {
        if (!text)
            return {};
        QByteArray joined;
        for (const QByteArray& chunk : kept)
            joined += chunk;
        return decodeReplacing(joined);
    }

    void finish(AIUsageOutcome outcome, std::optional<QString> errorText)
    {
        if (finished)
            return;
        finished = true;
        const QString body = collectedText();
        std::optional<QString> errorSnippet;
        if (!ok) {
            outcome = AIUsageOutcome::error;
            errorSnippet = snippet(errorText.value_or(body));
        } else if (errorText) {
            errorSnippet = snippet(*errorText);
        }
        const AIUsageNumbers numbers = ok ? parseUsage(body) : AIUsageNumbers{};
        const qint64 outputChars = ok ? (text ? contentChars : totalBytes) : 0;
        book(outcome, errorSnippet, numbers, outputChars);
    }

    QString masked(QString text) const
    {
        for (const QByteArray& secret : secrets)
            text.replace(QString::fromUtf8(secret), u"***"_s);
        return text;
    }

    void book(AIUsageOutcome outcome, std::optional<QString> errorSnippet, AIUsageNumbers numbers, qint64 outputChars)
    {
        finished = true;
        AIUsageEvent event;
        event.at = start;
        event.provider = provider;
        event.model = model;
        event.feature = feature;
        event.outcome = outcome;
        event.inputTokens = numbers.input >= 1 ? numbers.input : inputEstimate;
        event.outputTokens = numbers.output >= 1 ? numbers.output : ceilQuarter(outputChars);
        event.estimated = !(numbers.input >= 1 || numbers.output >= 1);
        event.durationMs = start.msecsTo(clock());
        event.statusCode = status;
        if (errorSnippet)
            event.errorSnippet = masked(*errorSnippet);
        if (service)
            service->record(userId, std::move(event));
    }
};

namespace {

// Passes the body on chunk by chunk and books the call once when it ends, fails, is cancelled or is dropped.
class RecordingBody final : public HttpBody
{
public:
    RecordingBody(std::unique_ptr<HttpBody> inner, std::shared_ptr<AIUsageRecorder::Call> call)
        : inner_(std::move(inner))
        , call_(std::move(call))
    {
    }

    ~RecordingBody() override
    {
        if (read_)
            call_->finish(AIUsageOutcome::cancelled, std::nullopt);
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        read_ = true;
        std::shared_ptr<AIUsageRecorder::Call> call = call_;
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await inner_->next();
        } catch (const platform::http::HttpError& error) {
            if (error.kind() == platform::http::HttpErrorKind::Cancelled)
                call->finish(AIUsageOutcome::cancelled, std::nullopt);
            else
                call->finish(AIUsageOutcome::error, QString::fromUtf8(error.what()));
            throw;
        } catch (const std::exception& error) {
            call->finish(AIUsageOutcome::error, QString::fromUtf8(error.what()));
            throw;
        }
        if (chunk)
            call->collect(*chunk);
        else
            call->finish(AIUsageOutcome::success, std::nullopt);
        co_return chunk;
    }

    void cancel() override
    {
        read_ = true;
        call_->finish(AIUsageOutcome::cancelled, std::nullopt);
        inner_->cancel();
    }

private:
    std::unique_ptr<HttpBody> inner_;
    std::shared_ptr<AIUsageRecorder::Call> call_;
    bool read_ = false;
};

} // namespace

AIUsageRecorder::AIUsageRecorder(AIUsageService& service, std::function<std::optional<QString>()> currentUserId,
                                 std::function<QDateTime()> clock)
    : service_(service)
    , currentUserId_(std::move(currentUserId))
    , clock_(std::move(clock))
{
}

AIUsageRecorder::~AIUsageRecorder() = default;

QCoro::Task<HttpDecision> AIUsageRecorder::beforeSend(HttpRequest& request)
{
    const std::optional<QString> userId = currentUserId_ ? currentUserId_() : std::nullopt;
    if (!userId || userId->isEmpty())
        co_return HttpDecision::proceed();
    AIRequestContext context = request.context.value<AIRequestContext>();
    auto call = std::make_shared<Call>();
    call->userId = *userId;
    call->feature = request.context.canConvert<AIRequestContext>() ? context.feature : AIFeature::other;
    call->start = clock_();
    call->provider = providerIdForUrl(request.url);
    call->service = &service_;
    call->clock = clock_;
    for (const char* header : {"authorization", "x-api-key", "x-goog-api-key"}) {
        QByteArray value = request.headers.value(header).trimmed();
        if (value.startsWith("Bearer "))
            value = value.mid(7).trimmed();
        if (value.size() >= 4)
            call->secrets.push_back(value);
    }
    QString prompt;
    if (request.isMultipart()) {
        for (const platform::http::HttpFormPart& part : request.multipart) {
            if (part.fileName.isEmpty() && part.name == "model")
                call->model = QString::fromUtf8(part.data);
            if (part.fileName.isEmpty() && part.name == "prompt")
                prompt = QString::fromUtf8(part.data);
        }
    } else {
        const QString body = QString::fromUtf8(request.body);
        call->model = modelFromRequest(request.url, body);
        prompt = stripBinary(body);
    }
    call->inputEstimate = ceilQuarter(prompt.size());
    context.call = ++nextCall_;
    request.context = QVariant::fromValue(context);
    calls_.insert(context.call, std::move(call));
    co_return HttpDecision::proceed();
}

std::shared_ptr<AIUsageRecorder::Call> AIUsageRecorder::takeCall(const HttpRequest& request)
{
    if (!request.context.canConvert<AIRequestContext>())
        return nullptr;
    return calls_.take(request.context.value<AIRequestContext>().call);
}

QCoro::Task<void> AIUsageRecorder::afterHeaders(const HttpRequest& request, HttpStreamedResponse& response)
{
    std::shared_ptr<Call> call = takeCall(request);
    if (!call)
        co_return;
    call->status = response.status;
    call->ok = response.isSuccess();
    call->text = !response.headers.value("content-type").startsWith("image/");
    response.body = std::make_unique<RecordingBody>(std::move(response.body), std::move(call));
}

void AIUsageRecorder::onFailure(const HttpRequest& request, std::exception_ptr failure)
{
    std::shared_ptr<Call> call = takeCall(request);
    if (!call)
        return;
    // Withdrawn by its caller before an answer came: a cancelled call, not a failed one.
    try {
        std::rethrow_exception(failure);
    } catch (const platform::http::HttpError& error) {
        if (error.kind() == platform::http::HttpErrorKind::Cancelled) {
            call->book(AIUsageOutcome::cancelled, std::nullopt, {}, 0);
            return;
        }
    } catch (...) {
    }
    call->book(AIUsageOutcome::error, snippet(exceptionText(failure)), {}, 0);
}

QString AIUsageRecorder::providerIdForUrl(const QUrl& url)
{
    const QString host = url.host().toLower();
    const QString path = url.path();
    const AIDeployment& deployment = AIDeployment::current();
    if (host.isEmpty() && path.startsWith(u"/ai-proxy"_s))
        return u"system"_s;
    if (!host.isEmpty() && host == hostOf(deployment.builtInBaseUrl))
        return u"system"_s;
    const QString gemini = hostOf(deployment.geminiBaseUrl);
    if (!gemini.isEmpty() && host.endsWith(gemini))
        return u"gemini"_s;
    if (!host.isEmpty() && host == hostOf(deployment.openaiBaseUrl))
        return u"openai"_s;
    if (!host.isEmpty() && host == hostOf(deployment.claudeBaseUrl))
        return u"claude"_s;
    if (!host.isEmpty() && host == hostOf(deployment.deepseekBaseUrl))
        return u"deepseek"_s;
    const QString pollinations = deployment.textToImageDomain.toLower();
    if (!pollinations.isEmpty() && host.endsWith(pollinations))
        return u"pollinations"_s;
    if (path.startsWith(u"/ai-proxy"_s))
        return u"system"_s;
    return u"custom"_s;
}

QString AIUsageRecorder::modelFromRequest(const QUrl& url, const QString& body)
{
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    const qsizetype models = segments.indexOf(u"models"_s);
    if (models >= 0 && models + 1 < segments.size())
        return segments[models + 1].section(u':', 0, 0);
    if (!body.isEmpty()) {
        static const QRegularExpression pattern(u"\"model\"\\s*:\\s*\"([^\"]+)\""_s);
        const QRegularExpressionMatch match = pattern.match(body);
        if (match.hasMatch())
            return match.captured(1);
    }
    const QString pollinations = AIDeployment::current().textToImageDomain.toLower();
    if (!pollinations.isEmpty() && url.host().toLower().endsWith(pollinations))
        return u"flux"_s;
    return {};
}

QString AIUsageRecorder::stripBinary(const QString& text)
{
    static const QRegularExpression runs(u"[A-Za-z0-9+/=]{256,}"_s);
    QString stripped = text;
    stripped.remove(runs);
    return stripped;
}

AIUsageNumbers AIUsageRecorder::parseUsage(const QString& text)
{
    AIUsageNumbers numbers;
    QStringList candidates;
    QString trimmed = text;
    while (!trimmed.isEmpty() && trimmed.front().isSpace())
        trimmed.remove(0, 1);
    if (trimmed.startsWith(u'{')) {
        candidates.push_back(trimmed);
    } else {
        static const QRegularExpression lineBreaks(u"\r\n|\r|\n"_s);
        for (const QString& line : text.split(lineBreaks)) {
            if (!line.startsWith(u"data:"_s))
                continue;
            const QString payload = line.mid(5).trimmed();
            if (!payload.isEmpty() && payload != u"[DONE]"_s)
                candidates.push_back(payload);
        }
    }
    auto raise = [](qint64& figure, const nlohmann::json& object, const char* key) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_number())
            return false;
        const qint64 value = found->is_number_float() ? qint64(std::trunc(found->get<double>())) : found->get<qint64>();
        figure = std::max(figure, value);
        return true;
    };
    auto numberOf = [](const nlohmann::json& object, const char* key) -> qint64 {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_number())
            return 0;
        return found->is_number_float() ? qint64(std::trunc(found->get<double>())) : found->get<qint64>();
    };
    for (const QString& candidate : candidates) {
        const nlohmann::json object = nlohmann::json::parse(candidate.toStdString(), nullptr, false);
        if (object.is_discarded() || !object.is_object())
            continue;
        const nlohmann::json* usage = nullptr;
        if (const auto found = object.find("usage"); found != object.end())
            usage = &*found;
        else if (const auto message = object.find("message"); message != object.end() && message->is_object())
            if (const auto inner = message->find("usage"); inner != message->end())
                usage = &*inner;
        if (usage && usage->is_object()) {
            if (!raise(numbers.input, *usage, "prompt_tokens"))
                raise(numbers.input, *usage, "input_tokens");
            if (!raise(numbers.output, *usage, "completion_tokens"))
                raise(numbers.output, *usage, "output_tokens");
        }
        const auto gemini = object.find("usageMetadata");
        if (gemini != object.end() && gemini->is_object()) {
            raise(numbers.input, *gemini, "promptTokenCount");
            numbers.output = std::max(numbers.output,
                                      numberOf(*gemini, "candidatesTokenCount") + numberOf(*gemini, "thoughtsTokenCount"));
        }
    }
    return numbers;
}

QString AIUsageRecorder::snippet(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 160)
        return trimmed;
    return trimmed.left(160) + u"…"_s;
}

qint64 AIUsageRecorder::countContentChars(const QByteArray& chunk)
{
    static const QRegularExpression values(u"\"(?:content|text)\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\""_s);
    qint64 count = 0;
    const QString text = decodeReplacing(chunk);
    auto matches = values.globalMatch(text);
    while (matches.hasNext())
        count += matches.next().capturedLength(1);
    return count;
}

} // namespace zv
