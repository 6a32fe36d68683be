#include "core/media_saver/media_saver.h"

#include "core/media/media_filename_sanitizer.h"
#include "core/media/media_mime_resolver.h"
#include "platform/async/background.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kDownloadsLabel = QString::fromUtf8(MediaSaver::kDownloadsLabel);
const QString kShareLabel = QString::fromUtf8(MediaSaver::kShareLabel);
const QString kOpenFailed = u"Không mở được tệp. Tệp vẫn đã lưu trong Thư mục Tải xuống."_s;

// The storage location itself cannot be used; `code` says why ("permission_denied" or "unavailable").
class StorageLocationError : public std::runtime_error
{
public:
    explicit StorageLocationError(QString code)
        : std::runtime_error("storage location unavailable: " + code.toStdString())
        , code_(std::move(code))
    {
    }
    const QString& code() const { return code_; }

private:
    QString code_;
};

// Writing a file failed. The text reads like the file-system errors the classifier knows.
class FileWriteError : public std::runtime_error
{
public:
    explicit FileWriteError(const QString& reason) : std::runtime_error(("FileSystemException: " + reason).toStdString()) {}
};

// Creates the folder (and its parents) when missing.
void ensureFolder(const QString& path, QFileDevice::Permissions permissions = {})
{
    QDir folder(path);
    if (!folder.exists() && !QDir().mkpath(path)) {
        QFileInfo ancestor(path);
        while (!ancestor.exists() && !ancestor.isRoot())
            ancestor = QFileInfo(ancestor.absolutePath());
        throw StorageLocationError(ancestor.isDir() && !ancestor.isWritable() ? u"permission_denied"_s : u"unavailable"_s);
    }
    if (permissions && !QFile::setPermissions(path, permissions))
        throw StorageLocationError(u"permission_denied"_s);
}

// Writes bytes into a new file named `name` in `folder`, or its first free "_1", "_2" twin; an existing file
// is never replaced, also when another writer takes the name between the check and the write. Runs in the
// background: it touches nothing but the values it is given.
QString writeNewFile(QString folder, QString name, QByteArray bytes, QFileDevice::Permissions permissions)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = MediaFilenameSanitizer::resolveCollisionSafeFile(folder, name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            throw FileWriteError(file.errorString());
        }
        if (permissions)
            file.setPermissions(permissions);
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString reason = file.errorString();
            file.close();
            file.remove();
            throw FileWriteError(reason);
        }
        file.close();
        if (file.error() != QFileDevice::NoError) {
            const QString reason = file.errorString();
            file.remove();
            throw FileWriteError(reason);
        }
        return path;
    }
    throw FileWriteError(u"no free file name"_s);
}

// The classification of a failure to store a file: the storage location's own reasons first.
MediaDownloadErrorInfo classifyStorageError(const std::exception& error, const QString& name)
{
    if (const auto* location = dynamic_cast<const StorageLocationError*>(&error)) {
        const QString quoted = u"\""_s + name + u'"';
        if (location->code() == u"permission_denied"_s)
            return {MediaDownloadErrorKind::storagePermission,
                    u"Chưa có quyền lưu tệp "_s + quoted
                        + u". Hãy cấp quyền Bộ nhớ cho ứng dụng trong Cài đặt rồi thử lại."_s};
        return {MediaDownloadErrorKind::storagePermission,
                u"Không thể lưu tệp "_s + quoted + u" vào thiết bị. Vui lòng kiểm tra dung lượng trống rồi thử lại."_s};
    }
    return MediaDownloadErrorClassifier::classify(error, name);
}

// mxc://<server name>/<media id>: a server name of host characters (with a port or an IPv6 literal) and a
// media id of the characters the Matrix protocol allows.
const QRegularExpression kMxcAddress(uR"(^mxc://([A-Za-z0-9.\-:\[\]]+)/([A-Za-z0-9_\-]+)$)"_s);

