#include "features/sign_in/widgets/sso_widgets.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "features/sign_in/widgets/login_style.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zv::sign_in {

namespace {

constexpr int kCardHeight = 76;
constexpr int kShadow = 6;

} // namespace

// --- SsoCard ------------------------------------------------------------------------------------------------

SsoCard::SsoCard(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kCardHeight + kShadow);
}

void SsoCard::setTexts(const QString& title, const QString& subtitle)
{
    title_ = title;
    subtitle_ = subtitle;
    setText(title);
    setAccessibleDescription(subtitle);
    update();
}

QSize SsoCard::sizeHint() const
{
    return QSize(360, kCardHeight + kShadow);
}

void SsoCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool organisation = kind_ == Kind::organisation;
    const QRectF card(0.5, 0.5, width() - 1.0, kCardHeight - 1.0);
    if (organisation) {
        // A soft shadow under the card.
        for (int i = kShadow; i > 0; --i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(palette::organisationEnd.red(), palette::organisationEnd.green(),
                                    palette::organisationEnd.blue(), 10));
            painter.drawRoundedRect(card.adjusted(2 + i, i, -2 - i, i), 16, 16);
        }
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, palette::organisationStart);
        gradient.setColorAt(1, palette::organisationEnd);
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
    } else {
        painter.setBrush(palette::publicCard);
        painter.setPen(QPen(withAlpha(palette::publicOutline, 0.7), 1.2));
    }
    painter.drawRoundedRect(card, 16, 16);
    if (underMouse() || hasFocus()) {
        painter.setPen(hasFocus() ? QPen(withAlpha(palette::white, 0.8), 2) : Qt::NoPen);
        painter.setBrush(withAlpha(palette::white, 0.08));
        painter.drawRoundedRect(card, 16, 16);
    }

    const QRectF badge(16, (kCardHeight - 44) / 2.0, 44, 44);
    painter.setPen(Qt::NoPen);
    painter.setBrush(organisation ? palette::white : withAlpha(palette::publicOutline, 0.18));
    painter.drawEllipse(badge);
    drawIconGlyph(painter, badge, organisation ? glyph::verifiedUser : glyph::globe,
                  organisation ? palette::organisationStart : palette::publicOutline, 24);

    const qreal textLeft = badge.right() + 14;
    const qreal textWidth = width() - textLeft - 44;
    const QFont titleFont = WidgetTheme::font(700, organisation ? 16 : 15);
    const QFont subtitleFont = WidgetTheme::font(400, 12);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const qreal blockHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    const qreal top = (kCardHeight - blockHeight) / 2.0;
    painter.setFont(titleFont);
    painter.setPen(palette::white);
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, int(textWidth)));
    painter.setFont(subtitleFont);
    painter.setPen(organisation ? withAlpha(palette::white, 0.9) : palette::publicSubtitle);
    painter.drawText(QRectF(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, int(textWidth)));
    drawIconGlyph(painter, QRectF(width() - 40, 0, 28, kCardHeight), glyph::chevronRight,
                  organisation ? palette::white : palette::publicSubtitle, 24);
}

// --- SectionDivider -----------------------------------------------------------------------------------------

SectionDivider::SectionDivider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(20);
}

void SectionDivider::setText(const QString& text)
{
    text_ = text;
    update();
}

QSize SectionDivider::sizeHint() const
{
    return QSize(320, 20);
}

void SectionDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    QFont font = WidgetTheme::font(600, 11, 0);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    painter.setFont(font);
    const int textWidth = std::min(QFontMetrics(font).horizontalAdvance(text_), width() - 60);
    const int textLeft = (width() - textWidth) / 2;
    const int middle = height() / 2;
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.drawLine(0, middle, textLeft - 14, middle);
    painter.drawLine(textLeft + textWidth + 14, middle, width(), middle);
    painter.setPen(AppColors::textSecondary(theme));
    painter.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignCenter,
                     QFontMetrics(font).elidedText(text_, Qt::ElideRight, textWidth));
}

// --- RegistrationNotice -------------------------------------------------------------------------------------

RegistrationNotice::RegistrationNotice(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(46, 12, 14, 12);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    QFont font = WidgetTheme::font(400, 13);
    label_->setFont(font);
    row->addWidget(label_);
    applyColors();
}

void RegistrationNotice::setText(const QString& text)
{
    label_->setText(text);
}

QString RegistrationNotice::text() const
{
    return label_->text();
}

void RegistrationNotice::applyColors()
{
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText,
                     WidgetTheme::isDark(this) ? palette::noticeDarkText : palette::noticeLightText);
    label_->setPalette(palette);
}

void RegistrationNotice::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

void RegistrationNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = WidgetTheme::isDark(this);
    painter.setPen(QPen(withAlpha(palette::noticeBlue, 0.6), 1));
    painter.setBrush(dark ? palette::noticeDarkFill : palette::noticeLightFill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    drawIconGlyph(painter, QRectF(12, 10, 24, 24), glyph::info, palette::noticeBlue, 20);
}

} // namespace zv::sign_in
