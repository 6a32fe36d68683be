#pragma once

#include "core/matrix/matrix_media_session.h"
#include "core/matrix/room_media_access.h"
#include "core/media_saver/media_download_result.h"
#include "core/media_saver/snack_bar_host.h"
#include "platform/http/http_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// Puts a message's attachment on the user's disk: into the Downloads folder (with "_1", "_2" twins instead of
// overwriting), or decrypted into the signed-in user's private share folder for handing to another
// application. The saving entry points report through the page's snack bars; ordinary failures become
// failure results, never exceptions. Main thread only.
class MediaSaver
{
public:
    static constexpr const char* kDownloadsLabel = "Thư mục Tải xuống";
    static constexpr const char* kShareLabel = "Thư mục tạm chia sẻ";
    static constexpr const char* kShareFolderName = "vanu_share_cache";

    // Opens a local file in the system's default application; true when it was opened. May throw.
    using FileOpener = std::function<bool(const QString& path)>;

    // What the saver talks to; an empty member takes the default: the platform's Downloads, application data
    // and cache folders, an HTTP client over the network and the registered URL launcher.
    struct Environment
    {
        std::function<QString()> downloadsFolder;
        std::function<QString()> documentsFolder;
        std::function<QString()> cacheFolder;
        std::shared_ptr<platform::http::HttpClient> http;
        FileOpener openFile;
    };

    // The process-wide saver.
    static MediaSaver& instance();

    MediaSaver();
    explicit MediaSaver(Environment environment);

    // The room service, once it exists; until then every step that needs it is skipped.
    void setRoomMediaAccess(std::shared_ptr<RoomMediaAccess> room);
    // The Matrix session whose homeserver serves media addresses, and the signed-in user whose share folder
    // takes the files prepared for sharing (none: nobody is signed in).
    void setMatrixSession(std::shared_ptr<MatrixMediaSession> session,
                          std::function<std::optional<QString>()> currentUserId);

    // Fetches the event's attachment (decrypted) and saves it into the Downloads folder. When the room service
    // has no bytes and the attachment is not encrypted, `mediaAddress` is fetched, only as an mxc:// address
    // through the homeserver's authenticated media API. Shows progress, then the outcome, on `messenger`.
    QCoro::Task<MediaDownloadResult> downloadAndSave(QString eventId, QString fileName, std::optional<QString> mediaAddress,
                                                     QString roomId, SnackBarHost* messenger = nullptr,
                                                     std::optional<QString> mimeType = std::nullopt);

    // Saves bytes the caller holds (an edited image: "image/jpeg") into the Downloads folder.
    QCoro::Task<MediaDownloadResult> saveBytes(QByteArray bytes, QString fileName, SnackBarHost* messenger = nullptr);

    // Writes the attachment's decrypted bytes into the signed-in user's share folder (mode 0700) for sharing;
    // the caller removes the file with removeSharedFile once it is shared. Shows nothing. A failed attachment
    // download is the one error that reaches the caller.
    QCoro::Task<MediaDownloadResult> prepareDecryptedFileForShare(QString eventId, QString fileName, QString roomId,
                                                                  std::optional<QByteArray> existingBytes = std::nullopt,
                                                                  std::optional<QString> mimeType = std::nullopt);

    // The bytes of an mxc:// address of the signed-in homeserver, through its authenticated media API; none for any
    // other address, without a session or when the fetch fails.
    QCoro::Task<std::optional<QByteArray>> fetchHomeserverMedia(QString mxcAddress);

    // Removes a file prepared for sharing; false for a path outside the share folders.
    bool removeSharedFile(const QString& path) const;
    // Removes the share folder of one user (by user id), or of every user: at start-up and at sign-out.
    void clearShareCache(const std::optional<QString>& userId = std::nullopt) const;
    // The signed-in user's share folder (mode 0700, created when missing) for files that live only while they
    // are used, such as a voice message being recorded; emptied with the share folder. Throws std::exception
    // when it cannot be made.
    QString privateFolder() const;
    // "<cache>/vanu_share_cache".
    QString shareRoot() const;
    // The share folder of a user: the share root, then the hex SHA-256 of the user id ("anonymous" for none).
    QString shareFolderFor(const QString& userId) const;

private:
    struct Fetched;

    QCoro::Task<MediaDownloadResult> writeAndReport(QByteArray bytes, QString fileName, std::optional<QString> mimeType,
                                                    QPointer<SnackBarHost> messenger);
    QCoro::Task<Fetched> fetchMediaAddress(QString address);
    MediaDownloadResult failure(const QString& mime, const QString& name, const QString& errorText,
                                QPointer<SnackBarHost> messenger) const;
    MediaDownloadResult failure(const QString& mime, const QString& name, const MediaDownloadErrorInfo& info,
                                QPointer<SnackBarHost> messenger) const;
    static void show(QPointer<SnackBarHost> messenger, SnackBar snackBar);

    Environment environment_;
    std::shared_ptr<RoomMediaAccess> room_;
    std::shared_ptr<MatrixMediaSession> session_;
    std::function<std::optional<QString>()> currentUserId_;
};

} // namespace zv
