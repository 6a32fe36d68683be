#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QWidget>

namespace zv {

class DraggableSheet;

// "Người bày tỏ cảm xúc": one painted row per reaction key of a message, as the reactions were when it opened:
// the key (a red heart for a heart key) in a circle, the reactors' names (or "<n> người") and
// "<n> lượt bày tỏ cảm xúc". A modal bottom sheet; the close button or a tap beside it closes it.
class ReactionUsersSheet : public QWidget
{
    Q_OBJECT

public:
    static ReactionUsersSheet* show(QWidget* context, const TimelineMessage& message);

    struct Row
    {
        QString key;
        bool heart = false;
        QString names;
        QString count;
    };
    // The rows of a message's reactions, in the order of its reaction map.
    static std::vector<Row> rowsOf(const TimelineMessage& message);
    const std::vector<Row>& rows() const { return rows_; }
    DraggableSheet* sheet() const { return sheet_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReactionUsersSheet(std::vector<Row> rows, DraggableSheet* sheet);

    std::vector<Row> rows_;
    DraggableSheet* sheet_;
};

} // namespace zv
