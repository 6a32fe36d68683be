#pragma once

#include "core/theme/app_theme.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace zv {

// Draws the circular avatar picture: the image covering the circle, or the placeholder (initials on the
// name's colour, or a person icon on the surface colour when there is no name). Shared by the avatar view
// and the mention pills.
class AvatarPainter
{
public:
    AvatarPainter() = delete;

    static void paintImage(QPainter& painter, const QRectF& circle, const QImage& image, qreal opacity = 1.0);
    static void paintPlaceholder(QPainter& painter, const QRectF& circle, const std::optional<QString>& name,
                                 const AppThemeData& theme, qreal opacity = 1.0);
};

} // namespace zv
