#include "features/settings/widgets/settings_components.h"

#include "features/settings/widgets/settings_style.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv::settings {

// --- PageAppBar ----------------------------------------------------------------------------------------

PageAppBar::PageAppBar(QWidget* parent)
    : QWidget(parent)
    , back_(new QToolButton(this))
    , title_(new QLabel(this))
{
    setFixedHeight(56);
    setProperty("zvRole", u"appBar"_s);
    back_->setText(QString(QChar(glyph::arrowBack)));
    back_->setFont(iconFont(24));
    back_->setFixedSize(40, 40);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setToolTip(u"Quay lại"_s);
    back_->setAutoRaise(true);
    connect(back_, &QToolButton::clicked, this, &PageAppBar::backClicked);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(back_);
    row->addWidget(title_, 1);
}

void PageAppBar::setTitle(const QString& title, const QFont& font)
{
    title_->setText(title);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    title_->setFont(bold);
}

void PageAppBar::setColors(const QColor& background, const QColor& foreground)
{
    setBackground(QBrush(background));
    foreground_ = foreground;
    // The application sheet colours app bar texts; these widgets carry their own colours per page.
    const QString color = u"color: %1; background: transparent;"_s.arg(foreground.name(QColor::HexArgb));
    title_->setStyleSheet(color);
    back_->setStyleSheet(u"QToolButton { %1 border: none; border-radius: 20px; }"
                         u"QToolButton:hover { background: rgba(255, 255, 255, 30); }"_s.arg(color));
}

void PageAppBar::setBackground(const QBrush& background)
{
    background_ = background;
    update();
}

void PageAppBar::setBackVisible(bool visible)
{
    back_->setVisible(visible);
}

void PageAppBar::setTrailing(QWidget* widget)
{
    if (trailing_)
        trailing_->deleteLater();
    trailing_ = widget;
    if (widget)
        static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignVCenter);
}

void PageAppBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

// --- SettingsCard --------------------------------------------------------------------------------------

SettingsCard::SettingsCard(QWidget* parent, double radius)
    : QFrame(parent)
    , radius_(radius)
{
}

void SettingsCard::setColors(const QColor& surface, const QColor& border, double borderWidth)
{
    surface_ = surface;
    border_ = border;
    borderWidth_ = borderWidth;
    update();
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = borderWidth_ / 2.0;
    const QRectF shape = QRectF(rect()).adjusted(half, half, -half, -half);
    painter.setPen(QPen(border_, borderWidth_));
    painter.setBrush(surface_);
    painter.drawRoundedRect(shape, radius_, radius_);
}

// --- SettingsTileGroup ---------------------------------------------------------------------------------

SettingsTileGroup::SettingsTileGroup(QWidget* parent)
    : SettingsCard(parent, 16)
    , rows_(new QVBoxLayout(this))
{
    rows_->setContentsMargins(1, 1, 1, 1);
    rows_->setSpacing(0);
}

void SettingsTileGroup::addRow(QWidget* row)
{
    if (rows_->count() > 0) {
        auto* divider = new QFrame(this);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        dividers_.append(divider);
        rows_->addWidget(divider);
    }
    rows_->addWidget(row);
}

void SettingsTileGroup::setColors(const QColor& surface, const QColor& border)
{
    SettingsCard::setColors(surface, border);
    for (QFrame* divider : dividers_) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, border);
        divider->setPalette(palette);
    }
}

// --- SectionHeader -------------------------------------------------------------------------------------

SectionHeader::SectionHeader(char16_t glyph, const QString& title, QWidget* parent)
    : QWidget(parent)
    , icon_(new QLabel(QString(QChar(glyph)), this))
    , title_(new QLabel(title, this))
{
    icon_->setFont(iconFont(20));
    icon_->setFixedWidth(22);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(icon_);
    row->addWidget(title_, 1);
}

void SectionHeader::refresh(const QColor& iconColor, const QColor& textColor, const QFont& font)
{
    setTextColor(icon_, iconColor);
    setTextColor(title_, textColor);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    title_->setFont(bold);
}

// --- ChoiceRow -----------------------------------------------------------------------------------------

ChoiceRow::ChoiceRow(char16_t glyph, const QString& title, const QString& subtitle, Trailing trailing, QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , trailing_(trailing)
    , title_(new QLabel(title, this))
    , subtitle_(new QLabel(subtitle, this))
    , mark_(new QWidget(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    if (glyph_) {
        icon_ = new QLabel(QString(QChar(glyph_)), this);
        icon_->setFont(iconFont(22));
        icon_->setFixedWidth(24);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    mark_->setFixedSize(trailing_ == Trailing::none ? QSize(0, 0) : QSize(24, 24));
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
}

void ChoiceRow::setTrailingWidget(QWidget* widget)
{
    static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignVCenter);
}

void ChoiceRow::refresh(bool selected, const QColor& primary, const QColor& text, const QColor& secondary,
                        const QFont& titleFont, const QFont& subtitleFont, bool emphasiseTitle)
{
    selected_ = selected;
    primary_ = primary;
    secondary_ = secondary;
    if (icon_)
        setTextColor(icon_, selected ? primary : secondary);
    QFont title = titleFont;
    title.setWeight(selected ? QFont::Bold : QFont::Medium);
    title_->setFont(title);
    setTextColor(title_, selected && emphasiseTitle ? primary : text);
    subtitle_->setFont(subtitleFont);
    setTextColor(subtitle_, secondary);
    update();
}

void ChoiceRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void ChoiceRow::paintEvent(QPaintEvent*)
{
    if (trailing_ == Trailing::none)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(mark_->geometry());
    if (trailing_ == Trailing::radio) {
        const QPointF centre = box.center();
        painter.setPen(QPen(selected_ ? primary_ : secondary_, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 9, 9);
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(primary_);
            painter.drawEllipse(centre, 5, 5);
        }
        return;
    }
    drawIcon(painter, box, selected_ ? glyph::checkCircle : glyph::radioUnchecked, selected_ ? primary_ : secondary_, 22);
}

void paintSoftShadow(QPainter& painter, const QRectF& card, double radius, const QColor& color, int spread)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = spread; i > 0; --i) {
        QColor layer = color;
        layer.setAlphaF(color.alphaF() * (1.0f - static_cast<float>(i) / static_cast<float>(spread + 1)) /
                        static_cast<float>(spread) * 2.0f);
        painter.setBrush(layer);
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    painter.restore();
}

} // namespace zv::settings
