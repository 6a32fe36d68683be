#pragma once

#include <QList>

class QWidget;

namespace zv::shortcuts {

// Focus traversal in reading order for the whole application: Tab and Shift+Tab visit the focusable widgets of a
// scope row by row, top to bottom and left to right, instead of in the order the widgets were created. A widget
// that has no laid-out geometry yet (not shown, or without a size) is never compared by position; such widgets
// follow the laid-out ones in the order they were given.
//
// The scope installs it by overriding QWidget::focusNextPrevChild:
//     return LayoutSafeReadingOrderTraversalPolicy::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
class LayoutSafeReadingOrderTraversalPolicy
{
public:
    LayoutSafeReadingOrderTraversalPolicy() = delete;

    // False for no widget, one that is not shown on screen or one whose size is still empty.
    static bool hasLaidOutGeometry(const QWidget* widget);

    // The widgets of `scope` that Tab can reach: enabled, not hidden, accepting tab focus.
    static QList<QWidget*> focusableDescendants(const QWidget* scope);

    // `descendants` (widgets inside `scope`) in the order focus visits them.
    static QList<QWidget*> sortDescendants(const QList<QWidget*>& descendants, const QWidget* scope);

    // Moves the focus to the next (or previous) widget of the scope after the one that has it, wrapping around;
    // from outside the scope it goes to the first (or last). False when the scope has nothing to focus.
    static bool moveFocus(QWidget* scope, bool next);
};

} // namespace zv::shortcuts
