#pragma once

#include "core/ai/ai_summary_history_service.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace zv {

namespace platform::router {
class Router;
}

class AISummaryCardDelegate;
class AISummaryListModel;
class BusySpinner;
class DraggableSheet;
class GlyphButton;
class ThemeChangeWatcher;
class VanuAppBar;

// The chat summaries the AI made in rooms and this device keeps for the signed-in account: searched, filtered by
// room, read in a sheet (copied, their room opened) and deleted one by one or all at once, each after asking.
// Shows the state of aiSummaryHistoryProvider, which reloads after every change of the store.
class AiSummaryHistoryScreen : public QWidget
{
    Q_OBJECT

public:
    AiSummaryHistoryScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr);
    ~AiSummaryHistoryScreen() override;

    // Shows the records again through the query and the room filter.
    void refresh();
    void setQuery(const QString& query);
    const QString& query() const { return query_; }
    void setRoomFilter(std::optional<QString> roomId);
    const std::optional<QString>& roomFilter() const { return roomFilter_; }

    // The detail sheet of a record.
    DraggableSheet* openDetail(const AISummaryRecord& record);
    // Each asks first; only on yes the store changes.
    QCoro::Task<void> remove(AISummaryRecord record);
    QCoro::Task<void> clearAll();

    // What the screen shows, for tests.
    VanuAppBar* appBar() const { return bar_; }
    GlyphButton* clearAllAction() const { return clearAll_; }
    QLineEdit* searchField() const { return search_; }
    QListView* listView() const { return list_; }
    AISummaryListModel* model() const { return model_; }
    AISummaryCardDelegate* delegate() const { return delegate_; }
    bool isLoading() const;
    bool showsEmptyState() const;
    bool showsNoMatch() const;
    bool showsRoomChips() const;
    // "Tất cả" first, then one chip per room in the order the rooms first occur.
    const std::vector<QPushButton*>& roomChips() const { return chips_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void restyle();
    void rebuildChips(const std::vector<AISummaryRecord>& records);
    void openRoom(const QString& roomId);
    const std::vector<AISummaryRecord>* records() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    QString query_;
    std::optional<QString> roomFilter_;
    std::vector<QString> chipRooms_; // the room of each chip after "Tất cả"
    std::vector<platform::state::Subscription> follows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    VanuAppBar* bar_ = nullptr;
    GlyphButton* clearAll_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* chipStrip_ = nullptr;
    QWidget* chipRow_ = nullptr;
    std::vector<QPushButton*> chips_;
    QStackedWidget* results_ = nullptr;
    QListView* list_ = nullptr;
    AISummaryListModel* model_ = nullptr;
    AISummaryCardDelegate* delegate_ = nullptr;
    QLabel* noMatch_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
};

} // namespace zv
