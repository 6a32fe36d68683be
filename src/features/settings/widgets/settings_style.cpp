#include "features/settings/widgets/settings_style.h"

#include "core/theme/icon_glyph.h"

#include "core/theme/app_fonts.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace zv::settings {

PagePalette PagePalette::of(bool dark)
{
    if (dark)
        return {QColor::fromRgba(0xFF0F172A), QColor::fromRgba(0xFF1E293B), QColor::fromRgba(0xFF334155),
                QColor::fromRgba(0xFF94A3B8), QColor::fromRgba(0xFFFFFFFF)};
    return {QColor::fromRgba(0xFFF8FAFC), QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFE2E8F0),
            QColor::fromRgba(0xFF64748B), QColor::fromRgba(0xFF0F172A)};
}

QFont iconFont(int pixelSize)
{
    return iconGlyphFont(pixelSize);
}

void drawIcon(QPainter& painter, const QRectF& rect, char16_t glyph, const QColor& color, int pixelSize)
{
    drawIconGlyph(painter, rect, glyph, color, pixelSize);
}

QFont scaledFont(const TextStyle& style, const AppTextScaler& scaler)
{
    return style.toFont(scaler);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QString inlineText(const L10n* l10n, const QString& vi, const QString& en, const QString& km, const QString& zh)
{
    if (!l10n)
        return en;
    switch (l10n->language()) {
    case L10n::Language::vi:
        return vi;
    case L10n::Language::zh:
        return zh;
    case L10n::Language::km:
        return km;
    case L10n::Language::en:
        break;
    }
    return en;
}

} // namespace zv::settings

#include "features/settings/widgets/appearance_view.h"

#include <QPixmap>

namespace zv::settings {

QString pageSliderStyle(const AppearanceView& view)
{
    const QString primary = view.primary.name();
    const QString track = view.page.border.name();
    return QStringLiteral(
               "QSlider::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }"
               "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
               "QSlider::add-page:horizontal { background: %2; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %1; width: 18px; height: 18px; margin: -7px 0; border-radius: 9px; }")
        .arg(primary, track);
}

QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawIcon(painter, QRectF(0, 0, pixelSize, pixelSize), glyph, color, pixelSize);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace zv::settings
