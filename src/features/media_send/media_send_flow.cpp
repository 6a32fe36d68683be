#include "features/media_send/media_send_flow.h"

#include "features/media_send/camera_capture_dialog.h"
#include "features/media_send/media_preview_caption_modal.h"
#include "features/media_send/media_selection_measurer.h"

#include "core/media/media_mime_resolver.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWidget>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString errorTypeName(const std::exception& error)
{
    return QString::fromLatin1(typeid(error).name());
}

MediaUploadKind kindOf(const MediaPreviewItem& item)
{
    if (item.isImage)
        return MediaUploadKind::image;
    if (item.isVideo)
        return MediaUploadKind::video;
    if (item.mimeType.startsWith(u"audio/"_s))
        return MediaUploadKind::audio;
    return MediaUploadKind::file;
}

} // namespace

MediaSendFlow::MediaSendFlow(std::shared_ptr<MediaSendPort> port, QString roomId, Screen screen, Picker picker,
    QObject* parent)
    : QObject(parent)
    , port_(std::move(port))
    , roomId_(std::move(roomId))
    , screen_(std::move(screen))
    , picker_(picker ? std::move(picker) : Picker(&MediaSendFlow::pickWithDialog))
{
}

std::shared_ptr<MediaPreviewItem> MediaSendFlow::buildPreviewItem(QByteArray bytes, QString name,
    std::optional<QString> platformMimeType)
{
    const QString byName = MediaMimeResolver::resolve(name);
    const QString effective = MediaMimeResolver::resolve(name, platformMimeType);
    const CanonicalMediaKind kind = MediaMimeResolver::kindFor(effective);
    const bool isImage = kind == CanonicalMediaKind::image;
    if (!isImage && byName.startsWith(u"image/"_s))
        qDebug().noquote() << u"⚠️ [MediaPreview] \"%1\" có đuôi ảnh nhưng MIME là \"%2\" (nền tảng báo: \"%3\") — sẽ "
                              u"hiển thị như tệp thường."_s.arg(name, effective, platformMimeType.value_or(u"null"_s));
    return MediaPreviewItem::make(std::move(bytes), std::move(name), effective, isImage,
        kind == CanonicalMediaKind::video);
}

QString MediaSendFlow::rejectionText(MediaUploadJournalRejection rejection)
{
    switch (rejection) {
    case MediaUploadJournalRejection::tooLarge:
        return u"Tệp quá lớn so với giới hạn cho phép"_s;
    case MediaUploadJournalRejection::tooManyJobs:
        return u"Đang có quá nhiều tệp chờ gửi, hãy đợi bớt"_s;
    case MediaUploadJournalRejection::storageFull:
        return u"Hết dung lượng lưu tạm, hãy gửi bớt tệp đang chờ"_s;
    case MediaUploadJournalRejection::queueClosed:
        return u"Phiên đăng nhập đã đổi, hãy chọn lại tệp"_s;
    case MediaUploadJournalRejection::none:
    case MediaUploadJournalRejection::unavailable:
        break;
    }
    return {};
}

QString MediaSendFlow::batchFailureText(int failed, int total)
{
    if (failed >= total)
        return u"Không gửi được tệp nào, hãy thử lại"_s;
    return u"Có %1/%2 tệp không gửi được, hãy chọn lại"_s.arg(failed).arg(total);
}

MediaSendFlow::Intent MediaSendFlow::captureIntent() const
{
    return Intent{port_->sessionGeneration(), port_->signedInUserId()};
}

bool MediaSendFlow::checkIntent(const Intent& intent)
{
    if (!screen_.view || !screen_.isMounted())
        return false;
    if (port_->sessionGeneration() == intent.generation && port_->signedInUserId() == intent.userId
        && !intent.userId.isEmpty())
        return true;
    screen_.showSnack(u"Phiên đăng nhập đã đổi, tệp chưa được gửi. Hãy chọn lại tệp."_s, true);
    return false;
}

void MediaSendFlow::setSendingMedia(bool sending)
{
    if (sendingMedia_ == sending)
        return;
    sendingMedia_ = sending;
    emit sendingMediaChanged(sending);
}

