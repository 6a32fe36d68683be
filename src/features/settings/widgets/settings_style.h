#pragma once

#include "core/l10n/l10n.h"
#include "core/theme/app_text_scaler.h"
#include "core/theme/text_style.h"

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

// Glyphs of the icon font the pages draw their icons with.
namespace icon {
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t brightness = 0xe3ab;
inline constexpr char16_t brightnessAuto = 0xe1ab;
inline constexpr char16_t lightMode = 0xe518;
inline constexpr char16_t darkMode = 0xe51c;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t textFields = 0xe262;
inline constexpr char16_t formatSize = 0xe245;
inline constexpr char16_t colorLens = 0xe3b7;
inline constexpr char16_t wallpaper = 0xe1bc;
inline constexpr char16_t roundedCorner = 0xe920;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t radioUnchecked = 0xe836;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t addPhoto = 0xe43e;
inline constexpr char16_t upload = 0xe2c6;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t photoLibrary = 0xe413;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t restore = 0xe8b3;
inline constexpr char16_t brokenImage = 0xe3ad;
inline constexpr char16_t close = 0xe5cd;
} // namespace icon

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