QString defaultFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

} // namespace

struct MediaSaver::Fetched
{
    std::optional<QByteArray> bytes;
    // Why the address was not fetched at all.
    std::optional<QString> refusal;
};

MediaSaver& MediaSaver::instance()
{
    static MediaSaver saver;
    return saver;
}

MediaSaver::MediaSaver()
    : MediaSaver(Environment())
{
}

MediaSaver::MediaSaver(Environment environment)
    : environment_(std::move(environment))
{
    if (!environment_.downloadsFolder)
        environment_.downloadsFolder = [] { return defaultFolder(QStandardPaths::DownloadLocation); };
    if (!environment_.documentsFolder)
        environment_.documentsFolder = [] { return defaultFolder(QStandardPaths::AppDataLocation); };
    if (!environment_.cacheFolder)
        environment_.cacheFolder = [] { return defaultFolder(QStandardPaths::CacheLocation); };
    if (!environment_.http)
        environment_.http = std::make_shared<platform::http::HttpClient>();
    if (!environment_.openFile)
        environment_.openFile = [](const QString& path) {
            return platform::registry()
                .require<platform::UrlLauncherService>(platform::names::urlLauncher)
                ->launch(QUrl::fromLocalFile(path));
        };
}

void MediaSaver::setRoomMediaAccess(std::shared_ptr<RoomMediaAccess> room)
{
    room_ = std::move(room);
}

void MediaSaver::setMatrixSession(std::shared_ptr<MatrixMediaSession> session,
                                  std::function<std::optional<QString>()> currentUserId)
{
    session_ = std::move(session);
    currentUserId_ = std::move(currentUserId);
}

QCoro::Task<MediaDownloadResult> MediaSaver::downloadAndSave(QString eventId, QString fileName,
                                                             std::optional<QString> mediaAddress, QString roomId,
                                                             SnackBarHost* messenger, std::optional<QString> mimeType)
{
    const QPointer<SnackBarHost> host(messenger);
    const QString mime = MediaMimeResolver::resolve(fileName, mimeType);
    const QString name = MediaFilenameSanitizer::sanitize(fileName, mime);
    show(host, {.text = u"Đang tải %1..."_s.arg(name),
                .style = SnackBar::Style::progress,
                .duration = std::chrono::milliseconds(4000),
                .actionLabel = std::nullopt,
                .action = {}});

    std::optional<QByteArray> bytes;
    std::optional<QString> refusal;
    std::optional<MediaDownloadErrorInfo> thrown;
    try {
        bool encrypted = false;
        if (const auto room = room_) {
            const AttachmentDownload attachment = co_await room->downloadAttachmentBytes(roomId, eventId);
            bytes = attachment.bytes;
            encrypted = attachment.encrypted;
        }
        const bool haveBytes = bytes && !bytes->isEmpty();
        // The address of an encrypted attachment serves ciphertext: without the key there is nothing to save.
        if (!haveBytes && encrypted)
            co_return failure(mime, name, u"decryption failed"_s, host);
        const QString address = mediaAddress.value_or(QString()).trimmed();
        if (!haveBytes && !address.isEmpty()) {
            Fetched fetched = co_await fetchMediaAddress(address);
            bytes = std::move(fetched.bytes);
            refusal = std::move(fetched.refusal);
        }
    } catch (const std::exception& error) {
        thrown = MediaDownloadErrorClassifier::classify(error, name);
    } catch (...) {
        thrown = MediaDownloadErrorClassifier::classify(u"unknown error"_s, name);
    }
    if (thrown)
        co_return failure(mime, name, *thrown, host);
    if (refusal)
        co_return failure(mime, name, *refusal, host);
    if (!bytes || bytes->isEmpty())
        co_return failure(mime, name, u"empty bytes"_s, host);
    co_return co_await writeAndReport(std::move(*bytes), fileName, mimeType, host);
}

