#pragma once

#include "core/matrix/accounts/matrix_service_state.h"
#include "features/room_list/chat_list_rows.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace zv {

class GlyphButton;
class MessageSearchResults;
class QuickRoomFilterMenu;
class RoomListModel;
class RoomListServices;
class RoomListView;
class VanuAvatar;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The room list of narrow windows: a compact header (own avatar with the connection dot, search, shortcuts,
// new chat, the filter and sort menu), the sort and birthday banners, then the fast room list or one of the
// empty, filtered-empty, sign-in, connecting and sync-error views. Two characters of search add the matching
// messages under a "Phòng" heading. The owner places the bottom bar under it.
class ChatListScreen final : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        platform::state::ProviderContainer& providers;
        platform::router::Router* router = nullptr;
        std::shared_ptr<RoomListServices> services;
        // Opens the options of a room (a long press or right click on its tile at `globalPos`).
        std::function<void(QWidget* context, QPoint globalPos, const RoomInfo& room)> openRoomOptions = {};
        // Today's birthday banner between the header and the list; none without it.
        std::function<QWidget*(QWidget* parent)> birthdayBanner = {};
    };

    static constexpr int kHeaderHeight = 64;
    static constexpr int kHeaderFadeMs = 180;
    static constexpr int kTasksButtonMinWidth = 420;
    static constexpr int kMessageHitLimit = 20;
    static constexpr double kNextPageAt = 0.8;

    explicit ChatListScreen(Dependencies dependencies, QWidget* parent = nullptr);
    ~ChatListScreen() override;

    QuickRoomFilter currentFilter() const { return filter_; }
    void setCurrentFilter(QuickRoomFilter filter);
    QString query() const { return query_; }
    bool searchExpanded() const { return searchExpanded_; }
    RoomListModel* model() const { return model_; }
    RoomListView* listView() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    QuickRoomFilterMenu* filterMenu() const { return filterMenu_; }
    // The message search results while the query has two characters or more; null otherwise.
    MessageSearchResults* messageResults() const { return results_; }

    // Marks every room read, then their threads, and tells how many in a snack bar.
    void markAllAsRead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    QWidget* buildHeader();
    QWidget* buildContent();
    void refresh();
    void refreshRows();
    void refreshHeader();
    void refreshSearchResults();
    void onSearchChanged(const QString& text);
    void collapseSearch();
    void setSearchExpanded(bool expanded);
    void onRowTapped(int row);
    void onOptionsRequested(int row, QPoint globalPos);
    void onScrolled(double fraction, int maximum);
    void push(const QString& location, const QVariant& extra = {});
    void loadUserProfile();
    void initializeMatrix();
    void showCreateSheet();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::shared_ptr<RoomListServices> services_;
    std::function<void(QWidget*, QPoint, const RoomInfo&)> openRoomOptions_;

    QuickRoomFilter filter_ = QuickRoomFilter::all;
    QString query_;
    bool searchExpanded_ = false;
    std::optional<QString> ownDisplayName_;
    std::optional<QString> ownAvatarUrl_;
    std::optional<MatrixServiceState> lastState_;
    std::optional<QString> lastUserId_;

    QWidget* header_ = nullptr;
    QWidget* defaultLeft_ = nullptr;
    QWidget* defaultRight_ = nullptr;
    GlyphButton* closeSearch_ = nullptr;
    GlyphButton* tasksButton_ = nullptr;
    QWidget* accountButton_ = nullptr;
    VanuAvatar* ownAvatar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QuickRoomFilterMenu* filterMenu_ = nullptr;

    QStackedWidget* content_ = nullptr;
    QWidget* loginPrompt_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* connecting_ = nullptr;
    QWidget* listPage_ = nullptr;
    QLabel* roomsHeading_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QWidget* filteredEmpty_ = nullptr;
    QLabel* filteredEmptyText_ = nullptr;
    QWidget* showAllButton_ = nullptr;
    RoomListView* list_ = nullptr;
    RoomListModel* model_ = nullptr;
    // The fast list as last read, shared with the model: a new search or filter picks rows from it again
    // without copying it; the list's next change drops it.
    std::shared_ptr<const std::vector<SlidingRoomListItem>> items_;
    QVBoxLayout* listColumn_ = nullptr;
    MessageSearchResults* results_ = nullptr;
    bool nextPageRequested_ = false;
};

} // namespace zv