QCoro::Task<std::vector<PickedFile>> MediaSendFlow::pickWithDialog(QWidget* parent, PickKind kind)
{
    const QString imageFilter = u"Hình ảnh (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif)"_s;
    QStringList paths;
    switch (kind) {
    case PickKind::images:
        paths = QFileDialog::getOpenFileNames(parent, u"Gửi hình ảnh"_s, QString(), imageFilter);
        break;
    case PickKind::camera: {
        // The device's camera when there is one; else the photo comes from the image dialog.
        auto camera = platform::registry().service<platform::CameraCaptureService>(platform::names::cameraCapture);
        if (camera && camera->isAvailable() && camera->hasCamera()) {
            std::vector<PickedFile> photo;
            if (std::optional<QByteArray> jpeg = CameraCaptureDialog::takePhoto(*camera, parent))
                photo.push_back(PickedFile{QString(), std::move(*jpeg), u"image/jpeg"_s});
            co_return photo;
        }
        paths = QStringList{QFileDialog::getOpenFileName(parent, u"Chụp ảnh"_s, QString(), imageFilter)};
        break;
    }
    case PickKind::video:
        paths = QStringList{QFileDialog::getOpenFileName(parent, u"Video"_s, QString(),
            u"Video (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.3gp)"_s)};
        break;
    case PickKind::audio:
        paths = QStringList{QFileDialog::getOpenFileName(parent, u"Chọn tệp âm thanh"_s, QString(),
            u"Âm thanh (*.m4a *.mp3 *.aac *.ogg *.oga *.opus *.wav *.flac *.webm)"_s)};
        break;
    case PickKind::files:
        paths = QFileDialog::getOpenFileNames(parent, u"Đính kèm tài liệu / tệp"_s);
        break;
    }
    paths.removeAll(QString());
    std::vector<PickedFile> picked;
    QMimeDatabase types;
    for (const QString& path : paths) {
        PickedFile one;
        one.name = QFileInfo(path).fileName();
        QFile file(path);
        if (file.size() > kMaxPickedBytes) {
            one.tooLarge = true;
            picked.push_back(std::move(one));
            continue;
        }
        // Files that cannot be read are left out.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        one.bytes = file.readAll();
        if (kind == PickKind::images)
            one.platformMimeType = types.mimeTypeForFile(path).name();
        picked.push_back(std::move(one));
    }
    co_return picked;
}

namespace {

QString pickFailurePrefix(MediaSendFlow::PickKind kind)
{
    switch (kind) {
    case MediaSendFlow::PickKind::images:
    case MediaSendFlow::PickKind::camera:
        return u"Lỗi chọn hình ảnh: "_s;
    case MediaSendFlow::PickKind::video:
        return u"Gửi video thất bại: "_s;
    case MediaSendFlow::PickKind::audio:
        return u"Gửi tin nhắn thoại thất bại: "_s;
    case MediaSendFlow::PickKind::files:
        break;
    }
    return u"Gửi tệp thất bại: "_s;
}

// The name of a picked file without one.
QString fallbackName(MediaSendFlow::PickKind kind)
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    switch (kind) {
    case MediaSendFlow::PickKind::images:
    case MediaSendFlow::PickKind::camera:
        return u"image_%1.jpg"_s.arg(ms);
    case MediaSendFlow::PickKind::video:
        return u"video_%1.mp4"_s.arg(ms);
    case MediaSendFlow::PickKind::files:
    case MediaSendFlow::PickKind::audio:
        break;
    }
    return {};
}

} // namespace

QCoro::Task<void> MediaSendFlow::pickAndSend(PickKind kind)
{
    QPointer<MediaSendFlow> self(this);
    const QString failurePrefix = pickFailurePrefix(kind);
    try {
        const Intent intent = captureIntent();
        // The audio picker sends to the room the intent was taken for: a stale one opens nothing.
        if (kind == PickKind::audio && !checkIntent(intent))
            co_return;
        std::vector<PickedFile> picked = co_await picker_(screen_.view, kind);
        if (!self || picked.empty())
            co_return;
        // One file of the single-file pickers.
        if (kind == PickKind::camera || kind == PickKind::video || kind == PickKind::audio)
            picked.resize(1);
        if (kind != PickKind::files && kind != PickKind::audio && !checkIntent(intent))
            co_return;
        MediaPreviewItems items;
        for (PickedFile& file : picked) {
            if (file.tooLarge) {
                screen_.showSnack(rejectionText(MediaUploadJournalRejection::tooLarge), true);
                continue;
            }
            // Files whose contents were not loaded are left out.
            if (file.bytes.isEmpty() && (kind == PickKind::files || kind == PickKind::audio))
                continue;
            QString name = file.name;
            if (name.isEmpty())
                name = fallbackName(kind);
            items.push_back(buildPreviewItem(std::move(file.bytes), name, file.platformMimeType));
        }
        co_await previewAndSend(std::move(items));
    } catch (const std::exception& error) {
        if (self && self->screen_.view && self->screen_.isMounted())
            self->screen_.showSnack(failurePrefix + QString::fromUtf8(error.what()), true);
    }
}

QCoro::Task<void> MediaSendFlow::previewAndSend(MediaPreviewItems items)
{
    QPointer<MediaSendFlow> self(this);
    if (items.empty() || !screen_.view || !screen_.isMounted())
        co_return;
    const Intent intent = captureIntent();
    if (!checkIntent(intent))
        co_return;
    const QString roomId = roomId_;
    const QString title = port_->roomName(roomId);
    std::optional<QString> initialCaption;
    if (QString text = screen_.composerText().trimmed(); !text.isEmpty())
        initialCaption = text;
    MediaUploadMode mode = co_await port_->loadUploadMode(intent.userId);
    if (!self || !checkIntent(intent))
        co_return;
    std::optional<MediaPreviewResult> result =
        co_await MediaPreviewCaptionModal::show(screen_.view, initialCaption, mode, std::move(items), title);
    if (!self || !result || result->items.empty() || roomId != roomId_ || !checkIntent(intent))
        co_return;
    co_await sendItemsNow(std::move(result->items), result->caption, result->uploadMode);
}

