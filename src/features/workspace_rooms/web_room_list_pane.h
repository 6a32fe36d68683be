#pragma once

#include "features/room_list_controls/quick_room_filter.h"
#include "features/workspace_rooms/room_options_menu.h"
#include "features/workspace_rooms/room_pane_pipeline.h"
#include "shared/widgets/scaffold/web_nav_section.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace zv {

class ListAvatarPainter;
class MessageSearchResults;
class QuickRoomFilterBar;
class RoomListServices;
class WebRoomListModel;
class WebRoomRowDelegate;
class WebWorkspaceController;
struct MessageSearchHit;

namespace platform::state {
class ProviderContainer;
}

// The room column of the wide-window workspace: a search box (Ctrl+K focuses it, Escape clears it), the header
// row (title of the rail section, sort, mark all read, new group, new chat), the quick filter chips and the
// sort banner, then the rooms of the active section and space in the user's order, bucketed into invitations,
// pinned rooms and the rest. From two typed characters on, "Phòng" heads the matching rooms and the message
// hits follow; a hit opens its room at the message, or its thread in the right pane. A right click opens the
// room's options at the pointer.
//
// The selection, section and space come from the workspace controller; the pane reports a chosen room or
// thread back to it and never talks to the other panes. Every change of the room list runs the whole pipeline
// again; the model repaints only the lines that changed.
class WebRoomListPane final : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        platform::state::ProviderContainer& providers;
        WebWorkspaceController& controller;
        std::shared_ptr<RoomListServices> services;
        // Pushes a location ("/create-group", "/add-friend", "/contacts").
        std::function<void(const QString&)> push;
        // What the room options open; their services default to `services`.
        RoomOptionsActions options = {};
        // The time the rows' time labels are read at; the system clock without one.
        std::function<QDateTime()> now = {};
    };

    static constexpr int kMessageHitLimit = 30;
    static constexpr int kLongPressMs = 500;

    explicit WebRoomListPane(Dependencies dependencies, QWidget* parent = nullptr);
    ~WebRoomListPane() override;

    QuickRoomFilter currentFilter() const { return filter_; }
    void setCurrentFilter(QuickRoomFilter filter);
    // The search text trimmed and lower-cased.
    QString query() const { return query_; }
    QString titleText() const;
    // The text shown in place of the rooms; empty while rooms are listed.
    QString emptyText() const;
    bool showsRoomsHeading() const;

    WebRoomListModel* model() const { return model_; }
    QListView* listView() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    QuickRoomFilterBar* filterBar() const { return filterBar_; }
    MessageSearchResults* messageResults() const { return results_; }
    WebRoomRowDelegate* rowDelegate() const { return delegate_; }
    QToolButton* newChatButton() const { return newChat_; }

    void markAllAsRead();
    // A chosen message hit: its room opens at the message, or its thread opens in the right pane.
    void openSearchHit(const MessageSearchHit& hit);
    // The room options of `roomId` at `globalPos`, as a right click on its row opens them.
    QWidget* openRoomOptions(const QString& roomId, QPoint globalPos);

    static QuickRoomFilter filterForSection(WebNavSection section);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildSearchBox();
    QWidget* buildHeader();
    void applyTheme();
    void onQueryEdited(const QString& text);
    void refresh();
    void refreshSearchResults();
    void followSelection();
    void onRowClicked(const QModelIndex& index);
    void openSettings(const RoomInfo& room);
    void focusSearch();

    platform::state::ProviderContainer& providers_;
    QPointer<WebWorkspaceController> controller_;
    std::shared_ptr<RoomListServices> services_;
    std::function<void(const QString&)> push_;
    RoomOptionsActions options_;

    QuickRoomFilter filter_ = QuickRoomFilter::all;
    WebNavSection section_ = WebNavSection::allChats;
    QString query_;
    RoomSearchIndex searchIndex_;

    QColor borderColour_;
    QWidget* searchBox_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* keyHint_ = nullptr;
    QLabel* title_ = nullptr;
    // Shows the section's title, cut with an ellipsis to the width the header's buttons leave it.
    void showTitle();
    QToolButton* newChat_ = nullptr;
    QuickRoomFilterBar* filterBar_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* listPage_ = nullptr;
    QLabel* roomsHeading_ = nullptr;
    QStackedWidget* rooms_ = nullptr;
    QLabel* empty_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    WebRoomListModel* model_ = nullptr;
    WebRoomRowDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    MessageSearchResults* results_ = nullptr;
    // A press held on a row opens its options like a right click; the release after it selects nothing.
    QTimer* longPress_ = nullptr;
    QPoint pressedAt_;
    bool longPressed_ = false;
};

} // namespace zv
