#pragma once

#include "core/l10n/l10n.h"
#include "core/theme/app_text_scaler.h"
#include "core/theme/text_style.h"
#include "shared/widgets/icon_glyphs.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace zv::settings {

// The appearance pages draw their own surfaces in a neutral palette that depends only on whether the
// application's theme is dark, not on the preset.
struct PagePalette
{
    QColor pageBackground;
    QColor cardSurface;
    QColor border;
    QColor secondaryText;
    QColor mainText;

    static PagePalette of(bool dark);
};

QFont iconFont(int pixelSize);
// Draws one icon glyph centred in `rect`.
void drawIcon(QPainter& painter, const QRectF& rect, char16_t glyph, const QColor& color, int pixelSize);

// A font of the type scale at the application's text scale.
QFont scaledFont(const TextStyle& style, const AppTextScaler& scaler);

// Sets the widget's text colour (its palette's WindowText and Text).
void setTextColor(QWidget* widget, const QColor& color);

// The text of the active catalogue's language: Vietnamese, Chinese, Khmer, else English (also when there is
// no catalogue).
QString inlineText(const L10n* l10n, const QString& vi, const QString& en, const QString& km, const QString& zh);

} // namespace zv::settings

#include <QIcon>

namespace zv::settings {

struct AppearanceView;

// The slider look of the appearance pages: the primary colour over a track in the page's border colour.
QString pageSliderStyle(const AppearanceView& view);

// An icon of one glyph, for buttons.
QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize);

} // namespace zv::settings
