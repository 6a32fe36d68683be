#pragma once

#include "features/media_send/media_preview_item.h"
#include "features/media_send/media_upload_queue_port.h"

#include "core/media/upload_jobs/media_upload_journal.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zv {

// What sending picked files needs of the room service and the Matrix session. The application connects it to
// the process's services; tests use the real room service against the local homeserver.
class MediaSendPort
{
public:
    virtual ~MediaSendPort() = default;

    // The Matrix service's sign-in generation and user: a change between the pick and a later step means the
    // account changed, and nothing of the pick is sent.
    virtual quint64 sessionGeneration() const = 0;
    virtual QString signedInUserId() const = 0;
    // The room's name; the room id when the room list does not know it.
    virtual QString roomName(const QString& roomId) const = 0;
    // The account's stored upload mode; autoOptimize when nothing is stored.
    virtual QCoro::Task<MediaUploadMode> loadUploadMode(QString userId) = 0;
    // The account's upload queue; null when the account has none (then the files go out directly).
    virtual std::shared_ptr<MediaUploadQueuePort> queue() = 0;

    // The room service's direct sends, used only without a queue. Each throws the send's failure.
    virtual QCoro::Task<QString> sendImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString mimeType, QString roomId) = 0;
    virtual QCoro::Task<QString> sendVideo(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
        std::optional<QString> caption) = 0;
    virtual QCoro::Task<QString> sendAudio(QByteArray bytes, QString fileName, QString mimeType, QString roomId) = 0;
    virtual QCoro::Task<QString> sendFile(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
        std::optional<QString> caption) = 0;
    virtual QCoro::Task<QString> sendText(QString roomId, QString text) = 0;
};

// A picked file: its path's last segment, its bytes and the type the picker reported (none when it reports
// none).
struct PickedFile
{
    QString name;
    QByteArray bytes;
    std::optional<QString> platformMimeType;
    // Larger than the upload queue takes: left unread (no bytes), reported and skipped.
    bool tooLarge = false;
};

// The road of files the user picks in a conversation: the picker, the pre-send preview, then one upload job per
// kept file handed to the account's queue (the room service's direct sends when the account has no queue). One
// batch at a time; an account change between any two steps ends the road with a message and sends nothing
// more. Every failure is reported through the screen's snack bar; nothing throws to the caller.
class MediaSendFlow final : public QObject
{
    Q_OBJECT

public:
    enum class PickKind
    {
        images, // several pictures
        files,  // several files of any type
        camera, // one photo
        video,  // one video
        audio,  // one audio file
    };

    // The largest file read for sending: the upload queue's byte limit less its staging overhead.
    static constexpr qint64 kMaxPickedBytes = MediaUploadLimits::kDefaultMaxQueueBytes - 16;

    struct Screen
    {
        // The widget the picker and the preview open over; the flow stops when it is gone.
        QPointer<QWidget> view;
        // The composer's text now, and clearing it (after a batch that carried it as its caption).
        std::function<QString()> composerText = [] { return QString(); };
        std::function<void()> clearComposer = [] {};
        // A snack bar: the text and whether it is an error.
        std::function<void(const QString&, bool)> showSnack = [](const QString&, bool) {};
        std::function<void()> scrollToBottom = [] {};
        // Keeps a queued picture's bytes for its pending bubble; false when refused.
        std::function<bool(const QString& jobId, const QByteArray& bytes)> keepPreview =
            [](const QString&, const QByteArray&) { return false; };
        // Whether the screen still shows this flow's room.
        std::function<bool()> isMounted = [] { return true; };
        // The composer's text send is running: a batch does not start beside it.
        std::function<bool()> isSendingText = [] { return false; };
    };

    // The picker: the chosen files, empty when the user cancelled. The file dialog when not given.
    using Picker = std::function<QCoro::Task<std::vector<PickedFile>>(QWidget* parent, PickKind kind)>;

    MediaSendFlow(std::shared_ptr<MediaSendPort> port, QString roomId, Screen screen, Picker picker = {},
        QObject* parent = nullptr);

    void setRoomId(const QString& roomId) { roomId_ = roomId; }
    bool isSendingMedia() const { return sendingMedia_; }

    // Picks, previews and queues; never throws.
    QCoro::Task<void> pickAndSend(PickKind kind);
    // The preview of these items, then the batch; what the pickers end in.
    QCoro::Task<void> previewAndSend(MediaPreviewItems items);
    // Hands a confirmed batch over: measured, then queued (or sent directly) one after the other.
    QCoro::Task<void> sendItemsNow(MediaPreviewItems items, QString caption, MediaUploadMode uploadMode);

    // An item of a picked file: the type from its name and the picker's type, picture and video flags from the
    // type's kind, an empty caption.
    static std::shared_ptr<MediaPreviewItem> buildPreviewItem(QByteArray bytes, QString name,
        std::optional<QString> platformMimeType = std::nullopt);
    // The snack bar text of a queue's answer; empty when the answer needs none.
    static QString rejectionText(MediaUploadJournalRejection rejection);
    // The snack bar text when `failed` of `total` files could not be handed over.
    static QString batchFailureText(int failed, int total);
    // The file dialog.
    static QCoro::Task<std::vector<PickedFile>> pickWithDialog(QWidget* parent, PickKind kind);

signals:
    void sendingMediaChanged(bool sending);

private:
    struct Intent
    {
        quint64 generation = 0;
        QString userId;
    };
    Intent captureIntent() const;
    // False, after telling the user, when the account changed since the intent; false silently when the screen
    // is gone.
    bool checkIntent(const Intent& intent);
    void setSendingMedia(bool sending);
    // Whether the item went out: queued (accepted, or kept in memory) or sent directly.
    QCoro::Task<std::optional<bool>> sendOne(std::shared_ptr<MediaSendPort> port, std::shared_ptr<MediaUploadQueuePort> queue,
        std::shared_ptr<MediaPreviewItem> item, std::optional<QString> caption, MediaUploadMode mode, int index,
        Intent intent);

    std::shared_ptr<MediaSendPort> port_;
    QString roomId_;
    Screen screen_;
    Picker picker_;
    bool sendingMedia_ = false;
};

} // namespace zv
