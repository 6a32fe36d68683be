#include "features/create_group/create_group_widgets.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kBadgeRed(0xE5, 0x39, 0x35);

void drawLigature(QPainter& painter, const QRectF& box, const QString& ligature, const QColor& color, int pixelSize)
{
    QFont font(AppFonts::iconFontFamily());
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, ligature);
}

} // namespace

PillButton::PillButton(const QString& glyph, const QString& label, int height, bool floating, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), height_(height), floating_(floating)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PillButton::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void PillButton::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    if (busy && !spinTimer_)
        spinTimer_ = startTimer(16);
    if (!busy && spinTimer_) {
        killTimer(spinTimer_);
        spinTimer_ = 0;
    }
    update();
}

void PillButton::setFaded(bool faded)
{
    faded_ = faded;
    update();
}

QSize PillButton::sizeHint() const
{
    const QFontMetrics metrics(WidgetTheme::font(600, 14));
    const int shadow = floating_ ? 12 : 0;
    return QSize(metrics.horizontalAdvance(text()) + height_ + 28 + shadow, height_ + shadow);
}

void PillButton::timerEvent(QTimerEvent*)
{
    angle_ = (angle_ + 8) % 360;
    update();
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const int shadow = floating_ ? 6 : 0;
    const QRectF pill = QRectF(rect()).adjusted(shadow, shadow / 2.0, -shadow, -shadow * 1.5);
    const qreal radius = pill.height() / 2;
    if (floating_) {
        for (int i = 0; i < shadow; ++i) {
            QColor shade(0, 0, 0, 10 - i);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawRoundedRect(pill.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
        }
    }
    QColor fill = AppColors::primaryOf(theme);
    if (!isEnabled() && !busy_)
        fill = AppColors::textSecondary(theme);
    else if (faded_ && !busy_)
        fill.setAlphaF(0.85);
    if (isDown())
        fill = fill.darker(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::textPrimary(theme), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }

    const QFont font = WidgetTheme::font(600, 14);
    const QFontMetricsF metrics(font);
    const qreal iconSide = 20;
    const qreal content = iconSide + 8 + metrics.horizontalAdvance(text());
    const qreal left = pill.center().x() - content / 2;
    const QRectF icon(left, pill.center().y() - iconSide / 2, iconSide, iconSide);
    if (busy_) {
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(icon.adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
    } else {
        drawLigature(painter, icon, glyph_, Qt::white, 20);
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(icon.right() + 8, pill.top(), metrics.horizontalAdvance(text()) + 2, pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

ChoiceChip::ChoiceChip(const QString& glyph, const QString& label, QWidget* parent, std::optional<QColor> checkedColor)
    : QAbstractButton(parent), glyph_(glyph), checkedColor_(checkedColor)
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ChoiceChip::sizeHint() const
{
    const QFontMetrics metrics(WidgetTheme::font(500, 13.5));
    return QSize(metrics.horizontalAdvance(text()) + 18 + 8 + 28, 36);
}

void ChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor accent = checkedColor_.value_or(AppColors::primaryOf(theme));
    const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = AppColors::surface(theme);
    QColor edge = AppColors::border(theme);
    QColor content = AppColors::textPrimary(theme);
    if (isChecked()) {
        fill = accent;
        fill.setAlphaF(0.14);
        edge = accent;
        content = accent;
    }
    painter.setPen(QPen(edge, hasFocus() ? 2 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(chip, 10, 10);
    const QRectF icon(chip.left() + 12, chip.center().y() - 9, 18, 18);
    drawLigature(painter, icon, glyph_, isChecked() ? accent : AppColors::textSecondary(theme), 18);
    painter.setFont(WidgetTheme::font(isChecked() ? 600 : 500, 13.5));
    painter.setPen(content);
    painter.drawText(QRectF(icon.right() + 8, chip.top(), chip.right() - icon.right() - 8, chip.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

GroupAvatarButton::GroupAvatarButton(int size, QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void GroupAvatarButton::setImageBytes(const QByteArray& bytes)
{
    image_ = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    update();
}

void GroupAvatarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(0.6);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (!image_.isNull()) {
        painter.setClipPath(clip);
        const QSizeF covered = QSizeF(image_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(circle.center().x() - covered.width() / 2, circle.center().y() - covered.height() / 2,
                            covered.width(), covered.height());
        painter.drawImage(target, image_);
        painter.setClipping(false);
    } else {
        QColor tint = AppColors::primaryOf(theme);
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
        drawLigature(painter, circle, u"add_a_photo"_s, AppColors::primaryOf(theme), 26);
    }
    QColor ring = AppColors::primaryOf(theme);
    ring.setAlphaF(hasFocus() ? 0.9 : 0.35);
    painter.setPen(QPen(ring, hasFocus() ? 2 : 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
}

RemoveBadgeButton::RemoveBadgeButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Xóa ảnh"_s);
}

void RemoveBadgeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.setPen(QPen(AppColors::surface(theme), 2));
    painter.setBrush(kBadgeRed);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    drawLigature(painter, QRectF(rect()), u"close"_s, Qt::white, 14);
}

} // namespace zv