QCoro::Task<MediaDownloadResult> MediaSaver::saveBytes(QByteArray bytes, QString fileName, SnackBarHost* messenger)
{
    return writeAndReport(std::move(bytes), std::move(fileName), u"image/jpeg"_s, QPointer<SnackBarHost>(messenger));
}

QCoro::Task<MediaDownloadResult> MediaSaver::writeAndReport(QByteArray bytes, QString fileName,
                                                            std::optional<QString> mimeType,
                                                            QPointer<SnackBarHost> messenger)
{
    const QString mime = MediaMimeResolver::resolve(fileName, mimeType);
    const QString name = MediaFilenameSanitizer::sanitize(fileName, mime);
    QString path;
    std::optional<MediaDownloadErrorInfo> error;
    try {
        QString folder = environment_.downloadsFolder();
        if (folder.isEmpty())
            folder = environment_.documentsFolder();
        if (folder.isEmpty())
            throw StorageLocationError(u"unavailable"_s);
        ensureFolder(folder);
        path = co_await platform::async::runInBackground(writeNewFile, folder, name, bytes, QFileDevice::Permissions());
    } catch (const std::exception& failed) {
        error = classifyStorageError(failed, name);
    }
    if (error)
        co_return failure(mime, name, *error, messenger);

    const QString written = QFileInfo(path).fileName();
    MediaDownloadResult result;
    result.path = path;
    result.mimeType = mime;
    result.filename = written;
    result.location = kDownloadsLabel;
    result.isSuccess = true;
    result.bytes = bytes;

    const FileOpener openFile = environment_.openFile;
    show(messenger, {.text = u"Đã lưu %1 vào %2"_s.arg(written, kDownloadsLabel),
                     .style = SnackBar::Style::success,
                     .duration = std::chrono::milliseconds(5000),
                     .actionLabel = u"Mở"_s,
                     .action = [openFile, path, messenger] {
                         bool opened = false;
                         try {
                             opened = openFile(path);
                         } catch (...) {
                         }
                         if (!opened)
                             show(messenger, {.text = kOpenFailed,
                                              .style = SnackBar::Style::plain,
                                              .duration = std::chrono::milliseconds(4000),
                                              .actionLabel = std::nullopt,
                                              .action = {}});
                     }});
    co_return result;
}

