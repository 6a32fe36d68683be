#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "features/thread_view/thread_view_screen.h"
#include "platform/state/subscription.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace zv {

class BusySpinner;
class ListAvatarPainter;
class MessageSearchResults;
class PanePinnedView;
class PaneThreadComposerState;
class PaneThreadConversation;
class RightPaneRoomAccess;
class ThreadListModel;
class WebWorkspaceController;
struct MessageSearchHit;

namespace platform::state {
class ProviderContainer;
}

// The right-hand column of the wide-window workspace for one room: a header, a 1-px rule and the content of the
// tab the workspace controller holds - the room's threads (the list, or one open thread with its reply
// composer), the room information, the pinned messages or the in-room search. The pane never picks its tab or
// its thread: it follows the controller and asks it for changes (another tab, closing).
//
// Work that waits (thread pages, reply loads, sends, mark-all) notes the room and a generation before it waits
// and is dropped when the pane has gone, or a newer request or another thread took its place. Main thread only.
class WebRightDetailPane final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPreferredWidth = 380;

    struct Dependencies
    {
        platform::state::ProviderContainer* providers = nullptr;
        std::shared_ptr<ThreadViewAccess> threads;
        std::shared_ptr<ThreadSendAccess> sends;
        std::shared_ptr<ThreadActionAccess> actions;
        std::shared_ptr<ThreadMessageServices> messageServices;
        std::shared_ptr<RightPaneRoomAccess> room;
        std::shared_ptr<RoomServiceClock> clock = std::make_shared<SystemRoomServiceClock>();
        // The room information tab's content; an empty placeholder without one.
        std::function<QWidget*(const QString& roomId, QWidget* parent)> roomInfoTab;
        // The embedded thread screen that shows a thread at a message with a search text highlighted.
        std::function<QWidget*(const ThreadViewScreen::Arguments& arguments, QWidget* parent)> focusedThread;
        std::function<void(QWidget* context, const QString& roomId, const TimelineMessage&)> openForward;
        std::function<void(QWidget* context, const QString& roomId, const QString& text)> createTask;
        // A sender's profile card from the thread pane.
        std::function<void(QWidget* context, const QString& userId, const QString& name,
            const std::optional<QString>& avatarUrl, const QString& roomId)>
            openProfile;
        // The system image picker in place of the default file dialog (tests).
        std::function<void(QWidget* parent, std::function<void(QByteArray, QString)> done)> pickImage;
    };

    WebRightDetailPane(Dependencies dependencies, RightPaneInputs inputs, WebWorkspaceController& controller,
        QWidget* parent = nullptr);
    ~WebRightDetailPane() override;

    const QString& roomId() const { return inputs_.roomId; }
    RightPanelTab tab() const { return tab_; }

    // -- thread list --
    const QString& threadFilter() const { return threadFilter_; }
    const std::vector<nlohmann::json>& threads() const { return threads_; }
    bool threadsLoading() const { return threadsLoading_; }
    bool threadsLoadingMore() const { return threadsLoadingMore_; }
    const std::optional<QString>& threadsNextBatch() const { return threadsNextBatch_; }
    bool threadsHasMore() const { return threadsHasMore_; }
    int unreadThreadCount() const { return unreadCount_; }
    QCoro::Task<void> fetchThreads(bool loadMore = false);
    void selectThreadFilter(const QString& filter);
    void openThreadFromList(const QString& rootId);
    QCoro::Task<void> markAllThreadsRead();
    QCoro::Task<void> markThreadRead(QString rootId);

    // -- open thread --
    const std::optional<QString>& activeThreadRootId() const { return activeThreadRootId_; }
    const std::optional<QString>& threadFocusEventId() const { return threadFocusEventId_; }
    bool threadRepliesLoading() const;
    bool threadRepliesFailed(const QString& rootId) const { return threadRepliesFailed_.contains(rootId); }
    QCoro::Task<void> ensureThreadRepliesLoaded(QString rootId);
    QCoro::Task<void> loadOlderThreadReplies(QString rootId);
    void retryThreadReplies(const QString& rootId);
    // The header's back button: the thread list again.
    void backToThreadList();
    PaneThreadComposerState& composerState() const { return *composer_; }

    // -- search --
    const QString& searchQuery() const { return searchQuery_; }
    void selectSearchHit(const MessageSearchHit& hit);

    // -- widgets --
    QLabel* headerTitle() const { return title_; }
    QLabel* unreadBadge() const { return badge_; }
    QAbstractButton* markAllButton() const { return markAll_; }
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* closeButton() const { return close_; }
    QComboBox* filterBox() const { return filterBox_; }
    QWidget* filterRow() const { return filterRow_; }
    QListView* threadList() const { return list_; }
    ThreadListModel* threadListModel() const { return model_; }
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyHint() const { return emptyHint_; }
    QAbstractButton* emptyLoadMore() const { return emptyLoadMore_; }
    QWidget* currentContent() const;
    PaneThreadConversation* conversation() const { return conversation_; }
    QWidget* focusedThreadView() const { return focused_; }
    PanePinnedView* pinnedView() const { return pinned_; }
    QLineEdit* searchField() const { return searchField_; }
    MessageSearchResults* searchResults() const { return searchResults_; }
    QWidget* roomInfoView() const { return roomInfo_; }

    // The tab's header title for the room.
    QString headerTitleText() const;
    // The empty state's title and hint for the filter.
    static std::pair<QString, QString> emptyTexts(const QString& filter, bool partial);

