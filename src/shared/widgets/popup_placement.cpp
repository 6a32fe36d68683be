#include "shared/widgets/popup_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zv {

namespace {

// One axis: the start of a span of `length` for a press at `at`, after the press when it fits before `end`,
// else before the press when that fits after `start`, else pressed against whichever edge it overhangs.
int placeAlong(int at, int length, int start, int end)
{
    if (at + length <= end)
        return std::max(at, start);
    if (at - length >= start)
        return at - length;
    return std::clamp(end - length, start, std::max(start, end - length));
}

} // namespace

QRect popupRectInside(const QWidget* anchor, QSize size, QPoint wanted)
{
    QRect screenArea;
    const QScreen* screen = anchor ? anchor->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(wanted);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        screenArea = screen->availableGeometry();
    QRect area = screenArea;
    if (anchor) {
        const QWidget* window = anchor->window();
        const QRect windowArea(window->mapToGlobal(QPoint(0, 0)), window->size());
        const QRect onScreen = screenArea.isValid() ? windowArea.intersected(screenArea) : windowArea;
        if (onScreen.width() >= size.width() && onScreen.height() >= size.height())
            area = onScreen;
    }
    if (!area.isValid())
        return QRect(wanted, size);
    // QRect::right() is the last pixel inside; the end is one past it.
    const int x = placeAlong(wanted.x(), size.width(), area.left(), area.left() + area.width());
    const int y = placeAlong(wanted.y(), size.height(), area.top(), area.top() + area.height());
    return QRect(QPoint(x, y), size);
}

} // namespace zv
