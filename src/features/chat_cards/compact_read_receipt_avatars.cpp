#include "features/chat_cards/compact_read_receipt_avatars.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

QString CompactReadReceiptAvatars::moreText(int readers)
{
    return readers > kShown ? u"+"_s + QString::number(readers - kShown) : QString();
}

QFont CompactReadReceiptAvatars::moreFont()
{
    return WidgetTheme::font(600, 10, 0);
}

CompactReadReceiptAvatars::Row CompactReadReceiptAvatars::layout(int readers, const QPointF& at)
{
    Row row;
    if (readers <= 0)
        return row;
    const int shown = std::min(readers, kShown);
    for (int i = 0; i < shown; ++i)
        row.circles.push_back(QRectF(at.x() + i * kStep, at.y(), kAvatarSize, kAvatarSize));
    qreal right = row.circles.back().right();
    row.more = moreText(readers);
    if (!row.more.isEmpty()) {
        const qreal width = QFontMetricsF(moreFont()).horizontalAdvance(row.more);
        row.moreRect = QRectF(right + kMoreGap, at.y(), width, kAvatarSize);
        right = row.moreRect.right();
    }
    row.bounds = QRectF(at.x(), at.y(), right - at.x(), kAvatarSize);
    return row;
}

QColor CompactReadReceiptAvatars::ringColor(const AppThemeData& theme)
{
    return theme.isDark() ? QColor(0x13171F) : QColor(Qt::white);
}

void CompactReadReceiptAvatars::paint(QPainter& painter, const Row& row, std::span<const Reader> readers,
    ListAvatarPainter& avatars, const AppThemeData& theme, qreal devicePixelRatio)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const size_t count = std::min(row.circles.size(), readers.size());
    for (size_t i = 0; i < count; ++i) {
        const QRectF circle = row.circles[i];
        painter.setPen(Qt::NoPen);
        painter.setBrush(ringColor(theme));
        painter.drawEllipse(circle.adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth));
        avatars.paint(painter, circle, readers[i].avatarUrl, readers[i].displayName, theme, devicePixelRatio);
    }
    if (!row.more.isEmpty()) {
        painter.setFont(moreFont());
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(row.moreRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.more);
    }
    painter.restore();
}

CompactReadReceiptAvatars::CompactReadReceiptAvatars(QWidget* parent)
    : QWidget(parent)
    , avatars_(new ListAvatarPainter(this))
{
    setObjectName(u"compact_read_receipt_avatars"_s);
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"Xác nhận đọc"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(avatars_, &ListAvatarPainter::pictureArrived, this, qOverload<>(&QWidget::update));
    setVisible(false);
}

void CompactReadReceiptAvatars::setReaders(const QList<ReadReceiptInfo>& readers)
{
    readers_.clear();
    readers_.reserve(readers.size());
    for (const ReadReceiptInfo& reader : readers)
        readers_.push_back(Reader{reader.displayName, reader.avatarUrl});
    // An empty row takes no space.
    setVisible(!readers_.empty());
    updateGeometry();
    update();
}

QSize CompactReadReceiptAvatars::sizeHint() const
{
    if (readers_.empty())
        return QSize(0, 0);
    const QRectF bounds = layout(int(readers_.size()), QPointF(kRingWidth, kRingWidth)).bounds;
    return QSize(int(std::ceil(bounds.right() + kRingWidth)), int(std::ceil(bounds.bottom() + kRingWidth)));
}

void CompactReadReceiptAvatars::paintEvent(QPaintEvent*)
{
    if (readers_.empty())
        return;
    QPainter painter(this);
    const Row row = layout(int(readers_.size()), QPointF(kRingWidth, kRingWidth));
    paint(painter, row, readers_, *avatars_, WidgetTheme::of(this), devicePixelRatioF());
}

void CompactReadReceiptAvatars::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        onTap_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace zv
