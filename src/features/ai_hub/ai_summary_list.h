#pragma once

#include "core/ai/ai_summary_history_service.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <vector>

class QListView;

namespace zv {

// The room a summary is listed under: its room name, "Phòng chat" when it has none.
QString summaryRoomLabel(const AISummaryRecord& record);

// The summaries the history shows, in the store's order (newest first).
class AISummaryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(std::vector<AISummaryRecord> records);
    const std::vector<AISummaryRecord>& records() const { return records_; }
    const AISummaryRecord& recordAt(int row) const { return records_[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<AISummaryRecord> records_;
};

// Where the parts of a summary card lie inside its row.
struct AISummaryCardGeometry
{
    QRect card;
    QRect icon;
    QRect title;
    QRect time;
    QRect remove;
    QRect content;
    QRect count;
};

// Paints a summary as a card: the room and time with a delete button, up to three lines of the summary and the
// number of messages it covers. Rows are as tall as their card plus the gap to the next one.
class AISummaryCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kGap = 10;
    static constexpr int kPadding = 14;
    static constexpr int kMaxContentLines = 3;

    explicit AISummaryCardDelegate(QListView* view);

    AISummaryCardGeometry geometry(const QRect& row, const AISummaryRecord& record) const;
    QStringList contentLines(const AISummaryRecord& record, int cardWidth) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    const AISummaryRecord* recordOf(const QModelIndex& index) const;

    QPointer<QListView> view_;
};

} // namespace zv