signals:
    // The pane was rebuilt for its state (tests wait on it).
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void applyTheme();
    void buildThreadsList();
    QWidget* buildSearchView();
    void followController();
    void applyRequest(bool first);
    void resetThreadComposer();
    void rebuild();
    void rebuildHeader();
    void rebuildThreadList();
    void rebuildTabContent();
    void bindDraft();
    void onTimelineChanged(const QString& roomId);
    QDateTime now() const;
    L10n::Language language() const;

    Dependencies deps_;
    RightPaneInputs inputs_;
    QPointer<WebWorkspaceController> controller_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    RightPanelTab tab_ = RightPanelTab::threads;
    std::optional<QString> requestRootId_;
    std::optional<QString> requestFocusId_;
    std::optional<QString> requestQuery_;

    // Thread list.
    std::vector<nlohmann::json> threads_;
    bool threadsLoading_ = false;
    bool threadsLoadingMore_ = false;
    std::optional<QString> threadsNextBatch_;
    bool threadsHasMore_ = true;
    QString threadFilter_ = QStringLiteral("all");
    QHash<QString, std::optional<QString>> threadsNextBatchBySource_;
    QHash<QString, std::vector<nlohmann::json>> threadsBySource_;
    quint64 threadListGeneration_ = 0;
    int unreadCount_ = 0;

    // Open thread.
    std::optional<QString> activeThreadRoomId_;
    std::optional<QString> activeThreadRootId_;
    std::optional<QString> threadFocusEventId_;
    std::optional<QString> threadHighlightQuery_;
    quint64 threadRepliesGeneration_ = 0;
    // The thread whose replies are loading: a load belongs to its own thread, so another thread never shows it.
    std::optional<QString> threadRepliesLoadingRoot_;
    QSet<QString> threadRepliesRequested_;
    QSet<QString> threadRepliesFailed_;
    std::unique_ptr<PaneThreadComposerState> composer_;

    QString searchQuery_;

    std::vector<platform::state::Subscription> follows_;

    QLabel* icon_ = nullptr;
    QLabel* showLabel_ = nullptr;
    QLabel* filterIcon_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QFrame* rule_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QAbstractButton* markAll_ = nullptr;
    QAbstractButton* back_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QWidget* filterRow_ = nullptr;
    QComboBox* filterBox_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QStackedWidget* threadsBody_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    ThreadListModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    BusySpinner* emptySpinner_ = nullptr;
    QAbstractButton* emptyLoadMore_ = nullptr;
    QWidget* threadsPage_ = nullptr;
    PaneThreadConversation* conversation_ = nullptr;
    QWidget* focused_ = nullptr;
    QString focusedKey_;
    PanePinnedView* pinned_ = nullptr;
    QWidget* searchPage_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    MessageSearchResults* searchResults_ = nullptr;
    QWidget* roomInfo_ = nullptr;
};

} // namespace zv
