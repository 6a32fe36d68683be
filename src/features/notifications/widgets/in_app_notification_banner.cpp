#include "features/notifications/widgets/in_app_notification_banner.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRadius = 16;

// The text cut to at most two lines of `width`, the second ending in an ellipsis when it does not fit.
QString twoLines(const QString& text, const QFont& font, int width)
{
    if (width <= 0)
        return text;
    QString flat = text;
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return flat;
    }
    first.setLineWidth(width);
    const int cut = first.textLength();
    layout.endLayout();
    if (cut >= flat.size())
        return flat;
    const QString rest = QFontMetrics(font).elidedText(flat.mid(cut).trimmed(), Qt::ElideRight, width);
    return flat.left(cut).trimmed() + u'\n' + rest;
}

} // namespace

InAppNotificationBanner::InAppNotificationBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"InAppNotificationBanner"_s);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kShadow + 12, kShadow + 10, kShadow + 8, kShadow + 10);
    row->setSpacing(12);

    avatar_ = new VanuAvatar(kAvatarSize, this);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    title_ = new QLabel(this);
    title_->setObjectName(u"BannerTitle"_s);
    title_->setTextFormat(Qt::PlainText);
    chip_ = new QLabel(this);
    chip_->setObjectName(u"BannerRoomChip"_s);
    chip_->setTextFormat(Qt::PlainText);
    chip_->setContentsMargins(6, 1, 6, 1);
    top->addWidget(title_, 0);
    top->addWidget(chip_, 0);
    top->addStretch(1);
    column->addLayout(top);
    body_ = new QLabel(this);
    body_->setObjectName(u"BannerBody"_s);
    body_->setTextFormat(Qt::PlainText);
    column->addWidget(body_);
    row->addLayout(column, 1);

    close_ = new QToolButton(this);
    close_->setObjectName(u"BannerClose"_s);
    close_->setText(u"✕"_s);
    close_->setAccessibleName(u"Đóng thông báo"_s);
    close_->setToolTip(u"Đóng thông báo"_s);
    close_->setFixedSize(28, 28);
    close_->setAutoRaise(true);
    close_->setCursor(Qt::ArrowCursor);
    row->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QToolButton::clicked, this, &InAppNotificationBanner::closeRequested);

    setMaximumHeight(kMaxHeight + 2 * kShadow);
    applyTheme();
}

void InAppNotificationBanner::setItem(const InAppNotification& item)
{
    item_ = item;
    const QString title = item.title.isEmpty() ? item.senderName : item.title;
    avatar_->setAvatarUrl(item.avatarUrl);
    avatar_->setName(title);
    const bool chip = item.roomName && !item.roomName->isEmpty() && *item.roomName != title;
    chip_->setVisible(chip);
    elideTexts();
}

void InAppNotificationBanner::elideTexts()
{
    const QString title = item_.title.isEmpty() ? item_.senderName : item_.title;
    const int textWidth = width() - 2 * kShadow - 12 - kAvatarSize - 12 - 12 - 28 - 8;
    if (chip_->isVisible()) {
        const QString room = item_.roomName.value_or(QString());
        chip_->setText(chip_->fontMetrics().elidedText(room, Qt::ElideRight, std::max(40, textWidth / 2)));
    }
    const int titleWidth = textWidth - (chip_->isVisible() ? chip_->sizeHint().width() + 6 : 0);
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, std::max(20, titleWidth)));
    body_->setText(twoLines(item_.body, body_->font(), std::max(20, textWidth)));
}

void InAppNotificationBanner::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QFont titleFont = WidgetTheme::font(QFont::Bold, 14);
    title_->setFont(titleFont);
    chip_->setFont(WidgetTheme::font(QFont::DemiBold, 11));
    body_->setFont(WidgetTheme::font(QFont::Normal, 13));
    const QColor primary = AppColors::primaryOf(theme);
    QColor chipFill = primary;
    chipFill.setAlphaF(0.14);
    title_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    chip_->setStyleSheet(u"color: %1; background: %2; border-radius: 8px;"_s.arg(primary.name(), chipFill.name(QColor::HexArgb)));
    body_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    close_->setStyleSheet(u"QToolButton { color: %1; border: none; border-radius: 14px; font-size: 14px; }"
                          u"QToolButton:hover { background: %2; }"_s
                              .arg(AppColors::textSecondary(theme).name(), chipFill.name(QColor::HexArgb)));
    update();
}

void InAppNotificationBanner::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    // A soft shadow: a few widening rounded rings of fading black.
    for (int i = kShadow; i > 0; --i) {
        QColor shade(0, 0, 0, static_cast<int>(40.0 * (kShadow - i + 1) / (kShadow * kShadow)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), kRadius + i, kRadius + i);
    }
    QColor surface = AppColors::surface(theme);
    surface.setAlphaF(0.96);
    QColor border = AppColors::primaryOf(theme);
    border.setAlphaF(0.5);
    painter.setBrush(surface);
    painter.setPen(QPen(border, 1.5));
    painter.drawRoundedRect(card, kRadius, kRadius);
}

void InAppNotificationBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideTexts();
}

void InAppNotificationBanner::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressAt_ = event->position().toPoint();
    }
}

void InAppNotificationBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    const int dy = event->position().toPoint().y() - pressAt_.y();
    if (dy < -12)
        emit closeRequested();
    else if (std::abs(dy) <= 12 && rect().contains(event->position().toPoint()))
        emit tapped();
}

void InAppNotificationBanner::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit hoverChanged(true);
}

void InAppNotificationBanner::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit hoverChanged(false);
}

void InAppNotificationBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

} // namespace zv
