#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

namespace platform {
class ShareService;
}

// The platform a caller may ask openFile to behave as. Only the Android channel differs; it exists in no desktop
// build, so there it answers false.
enum class MediaTargetPlatform { desktop, android };

// Sharing, opening and copying media files on the local machine, the same way everywhere. Decrypted bytes to be
// shared are written into the media saver's private share folder of the signed-in user (mode 0700), handed to the
// share service, and deleted again when the sheet was closed without handing them on (else at sign-out or at the
// next start). Nothing here throws: failures print one console line and give false. Main thread only.
class MediaFileActions
{
public:
    // A message's media bytes as the room service's getMediaBytes gives them.
    using RoomMediaBytes = std::function<QCoro::Task<std::optional<QByteArray>>(QString roomId, TimelineMessage message)>;
    // Shows a short message over `context` while that object still lives.
    using ToastPresenter = std::function<void(QObject* context, const QString& text)>;

    // What the actions talk to; an empty member takes the default: the registered share service, the desktop's
    // opener command "xdg-open" then the registered URL launcher, no room service and no toasts.
    struct Environment
    {
        std::function<std::shared_ptr<platform::ShareService>()> shareService;
        QString openCommand = QStringLiteral("xdg-open");
        std::function<bool(const QUrl&)> launchUrl;
        RoomMediaBytes roomMediaBytes;
        ToastPresenter toast;
    };

    MediaFileActions() = delete;

    // Installs what the actions talk to (the application does, once its room service exists); the previous one
    // is returned so that a test can put it back.
    static Environment setEnvironment(Environment environment);

    // Writes non-empty bytes into the share folder under their sanitised name and shares that file; true when the
    // share sheet was shown and closed.
    static QCoro::Task<bool> shareDecryptedBytes(QByteArray bytes, QString fileName,
        std::optional<QString> mimeType = std::nullopt);
    // Shares an existing file under its sanitised name; true when the sheet was shown and closed, false when the
    // file does not exist or sharing is unavailable. The file stays where it is.
    static QCoro::Task<bool> shareDecryptedFile(QString fileName, std::optional<QString> mimeType, QString path);
    // Opens the file in the desktop's default application; true when it was handed to one, false for a missing
    // file.
    static QCoro::Task<bool> openFile(QString path, std::optional<MediaTargetPlatform> platformOverride = std::nullopt);
    // An image message: its file name (else its body) on the clipboard, once its bytes are available (memory
    // cache, else the room service); any other message: its body. Toasts over `context` while it lives.
    static QCoro::Task<bool> copyMessageToClipboard(QObject* context, TimelineMessage message, QString roomId);
};

} // namespace zv
