#pragma once

#include "core/vanu/social_records.h"
#include "features/social/widgets/feed_pictures.h"
#include "features/social/widgets/wheel_pull.h"

#include <QPointer>
#include <QString>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

class QAbstractButton;
class QLabel;
class QListView;
class QMenu;

namespace zv {

class BusySpinner;
struct CardTextMeasure;
class FeedEmptyState;
class FeedFilterBar;
class FeedListModel;
class FeedNotifier;
class FeedOptInBanner;
class FeedPostDelegate;
class FeedQuickComposer;
class ListAvatarPainter;
class PlainPostCardPainter;
class StoriesBar;
class StoryServices;
struct FeedState;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// What the feed screen needs of the application besides the feed's state holder (read from feedProvider).
struct FeedScreenDependencies
{
    platform::state::ProviderContainer& providers;
    platform::router::Router* router = nullptr;
    // The narrow window's bottom bar with the feed tab current (it hides itself in wide windows); empty: none.
    std::function<QWidget*(QWidget* parent)> bottomBar;
    // The bytes of a post's picture; empty: pictures stay as placeholders.
    FeedPictures::Fetch fetchPicture;
    // Whether the application holds a screen of that name; a control whose screen is missing is hidden.
    std::function<bool(const QString& screen)> canOpen;
    // Shows a screen as a page over the feed (profile, post detail, composer).
    std::function<void(QWidget* context, const QString& screen, const QVariantMap& arguments)> openScreen;
    // The viewer's avatar URL and name for the composer; empty: the initials of the viewer's id.
    std::function<std::pair<std::optional<QString>, QString>()> viewerIdentity;
    // What the stories bar, the story viewer and the creation sheet work with; null: the stories row and the
    // camera button ("Đăng tin nhanh") are left out.
    std::shared_ptr<StoryServices> stories;
    // Milliseconds since the epoch that the cards' times count to; empty: the wall clock.
    std::function<qint64()> nowMs;
    // The application language ("vi", "en", "zh", "km") for the title; empty: Vietnamese.
    std::function<QString()> languageCode;
    // The bell: the activity popover under `anchor` on wide windows, else the full screen; empty: inert.
    std::function<void(QWidget* context, QWidget* anchor)> openNotifications = {};
    // The social directory on a tab (0 colleagues, 1 pages, 2 group walls); empty: no search button.
    std::function<void(QWidget* context, int tab)> openDirectory = {};
    // The page creation sheet; empty: the menu entry and the composer's chip are left out.
    std::function<void(QWidget* context)> createPage = {};
    // The strip below the filters ("pages" or "groups"); empty: none.
    std::function<QWidget*(QWidget* parent, const QString& strip)> socialStrip = {};
};

// The social feed tab: the top bar with the social shortcuts, one virtualised list whose first rows are the
// blocks (company-feed banner, quick composer, stories, filters and sort) and whose other rows are painted post
// cards of the current filter (or three placeholders while nothing is held, or the empty state), and the narrow
// window's bottom bar. Every new feed state is applied to the list as the rows it changed.
//
// After its first frame the screen marks the feed as seen and starts a refresh. Over-scrolling at the top, or
// F5, marks the feed seen and awaits a refresh with a spinner on top.
class FeedScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 720;
    // New cards whose text the list may lay out on the UI thread within one state; beyond it their text is
    // measured on a worker first (the whole cache after its newest posts, a filter showing many more).
    static constexpr int kMeasuredInline = 16;

    explicit FeedScreen(FeedScreenDependencies dependencies, QWidget* parent = nullptr);
    ~FeedScreen() override;

