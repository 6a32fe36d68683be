#pragma once

#include "core/ai/ai_config_service.h"
#include "core/ai/ai_text_stream.h"
#include "core/matrix/matrix_task.h"

#include <QByteArray>
#include <QDateTime>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zv {

// One message of a language-model request.
struct DirectAIMessage
{
    QString role;
    QString content;
    // Pictures as data URLs ("data:<mime>;base64,<data>"); none for a message without pictures.
    std::optional<QStringList> images;
    // The names of the attached pictures, for the caller's own records; never sent.
    QStringList attachmentNames;
    // Files as data URLs: audio ("data:audio/...") or documents such as a PDF; none without files.
    std::optional<QStringList> files;
    // The files' names, by position.
    std::optional<QStringList> fileNames;
};

// The AI server took too long and the request was given up.
class AiRequestTimeout : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The process-wide language-model client.
class DirectAIClient
{
public:
    virtual ~DirectAIClient() = default;

    // Told which configuration answered when it was not the one asked for: (asked, answered).
    using FallbackNotice = std::function<void(const AIConfig& requested, const AIConfig& answered)>;
    // The reply to `messages` under `config`, chunk by chunk. The client tries its candidate providers in order
    // while no chunk has arrived; the stream fails with the last formatted error when all of them fail, and with
    // "Mất kết nối giữa chừng với <provider>: <error>" when a provider fails after its first chunk. Cancelling
    // the stream cancels the request.
    virtual AiTextStreamPtr chatStream(const AIConfig& config, const std::vector<DirectAIMessage>& messages) = 0;
    // The same; `onFallback` hears of the candidate that answered when it was not `config`, before its first
    // chunk.
    AiTextStreamPtr chatStream(const AIConfig& config, const std::vector<DirectAIMessage>& messages,
                               FallbackNotice onFallback)
    {
        return streamWithFallback(config, messages, std::move(onFallback));
    }
    // What chatStream() with `onFallback` runs; this default never falls back.
    virtual AiTextStreamPtr streamWithFallback(const AIConfig& config, const std::vector<DirectAIMessage>& messages,
                                               FallbackNotice onFallback)
    {
        Q_UNUSED(onFallback);
        return chatStream(config, messages);
    }

    // The whole reply to `messages` under `config`; throws the last formatted failure when every candidate
    // failed. `onFallback` hears of an answer that came from another candidate than `config`. This default
    // gathers chatStream() and never falls back on its own.
    virtual QCoro::Task<QString> chat(AIConfig config, std::vector<DirectAIMessage> messages,
                                      FallbackNotice onFallback = {});

    // The picture `prompt` describes, `width` × `height` pixels, from `model` (the configuration's image model
    // when empty): JPEG, PNG or WebP bytes, or none (with a debug line) for any failure. This default has no
    // provider and gives none.
    virtual QCoro::Task<std::optional<QByteArray>> generateImage(AIConfig config, QString prompt, int width = 1024,
                                                                 int height = 1024, QString model = {});
    // A greeting card from the built-in endpoint's card image model (through generateImage()): its bytes when they
    // are longer than 2048, else none.
    QCoro::Task<std::optional<QByteArray>> generateCardImageBytes(QString prompt);
    // A picture from an image service is longer than this.
    static constexpr qsizetype kMinImageBytes = 2048;
    // A picture from the outside text-to-image service for `text` (`width` × `height`), its prompt first rewritten
    // into English by chat(); none for any failure and for a configuration of encrypted content. This default has
    // no service and gives none. Callers ask the user first (AiThirdPartyNotice::confirmIllustration).
    virtual QCoro::Task<std::optional<QByteArray>> fetchThirdPartyIllustration(AIConfig config, QString text,
                                                                               int width = 1024, int height = 1024);
    // A picture for `text` that never fails: generateImage(), then fetchThirdPartyIllustration(), then a poster
    // drawn here (palette row by `paletteIndex`). An empty text is replaced by a fixed subject. Every step is
    // booked to the caller's usage feature.
    QCoro::Task<QByteArray> generateIllustrationBytes(AIConfig config, QString text, int width = 1024,
                                                      int height = 1024, int paletteIndex = 0);
    // PNG bytes of a poster drawn on this machine: a gradient of the palette row (|seed| + the text's length)
    // modulo 6, two soft glows, a card, the text and the caption. Empty when drawing fails.
    static QByteArray renderStudioPosterPng(int seed, const QString& text, int width = 1080, int height = 1080);

    // MP3 audio of `text` read by the configuration's speech model and voice, or none (with a debug line).
    virtual QCoro::Task<std::optional<QByteArray>> generateSpeech(AIConfig config, QString text);
    // One request on exactly `config`: the success sentence with the model's answer; throws a std::runtime_error
    // whose text is "Exception: " and the user-facing failure.
    virtual QCoro::Task<QString> testConnection(AIConfig config);
    // The one message of a connection test, and the success sentence for the model's answer to it.
    static std::vector<DirectAIMessage> connectionTestMessages();
    static QString connectionTestText(const QString& answer);

    // The Vietnamese transcript of spoken audio (`bytes` of type `mimeType`), trimmed; none for empty bytes, an
    // empty reply or any failure (which is printed). Until the AI provider layer fills it, always none.
    virtual QCoro::Task<std::optional<QString>> transcribeAudio(QByteArray bytes, AIConfig config, QString mimeType);

    // One task or appointment the language model reads from chat text, for the create task dialog to fill its
    // form with: asked through chat() with the instruction of taskExtractionInstruction() and the trimmed text,
    // the whole call limited to kTaskExtractionTimeout. None without a request for a blank text; none, with a
    // debug line, for any failure (time-out, vendor error, an answer that is no task); never throws.
    virtual QCoro::Task<std::optional<MatrixTask>> extractTaskFromText(AIConfig config, std::optional<QString> userId,
                                                                       QString text);
    static constexpr std::chrono::milliseconds kTaskExtractionTimeout{25000};
    // The system instruction of a task extraction made at `now` (local time, with its Vietnamese weekday name).
    static QString taskExtractionInstruction(const QDateTime& now);
    // The task of a model's answer made at `now`: a code fence around it is dropped and the JSON object is read
    // from the first "{" to the last "}"; none without braces or without a title. Throws (std::exception) when
    // the braces hold no JSON object or a field is neither text nor null.
    static std::optional<MatrixTask> taskFromAnswer(const QString& answer, const std::optional<QString>& userId,
                                                    const QDateTime& now);

    // The user-facing text of a failure: a time-out and an HTML reply get their fixed sentences, any other error
    // its text without a leading "Exception: ".
    static QString formatErrorFor(std::exception_ptr error);
    static QString formatErrorText(const QString& text);

    // The installed client; until the AI provider layer installs one, a client whose every request fails.
    static DirectAIClient& instance();
    static void setInstance(std::shared_ptr<DirectAIClient> client);
};

} // namespace zv
