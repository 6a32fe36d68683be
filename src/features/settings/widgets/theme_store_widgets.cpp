#include "features/settings/widgets/theme_store_widgets.h"

#include "core/theme/app_typography.h"
#include "core/theme/vanu_colors.h"
#include "features/settings/widgets/settings_components.h"
#include "features/settings/widgets/settings_style.h"

#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::settings {

namespace {

QLinearGradient twoColours(const VanuThemePreset& preset, const QPointF& from, const QPointF& to)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, preset.gradient.value(0));
    gradient.setColorAt(1, preset.gradient.value(1, preset.gradient.value(0)));
    return gradient;
}

void pill(QPainter& painter, const QRectF& rect, const QBrush& brush)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

} // namespace

// --- ThemeStoreCard ------------------------------------------------------------------------------------

ThemeStoreCard::ThemeStoreCard(const VanuThemePreset& preset, QWidget* parent)
    : QAbstractButton(parent)
    , preset_(preset)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(preset.nameVi);
    setAccessibleName(preset.nameVi);
    setFixedSize(kWidth, kHeight);
    animation_.setDuration(300);
    animation_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        activeness_ = value.toDouble();
        update();
    });
}

QSize ThemeStoreCard::sizeHint() const
{
    return {kWidth, kHeight};
}

void ThemeStoreCard::refresh(bool active, const AppTextScaler& scaler)
{
    nameFont_ = AppTypography::labelSmall().withWeight(600).withSize(11).toFont(scaler);
    if (!initialised_) {
        initialised_ = true;
        active_ = active;
        activeness_ = active ? 1 : 0;
        update();
        return;
    }
    if (active == active_) {
        update();
        return;
    }
    active_ = active;
    animation_.stop();
    animation_.setStartValue(activeness_);
    animation_.setEndValue(active ? 1.0 : 0.0);
    animation_.start();
}

void ThemeStoreCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double kInset = 8; // room for the glow and the shadow
    const QRectF card = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    QColor glow = preset_.primary;
    glow.setAlphaF(static_cast<float>(0.45 * activeness_));
    paintSoftShadow(painter, card, 20, QColor(0, 0, 0, static_cast<int>(40 * (1 - activeness_))), 4);
    if (activeness_ > 0)
        paintSoftShadow(painter, card, 20, glow, 7);

    QPainterPath shape;
    shape.addRoundedRect(card, 20, 20);
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, preset_.background);
    ground.setColorAt(1, preset_.surface);
    painter.fillPath(shape, ground);

    painter.save();
    painter.setClipPath(shape);
    const QRectF header(card.left(), card.top(), card.width(), 32);
    painter.fillRect(header, twoColours(preset_, header.topLeft(), header.topRight()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 210));
    painter.drawEllipse(QPointF(header.left() + 14, header.center().y()), 5, 5);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawRoundedRect(QRectF(header.left() + 25, header.center().y() - 3, 44, 6), 3, 3);

    const double top = header.bottom() + 12;
    pill(painter, QRectF(card.left() + 10, top, 60, 18), preset_.tint);
    pill(painter, QRectF(card.right() - 10 - 50, top + 26, 50, 18), preset_.primary);
    pill(painter, QRectF(card.left() + 10, top + 52, 55, 18), preset_.tint);

    const QRectF footer(card.left(), card.bottom() - 38, card.width(), 38);
    QColor footerColour = preset_.surface;
    footerColour.setAlphaF(0.9f);
    painter.fillRect(footer, footerColour);
    painter.restore();

    const double checkSize = 18;
    QFont emojiFont = nameFont_;
    emojiFont.setPixelSize(std::max(12, nameFont_.pixelSize() + 2));
    painter.setFont(emojiFont);
    painter.setPen(preset_.textPrimary);
    const QRectF emojiRect(footer.left() + 8, footer.top(), 20, footer.height());
    painter.drawText(emojiRect, Qt::AlignCenter, preset_.emoji);
    const double nameRight = footer.right() - 8 - (active_ ? checkSize + 4 : 0);
    const QRectF nameRect(emojiRect.right() + 4, footer.top(), nameRight - emojiRect.right() - 4, footer.height());
    painter.setFont(nameFont_);
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(nameFont_).elidedText(preset_.nameVi, Qt::ElideRight, nameRect.width()));
    if (active_) {
        const QRectF check(footer.right() - 8 - checkSize, footer.center().y() - checkSize / 2, checkSize, checkSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(preset_.primary);
        painter.drawEllipse(check);
        drawIcon(painter, check, glyph::check, Qt::white, 13);
    }

    const double borderWidth = 3 * activeness_;
    if (borderWidth > 0.05) {
        QColor border = preset_.primary;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, borderWidth));
        painter.drawRoundedRect(card.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
                                20 - borderWidth / 2, 20 - borderWidth / 2);
    }
    if (underMouse() && !active_) {
        painter.setPen(Qt::NoPen);
        painter.fillPath(shape, QColor(255, 255, 255, 16));
    }
}

