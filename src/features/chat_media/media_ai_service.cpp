#include "features/chat_media/media_ai_service.h"

#include "features/chat_media/media_ai_consent_store.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStringDecoder>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

void logDiagnostic(const QString& action, const QString& mimeType, qint64 size, const QString& phase)
{
    qDebug().noquote() << u"[MediaAiService] Action: "_s + action + u" | MIME: "_s + mimeType.trimmed().toLower()
                              + u" | Size: "_s + QString::number(size) + u" bytes | Status: "_s + phase;
}

bool isPicture(const QString& mimeType)
{
    return mimeType.toLower().startsWith(u"image/"_s);
}

bool isTextFile(const QString& mimeType, const QString& fileName)
{
    const QString lowerName = fileName.toLower();
    return mimeType.toLower().startsWith(u"text/"_s) || mimeType.contains(u"json"_s) || mimeType.contains(u"csv"_s)
           || mimeType.contains(u"xml"_s) || lowerName.endsWith(u".txt"_s) || lowerName.endsWith(u".md"_s);
}

// The whole file as strict UTF-8; none when any byte sequence is not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString instructionFor(MediaAiAction action)
{
    switch (action) {
    case MediaAiAction::describeImage:
        return u"Hãy quan sát và mô tả chi tiết hình ảnh này bằng tiếng Việt rõ ràng, ngắn gọn: nhận diện đối tượng chính, "
               u"bối cảnh, màu sắc, văn bản và các điểm đáng chú ý."_s;
    case MediaAiAction::ocrDocument:
        return u"Hãy trích xuất toàn bộ văn bản có trong hình ảnh hoặc tài liệu này một cách chính xác, giữ nguyên cấu "
               u"trúc phân đoạn và xuống dòng. Chỉ trả về nội dung chữ được trích xuất."_s;
    case MediaAiAction::summarizeContent:
        return u"Hãy tóm tắt ngắn gọn và rõ ràng các ý chính của tài liệu này bằng tiếng Việt. Nêu bật các điểm mấu chốt "
               u"bằng gạch đầu dòng."_s;
    case MediaAiAction::askQuestion:
        break;
    }
    return {};
}

bool mentionsQuota(const QString& userText)
{
    const QString lower = userText.toLower();
    return lower.contains(u"quota"_s) || lower.contains(u"rate limit"_s) || lower.contains(u"429"_s);
}

} // namespace

MediaAiActionInfo mediaAiActionInfo(MediaAiAction action)
{
    switch (action) {
    case MediaAiAction::describeImage:
        return {u"describeImage"_s, u"Mô tả ảnh"_s, u"Nhận diện đối tượng, bối cảnh và chi tiết hình ảnh"_s, 0xe43f};
    case MediaAiAction::ocrDocument:
        return {u"ocrDocument"_s, u"Trích xuất văn bản (OCR)"_s,
                u"Đọc và số hóa toàn bộ chữ viết trong hình ảnh hoặc tài liệu"_s, 0xe5fa};
    case MediaAiAction::summarizeContent:
        return {u"summarizeContent"_s, u"Tóm tắt nội dung"_s, u"Tóm tắt ngắn gọn các ý chính của tài liệu hoặc hình ảnh"_s,
                0xf071};
    case MediaAiAction::askQuestion:
        return {u"askQuestion"_s, u"Đặt câu hỏi tự do"_s, u"Hỏi AI bất kỳ điều gì về nội dung tệp này"_s, 0xe0cb};
    }
    return {};
}

MediaAiError::MediaAiError(const QString& text)
    : std::runtime_error(text.toStdString())
{
}

MediaAiConsentRequiredException::MediaAiConsentRequiredException()
    : MediaAiError(u"Cần sự đồng ý của bạn trước khi gửi nội dung tệp tới AI trong phòng mã hóa đầu cuối."_s)
{
}

MediaAiPayloadTooLargeException::MediaAiPayloadTooLargeException(qint64 limit, qint64 size)
    : MediaAiError(u"Tệp quá lớn ("_s + QString::number(double(size) / 1048576.0, 'f', 1) + u"MB). Giới hạn phân tích AI là "_s
                   + QString::number(limit / 1048576) + u"MB."_s)
    , limit_(limit)
    , size_(size)
{
}

MediaAiQuotaException::MediaAiQuotaException()
    : MediaAiError(u"Hạn ngạch AI tạm thời hết hoặc máy chủ bận. Vui lòng thử lại sau."_s)
{
}

