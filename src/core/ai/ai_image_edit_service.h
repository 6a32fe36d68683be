#pragma once

#include "core/ai/ai_config.h"
#include "core/ai/direct_ai_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zv {

namespace platform::http {
class HttpClient;
}

enum class AIImageEditVendor { openai, gemini };

// One place an edit can go: a vendor key of the user's configuration (primary or an enabled backup).
struct AIImageEditTarget
{
    AIImageEditVendor vendor = AIImageEditVendor::openai;
    QString apiKey;
    QString baseUrl;
    // "<provider display name> (cấu hình chính)" or "<backup name> (dự phòng)".
    QString label;

    // The primary first, then the enabled backups in order: OpenAI and Gemini entries with a key, one per vendor
    // and key.
    static std::vector<AIImageEditTarget> fromConfig(const AIConfig& config);

    // The label is not compared.
    bool operator==(const AIImageEditTarget& other) const
    {
        return vendor == other.vendor && apiKey == other.apiKey && baseUrl == other.baseUrl;
    }
};

// The one failure of an edit or a caption, worded for the user.
class AIImageEditException : public std::runtime_error
{
public:
    explicit AIImageEditException(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A caption to post with a picture and a factual description for blind readers; either may be empty.
struct AIImageCaption
{
    QString caption;
    QString altText;

    static inline const QString kPrompt = QStringLiteral(
        "Hãy xem ảnh và trả lời đúng 2 dòng bằng tiếng Việt, không thêm gì khác:\nChú thích: <một câu chú thích "
        "ngắn, tự nhiên để đăng kèm ảnh khi chia sẻ>\nMô tả thay thế: <mô tả khách quan, cụ thể nội dung ảnh cho "
        "người khiếm thị, tối đa 2 câu, không đoán danh tính người trong ảnh>");

    // Asks the language-model client (its own fallback order) about the JPEG; throws AIImageEditException for an
    // empty reply and the client's own failure otherwise.
    static QCoro::Task<AIImageCaption> generate(AIConfig config, QByteArray jpeg,
        DirectAIClient::FallbackNotice onFallback = {});
    static AIImageCaption parse(const QString& text);

    bool operator==(const AIImageCaption&) const = default;
};

// Sends a picture with an instruction to the vendor's image model and returns the edited picture. Every request is
// booked in the AI usage log (feature imageEdit). A reply is read up to 64 MiB; keys go only over https or to this
// machine, and never into a log.
class AIImageEditService
{
public:
    struct Timeouts
    {
        // OpenAI: waiting for the reply's headers, then reading its body.
        std::chrono::milliseconds openAiHeaders{180'000};
        std::chrono::milliseconds openAiBody{180'000};
        // Gemini: the whole exchange.
        std::chrono::milliseconds gemini{180'000};
    };

    static constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;
    static inline const QString kOpenAiDefaultModel = QStringLiteral("gpt-image-2.5-flare");
    static inline const QString kGeminiDefaultModel = QStringLiteral("gemini-nano-banana-2.1");

    explicit AIImageEditService(std::shared_ptr<platform::http::HttpClient> http);
    AIImageEditService(std::shared_ptr<platform::http::HttpClient> http, Timeouts timeouts);

    // The process-wide service over a usage-recording client, made on first use.
    static AIImageEditService& instance();
    static void setInstance(std::shared_ptr<AIImageEditService> service);

    // The edited picture's bytes; throws AIImageEditException.
    QCoro::Task<QByteArray> edit(QByteArray jpeg, QString model, QString prompt, AIImageEditTarget target);

    static QByteArray parseGeminiImageResponse(int status, const QByteArray& body);
    static QByteArray parseOpenAIImageResponse(int status, const QByteArray& body);
    // Trimmed, every "/" at its end removed.
    static QString trimBase(const QString& base);

private:
    QCoro::Task<QByteArray> editGemini(QByteArray jpeg, QString model, QString prompt, AIImageEditTarget target);
    QCoro::Task<QByteArray> editOpenAI(QByteArray jpeg, QString model, QString prompt, AIImageEditTarget target);

    std::shared_ptr<platform::http::HttpClient> http_;
    Timeouts timeouts_;
};

} // namespace zv