// --- ApplyThemeButton ----------------------------------------------------------------------------------

ApplyThemeButton::ApplyThemeButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ApplyThemeButton::refresh(const VanuThemePreset& preset, const QString& text, const QFont& font)
{
    preset_ = preset;
    font_ = font;
    font_.setWeight(QFont::Bold);
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize ApplyThemeButton::sizeHint() const
{
    return {QFontMetrics(font_).horizontalAdvance(text()) + 14 + 18 + 6 + 16, 36};
}

void ApplyThemeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0, 2, 0, -2);
    if (preset_.isDark())
        pill(painter, shape, twoColours(preset_, shape.topLeft(), shape.topRight()));
    else
        pill(painter, shape, QColor(255, 255, 255, isDown() ? 90 : (underMouse() ? 70 : 51)));
    const QRectF iconRect(shape.left() + 12, shape.top(), 18, shape.height());
    drawIcon(painter, iconRect, glyph::checkCircle, Qt::white, 18);
    painter.setFont(font_);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(iconRect.right() + 6, shape.top(), shape.right() - iconRect.right() - 6 - 12, shape.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- ThemeStoreHeader ----------------------------------------------------------------------------------

ThemeStoreHeader::ThemeStoreHeader(QWidget* parent)
    : QWidget(parent)
{
}

void ThemeStoreHeader::refresh(const VanuThemePreset& preset, const QString& title, const QString& appliedNotice,
                               const QColor& textColor, const QColor& mutedColor, const AppTextScaler& scaler)
{
    preset_ = preset;
    title_ = title;
    notice_ = appliedNotice;
    text_ = textColor;
    muted_ = mutedColor;
    scaler_ = scaler;
    setFixedHeight(sizeHint().height());
    update();
}

QSize ThemeStoreHeader::sizeHint() const
{
    const QFontMetricsF title(AppTypography::titleMedium().toFont(scaler_));
    const QFontMetricsF line(AppTypography::style(500, 13, 1.4, 0.05).toFont(scaler_));
    return {400, static_cast<int>(std::ceil(std::max(56.0, title.height() + 4 + line.height()) + 2 * 18))};
}

void ThemeStoreHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(QPointF(0, 0), QPointF(width(), height()));
    band.setColorAt(0, withAlpha(preset_.primary, 0.3));
    band.setColorAt(1, withAlpha(preset_.secondary, 0.15));
    painter.fillRect(rect(), band);

    const QRectF tile(20, (height() - 56) / 2.0, 56, 56);
    painter.setPen(Qt::NoPen);
    painter.setBrush(twoColours(preset_, tile.topLeft(), tile.bottomRight()));
    painter.drawRoundedRect(tile, 16, 16);
    QFont emoji = AppTypography::style(400, 26, 1.0, 0).toFont(AppTextScaler());
    painter.setFont(emoji);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter, preset_.emoji);

    const QFont titleFont = AppTypography::titleMedium().withWeight(700).toFont(scaler_);
    const QFont lineFont = AppTypography::style(500, 13, 1.4, 0.05).toFont(scaler_);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF lineMetrics(lineFont);
    const double left = tile.right() + 16;
    const double width = this->width() - left - 20;
    const double top = height() / 2.0 - (titleMetrics.height() + 4 + lineMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(text_);
    painter.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, width));
    const QString prefix = notice_ + u": "_s;
    const double lineTop = top + titleMetrics.height() + 4;
    painter.setFont(lineFont);
    painter.setPen(muted_);
    painter.drawText(QRectF(left, lineTop, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, prefix);
    QFont name = lineFont;
    name.setWeight(QFont::Bold);
    painter.setFont(name);
    painter.setPen(preset_.primary);
    const double prefixWidth = lineMetrics.horizontalAdvance(prefix);
    painter.drawText(QRectF(left + prefixWidth, lineTop, width - prefixWidth, lineMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(name).elidedText(preset_.nameVi, Qt::ElideRight, width - prefixWidth));
}

// --- ApplySuccessDialog --------------------------------------------------------------------------------

ApplySuccessDialog::ApplySuccessDialog(const VanuThemePreset& preset, const QString& appliedNotice,
                                       const AppTextScaler& scaler, QWidget* host)
    : QWidget(host)
    , preset_(preset)
    , notice_(appliedNotice)
    , scaler_(scaler)
    , done_(new QPushButton(u"Hoàn tất"_s, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    done_->setCursor(Qt::PointingHandCursor);
    done_->setFixedHeight(46);
    done_->setFont(AppTypography::labelLarge().withWeight(700).toFont(scaler));
    done_->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 23px; padding: 0 24px; }"
                         u"QPushButton:hover { background: %2; }"_s.arg(preset.primary.name(), preset.secondary.name()));
    connect(done_, &QPushButton::clicked, this, [this] {
        close();
        emit done();
    });
    host->installEventFilter(this);
    setGeometry(host->rect());
    show();
    raise();
    done_->setFocus();
}