MediaAiService::MediaAiService(MediaAiConsentStore& consent, std::shared_ptr<DirectAIClient> client,
                               std::shared_ptr<AIConfigService> configs)
    : consent_(consent)
    , client_(std::move(client))
    , configs_(std::move(configs))
{
}

MediaAiService& MediaAiService::instance()
{
    static MediaAiService service(MediaAiConsentStore::instance());
    return service;
}

DirectAIClient& MediaAiService::client() const
{
    return client_ ? *client_ : DirectAIClient::instance();
}

AIConfigService& MediaAiService::configs() const
{
    return configs_ ? *configs_ : AIConfigService::instance();
}

AiTextStreamPtr MediaAiService::executeStreaming(MediaAiAction action, QByteArray bytes, QString fileName,
                                                 bool roomIsEncrypted, QString mimeType, QString roomId,
                                                 std::optional<QString> question)
{
    auto out = std::make_shared<AiTextStream>();
    std::weak_ptr<AiTextStream> weak = out;
    // Started from the event loop, so that even an at-once refusal reaches a listener that connects after this
    // call returns.
    QTimer::singleShot(0, out.get(), [this, weak, action, bytes = std::move(bytes), fileName = std::move(fileName),
                                      roomIsEncrypted, mimeType = std::move(mimeType), roomId = std::move(roomId),
                                      question = std::move(question)]() mutable {
        if (auto alive = weak.lock())
            run(alive, action, std::move(bytes), std::move(fileName), roomIsEncrypted, std::move(mimeType),
                std::move(roomId), std::move(question));
    });
    return out;
}

QCoro::Task<void> MediaAiService::run(std::shared_ptr<AiTextStream> out, MediaAiAction action, QByteArray bytes,
                                      QString fileName, bool roomIsEncrypted, QString mimeType, QString roomId,
                                      std::optional<QString> question)
{
    const QString actionName = mediaAiActionInfo(action).name;
    const qint64 size = bytes.size();
    if (out->isOver())
        co_return;
    if (size > kMaxPayloadBytes) {
        logDiagnostic(u"validate"_s, mimeType, size, u"payload_too_large"_s);
        out->fail(std::make_exception_ptr(MediaAiPayloadTooLargeException(kMaxPayloadBytes, size)));
        co_return;
    }
    if (!consent_.hasConsent(roomIsEncrypted, roomId)) {
        logDiagnostic(u"validate"_s, mimeType, size, u"consent_required"_s);
        out->fail(std::make_exception_ptr(MediaAiConsentRequiredException()));
        co_return;
    }
    logDiagnostic(actionName, mimeType, size, u"sending_to_ai_client"_s);

    std::weak_ptr<AiTextStream> weak = out;
    AIConfig config;
    try {
        auto loading = configs().loadConfig(std::nullopt);
        config = co_await std::move(loading);
    } catch (...) {
        if (const auto alive = weak.lock())
            alive->fail(std::current_exception());
        co_return;
    }
    const auto alive = weak.lock();
    if (!alive || alive->isOver())
        co_return;
    // An encrypted room's file goes to the consented primary provider alone: no adapter, backup or built-in
    // fallback, and a custom endpoint only over https or on this machine.
    if (roomIsEncrypted) {
        QString refusal;
        std::optional<AIConfig> only = config.forEncryptedContent(&refusal);
        if (!only) {
            logDiagnostic(u"validate"_s, mimeType, size, u"insecure_endpoint"_s);
            alive->fail(std::make_exception_ptr(std::runtime_error(refusal.toStdString())));
            co_return;
        }
        config = std::move(*only);
    }

    const std::vector<DirectAIMessage> messages = buildMessages(action, bytes, fileName, mimeType, question);
    AiTextStreamPtr inner = client().chatStream(config, messages);
    AiTextStream* target = alive.get();
    QObject::connect(inner.get(), &AiTextStream::chunk, target, [target](const QString& text) { target->push(text); });
    QObject::connect(inner.get(), &AiTextStream::completed, target, [target, actionName, mimeType, size] {
        if (target->isOver())
            return;
        logDiagnostic(actionName, mimeType, size, u"stream_complete"_s);
        target->finish();
    });
    QObject::connect(inner.get(), &AiTextStream::failed, target, [target, actionName, mimeType, size](std::exception_ptr error) {
        logDiagnostic(actionName, mimeType, size, u"stream_error"_s);
        if (mentionsQuota(DirectAIClient::formatErrorFor(error)))
            target->fail(std::make_exception_ptr(MediaAiQuotaException()));
        else
            target->fail(error);
    });
    // The listener's cancellation cancels the client's request; the client's stream lives as long as the
    // listener's does.
    QObject::connect(target, &AiTextStream::canceled, inner.get(), [inner] { inner->cancel(); });
    QObject::connect(target, &QObject::destroyed, inner.get(), [inner] { inner->cancel(); });
}

