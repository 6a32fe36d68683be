#include "shared/widgets/shaped_text_cache.h"

#include <QFontMetrics>
#include <QPainter>

namespace zv {

const QStaticText& ShapedTextCache::shaped(const QString& text, const QFont& font, int width, Qt::TextElideMode mode)
{
    const QString key = text + u'\x1f' + QString::number(width) + u'\x1f' + QString::number(int(mode)) + u'\x1f'
        + font.key();
    if (const auto found = texts_.find(key); found != texts_.end())
        return found->second;
    if (texts_.size() >= kLimit)
        texts_.clear();
    QStaticText laidOut(QFontMetrics(font).elidedText(text, mode, width));
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.prepare(QTransform(), font);
    return texts_.emplace(key, std::move(laidOut)).first->second;
}

void ShapedTextCache::draw(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
    Qt::TextElideMode mode)
{
    painter.setFont(font);
    const QStaticText& laidOut = shaped(text, font, int(box.width()), mode);
    painter.drawStaticText(QPointF(box.left(), box.center().y() - laidOut.size().height() / 2), laidOut);
}

} // namespace zv