QCoro::Task<std::optional<bool>> MediaSendFlow::sendOne(std::shared_ptr<MediaSendPort> port,
    std::shared_ptr<MediaUploadQueuePort> queue, std::shared_ptr<MediaPreviewItem> item,
    std::optional<QString> caption, MediaUploadMode mode, int index, Intent intent)
{
    const QString roomId = roomId_;
    if (!queue) {
        if (item->isImage) {
            co_await port->sendImage(item->bytes, caption, item->name, item->mimeType, roomId);
        } else if (item->isVideo) {
            co_await port->sendVideo(item->bytes, item->name, item->mimeType, roomId, caption);
        } else if (item->mimeType.startsWith(u"audio/"_s)) {
            co_await port->sendAudio(item->bytes, item->name, item->mimeType, roomId);
            if (caption && !caption->isEmpty())
                co_await port->sendText(roomId, *caption);
        } else {
            co_await port->sendFile(item->bytes, item->name, item->mimeType, roomId, caption);
        }
        co_return true;
    }
    const QString jobId = u"%1_%2"_s.arg(QDateTime::currentMSecsSinceEpoch() * 1000).arg(index);
    MediaUploadJob job = MediaUploadJob::queued(jobId, roomId, kindOf(*item), item->name, item->mimeType,
        item->sizeBytes, QDateTime::currentDateTimeUtc(), item->width, item->height, caption, std::nullopt, mode);
    MediaUploadJournalRejection answer = co_await queue->enqueue(job, item->bytes);
    if (!checkIntent(intent))
        co_return std::nullopt;
    if (const QString text = rejectionText(answer); !text.isEmpty())
        screen_.showSnack(text, true);
    const bool accepted =
        answer == MediaUploadJournalRejection::none || answer == MediaUploadJournalRejection::unavailable;
    if (accepted && item->isImage)
        screen_.keepPreview(jobId, item->bytes);
    co_return accepted;
}

QCoro::Task<void> MediaSendFlow::sendItemsNow(MediaPreviewItems items, QString caption, MediaUploadMode uploadMode)
{
    QPointer<MediaSendFlow> self(this);
    if (items.empty() || !screen_.view || !screen_.isMounted() || sendingMedia_ || screen_.isSendingText())
        co_return;
    const Intent intent = captureIntent();
    setSendingMedia(true);
    std::shared_ptr<MediaSendPort> port = port_;
    try {
        if (!checkIntent(intent)) {
            setSendingMedia(false);
            co_return;
        }
        std::shared_ptr<MediaUploadQueuePort> queue = port->queue();
        if (queue && queue->userId() != intent.userId)
            throw std::runtime_error("SESSION_CHANGED: Phiên đăng nhập đã đổi, hãy chọn lại tệp.");
        MediaPreviewItems measured = co_await MediaSelectionMeasurer::measureAll(std::move(items));
        if (!self)
            co_return;
        if (!checkIntent(intent)) {
            setSendingMedia(false);
            co_return;
        }
        int failed = 0;
        int wentOut = 0;
        const int total = int(measured.size());
        for (int j = 0; j < total; ++j) {
            if (!checkIntent(intent)) {
                setSendingMedia(false);
                co_return;
            }
            std::shared_ptr<MediaPreviewItem> item = measured[size_t(j)];
            std::optional<QString> itemCaption;
            if (!item->caption.isEmpty())
                itemCaption = item->caption;
            else if (j == 0 && !caption.isEmpty())
                itemCaption = caption;
            bool goOn = true;
            try {
                std::optional<bool> sent = co_await sendOne(port, queue, item, itemCaption, uploadMode, j, intent);
                goOn = sent.has_value();
                if (sent.value_or(false))
                    ++wentOut;
            } catch (const std::exception& error) {
                qDebug().noquote() << u"⚠️ [ChatDetail] Không xếp được tệp thứ %1 vào hàng đợi: %2"_s.arg(j).arg(
                    errorTypeName(error));
                ++failed;
            }
            if (!self)
                co_return;
            if (!goOn) {
                setSendingMedia(false);
                co_return;
            }
        }
        if (!screen_.view || !screen_.isMounted()) {
            setSendingMedia(false);
            co_return;
        }
        if (!checkIntent(intent)) {
            setSendingMedia(false);
            co_return;
        }
        // The caption leaves the composer only when it went out with an item.
        if (failed == 0 && wentOut > 0 && !caption.isEmpty() && screen_.composerText().trimmed() == caption)
            screen_.clearComposer();
        if (failed > 0)
            screen_.showSnack(batchFailureText(failed, total), true);
        screen_.scrollToBottom();
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ [ChatDetail] Lượt gửi tệp đính kèm hỏng: "_s + errorTypeName(error);
        if (self && screen_.view && screen_.isMounted())
            screen_.showSnack(u"Gửi tệp đính kèm thất bại"_s, true);
    }
    if (self)
        setSendingMedia(false);
}

} // namespace zv