std::vector<DirectAIMessage> MediaAiService::buildMessages(MediaAiAction action, const QByteArray& bytes,
                                                           const QString& fileName, const QString& mimeType,
                                                           const std::optional<QString>& question)
{
    DirectAIMessage message;
    message.role = u"user"_s;
    message.attachmentNames = {fileName};

    const bool picture = isPicture(mimeType);
    std::optional<QString> text;
    bool textFile = false;
    if (picture) {
        const QByteArray sent = optimizeImageForAi(bytes);
        const bool jpeg = sent.size() >= 3 && quint8(sent[0]) == 0xFF && quint8(sent[1]) == 0xD8 && quint8(sent[2]) == 0xFF;
        const QString type = jpeg ? u"image/jpeg"_s : mimeType;
        message.images = QStringList{u"data:"_s + type + u";base64,"_s + QString::fromLatin1(sent.toBase64())};
    } else if (isTextFile(mimeType, fileName)) {
        textFile = true;
        text = strictUtf8(bytes);
    }

    switch (action) {
    case MediaAiAction::describeImage:
        message.content = instructionFor(action);
        break;
    case MediaAiAction::ocrDocument:
        message.content = instructionFor(action);
        if (text)
            message.content += u"\n\nNội dung văn bản:\n"_s + *text;
        break;
    case MediaAiAction::summarizeContent:
        message.content = instructionFor(action);
        if (text)
            message.content += u"\n\nNội dung tài liệu:\n"_s + *text;
        else if (!picture && !textFile)
            message.content += u"\nTệp đính kèm: "_s + fileName + u" ("_s
                               + QString::number(double(bytes.size()) / 1024.0, 'f', 1) + u" KB)"_s;
        break;
    case MediaAiAction::askQuestion: {
        const QString asked = question && !question->trimmed().isEmpty() ? question->trimmed()
                                                                         : u"Hãy phân tích nội dung tệp này."_s;
        message.content = u"Câu hỏi của người dùng: "_s + asked + u"\n\nThông tin tệp: "_s + fileName + u" (Định dạng: "_s
                          + mimeType + u")"_s;
        if (text)
            message.content += u"\n\nNội dung tệp:\n"_s + *text;
        break;
    }
    }
    return {message};
}

QByteArray MediaAiService::optimizeImageForAi(const QByteArray& bytes)
{
    if (bytes.size() < kOptimizeFromBytes)
        return bytes;
    try {
        QBuffer input;
        input.setData(bytes);
        input.open(QIODevice::ReadOnly);
        QImageReader reader(&input);
        // The reader's allocation limit keeps a small file that declares a huge picture from taking the memory.
        QImage image = reader.read();
        if (image.isNull())
            return bytes;
        if (image.width() > kMaxImageSide || image.height() > kMaxImageSide) {
            image = image.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QByteArray jpeg;
        QBuffer output(&jpeg);
        output.open(QIODevice::WriteOnly);
        QImageWriter writer(&output, "jpeg");
        writer.setQuality(kJpegQuality);
        if (image.hasAlphaChannel()) {
            // JPEG has no transparency: transparent parts are laid on white rather than turning black.
            QImage opaque(image.size(), QImage::Format_RGB32);
            opaque.fill(Qt::white);
            QPainter painter(&opaque);
            painter.drawImage(0, 0, image);
            painter.end();
            image = opaque;
        }
        if (!writer.write(image)) {
            qDebug().noquote() << u"optimizeImageForAi error: "_s + writer.errorString();
            return bytes;
        }
        if (!jpeg.isEmpty() && jpeg.size() < bytes.size())
            return jpeg;
        return bytes;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"optimizeImageForAi error: "_s + QString::fromUtf8(error.what());
        return bytes;
    }
}

} // namespace zv
