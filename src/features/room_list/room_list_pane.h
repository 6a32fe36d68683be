#pragma once

#include "features/room_list_controls/quick_room_filter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace zv {

class QuickRoomFilterBar;
class RoomListModel;
class RoomListServices;
class RoomListView;
class WebWorkspaceController;

namespace platform::state {
class ProviderContainer;
}

// Stand-in of the desktop workspace's room list pane until its subsystem builds the full one: the sort and
// create-group buttons, the sort banner, the quick filter chips, the room tiles of the active section in the
// user's order and the filter's empty text. A tap selects the room in the workspace (marking a joined room
// read); a long press or right click opens the room's options.
class RoomListPane final : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        platform::state::ProviderContainer& providers;
        WebWorkspaceController& controller;
        std::shared_ptr<RoomListServices> services;
        // Pushes a location ("/create-group").
        std::function<void(const QString&)> push;
        // The sort button and the sort banner of the pane; none leaves their place empty.
        std::function<QWidget*(QWidget* parent)> sortButton;
        std::function<QWidget*(QWidget* parent)> sortBanner;
    };

    explicit RoomListPane(Dependencies dependencies, QWidget* parent = nullptr);
    ~RoomListPane() override;

    QuickRoomFilter currentFilter() const { return filter_; }
    void setCurrentFilter(QuickRoomFilter filter);
    RoomListModel* model() const { return model_; }
    RoomListView* listView() const { return list_; }
    QuickRoomFilterBar* filterBar() const { return filterBar_; }
    // The empty text while no room is shown; empty otherwise.
    QString emptyText() const;

private:
    void refresh();
    void followSelection();
    void onRowTapped(int row);

    platform::state::ProviderContainer& providers_;
    QPointer<WebWorkspaceController> controller_;
    std::shared_ptr<RoomListServices> services_;
    std::function<void(const QString&)> push_;
    QuickRoomFilter filter_ = QuickRoomFilter::all;
    QuickRoomFilterBar* filterBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* empty_ = nullptr;
    RoomListModel* model_ = nullptr;
    RoomListView* list_ = nullptr;
};

} // namespace zv
