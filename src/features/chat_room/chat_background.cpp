#include "features/chat_room/chat_background.h"

#include "shared/widgets/chat_wallpaper_painter.h"

#include <QPainter>

#include <algorithm>

namespace zv {

namespace {

QImage blankLayer(const QSize& size, qreal devicePixelRatio)
{
    QImage layer(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio);
    layer.fill(Qt::transparent);
    return layer;
}

} // namespace

std::optional<QImage> renderChatBackground(const QSize& size, qreal devicePixelRatio,
                                           const AppearanceSettings& settings, bool dark)
{
    if (size.isEmpty())
        return std::nullopt;
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    const std::optional<QByteArray> bytes = settings.customWallpaperBytes();
    if (bytes && !bytes->isEmpty()) {
        QImage layer = blankLayer(size, devicePixelRatio);
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect, QColor::fromRgba(dark ? 0xFF0F172A : 0xFFEBF1F7));
        painter.setOpacity(std::clamp(settings.customWallpaperOpacity, 0.05, 1.0));
        ChatWallpaperPainter::drawCover(painter, rect, QImage::fromData(*bytes));
        painter.end();
        if (settings.customWallpaperBlur > 0)
            return ChatWallpaperPainter::blurred(layer, settings.customWallpaperBlur * devicePixelRatio);
        return layer;
    }
    const std::optional<QBrush> fill = ChatWallpaperPainter::presetFill(settings.currentWallpaper(), dark, rect);
    if (!fill)
        return std::nullopt;
    QImage layer = blankLayer(size, devicePixelRatio);
    QPainter painter(&layer);
    painter.fillRect(rect, *fill);
    return layer;
}

ChatBackground::ChatBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat_background"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatBackground::setAppearance(const AppearanceSettings& settings, bool dark)
{
    if (settings == settings_ && dark == dark_ && layer_)
        return;
    settings_ = settings;
    dark_ = dark;
    rebuild();
}

bool ChatBackground::hasLayer() const
{
    return layer_.has_value();
}

void ChatBackground::rebuild()
{
    layer_ = renderChatBackground(size(), devicePixelRatioF(), settings_, dark_);
    update();
}

void ChatBackground::paintEvent(QPaintEvent*)
{
    if (!layer_)
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), *layer_);
}

void ChatBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

} // namespace zv
