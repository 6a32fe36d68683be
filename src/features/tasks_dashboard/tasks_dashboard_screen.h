#pragma once

#include "features/tasks_dashboard/task_card_list.h"
#include "features/tasks_dashboard/task_dashboard_lists.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace zv {

namespace platform::router {
class Router;
}

class GlyphButton;
class MatrixRoomService;

// The account's tasks across its rooms in three tabs (its own, assigned to it, assigned by it), with a search and
// a status filter that apply to every tab. Per task: done or open again, a progress note, a reminder sent into
// the task's room and the way into that room. The lists are read from the room service on every rebuild
// (a change of search or filter, a finished action, another signed-in user); the screen does not follow the
// rooms while it is open.
class TasksDashboardScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxContentWidth = 860;

    // `now` is the clock the deadlines and the overdue filter read.
    TasksDashboardScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr, std::function<QDateTime()> now = {});

    QTabBar* tabBar() const { return tabs_; }
    QLineEdit* searchField() const { return search_; }
    QAction* clearSearchAction() const { return clear_; }
    QPushButton* filterChip(TaskStatusFilter filter) const { return chips_[static_cast<int>(filter)]; }
    QListView* listView(TaskDashboardTab tab) const { return pages_[static_cast<int>(tab)].list; }
    TaskCardModel* model(TaskDashboardTab tab) const { return pages_[static_cast<int>(tab)].model; }
    TaskCardDelegate* delegate(TaskDashboardTab tab) const { return pages_[static_cast<int>(tab)].delegate; }
    // Whether the tab shows "Không có nhiệm vụ nào trong mục này" instead of cards.
    bool showsEmptyNotice(TaskDashboardTab tab) const;
    const QString& searchQuery() const { return filter_.query; }
    TaskStatusFilter statusFilter() const { return filter_.status; }
    void setStatusFilter(TaskStatusFilter filter);

    // Reads the tasks again and shows them through the search and the filter.
    void rebuild();

    // Marks the task done (any status but completed) or open again (completed), then reads the tasks again;
    // a failure reads them again too (the room service has taken its change back) and says why.
    QCoro::Task<void> toggleTaskStatus(MatrixTask task);
    // The note dialog; it stays until the note is sent. None for a task without a room.
    QDialog* showAddNoteDialog(MatrixTask task);
    // A reminder about the task into its room.
    QCoro::Task<void> pingAssignee(MatrixTask task);
    // Opens the task's room over this screen.
    void openRoom(const MatrixTask& task);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Page
    {
        QStackedWidget* stack = nullptr;
        QWidget* empty = nullptr;
        QListView* list = nullptr;
        TaskCardModel* model = nullptr;
        TaskCardDelegate* delegate = nullptr;
    };

    void build();
    void restyle();
    // Shows these tasks through the search and the filter.
    void showTasks(TaskSnapshot tasks);
    Page buildTaskList(TaskDashboardTab tab);
    void onCardAction(TaskDashboardTab tab, int row, TaskCardAction action);
    void setSearchText(const QString& text);
    void goBack();
    MatrixRoomService* roomService() const;
    QString currentUserId() const;
    void showSnack(const QString& text, const QColor& background, int durationMs = 4000);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::function<QDateTime()> now_;
    TaskDashboardFilter filter_;
    TaskSnapshot tasks_;
    TaskDashboardLists lists_;
    // The tasks whose status change is on its way (by id, else event id): a second click waits for it.
    QSet<QString> toggling_;
    bool restyling_ = false;

    GlyphButton* back_ = nullptr;
    QLabel* titleIcon_ = nullptr;
    QLabel* title_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAction* searchIcon_ = nullptr;
    QAction* clear_ = nullptr;
    std::array<QPushButton*, 4> chips_{};
    QWidget* divider_ = nullptr;
    QStackedWidget* tabPages_ = nullptr;
    std::array<Page, kTaskDashboardTabCount> pages_{};
    std::vector<platform::state::Subscription> follows_;
};

} // namespace zv