QCoro::Task<MediaDownloadResult> MediaSaver::prepareDecryptedFileForShare(QString eventId, QString fileName, QString roomId,
                                                                          std::optional<QByteArray> existingBytes,
                                                                          std::optional<QString> mimeType)
{
    const QString mime = MediaMimeResolver::resolve(fileName, mimeType);
    const QString name = MediaFilenameSanitizer::sanitize(fileName, mime);

    std::optional<QByteArray> bytes;
    const auto room = room_;
    if (existingBytes && !existingBytes->isEmpty())
        bytes = std::move(existingBytes);
    else if (room)
        bytes = (co_await room->downloadAttachmentBytes(roomId, eventId)).bytes;
    if (!bytes || bytes->isEmpty())
        co_return failure(mime, name, u"decryption failed"_s, {});

    QString path;
    std::optional<MediaDownloadErrorInfo> error;
    try {
        const QString folder = privateFolder();
        path = co_await platform::async::runInBackground(writeNewFile, folder, name, *bytes,
                                                         QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } catch (const std::exception& failed) {
        error = MediaDownloadErrorClassifier::classify(failed, name);
    }
    if (error)
        co_return failure(mime, name, *error, {});

    MediaDownloadResult result;
    result.path = path;
    result.mimeType = mime;
    result.filename = name;
    result.location = kShareLabel;
    result.isSuccess = true;
    result.bytes = std::move(bytes);
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> MediaSaver::fetchHomeserverMedia(QString mxcAddress)
{
    auto fetching = fetchMediaAddress(std::move(mxcAddress));
    Fetched fetched = co_await std::move(fetching);
    co_return std::move(fetched.bytes);
}

QCoro::Task<MediaSaver::Fetched> MediaSaver::fetchMediaAddress(QString address)
{
    // Only media of the homeserver, through its authenticated media API: an address that names another host
    // or scheme is never fetched.
    const auto match = kMxcAddress.match(address);
    if (!match.hasMatch())
        co_return Fetched{std::nullopt, u"media address refused: only mxc:// addresses of the homeserver are read"_s};
    const auto session = session_;
    if (!session || !session->isReady())
        co_return Fetched{};
    const auto homeserver = session->homeserverUrl();
    const auto token = session->accessToken();
    if (!homeserver || !homeserver->isValid() || !token || token->isEmpty())
        co_return Fetched{};

    platform::http::HttpRequest request;
    request.url = QUrl(homeserver->toString(QUrl::StripTrailingSlash) + u"/_matrix/client/v1/media/download/"_s
                           + QString::fromLatin1(QUrl::toPercentEncoding(match.captured(1))) + u'/'
                           + QString::fromLatin1(QUrl::toPercentEncoding(match.captured(2))),
                       QUrl::StrictMode);
    request.headers.set("Authorization", "Bearer " + token->toUtf8());
    try {
        const auto http = environment_.http;
        const platform::http::HttpResponse response = co_await http->send(std::move(request));
        // The session ended while the media loaded (sign-out, another account): its bytes are not saved.
        if (!session->isReady())
            co_return Fetched{};
        if (response.status == 200)
            co_return Fetched{response.body, std::nullopt};
    } catch (...) {
        // A failed request leaves no bytes; the caller reports the file as not found.
    }
    co_return Fetched{};
}

MediaDownloadResult MediaSaver::failure(const QString& mime, const QString& name, const QString& errorText,
                                        QPointer<SnackBarHost> messenger) const
{
    return failure(mime, name, MediaDownloadErrorClassifier::classify(errorText, name), messenger);
}

MediaDownloadResult MediaSaver::failure(const QString& mime, const QString& name, const MediaDownloadErrorInfo& info,
                                        QPointer<SnackBarHost> messenger) const
{
    show(messenger, {.text = info.message,
                     .style = SnackBar::Style::error,
                     .duration = std::chrono::milliseconds(4000),
                     .actionLabel = std::nullopt,
                     .action = {}});
    MediaDownloadResult result;
    result.mimeType = mime;
    result.filename = name;
    result.isSuccess = false;
    result.errorKind = info.kind;
    result.errorMessage = info.message;
    return result;
}

void MediaSaver::show(QPointer<SnackBarHost> messenger, SnackBar snackBar)
{
    if (!messenger)
        return;
    messenger->hideCurrent();
    messenger->show(snackBar);
}

QString MediaSaver::privateFolder() const
{
    const auto user = currentUserId_ ? currentUserId_() : std::nullopt;
    const QString folder = shareFolderFor(user.value_or(QString()));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    ensureFolder(shareRoot(), ownerOnly);
    ensureFolder(folder, ownerOnly);
    return folder;
}

QString MediaSaver::shareRoot() const
{
    return QDir(environment_.cacheFolder()).filePath(QString::fromLatin1(kShareFolderName));
}

QString MediaSaver::shareFolderFor(const QString& userId) const
{
    const QString owner = userId.trimmed().isEmpty() ? u"anonymous"_s : userId.trimmed();
    const QByteArray digest = QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(shareRoot()).filePath(QString::fromLatin1(digest));
}

bool MediaSaver::removeSharedFile(const QString& path) const
{
    const QString root = QFileInfo(shareRoot()).canonicalFilePath();
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + u'/') || !file.isFile() || file.isSymLink())
        return false;
    return QFile::remove(canonical);
}

void MediaSaver::clearShareCache(const std::optional<QString>& userId) const
{
    QDir(userId ? shareFolderFor(*userId) : shareRoot()).removeRecursively();
}

} // namespace zv
