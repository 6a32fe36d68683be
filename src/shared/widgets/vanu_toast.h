#pragma once

#include <QIcon>
#include <QRect>
#include <QStringList>
#include <QString>

class QWidget;

namespace zv {

// A short message at the top centre of the window, gone after 1.8 s or when tapped. There is one toast in the
// whole process: showing one ends the one before at once.
class VanuToast
{
public:
    static constexpr int kDisplayMs = 1800;
    static constexpr int kEntranceMs = 180;

    VanuToast() = delete;

    // Shows `text` (at most two lines) with an optional icon in the window of `context`. Without a context
    // nothing is shown, but the previous toast is still removed.
    static void show(QWidget* context, const QString& text, const QIcon& icon = QIcon());

    // The toast widget shown, if any, and what it shows: the box in window coordinates (without its shadow,
    // once the entrance has ended) and the text lines.
    static QWidget* current();
    static QRect boxGeometry();
    static QStringList shownLines();

    // Its distance from the top of the window: the window's top inset plus 10, or 24 without an inset.
    static int topOffsetFor(int topInset);
};

} // namespace zv
