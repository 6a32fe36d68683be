#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace zv {

// The line icons of the update prompt, drawn as paths so they follow any colour and size.
class UpdateIcons
{
public:
    enum class Kind { rocket, download, update, close };

    UpdateIcons() = delete;

    static void paint(QPainter& painter, Kind kind, const QRectF& box, const QColor& color);
    // A square pixmap of the icon at the screen's pixel ratio.
    static QPixmap pixmap(Kind kind, int size, const QColor& color, qreal devicePixelRatio = 1.0);
    static QIcon icon(Kind kind, int size, const QColor& color);
};

} // namespace zv
