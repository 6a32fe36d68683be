#pragma once

#include "core/ai/direct_ai_client.h"
#include "features/chat_media/media_ai_action.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zv {

class MediaAiConsentStore;

// A refusal of the media AI service; its text is the user-facing sentence.
class MediaAiError : public std::runtime_error
{
public:
    explicit MediaAiError(const QString& text);
    QString text() const { return QString::fromUtf8(what()); }
};

class MediaAiConsentRequiredException : public MediaAiError
{
public:
    MediaAiConsentRequiredException();
};

class MediaAiPayloadTooLargeException : public MediaAiError
{
public:
    MediaAiPayloadTooLargeException(qint64 limit, qint64 size);
    qint64 limit() const { return limit_; }
    qint64 size() const { return size_; }

private:
    qint64 limit_;
    qint64 size_;
};

class MediaAiQuotaException : public MediaAiError
{
public:
    MediaAiQuotaException();
};

// Turns one file and the action chosen for it into one language-model request and streams the answer back. A
// file of an encrypted room goes out only with the user's consent for that room; a file above 20 MiB (as
// decrypted, before any picture is shrunk) never goes out. Main thread only.
class MediaAiService
{
public:
    static constexpr qint64 kMaxPayloadBytes = 20971520;
    static constexpr qint64 kOptimizeFromBytes = 256000;
    static constexpr int kMaxImageSide = 1280;
    static constexpr int kJpegQuality = 82;

    // Over `consent`; the AI client and configuration service default to the process-wide ones, read at each
    // request.
    explicit MediaAiService(MediaAiConsentStore& consent, std::shared_ptr<DirectAIClient> client = nullptr,
                            std::shared_ptr<AIConfigService> configs = nullptr);

    // The process-wide service over the process-wide consent store, made on first use.
    static MediaAiService& instance();

    // The answer, chunk by chunk; refusals (too large, no consent, quota) and the AI client's failures arrive on
    // the stream, which starts delivering from the event loop. Cancelling the stream cancels the request.
    AiTextStreamPtr executeStreaming(MediaAiAction action, QByteArray bytes, QString fileName, bool roomIsEncrypted,
                                     QString mimeType, QString roomId, std::optional<QString> question);

    // The one user message of the request: the action's instruction, the picture as a data URL (shrunk first),
    // or a text file's whole text, and the file's name as its attachment.
    static std::vector<DirectAIMessage> buildMessages(MediaAiAction action, const QByteArray& bytes,
                                                      const QString& fileName, const QString& mimeType,
                                                      const std::optional<QString>& question);

    // A picture of 256000 bytes or more, decoded, shrunk to 1280 px on its longer side when larger and encoded
    // as JPEG 82, when that is smaller; otherwise the bytes unchanged. Never fails.
    static QByteArray optimizeImageForAi(const QByteArray& bytes);

private:
    QCoro::Task<void> run(std::shared_ptr<AiTextStream> out, MediaAiAction action, QByteArray bytes, QString fileName,
                          bool roomIsEncrypted, QString mimeType, QString roomId, std::optional<QString> question);
    DirectAIClient& client() const;
    AIConfigService& configs() const;

    MediaAiConsentStore& consent_;
    std::shared_ptr<DirectAIClient> client_;
    std::shared_ptr<AIConfigService> configs_;
};

} // namespace zv
