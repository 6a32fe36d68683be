#pragma once

#include "core/voip/call_history_projection.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace zv {

class DraggableSheet;

// The room's call history: the title "Lịch sử cuộc gọi", a note that only loaded events count, the calls newest
// first (a tap runs call-again with the record) or "Chưa có cuộc gọi trong phần đã tải", and while older history
// exists "Tải tin cũ hơn" ("Đang tải…" while loading; a failure shows its text and "Thử lại"). The rows are
// painted by the list view, one model row per call.
class RoomCallHistorySheet : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const ProjectedCallHistory&)> callAgain;
        // Loads older history; may throw.
        std::function<QCoro::Task<void>()> loadOlder;
    };

    // Opens the sheet over `page`, 70 % of its height.
    static RoomCallHistorySheet* show(QWidget* page, Actions actions);
    RoomCallHistorySheet(DraggableSheet* sheet, Actions actions);

    // Draws these records (newest first) and whether older history may be loaded.
    void setRecords(std::vector<ProjectedCallHistory> records, bool hasMore);

    DraggableSheet* sheet() const { return sheet_; }
    QListWidget* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* loadOlderButton() const { return loadOlder_; }
    QLabel* failureLabel() const { return failure_; }
    static QString recordLine(const ProjectedCallHistory& record);

private:
    QCoro::Task<void> loadOlder();
    void updateFooter();

    DraggableSheet* sheet_;
    Actions actions_;
    std::vector<ProjectedCallHistory> records_;
    bool hasMore_ = false;
    bool loading_ = false;
    bool failed_ = false;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* loadOlder_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* retry_ = nullptr;
};

} // namespace zv
