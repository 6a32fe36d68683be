#pragma once

#include "features/thread_list/thread_list_model.h"
#include "features/thread_list/thread_list_rows.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace zv {

class BusySpinner;
class ListAvatarPainter;
class VanuAppBar;

// The threads of one room, newest activity first, with a search box, three filters, mark-all-read and a "Mới" mark
// that marks one thread read. Pages of thread roots come in through the room service (30 a page, more on scrolling
// or on "Tải thêm luồng cũ hơn"); the rows themselves are rebuilt from the room's thread projections and summaries
// on every change, so replies arriving by sync and threads read elsewhere show at once. The newest request wins:
// an answer to an older one (a filter switched meanwhile) changes nothing.
class ThreadListScreen : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // Opens the thread view of a root; `closed` runs when that page goes.
        std::function<void(const QString& roomId, const QString& threadRootId, std::function<void()> closed)>
            openThread;
        // The clock of the time labels; the system clock without one.
        std::function<QDateTime()> now;
        // Shows a back button that runs it; none when whoever shows the screen has its own.
        std::function<void()> onBack;
    };

    ThreadListScreen(platform::state::ProviderContainer& providers, QString roomId, ThreadFilter initialFilter,
                     Options options = {}, QWidget* parent = nullptr);
    ~ThreadListScreen() override;

    const QString& roomId() const { return roomId_; }
    ThreadFilter filter() const { return filter_; }
    bool isLoading() const { return loading_; }
    bool isLoadingMore() const { return loadingMore_; }
    const std::optional<QString>& nextBatch() const { return nextBatch_; }
    bool hasMore() const { return hasMore_; }
    bool canLoadMore() const { return hasMore_ && nextBatch_.has_value(); }
    const QStringList& fetchedRoots() const { return fetchedRoots_; }
    // The rows shown now.
    const std::vector<ThreadInfo>& rows() const { return rows_; }

    VanuAppBar* appBar() const { return bar_; }
    QLineEdit* searchBox() const { return search_; }
    QAbstractButton* clearSearchButton() const { return clearSearch_; }
    QWidget* filterStrip() const { return strip_; }
    QLabel* filterStripText() const { return stripText_; }
    QAbstractButton* clearFilterButton() const { return clearFilter_; }
    QToolButton* filterButton() const { return filterButton_; }
    QMenu* filterMenu() const { return filterMenu_; }
    QAbstractButton* markAllButton() const { return markAll_; }
    QListView* list() const { return list_; }
    ThreadListModel* model() const { return model_; }
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyHint() const { return emptyHint_; }
    QAbstractButton* emptyLoadMoreButton() const { return emptyLoadMore_; }
    // Which body shows: 0 the spinner, 1 the list, 2 the empty state.
    int bodyPage() const;

    // Loads the first page again (loadMore false) or the next one. Refused at once while more is being loaded or
    // when nothing more can be.
    QCoro::Task<void> fetchThreads(bool loadMore = false);
    // The filter menu's choice: drops any answer in flight and loads again for the filter.
    void selectFilter(ThreadFilter filter);
    // "Bỏ lọc": every thread again, without a new request.
    void clearFilter();
    void openThread(const QString& threadRootId);
    // The "Mới" mark: marks the one thread read without opening it.
    QCoro::Task<void> markThreadRead(QString threadRootId);
    // Marks every unread thread read and says how many.
    QCoro::Task<void> markAllRead();
    // The unread thread count the app bar and the filter menu show.
    int unreadCount() const { return unreadCount_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildSearchBox();
    QWidget* buildFilterStrip();
    QWidget* buildEmptyState();
    void buildFilterMenu();
    // The room's threads changed: the rows again from the providers, then what shows.
    void rebuild();
    // The search, the filter or the loading state changed: the shown rows from the rows already made.
    void showRows();
    void showBody();
    void onScrolled();
    void clearSearchText();
    QDateTime now() const;

    platform::state::ProviderContainer& providers_;
    QString roomId_;
    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    ThreadFilter filter_;
    bool loading_ = true;
    bool loadingMore_ = false;
    std::optional<QString> nextBatch_;
    bool hasMore_ = true;
    QStringList fetchedRoots_;
    quint64 requestGeneration_ = 0;
    ThreadRowIndex index_;
    QHash<QString, std::optional<QString>> senderStatuses_;
    std::vector<ThreadInfo> rows_;
    int unreadCount_ = 0;

    VanuAppBar* bar_ = nullptr;
    QAbstractButton* markAll_ = nullptr;
    QToolButton* filterButton_ = nullptr;
    QMenu* filterMenu_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAbstractButton* clearSearch_ = nullptr;
    QWidget* strip_ = nullptr;
    QLabel* stripText_ = nullptr;
    QAbstractButton* clearFilter_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    ThreadListModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    QAbstractButton* emptyLoadMore_ = nullptr;
    BusySpinner* emptySpinner_ = nullptr;
    std::vector<platform::state::Subscription> follows_;
};

} // namespace zv
