#pragma once

#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_message.h"
#include "features/thread_view/thread_message_actions.h"
#include "features/thread_view/thread_reply_sender.h"
#include "features/thread_view/thread_view_access.h"
#include "features/thread_widgets/thread_composer.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zv {

class BusySpinner;
class ComposerTextController;
class PendingMediaBubble;
class ThreadMessageList;
class ThreadMessageServices;
class ThreadPendingMediaController;
class ThreadRootCard;
class VanuAppBar;

// A thread's replies, oldest first: the ones its pages left in the room service, with the room timeline's messages
// of the thread over them (a reply in both is kept once, as the timeline has it).
std::vector<TimelineMessage> mergeThreadReplies(std::vector<TimelineMessage> cached,
    const std::vector<TimelineMessage>& timeline, const QString& threadRootId);

// One Matrix thread: its root on top, the replies from oldest to newest with a button that pages older replies
// in, the thread's attachments still waiting in the upload queue, and the reply composer. Opened for a search
// hit or a reply notice it pages history to the reply, flashes it and scrolls to it; while the application is
// in the foreground it marks the thread read up to the newest reply on screen.
//
// The replies are not kept: each refresh merges the room service's cached replies of the thread with the room
// timeline's messages of the thread. Every asynchronous step re-checks that the screen is alive, still shows its
// room and thread, and that the Matrix session is the one it started under; stale answers are dropped (a load's
// busy flag is still cleared, so the spinner never stays). Main thread only.
class ThreadViewScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kHighlight{1500};
    static constexpr std::chrono::milliseconds kRebindDelay{400};
    static constexpr int kMaxRebindAttempts = 25;
    // Rows this far beyond the visible part count as laid out.
    static constexpr int kCacheExtent = 400;
    static constexpr int kNearEnd = 40;

    struct Arguments
    {
        QString roomId;
        QString threadRootId;
        std::optional<QString> targetEventId;
        std::optional<QString> searchQuery;
        // Inside the desktop right pane: no app bar.
        bool embedded = false;
    };

    struct Dependencies
    {
        std::shared_ptr<ThreadViewAccess> access;
        std::shared_ptr<ThreadSendAccess> sends;
        std::shared_ptr<ThreadActionAccess> actions;
        // The reply list's badges, seen marks and retries; none while no room service exists.
        std::shared_ptr<ThreadMessageServices> messageServices;
        std::shared_ptr<RoomServiceClock> clock = std::make_shared<SystemRoomServiceClock>();
        // The forward screen for a message, over the window of `context`.
        std::function<void(QWidget* context, const QString& roomId, const TimelineMessage&)> openForward;
        // The profile of a sender (user id, display name, avatar URL, room id).
        std::function<void(QWidget* context, const QString& userId, const QString& name,
            const std::optional<QString>& avatarUrl, const QString& roomId)>
            openProfile;
        // The full emoji picker; FullEmojiPickerDialog by default.
        std::function<void(QWidget*, std::function<void(const QString&)>)> pickEmoji;
        std::optional<ThreadAttachmentPickers> pickers;
        // The app bar's back button.
        std::function<void()> onBack;
        // Pixel size of picked image bytes; MediaSelectionMeasurer by default.
        ThreadReplySender::ProbeImage probeImage;
    };

    ThreadViewScreen(Dependencies dependencies, Arguments arguments, QWidget* parent = nullptr);
    ~ThreadViewScreen() override;

    const Arguments& arguments() const { return arguments_; }
    // The parent shows the screen with other values.
    void setArguments(Arguments arguments);

    // The merged replies, oldest first.
    std::vector<TimelineMessage> currentReplies() const;
    // The root: from the timeline, else as the server gave it; none while neither has it.
    std::optional<TimelineMessage> rootMessage() const;
    // The first page (or the next older page) of replies from the server; nothing while a load runs.
    QCoro::Task<void> loadThreadRepliesFromServer(bool loadMore = false);
    // Finds, flashes and shows the target reply.
    QCoro::Task<void> locateTarget();
    // Marks the thread opened up to the newest reply that is laid out.
    void markVisibleRepliesAsRead();

    bool isLoading() const { return loading_; }
    bool rootFailed() const { return rootFailed_; }
    const std::optional<QString>& highlightedEventId() const { return highlightedEventId_; }

    ThreadReplySender& sender() const { return *sender_; }
    ThreadMessageActions& messageActions() const { return *actions_; }
    ThreadPendingMediaController& pendingMedia() const { return *pendingMedia_; }
    ComposerTextController& textController() const { return *controller_; }
    VanuAppBar* appBar() const { return appBar_; }
    ThreadRootCard* rootCard() const { return rootCard_; }
    QLabel* rootPlaceholder() const { return placeholderText_; }
    QPushButton* retryButton() const { return retryButton_; }
    QLabel* countLabel() const { return countLabel_; }
    QPushButton* loadMoreButton() const { return loadMoreButton_; }
    QWidget* loadingView() const { return loadingView_; }
    QWidget* emptyView() const { return emptyView_; }
    ThreadMessageList* messageList() const { return list_; }
    std::vector<PendingMediaBubble*> pendingBubbles() const { return pendingBubbles_; }
    ThreadComposer* composer() const { return composer_; }
    QScrollArea* replyArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool isCurrentScope(const QString& roomId, const QString& threadRootId, qint64 generation) const;
    void bindDraft();
    void disposeDraft();
    void attachPendingMedia();
    void scheduleQueueRebind();
    void refresh();
    void refreshRoot();
    void refreshPending();
    void scheduleMarkRead();
    void onTimelineChanged(const QString& roomId);
    void onSignedInUserChanged();
    void setHighlight(std::optional<QString> eventId);
    void scrollToBottomAlways();
    void showSnack(const QString& text, int durationMs);

    Dependencies deps_;
    Arguments arguments_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<ComposerTextController> controller_;
    std::shared_ptr<ThreadReplyDraft> draft_;
    std::function<bool()> mediaIntent_;
    ThreadReplySender* sender_ = nullptr;
    ThreadMessageActions* actions_ = nullptr;
    ThreadPendingMediaController* pendingMedia_ = nullptr;
    qint64 navigationSession_ = 0;
    QString signedInUser_;
    int locateGeneration_ = 0;
    std::optional<QString> highlightedEventId_;
    bool targetLocated_ = false;
    std::unique_ptr<RoomServiceTimer> highlightTimer_;
    std::unique_ptr<RoomServiceTimer> rebindTimer_;
    int rebindAttempts_ = 0;
    bool loading_ = false;
    bool rootFailed_ = false;
    bool firstShown_ = false;
    bool markScheduled_ = false;

    VanuAppBar* appBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    ThreadRootCard* rootCard_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* loadMoreButton_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    ThreadMessageList* list_ = nullptr;
    QWidget* pendingColumn_ = nullptr;
    std::vector<PendingMediaBubble*> pendingBubbles_;
    ThreadComposer* composer_ = nullptr;
};

} // namespace zv