    // For tests and the benchmark.
    QListView* list() const { return list_; }
    FeedListModel* model() const { return model_; }
    FeedPictures* pictures() const { return pictures_; }
    PlainPostCardPainter* painter() const { return painter_.get(); }
    QAbstractButton* bellButton() const { return bell_; }
    QString bellBadgeText() const;
    QAbstractButton* menuButton() const { return menuButton_; }
    QAbstractButton* searchButton() const { return search_; }
    QAbstractButton* aiButton() const { return ai_; }
    QAbstractButton* profileButton() const { return profile_; }
    QAbstractButton* cameraButton() const { return camera_; }
    StoriesBar* storiesBar() const;
    // The entries of the options menu as it would open now (labels, separators as empty texts).
    QStringList menuEntries() const;
    // Runs the entry of the options menu with that label ("Tham gia Bảng tin QVR", ...).
    void triggerMenuEntry(const QString& label);
    bool isRefreshing() const { return refreshing_; }
    // Wall time the last feed state took to reach the list (filter, order and the model's changes), in ms.
    double lastApplyMs() const { return lastApplyMs_; }
    // The block widget of a block row ("banner", "composer", "stories", "filters"), when shown.
    QWidget* blockWidget(const QString& block) const;
    FeedEmptyState* emptyState() const;
    int skeletonCount() const;
    // What the title shows for a language.
    static QString titleFor(const QString& languageCode);
    static QString badgeText(int unread);

    // Starts a refresh as pull-to-refresh does; nothing while one runs.
    void startRefresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FeedNotifier& feed() const;
    QWidget* buildTopBar();
    QMenu* buildMenu();
    void applyState();
    // The state's posts as the list shows them (filtered and ordered).
    std::shared_ptr<const QList<PostDto>> shownPosts(const FeedState& state);
    void placeRowWidgets();
    QWidget* makeBlock(const QString& block);
    void watchHeight(QWidget* widget);
    void openComposer(const QString& initialAction);
    void openProfile();
    void openPost(const QString& postId);
    void repaintPicture(const QString& url);
    void placeSpinner();
    qint64 nowMs() const;

    static QCoro::Task<void> joinFlow(QPointer<FeedScreen> screen, QString welcome);
    static QCoro::Task<void> leaveFlow(QPointer<FeedScreen> screen);
    static QCoro::Task<void> refreshFlow(QPointer<FeedScreen> screen);
    // Measures the text of cards the list has not laid out yet on a worker, then applies the state of then.
    static QCoro::Task<void> measureFlow(QPointer<FeedScreen> screen, std::vector<CardTextMeasure> jobs);

    FeedScreenDependencies deps_;
    FeedListModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    FeedPictures* pictures_ = nullptr;
    std::unique_ptr<PlainPostCardPainter> painter_;
    FeedPostDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    QAbstractButton* ai_ = nullptr;
    QAbstractButton* camera_ = nullptr;
    QAbstractButton* bell_ = nullptr;
    QAbstractButton* search_ = nullptr;
    QLabel* bellBadge_ = nullptr;
    QAbstractButton* profile_ = nullptr;
    QAbstractButton* menuButton_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    WheelPull pull_;
    bool refreshing_ = false;
    int lastUnread_ = -1;
    double lastApplyMs_ = 0;
    // Cards' texts are being measured on a worker: a new state waits for it (the latest one is applied).
    bool measuring_ = false;
    bool measureAhead_ = true;
    // What the list was last given.
    std::shared_ptr<const QList<PostDto>> appliedPosts_;
    QStringList appliedBlocks_;
    int appliedTail_ = -1;
    // The last filtered and ordered list, by index into the posts it was made from, with what it depended on: a
    // new state whose posts differ only in what neither the filter nor the order reads reuses the indexes (a
    // reaction, a new comment count) instead of filtering and sorting thousands of posts again.
    struct ShownMemo
    {
        bool valid = false;
        QList<PostDto> posts;
        QString filter;
        QString sortMode;
        QString viewer;
        QStringList friends;
        QStringList following;
        std::vector<int> indexes;
        // The indexes are every post in order: the list shown is the state's own.
        bool inStateOrder = false;
        std::shared_ptr<const QList<PostDto>> shown;
    };
    ShownMemo shown_;
};

} // namespace zv
