#pragma once

#include "core/ai/ai_usage.h"
#include "core/ai/direct_ai_client.h"
#include "platform/http/http_client.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zv {

// A failure of the client itself (an HTTP error reply, a refusal, a stream's error event): its text is
// "Exception: " and the user-facing message.
class AiClientError : public std::runtime_error
{
public:
    explicit AiClientError(const QString& message);
};

// All candidates failed, or a stream broke off after text had arrived (`isPartial`).
class AiRequestException : public std::runtime_error
{
public:
    AiRequestException(QString message, bool isPartial);
    QString message;
    bool isPartial = false;
};

// Splits a streamed body into its server-sent-event data payloads: lines end at LF, CR or CRLF (also across
// chunks); only a line starting with exactly "data: " carries data, the rest trimmed; empty payloads and
// "[DONE]" are skipped.
class SseSplitter
{
public:
    // The payloads completed by `text`.
    QStringList feed(const QString& text);
    // The payload of a last line without its line break.
    QStringList finish();

private:
    void endLine(QStringList& out);
    QString line_;
    bool afterCr_ = false;
};

// The language-model client over HTTP: the three dialects (OpenAI-compatible for `system`, `deepseek`,
// `openai`, `custom`; Anthropic for `claude`; Gemini for `gemini`), whole and streamed, over the candidates
// adapter → primary → enabled backups → built-in, each tried after the one before failed. A keyed request
// goes only over https or to this machine; a configuration for encrypted content (AIConfig::primaryOnly)
// tries its primary alone. Every request carries the caller's usage feature in its context.
class HttpDirectAIClient final : public DirectAIClient, public std::enable_shared_from_this<HttpDirectAIClient>
{
public:
    // A whole request's limit, the wait for a stream's headers, and the longest silence inside a stream.
    struct Timeouts
    {
        std::chrono::milliseconds request;
        std::chrono::milliseconds streamStart;
        std::chrono::milliseconds streamIdle;
    };
    static constexpr Timeouts kDefaultTimeouts{std::chrono::seconds(120), std::chrono::seconds(120),
                                               std::chrono::seconds(60)};

    // Over `http`, which the owner gives its usage recorder.
    explicit HttpDirectAIClient(std::shared_ptr<platform::http::HttpClient> http, Timeouts timeouts = kDefaultTimeouts);
    // Over the network, booking every call to the signed-in user in AIUsageService::instance().
    static std::shared_ptr<HttpDirectAIClient> withUsageRecording();

    using DirectAIClient::chatStream;
    AiTextStreamPtr chatStream(const AIConfig& config, const std::vector<DirectAIMessage>& messages) override;
    AiTextStreamPtr streamWithFallback(const AIConfig& config, const std::vector<DirectAIMessage>& messages,
                                       FallbackNotice onFallback) override;
    QCoro::Task<QString> chat(AIConfig config, std::vector<DirectAIMessage> messages,
                              FallbackNotice onFallback = {}) override;

    QCoro::Task<std::optional<QByteArray>> generateImage(AIConfig config, QString prompt, int width = 1024,
                                                         int height = 1024, QString model = {}) override;
    QCoro::Task<std::optional<QByteArray>> generateSpeech(AIConfig config, QString text) override;
    QCoro::Task<std::optional<QString>> transcribeAudio(QByteArray bytes, AIConfig config, QString mimeType) override;
    QCoro::Task<QString> testConnection(AIConfig config) override;

    QCoro::Task<std::optional<QByteArray>> fetchThirdPartyIllustration(AIConfig config, QString text, int width = 1024,
                                                                       int height = 1024) override;
    static constexpr std::chrono::milliseconds kPromptRewriteTimeout{20000};
    static constexpr std::chrono::milliseconds kThirdPartyTimeout{15000};

    // Whether `bytes` start with a JPEG, PNG or WebP signature.
    static bool isValidImageBytes(const QByteArray& bytes);
    // The configuration an image, speech or transcription request with `model` goes to: the built-in endpoint
    // (its URL and key) for an "ag/" or "oc/" model or the `system` provider, else `config` with the model. A
    // configuration for encrypted content stays on its primary whatever the model.
    static AIConfig mediaRouteFor(const AIConfig& config, const QString& model);
    // The image and speech requests (URL, headers, JSON body in key order).
    static platform::http::HttpRequest imageRequest(const AIConfig& config, const QString& prompt, int width,
                                                    int height, const QString& model);
    static platform::http::HttpRequest speechRequest(const AIConfig& config, const QString& text);
    static constexpr std::chrono::milliseconds kImageTimeout{120000};
    static constexpr std::chrono::milliseconds kImageDownloadTimeout{30000};
    static constexpr std::chrono::milliseconds kSpeechTimeout{45000};
    static constexpr std::chrono::milliseconds kTranscriptionTimeout{60000};
    static constexpr qsizetype kMinSpeechBytes = 256;

    // The configurations one request tries, in order.
    static std::vector<AIConfig> candidateConfigs(const AIConfig& config, const std::vector<DirectAIMessage>& messages);
    static bool isTextOnlyModel(const QString& model);
    // The request of one candidate in its dialect (URL, headers, JSON body in key order).
    static platform::http::HttpRequest buildRequest(const AIConfig& config, const std::vector<DirectAIMessage>& messages,
                                                    bool stream);
    // The answer of a whole 200 reply in the candidate's dialect; throws for a refusal or unexpected types.
    static QString answerOf(AIProvider provider, const QByteArray& body);
    // The next piece of a streamed payload; none for a payload without text; throws for an error event.
    static std::optional<QString> pieceOf(AIProvider provider, const QString& payload);
    static QString extractHttpErrorMessage(int status, const QString& body);
    static QString extractClaudeText(const nlohmann::json& reply);
    static QString extractGeminiText(const nlohmann::json& reply);
    static const char* openAiTokenLimitFor(const AIConfig& config);
    // The sentence for a key that would travel in the clear.
    static QString insecureKeyText();

private:
    struct StreamRun;
    QCoro::Task<QString> executeSingleChat(AIConfig config, std::vector<DirectAIMessage> messages,
                                           std::optional<AIFeature> feature);
    QCoro::Task<void> runStream(std::shared_ptr<HttpDirectAIClient> keepAlive, std::shared_ptr<StreamRun> run);

    std::shared_ptr<platform::http::HttpClient> http_;
    Timeouts timeouts_;
};

} // namespace zv
