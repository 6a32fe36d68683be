#pragma once

#include "core/voip/call_history_projection.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace zv {

class DraggableSheet;

// The calls of a list as model rows; the call itself is the row's Qt::UserRole value.
class CallHistoryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setCalls(std::vector<ProjectedCallHistory> calls);
    const std::vector<ProjectedCallHistory>& calls() const { return calls_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ProjectedCallHistory> calls_;
};

// A list of call history cards; a click on a card's call-back button runs `onCallBack` with its call.
class CallHistoryListView : public QListView
{
    Q_OBJECT

public:
    explicit CallHistoryListView(QWidget* parent = nullptr);

    CallHistoryListModel* callModel() const { return model_; }
    // Whether the cards carry a call-back button (for the calls whose kind is known).
    void setCallBack(std::function<void(const ProjectedCallHistory&)> onCallBack);
    bool offersCallBack() const { return static_cast<bool>(onCallBack_); }
    // The call-back button of a row, in viewport coordinates; empty when the row shows none.
    QRect callBackRect(int row) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CallHistoryListModel* model_;
    std::function<void(const ProjectedCallHistory&)> onCallBack_;
};

// The calls of one room's loaded timeline: the title "Lịch sử cuộc gọi", a note that only loaded events count,
// "Chưa có cuộc gọi trong phần đã tải" without calls, one card per call (its call-back runs `onCallBack`), and
// under them "Tải tin cũ hơn" while older history may exist, or after a failed load the retry line with
// "Thử lại" ("Đang tải…" while a load runs). The host feeds it again whenever its timeline changes.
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

    // Opens the sheet over `page` as a modal bottom sheet of 70 % of its height.
    static RoomCallHistorySheet* show(QWidget* page, Actions actions);
    explicit RoomCallHistorySheet(Actions actions, QWidget* parent = nullptr, DraggableSheet* sheet = nullptr);

    // Draws these calls, in this order, and whether older history may exist.
    void setRecords(std::vector<ProjectedCallHistory> records, bool hasMore);

    DraggableSheet* sheet() const { return sheet_; }
    CallHistoryListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* loadOlderButton() const { return loadOlder_; }
    QLabel* failureLabel() const { return failure_; }
    QPushButton* retryButton() const { return retry_; }
    bool isLoadingOlder() const { return loading_; }

private:
    QCoro::Task<void> loadOlder();
    void updateFooter();

    DraggableSheet* sheet_;
    Actions actions_;
    bool hasMore_ = false;
    bool loading_ = false;
    bool failed_ = false;
    CallHistoryListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* loadOlder_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* retry_ = nullptr;
};

} // namespace zv
