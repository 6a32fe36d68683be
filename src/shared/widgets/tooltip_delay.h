#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace zv {

// One place of a widget that names itself when the pointer rests on it.
struct ToolTipSpot
{
    // Shown as written: names of other users in it are never read as markup.
    QString text;
    // The part of the widget (its own coordinates) the text belongs to: the tip closes when the pointer leaves it,
    // and a move inside it does not start the wait again. Empty: the point under the pointer only.
    QRect region;
    // How long the pointer rests before the tip shows; -1 for the platform's wait.
    int wakeMs = -1;
    // How long the tip stays; -1 lets the platform decide from the text's length.
    int showMs = -1;
    // Shown over the region rather than under the pointer, where the screen leaves room.
    bool above = false;

    bool operator==(const ToolTipSpot&) const = default;
};

// Makes `widget`'s tooltips appear after `delayMs` of hovering instead of the platform's wait. The widget's own
// tooltip handling (its toolTip() or its event()) still says what shows; only the wait changes, for this widget
// alone (its children keep theirs).
void setToolTipDelay(QWidget* widget, int delayMs);

// For widgets that paint many things: `spotAt` names what lies under a point of `widget` (an empty text for
// nothing), each with its own wait, duration and placement. The widget's own tooltip events are not used.
void setToolTipSpots(QWidget* widget, std::function<ToolTipSpot(QPoint)> spotAt);

// A tooltip that shows `text` exactly as written. Tooltips guess rich text from the text itself, so a name from
// another user such as "<b>x</b>" would otherwise be drawn as markup. Text that would show as written anyway is
// returned unchanged (empty text stays empty: no tooltip).
QString plainToolTip(const QString& text);

} // namespace zv
