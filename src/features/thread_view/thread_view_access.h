#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "features/media_send/media_upload_queue_port.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class ComposerTextController;
class ThreadReplyDraft;

// The room's timeline as the thread view reads it.
struct ThreadTimelineState
{
    std::vector<TimelineMessage> messages;
    bool isLoading = true;
};

// What binding a thread composer's draft needs from the view.
struct ThreadDraftBinding
{
    ComposerTextController& controller;
    std::function<bool()> isMounted;
    // The view still shows the room and thread of this binding.
    std::function<bool()> isCurrentTarget;
    // The room's current timeline messages.
    std::function<std::vector<TimelineMessage>()> messages;
    std::function<void(std::optional<TimelineMessage>)> onReplyRestored;
    QString roomId;
    QString threadRootId;
};

// What the thread view reads of the Matrix session and the room service beyond its sends and message actions.
// The application connects it to the process's services (the room service may not exist yet); widget tests give
// a fake. Main thread only.
class ThreadViewAccess : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool roomServiceExists() const = 0;
    // The signed-in user id, "" when none.
    virtual QString signedInUserId() const = 0;
    // Grows by one at every sign-out and account switch.
    virtual qint64 sessionGeneration() const = 0;
    // A test that stays true while the Matrix session, the user and the client of this moment are unchanged.
    virtual std::function<bool()> captureMediaIntent(const QString& roomId) = 0;

    // Follows the room's timeline while the view shows it (timelineChanged tells of changes).
    virtual void watchTimeline(const QString& roomId) = 0;
    virtual ThreadTimelineState timelineState(const QString& roomId) const = 0;

    // What the thread's pages left in the room service.
    virtual std::vector<TimelineMessage> cachedThreadReplies(const QString& threadRootId) const = 0;
    virtual std::optional<TimelineMessage> fetchedThreadRoot(const QString& threadRootId) const = 0;
    virtual std::optional<QString> threadRepliesNextBatch(const QString& roomId, const QString& threadRootId) const = 0;
    virtual bool hasThreadRootFetchFailure(const QString& roomId, const QString& threadRootId) const = 0;
    // The first page (or with loadMore the next older page) of the thread's replies; throws on failure.
    virtual QCoro::Task<bool> fetchThreadRepliesPage(QString roomId, QString threadRootId, bool loadMore) = 0;
    // Older room history into the open timeline; whether any was loaded.
    virtual QCoro::Task<bool> loadMoreMessages(QString roomId) = 0;

    // The application is in the foreground: seeing counts as reading.
    virtual bool isReadSurfaceActive() const = 0;
    // Stores the thread's opened-at time, posts its read receipt for the reply where allowed and refreshes the
    // room's thread summaries.
    virtual QCoro::Task<void> markThreadOpened(QString roomId, QString threadRootId,
        std::optional<QString> latestReplyEventId) = 0;
    // Keeps the open timelines within their limit.
    virtual void trimTimelines() = 0;

    virtual std::optional<QString> senderAccountStatusLabel(const QString& roomId, const QString& userId) const = 0;
    // The account's upload queue, for the thread's pending attachments.
    virtual MediaUploadQueueLookup uploadQueue() = 0;
    // A draft session for the thread composer; null when nobody is signed in or drafts cannot be kept.
    virtual std::shared_ptr<ThreadReplyDraft> bindDraft(ThreadDraftBinding binding) = 0;

signals:
    void timelineChanged(const QString& roomId);
    // The signed-in user changed (sign-in, switch, sign-out).
    void signedInUserChanged();
};

} // namespace zv
