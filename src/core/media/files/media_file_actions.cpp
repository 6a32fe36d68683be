#include "core/media/files/media_file_actions.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/media_filename_sanitizer.h"
#include "core/media/media_mime_resolver.h"
#include "core/media_saver/media_saver.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/share/local_file_opener.h"
#include "platform/share/share_service.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

MediaFileActions::Environment& environment()
{
    static MediaFileActions::Environment current;
    return current;
}

void console(const QString& line)
{
    qDebug().noquote() << line;
}

std::shared_ptr<platform::ShareService> shareService()
{
    if (environment().shareService)
        return environment().shareService();
    return platform::registry().service<platform::ShareService>(platform::names::share);
}

// Shows the share sheet for the file and waits until it closes.
QCoro::Task<platform::ShareOutcome> shareThroughSheet(QString path, QString mimeType, QString subject)
{
    const auto service = shareService();
    if (!service)
        co_return platform::ShareOutcome::unavailable;
    auto promise = std::make_shared<QPromise<platform::ShareOutcome>>();
    QFuture<platform::ShareOutcome> closed = promise->future();
    promise->start();
    service->shareFile(platform::ShareRequest{path, mimeType, subject}, [promise](platform::ShareOutcome outcome) {
        promise->addResult(outcome);
        promise->finish();
    });
    platform::ShareOutcome outcome = co_await closed;
    co_return outcome;
}

// The outcome of sharing an existing file, without throwing.
QCoro::Task<platform::ShareOutcome> shareExistingFile(QString fileName, std::optional<QString> mimeType, QString path)
{
    QString failure;
    try {
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            console(u"MediaFileActions.shareDecryptedFile: file does not exist"_s);
            co_return platform::ShareOutcome::unavailable;
        }
        const QString mime = MediaMimeResolver::resolve(fileName, mimeType);
        const QString name = MediaFilenameSanitizer::sanitize(fileName, mime);
        auto sharing = shareThroughSheet(path, mime, name);
        platform::ShareOutcome outcome = co_await std::move(sharing);
        co_return outcome;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    console(u"MediaFileActions.shareDecryptedFile error: "_s + failure);
    co_return platform::ShareOutcome::unavailable;
}

void toast(const QPointer<QObject>& context, const QString& text)
{
    if (context && environment().toast)
        environment().toast(context.data(), text);
}

} // namespace

MediaFileActions::Environment MediaFileActions::setEnvironment(Environment replacement)
{
    return std::exchange(environment(), std::move(replacement));
}

QCoro::Task<bool> MediaFileActions::shareDecryptedBytes(QByteArray bytes, QString fileName, std::optional<QString> mimeType)
{
    if (bytes.isEmpty())
        co_return false;
    QString failure;
    try {
        MediaSaver& saver = MediaSaver::instance();
        auto preparing = saver.prepareDecryptedFileForShare(QString(), fileName, QString(), bytes, mimeType);
        MediaDownloadResult prepared = co_await std::move(preparing);
        if (!prepared.isSuccess || !prepared.path) {
            console(u"MediaFileActions.shareDecryptedBytes error: "_s + prepared.errorMessage.value_or(QString()));
            co_return false;
        }
        const QString path = *prepared.path;
        auto sharing = shareExistingFile(prepared.filename, prepared.mimeType, path);
        platform::ShareOutcome outcome = co_await std::move(sharing);
        // Plain bytes of a message do not stay on disk longer than they are needed: a file nobody took goes now,
        // one handed on stays until sign-out or the next start.
        if (outcome != platform::ShareOutcome::handedOn)
            MediaSaver::instance().removeSharedFile(path);
        co_return outcome != platform::ShareOutcome::unavailable;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    console(u"MediaFileActions.shareDecryptedBytes error: "_s + failure);
    co_return false;
}

QCoro::Task<bool> MediaFileActions::shareDecryptedFile(QString fileName, std::optional<QString> mimeType, QString path)
{
    auto sharing = shareExistingFile(std::move(fileName), std::move(mimeType), std::move(path));
    platform::ShareOutcome outcome = co_await std::move(sharing);
    co_return outcome != platform::ShareOutcome::unavailable;
}

QCoro::Task<bool> MediaFileActions::openFile(QString path, std::optional<MediaTargetPlatform> platformOverride)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        co_return false;
    if (platformOverride == MediaTargetPlatform::android) {
        // The file-actions channel answers only in an Android build; a desktop build has none.
        console(u"MediaFileActions.openFile: no file-actions channel for %1 on this platform"_s
                    .arg(MediaMimeResolver::resolve(QFileInfo(path).fileName())));
        co_return false;
    }
    QString failure;
    try {
        platform::LocalFileOpener::Options options;
        options.command = environment().openCommand;
        options.launchUrl = environment().launchUrl;
        auto opening = platform::LocalFileOpener::open(path, options);
        bool opened = co_await std::move(opening);
        co_return opened;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    console(u"MediaFileActions.openFile error: "_s + failure);
    co_return false;
}

QCoro::Task<bool> MediaFileActions::copyMessageToClipboard(QObject* context, TimelineMessage message, QString roomId)
{
    const QPointer<QObject> view(context);
    if (message.type != MessageType::image) {
        QGuiApplication::clipboard()->setText(message.body);
        toast(view, u"📋 Đã sao chép nội dung tin nhắn"_s);
        co_return true;
    }
    std::optional<QByteArray> bytes = LocalMediaCacheService::instance().getMemoryMedia(message.eventId);
    const RoomMediaBytes roomBytes = environment().roomMediaBytes;
    if ((!bytes || bytes->isEmpty()) && roomBytes) {
        try {
            auto loading = roomBytes(roomId, message);
            bytes = co_await std::move(loading);
        } catch (const std::exception& error) {
            console(u"MediaFileActions.copyMessageToClipboard: "_s + QString::fromUtf8(error.what()));
            bytes.reset();
        }
    }
    if (!bytes || bytes->isEmpty()) {
        toast(view, u"Không thể lấy dữ liệu hình ảnh để sao chép"_s);
        co_return false;
    }
    QString copied = message.filename.value_or(QString());
    if (copied.isEmpty())
        copied = message.body;
    QGuiApplication::clipboard()->setText(copied);
    toast(view, u"📋 Đã sao chép tên hình ảnh"_s);
    co_return true;
}

} // namespace zv
