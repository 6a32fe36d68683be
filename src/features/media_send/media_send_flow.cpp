#include "features/media_send/media_send_flow.h"

#include "features/media_send/media_preview_caption_modal.h"
#include "features/media_send/media_selection_measurer.h"

#include "core/media/media_mime_resolver.h"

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

// Files above this are not read into memory: they could not be held for the upload either.
constexpr qint64 kMaxPickedBytes = 512LL * 1024 * 1024;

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
    const bool images = kind == PickKind::images;
    const QStringList paths = images
        ? QFileDialog::getOpenFileNames(parent, u"Gửi hình ảnh"_s, QString(),
              u"Hình ảnh (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif)"_s)
        : QFileDialog::getOpenFileNames(parent, u"Đính kèm tài liệu / tệp"_s);
    std::vector<PickedFile> picked;
    QMimeDatabase types;
    for (const QString& path : paths) {
        QFile file(path);
        // Files that cannot be read whole are left out.
        if (file.size() > kMaxPickedBytes || !file.open(QIODevice::ReadOnly))
            continue;
        PickedFile one;
        one.name = QFileInfo(path).fileName();
        one.bytes = file.readAll();
        if (images)
            one.platformMimeType = types.mimeTypeForFile(path).name();
        picked.push_back(std::move(one));
    }
    co_return picked;
}

QCoro::Task<void> MediaSendFlow::pickAndSend(PickKind kind)
{
    QPointer<MediaSendFlow> self(this);
    const QString failurePrefix = kind == PickKind::images ? u"Lỗi chọn hình ảnh: "_s : u"Gửi tệp thất bại: "_s;
    try {
        const Intent intent = captureIntent();
        std::vector<PickedFile> picked = co_await picker_(screen_.view, kind);
        if (!self || picked.empty())
            co_return;
        if (kind == PickKind::images && !checkIntent(intent))
            co_return;
        MediaPreviewItems items;
        for (PickedFile& file : picked) {
            QString name = file.name;
            if (name.isEmpty() && kind == PickKind::images)
                name = u"image_%1.jpg"_s.arg(QDateTime::currentMSecsSinceEpoch());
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

QCoro::Task<bool> MediaSendFlow::sendOne(std::shared_ptr<MediaSendPort> port,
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
        co_return false;
    if (const QString text = rejectionText(answer); !text.isEmpty())
        screen_.showSnack(text, true);
    if ((answer == MediaUploadJournalRejection::none || answer == MediaUploadJournalRejection::unavailable)
        && item->isImage)
        screen_.keepPreview(jobId, item->bytes);
    co_return true;
}

QCoro::Task<void> MediaSendFlow::sendItemsNow(MediaPreviewItems items, QString caption, MediaUploadMode uploadMode)
{
    QPointer<MediaSendFlow> self(this);
    if (items.empty() || !screen_.view || !screen_.isMounted() || sendingMedia_)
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
                goOn = co_await sendOne(port, queue, item, itemCaption, uploadMode, j, intent);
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
        if (failed == 0 && !caption.isEmpty() && screen_.composerText().trimmed() == caption)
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