QRectF ApplySuccessDialog::cardRect() const
{
    const double width = std::min(340.0, this->width() - 48.0);
    const double height = 80 + 18 + 50 + 8 + 22 + 6 + 30 + 22 + 46 + 2 * 28;
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

bool ApplySuccessDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ApplySuccessDialog::mousePressEvent(QMouseEvent* event)
{
    // A tap outside the card closes the dialog; the store stays.
    if (!cardRect().contains(event->position()))
        close();
}

void ApplySuccessDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 115));
    const QRectF card = cardRect();
    paintSoftShadow(painter, card, 24, withAlpha(preset_.primary, 0.5), 10);
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, preset_.surface);
    ground.setColorAt(1, preset_.background);
    painter.setPen(QPen(withAlpha(preset_.primary, 0.3), 2));
    painter.setBrush(ground);
    painter.drawRoundedRect(card, 24, 24);

    double y = card.top() + 28;
    const QRectF circle(card.center().x() - 40, y, 80, 80);
    painter.setPen(Qt::NoPen);
    painter.setBrush(twoColours(preset_, circle.topLeft(), circle.bottomRight()));
    painter.drawEllipse(circle);
    drawIcon(painter, circle, glyph::check, Qt::white, 46);
    y = circle.bottom() + 18;

    QFont emoji = AppTypography::style(400, 36, 1.0, 0).toFont(AppTextScaler());
    painter.setFont(emoji);
    painter.setPen(preset_.textPrimary);
    painter.drawText(QRectF(card.left(), y, card.width(), 50), Qt::AlignCenter, preset_.emoji);
    y += 50 + 8;
    painter.setFont(AppTypography::style(500, 13, 1.4, 0.05).toFont(scaler_));
    painter.setPen(preset_.textSecondary);
    painter.drawText(QRectF(card.left() + 20, y, card.width() - 40, 22), Qt::AlignCenter, notice_);
    y += 22 + 6;
    painter.setFont(AppTypography::style(800, 20, 1.3, 0).toFont(scaler_));
    painter.setPen(preset_.textPrimary);
    painter.drawText(QRectF(card.left() + 20, y, card.width() - 40, 30), Qt::AlignCenter, preset_.nameVi);
}

void ApplySuccessDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRectF card = cardRect();
    done_->setGeometry(QRectF(card.left() + 28, card.bottom() - 28 - 46, card.width() - 56, 46).toAlignedRect());
}

} // namespace zv::settings
