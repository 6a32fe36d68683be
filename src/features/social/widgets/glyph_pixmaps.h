#pragma once

#include "shared/widgets/glyph_button.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>

namespace zv {

// Icon-font glyphs as pixmaps for painted rows, made once per ligature, colour, size and pixel ratio (rendering
// a glyph costs more than drawing the pixmap).
class GlyphPixmaps
{
public:
    QPixmap get(const QString& ligature, const QColor& color, int size, qreal devicePixelRatio)
    {
        const QString key = ligature + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(size) + u'|'
            + QString::number(devicePixelRatio);
        auto found = pixmaps_.constFind(key);
        if (found == pixmaps_.constEnd())
            found = pixmaps_.insert(key, glyphIcon(ligature, color, size).pixmap(QSize(size, size), devicePixelRatio));
        return *found;
    }

private:
    QHash<QString, QPixmap> pixmaps_;
};

} // namespace zv
