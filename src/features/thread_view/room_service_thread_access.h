#pragma once

#include "features/media_send/room_service_media_send.h"
#include "features/thread_view/thread_message_actions.h"
#include "features/thread_view/thread_reply_sender.h"
#include "features/thread_view/thread_view_access.h"
#include "features/thread_widgets/thread_message_list.h"
#include "platform/state/subscription.h"

#include <QHash>

#include <memory>

namespace zv {

class ComposerAccess;
class MatrixService;

namespace platform::state {
class ProviderContainer;
}

// The thread view's reach into the process's Matrix session, room service and thread providers: the room's
// timeline through its provider (followed while a view watches it), the thread's pages and sends, read marking
// through the thread providers, the action sheet's operations, the reply list's marks and downloads, and composer
// drafts. Main thread only.
class RoomServiceThreadAccess final : public ThreadViewAccess,
                                      public ThreadSendAccess,
                                      public ThreadActionAccess,
                                      public ThreadMessageServices
{
    Q_OBJECT

public:
    RoomServiceThreadAccess(MatrixService& matrix, RoomServiceLookup rooms, platform::state::ProviderContainer& providers,
        std::shared_ptr<ComposerAccess> composerAccess, MediaUploadQueueLookup queue = {});
    ~RoomServiceThreadAccess() override;

    // -- the view --
    bool roomServiceExists() const override;
    QString signedInUserId() const override;
    qint64 sessionGeneration() const override;
    std::function<bool()> captureMediaIntent(const QString& roomId) override;
    void watchTimeline(const QString& roomId) override;
    ThreadTimelineState timelineState(const QString& roomId) const override;
    std::vector<TimelineMessage> cachedThreadReplies(const QString& threadRootId) const override;
    std::optional<TimelineMessage> fetchedThreadRoot(const QString& threadRootId) const override;
    std::optional<QString> threadRepliesNextBatch(const QString& roomId, const QString& threadRootId) const override;
    bool hasThreadRootFetchFailure(const QString& roomId, const QString& threadRootId) const override;
    QCoro::Task<bool> fetchThreadRepliesPage(QString roomId, QString threadRootId, bool loadMore) override;
    QCoro::Task<bool> loadMoreMessages(QString roomId) override;
    bool isReadSurfaceActive() const override;
    QCoro::Task<void> markThreadOpened(QString roomId, QString threadRootId,
        std::optional<QString> latestReplyEventId) override;
    void trimTimelines() override;
    std::optional<QString> senderAccountStatusLabel(const QString& roomId, const QString& userId) const override;
    MediaUploadQueueLookup uploadQueue() override;
    std::shared_ptr<ThreadReplyDraft> bindDraft(ThreadDraftBinding binding) override;

    // -- the sends --
    QCoro::Task<QString> sendThreadReply(QString roomId, QString threadRootId, QString text,
        std::optional<QString> replyTo, std::function<void()> onEcho) override;
    QCoro::Task<QString> sendThreadImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString roomId, QString threadRootId, std::optional<QString> mimeType) override;

    // -- the message actions --
    bool canRedactOthers(const QString& roomId) const override;
    bool isMessagePinned(const QString& roomId, const QString& eventId) const override;
    QCoro::Task<bool> togglePin(QString roomId, QString eventId) override;
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) override;
    QCoro::Task<bool> deleteMessage(QString eventId, QString roomId) override;
    QCoro::Task<bool> copyMessage(QObject* context, TimelineMessage message, QString roomId) override;

    // -- the reply list --
    bool isSeen(const QString& roomId, const QString& eventId) const override;
    std::optional<RoomSends::RetryAction> retryAction(const QString& roomId, const QString& eventId) const override;
    void downloadAndSave(QWidget* context, const QString& eventId, const QString& fileName,
        const std::optional<QString>& mediaUrl, const QString& roomId) override;

private:
    MatrixRoomServiceImpl* rooms() const;
    // The reply as the room service holds it (cached, else from the open timeline).
    std::optional<TimelineMessage> messageOf(const QString& roomId, const QString& eventId) const;
    MatrixRoomServiceImpl& requireRooms() const;

    MatrixService& matrix_;
    RoomServiceLookup rooms_;
    platform::state::ProviderContainer& providers_;
    std::shared_ptr<ComposerAccess> composerAccess_;
    MediaUploadQueueLookup queue_;
    QHash<QString, std::shared_ptr<platform::state::Subscription>> watched_;
    SystemRoomServiceClock draftClock_;
    QString signedInUser_;
};

} // namespace zv
