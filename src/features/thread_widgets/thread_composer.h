#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/composer_text/composer_text_controller.h"
#include "features/media_send/thread_pending_media.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace zv {

class BusySpinner;
class ComposerTextField;
class ReplyMediaThumbnail;
class ReplyThumbnailSource;

// Where the composer's two attachment pickers get their file. Both answer with a path on disk (none when the
// user cancelled), so that the composer can check the size before it reads anything.
struct ThreadAttachmentPickers
{
    struct Picked
    {
        QString path;
        // The name the picker reports; may be empty.
        QString name;
    };
    // A picture from the image picker; the composer re-encodes it as JPEG.
    std::function<QCoro::Task<std::optional<Picked>>(QWidget* parent)> pickImage;
    // Any one file. Throws when the picker fails.
    std::function<QCoro::Task<std::optional<Picked>>(QWidget* parent)> pickFile;

    // The desktop's pickers: a file dialog with an image filter, and the platform file picker service.
    static ThreadAttachmentPickers system();
};

// The reply box at the bottom of a thread view: a one-to-four-line text field with attach, emoji and send
// buttons, a banner over it while the reply answers a message and a preview row while a file is attached.
//
// The host owns the text controller, the reply target and the sending: it passes them in and gets the trimmed
// text with the attachment through the send callback, whose task completes when the send is done and throws the
// send's error on failure (MessageSendException or another). The composer owns only the attachment (at most one)
// and its sending flag: one send at a time; after a success it clears the text only when the user did not edit
// it meanwhile (same controller, same edit generation, same text), and the attachment only when it is still the
// one sent; after a failure both stay and a snack bar says why. Main thread only.
class ThreadComposer final : public QWidget
{
    Q_OBJECT

public:
    using SendCallback =
        std::function<QCoro::Task<void>(QString text, std::optional<ThreadMediaAttachment> attachment)>;

    // The quick emoji of the composer's emoji button, in order.
    static const QStringList& quickEmoji();
    // The one-line quote of a message for the reply banner and reply quotes (recalled, media labels with their
    // captions, else the body on one line; "Tin nhắn" when nothing is left).
    static QString formatReplyQuoteText(const TimelineMessage& message);
    // The largest file the composer attaches: the upload queue's ceiling less the sealing overhead. A larger
    // file is refused without being read.
    static qint64 maxAttachmentBytes();

    // `controller` stays the host's; it must outlive the composer or be replaced with setController first.
    ThreadComposer(ComposerTextController* controller, SendCallback onSend, QWidget* parent = nullptr);
    ~ThreadComposer() override;

    void setOnSend(SendCallback onSend);
    void setHintText(const QString& hint);
    // Another controller: the field follows it and the edit generation moves on (a send in flight then
    // leaves the new text alone).
    void setController(ComposerTextController* controller);
    void setReplyTo(const std::optional<TimelineMessage>& message);
    void setOnCancelReply(std::function<void()> onCancelReply);
    void setRoomId(const QString& roomId);
    // Where the reply banner's thumbnail gets its picture; without one the banner shows no thumbnail.
    void setThumbnailSource(std::shared_ptr<ReplyThumbnailSource> source);
    void setPickers(ThreadAttachmentPickers pickers);
    // How the chat preference "ctrl_enter_to_send" is read at each Enter; the current user's preferences by
    // default.
    void setCtrlEnterToSend(std::function<bool()> ctrlEnterToSend);

    ComposerTextController* controller() const { return controller_; }
    ComposerTextField* textField() const { return field_; }
    const std::optional<ThreadMediaAttachment>& attachment() const { return attachment_; }
    const std::optional<TimelineMessage>& replyTo() const { return replyTo_; }
    bool isSending() const { return sending_; }
    int editGeneration() const { return editGeneration_; }
    QString hintText() const;

    // Sends the text and attachment (see the class comment); completes when the send and its aftermath are done.
    QCoro::Task<void> handleSend();
    // Replaces the attachment (a pick) or drops it.
    void setAttachment(std::optional<ThreadMediaAttachment> attachment);
    // Appends the emoji at the end of the text, wherever the caret is.
    void appendEmoji(const QString& emoji);
    // The two entries of the attachment button; each completes when its pick is handled.
    QCoro::Task<void> pickImage();
    QCoro::Task<void> pickFile();
    // The quick emoji dialog of the emoji button, over this composer's window; the pick is appended.
    void showEmojiPicker();
    // The sheet of the attach button ("Hình ảnh", "Tệp").
    void showAttachmentMenu();

signals:
    // A send ended (after the text, the attachment and the flag were dealt with); for hosts and tests.
    void sendFinished(bool succeeded);
    // A snack bar was shown: the send failure or a pick's problem.
    void failureShown(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class ReplyBanner;
    class AttachmentRow;

    void buildField();
    void trackEditing();
    void refreshButtons();
    void applyTheme();
    void showFailure(const QString& text);
    bool handleEscape();
    // Reads the picked file after its size passed, on a worker; none when it cannot be read.
    QCoro::Task<std::optional<QByteArray>> readPicked(QString path);

    QPointer<ComposerTextController> controller_;
    SendCallback onSend_;
    std::function<void()> onCancelReply_;
    std::function<bool()> ctrlEnterToSend_;
    ThreadAttachmentPickers pickers_;
    std::shared_ptr<ReplyThumbnailSource> thumbnailSource_;
    QString roomId_;
    QString hint_;
    std::optional<TimelineMessage> replyTo_;
    ComposerValue lastEditingValue_;
    int editGeneration_ = 0;
    std::optional<ThreadMediaAttachment> attachment_;
    // Tells one attachment from another equal one: a new id for each one set.
    quint64 attachmentId_ = 0;
    bool sending_ = false;
    // Cleared when the composer goes; coroutines check it after each wait.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    ReplyBanner* banner_ = nullptr;
    AttachmentRow* attachmentRow_ = nullptr;
    QWidget* inputRow_ = nullptr;
    ComposerTextField* field_ = nullptr;
    QAbstractButton* attachButton_ = nullptr;
    QAbstractButton* emojiButton_ = nullptr;
    QAbstractButton* sendButton_ = nullptr;
    BusySpinner* sendSpinner_ = nullptr;
    QMetaObject::Connection controllerConnection_;
};

} // namespace zv
