#include "features/updates/prompt_button.h"

#include "shared/widgets/busy_spinner.h"
#include "features/updates/update_prompt_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {
constexpr int kIconSize = 18;
}

PromptButton::PromptButton(Style style, std::optional<UpdateIcons::Kind> icon, QWidget* parent)
    : QPushButton(parent)
    , style_(style)
    , iconKind_(icon)
    , icon_(new QLabel(this))
    , spinner_(new BusySpinner(16, Qt::white, this))
    , text_(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style == Style::filled ? 16 : 10, 0, style == Style::filled ? 16 : 10, 0);
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(icon_);
    row->addWidget(spinner_);
    row->addWidget(text_);
    row->addStretch();
    for (QWidget* part : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(text_)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setVisible(iconKind_.has_value());
    spinner_->hide();
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    text_->setFont(bold);
    setMinimumHeight(style == Style::filled ? 44 : 36);
    restyle();
}

void PromptButton::setLabel(const QString& label)
{
    label_ = label;
    if (!busy_)
        text_->setText(label);
    setAccessibleName(label);
    updateGeometry();
}

QString PromptButton::label() const
{
    return text_->text();
}

void PromptButton::setBusy(bool busy, const QString& busyLabel)
{
    busy_ = busy;
    setEnabled(!busy);
    spinner_->setVisible(busy);
    icon_->setVisible(!busy && iconKind_.has_value());
    text_->setText(busy ? busyLabel : label_);
    updateGeometry();
}

QSize PromptButton::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(0, minimumHeight()));
}

QSize PromptButton::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(0, minimumHeight()));
}

void PromptButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        restyle();
}

void PromptButton::restyle()
{
    const QColor primary = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor onPrimary = palette().color(QPalette::Active, QPalette::HighlightedText);
    QColor foreground = style_ == Style::filled ? onPrimary : primary;
    if (!isEnabled() && style_ == Style::text)
        foreground.setAlphaF(0.45);
    UpdatePromptStyle::setTextColor(text_, foreground);
    spinner_->setColor(foreground);
    if (iconKind_)
        icon_->setPixmap(UpdateIcons::pixmap(*iconKind_, kIconSize, foreground, devicePixelRatioF()));
    update();
}

void PromptButton::paintEvent(QPaintEvent*)
{
    const QColor primary = palette().color(QPalette::Active, QPalette::Highlight);
    QColor fill = Qt::transparent;
    if (style_ == Style::filled) {
        fill = underMouse() && isEnabled() ? primary.darker(112) : primary;
        if (!isEnabled())
            fill.setAlphaF(0.6);
    } else if (underMouse() && isEnabled()) {
        fill = primary;
        fill.setAlpha(28);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    if (hasFocus()) {
        painter.setPen(QPen(primary.lighter(130), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }
}

} // namespace zv
