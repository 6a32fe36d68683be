#include "features/sign_in/widgets/login_form_widgets.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "features/sign_in/widgets/login_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zv::sign_in {

namespace {

constexpr int kFieldHeight = 52;

QColor primaryOf(const QWidget* widget)
{
    return AppColors::primaryOf(WidgetTheme::of(widget));
}

} // namespace

// --- AuthToggle ---------------------------------------------------------------------------------------------

AuthToggle::AuthToggle(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    slide_.setDuration(200);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fill_ = value.toDouble();
        update();
    });
}

void AuthToggle::setLabels(const QString& login, const QString& registerText)
{
    login_ = login;
    register_ = registerText;
    update();
}

void AuthToggle::setLoginMode(bool loginMode)
{
    if (loginMode == loginMode_)
        return;
    loginMode_ = loginMode;
    slide_.stop();
    slide_.setStartValue(fill_);
    slide_.setEndValue(loginMode ? 0.0 : 1.0);
    if (isVisible())
        slide_.start();
    else
        fill_ = loginMode ? 0.0 : 1.0;
    update();
}

QRect AuthToggle::segmentRect(bool login) const
{
    const int half = width() / 2;
    return login ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

QSize AuthToggle::sizeHint() const
{
    return QSize(320, 48);
}

void AuthToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(bar, 14, 14);

    const qreal half = width() / 2.0;
    const QRectF thumb(4 + fill_ * (half - 4), 4, half - 4, height() - 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::primaryOf(theme));
    painter.drawRoundedRect(thumb, 11, 11);

    painter.setFont(WidgetTheme::font(600, 15));
    const QColor selected = palette::white;
    const QColor other = AppColors::textSecondary(theme);
    painter.setPen(loginMode_ ? selected : other);
    painter.drawText(segmentRect(true), Qt::AlignCenter, login_);
    painter.setPen(loginMode_ ? other : selected);
    painter.drawText(segmentRect(false), Qt::AlignCenter, register_);
}

void AuthToggle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool login = event->position().x() < width() / 2.0;
    setLoginMode(login);
    emit modeChosen(login);
}

// --- LoginTextField -----------------------------------------------------------------------------------------

LoginTextField::LoginTextField(char16_t leadingGlyph, QWidget* parent)
    : QWidget(parent)
    , glyph_(leadingGlyph)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    box_ = new QWidget(this);
    box_->setFixedHeight(kFieldHeight);
    box_->installEventFilter(this);
    row_ = new QHBoxLayout(box_);
    row_->setContentsMargins(48, 0, 6, 0);
    row_->setSpacing(4);
    edit_ = new QLineEdit(box_);
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setFont(WidgetTheme::font(400, 15));
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    edit_->installEventFilter(this);
    row_->addWidget(edit_, 1);
    column->addWidget(box_);
    error_ = new QLabel(this);
    error_->setFont(WidgetTheme::font(400, 12));
    error_->setWordWrap(true);
    error_->setContentsMargins(16, 0, 16, 0);
    error_->hide();
    column->addWidget(error_);
}

void LoginTextField::addTrailing(QWidget* widget)
{
    widget->setParent(box_);
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void LoginTextField::setError(const QString& error)
{
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, VanuColors::defaultsFor(WidgetTheme::of(this).brightness).error);
    error_->setPalette(palette);
    box_->update();
}

QString LoginTextField::error() const
{
    return error_->text();
}

bool LoginTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        box_->update();
    if (watched != box_ || event->type() != QEvent::Paint)
        return QWidget::eventFilter(watched, event);
    QPainter painter(box_);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    QColor outline = AppColors::border(theme);
    if (!error_->text().isEmpty())
        outline = VanuColors::defaultsFor(theme.brightness).error;
    else if (edit_->hasFocus())
        outline = AppColors::primaryOf(theme);
    painter.setPen(QPen(outline, edit_->hasFocus() ? 1.6 : 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(QRectF(box_->rect()).adjusted(0.8, 0.8, -0.8, -0.8), 14, 14);
    drawIconGlyph(painter, QRectF(12, 0, 28, box_->height()), glyph_, AppColors::textSecondary(theme), 22);
    return false;
}

// --- LoginButton --------------------------------------------------------------------------------------------

LoginButton::LoginButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    ring_ = new BusySpinner(22, palette::white, this);
    ring_->hide();
}

void LoginButton::setLoading(bool loading)
{
    loading_ = loading;
    setEnabled(!loading);
    ring_->setVisible(loading);
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
    update();
}

QSize LoginButton::sizeHint() const
{
    return QSize(320, 56);
}

void LoginButton::paintEvent(QPaintEvent*)
{
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = primaryOf(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() || loading_ ? primary : withAlpha(primary, 0.5));
    if (underMouse() && isEnabled())
        painter.setBrush(primary.lighter(110));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(palette::white, 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), height() / 2.0 - 3, height() / 2.0 - 3);
    }
    if (loading_)
        return;
    const QFont font = WidgetTheme::font(700, 18);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    constexpr int kArrow = 22;
    constexpr int kGap = 8;
    const int left = (width() - textWidth - kGap - kArrow) / 2;
    painter.setFont(font);
    painter.setPen(palette::white);
    painter.drawText(QRect(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    drawIconGlyph(painter, QRectF(left + textWidth + kGap, 0, kArrow, height()), glyph::arrowForward,
                  palette::white, kArrow);
}

// --- TextLink -----------------------------------------------------------------------------------------------

TextLink::TextLink(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
}

QFont TextLink::textFont() const
{
    QFont font = WidgetTheme::font(weight_, pixelSize_);
    font.setUnderline(underlined_);
    return font;
}

QSize TextLink::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    int width = metrics.horizontalAdvance(text()) + 8;
    if (leading_)
        width += pixelSize_ + 10;
    if (trailing_)
        width += pixelSize_ + 10;
    return QSize(width, std::max(32, metrics.height() + 10));
}

void TextLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    QColor color = tone_ == Tone::primary ? AppColors::primaryOf(theme) : AppColors::textSecondary(theme);
    if (underMouse())
        color = color.lighter(115);
    const int glyphSize = pixelSize_ + 6;
    int x = 4;
    if (leading_) {
        drawIconGlyph(painter, QRectF(x, 0, glyphSize, height()), leading_, color, glyphSize);
        x += glyphSize + 4;
    }
    const QFont font = textFont();
    painter.setFont(font);
    painter.setPen(color);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + 4;
    if (trailing_)
        drawIconGlyph(painter, QRectF(x, 0, glyphSize, height()), trailing_, color, glyphSize);
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(color, 0.5), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

} // namespace zv::sign_in
