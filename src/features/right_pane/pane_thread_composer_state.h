#pragma once

#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/composer_text/composer_text_controller.h"
#include "features/thread_view/thread_reply_sender.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

// The reply composer of the thread open in the right pane, without its widgets: the text, the quote, the image
// waiting to go with the next reply, the per-thread draft and the send with its echo.
//
// A reset (another thread, another room, back to the list) moves the generation on: a send, a pick or a page
// load begun before it then changes nothing here and shows nothing. A send clears the composer (on its echo or
// its success) only when the text, the cursor, the quote and the image are still the ones it took. Failures end in
// a snack bar text (`snackRequested`), never in an error to the caller. Main thread only.
class PaneThreadComposerState : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPreparationLimit{30'000};
    static constexpr std::chrono::milliseconds kScrollDelay{100};

    // The send context of a moment: true while the Matrix session, the user and the client are unchanged.
    using SendIntent = std::function<bool()>;

    struct Dependencies
    {
        std::shared_ptr<ThreadSendAccess> sends;
        RoomServiceClock* clock = nullptr;
        // Captures the send context for the room now.
        std::function<SendIntent(const QString& roomId)> captureIntent;
    };

    struct PendingImage
    {
        QByteArray bytes;
        QString name;
        SendIntent intent;
        // The room the image was picked in.
        QString roomId;
        // Tells one pick from another with the same bytes.
        quint64 id = 0;
    };

    PaneThreadComposerState(Dependencies dependencies, QString paneRoomId, QObject* parent = nullptr);
    ~PaneThreadComposerState() override;

    ComposerTextController& controller() const { return *controller_; }
    const QString& paneRoomId() const { return paneRoomId_; }
    const std::optional<QString>& activeRoomId() const { return activeRoomId_; }
    const std::optional<QString>& activeRootId() const { return activeRootId_; }
    int revision() const { return revision_; }
    int generation() const { return generation_; }
    bool isSending() const { return sending_; }
    const std::optional<TimelineMessage>& replyTarget() const { return replyTarget_; }
    const std::optional<PendingImage>& pendingImage() const { return pendingImage_; }
    const std::shared_ptr<ThreadReplyDraft>& draft() const { return draft_; }
    const std::optional<QString>& draftRoomId() const { return draftRoomId_; }
    const std::optional<QString>& draftRootId() const { return draftRootId_; }

    // The send context of this moment for the room (none without a way to capture one).
    SendIntent captureIntent(const QString& roomId) const
    {
        return deps_.captureIntent ? deps_.captureIntent(roomId) : SendIntent();
    }

    // The pane now shows another room (the active thread is forgotten by the caller's reset).
    void setPaneRoom(const QString& roomId) { paneRoomId_ = roomId; }
    void setActiveThread(std::optional<QString> roomId, std::optional<QString> rootId);
    // The draft session bound for the active thread (none: the composer keeps no draft).
    void setDraft(std::shared_ptr<ThreadReplyDraft> draft, std::optional<QString> roomId,
        std::optional<QString> rootId);
    // A draft must be bound: an active thread of the pane's room, and no live session for it.
    bool needsDraft() const;

    // The quote: the draft session follows.
    void setReplyTarget(const TimelineMessage& message);
    void clearReply();
    // A stored draft's quote came back (none clears it without touching the draft).
    void restoreReply(std::optional<TimelineMessage> message);

    // A picked image; a new pick replaces the one still pending. Dropped when `generation` is no longer current.
    void acceptPickedImage(QByteArray bytes, QString name, SendIntent intent, int generation);
    // The close badge and Escape: the image goes, the room it was picked in stays noted.
    void clearPendingImage();
    // Escape in the field: the image first, then the quote; false when neither was there.
    bool handleEscape();
    // Appends at the end of the text, wherever the cursor is.
    void appendEmoji(const QString& emoji);

    // Back to an empty composer: the draft is disposed first (its text is saved), then the text cleared.
    void reset();

    // Sends the composer's text (or the pending image) as a reply in the thread.
    QCoro::Task<void> send(QString threadRootId);

signals:
    // Anything shown changed: the quote, the image, the sending flag.
    void changed();
    void snackRequested(const QString& text);
    void scrollToEndRequested();

private:
    struct Send;

    bool isCurrent(const Send& send) const;
    bool nothingChangedSince(const Send& send) const;
    void clearAfterSend();
    void disposeDraft();
    void handleEcho(Send& send);

    Dependencies deps_;
    QString paneRoomId_;
    std::unique_ptr<ComposerTextController> controller_;
    std::optional<QString> activeRoomId_;
    std::optional<QString> activeRootId_;
    int revision_ = 0;
    int generation_ = 0;
    bool sending_ = false;
    std::optional<TimelineMessage> replyTarget_;
    std::optional<PendingImage> pendingImage_;
    // Kept after the close badge: a later send still compares it with the pane's room.
    std::optional<QString> pendingImageRoomId_;
    quint64 nextImageId_ = 0;
    std::shared_ptr<ThreadReplyDraft> draft_;
    std::optional<QString> draftRoomId_;
    std::optional<QString> draftRootId_;
    std::unique_ptr<RoomServiceTimer> scrollTimer_;
};

} // namespace zv
