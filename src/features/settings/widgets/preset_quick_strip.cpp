#include "features/settings/widgets/preset_quick_strip.h"

#include "core/theme/app_typography.h"
#include "features/settings/widgets/settings_components.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::settings {

namespace {

constexpr int kStripHeight = 135;
constexpr int kGlow = 6; // room above and below the cards for the selected card's glow

QLinearGradient headerGradient(const VanuThemePreset& preset, const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, preset.gradient.value(0));
    gradient.setColorAt(1, preset.gradient.value(1, preset.gradient.value(0)));
    return gradient;
}

} // namespace

PresetQuickCard::PresetQuickCard(const VanuThemePreset& preset, QWidget* parent)
    : QAbstractButton(parent)
    , preset_(preset)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(preset.nameVi);
    setAccessibleName(preset.nameVi);
    setFixedSize(kWidth, kStripHeight - 2 * kGlow);
}

QSize PresetQuickCard::sizeHint() const
{
    return {kWidth, kStripHeight - 2 * kGlow};
}

void PresetQuickCard::refresh(bool selected, const QColor& primary, const QColor& border, const AppTextScaler& scaler)
{
    selected_ = selected;
    primary_ = primary;
    border_ = border;
    nameFont_ = AppTypography::style(selected ? 700 : 500, 11, 1.3, 0).toFont(scaler);
    update();
}

void PresetQuickCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double borderWidth = selected_ ? 2.5 : 1.0;
    const QRectF card = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);

    painter.fillPath(shape, preset_.background);
    painter.save();
    painter.setClipPath(shape);
    // Header bar in the preset's gradient.
    const QRectF header(card.left(), card.top(), card.width(), 22);
    painter.fillRect(header, headerGradient(preset_, header));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(QPointF(header.left() + 11, header.center().y()), 4, 4);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawRoundedRect(QRectF(header.left() + 19, header.center().y() - 2.5, 34, 5), 2.5, 2.5);
    // Two sample bubbles.
    painter.setBrush(preset_.surface);
    painter.drawRoundedRect(QRectF(card.left() + 8, header.bottom() + 9, 56, 16), 8, 8);
    painter.setBrush(preset_.primary);
    painter.drawRoundedRect(QRectF(card.right() - 8 - 46, header.bottom() + 31, 46, 16), 8, 8);
    // Footer: emoji and name on the surface.
    const QRectF footer(card.left(), card.bottom() - 30, card.width(), 30);
    painter.fillRect(footer, preset_.surface);
    painter.restore();

    const double checkSize = selected_ ? 16 : 0;
    const QRectF textArea = footer.adjusted(7, 0, -(7 + checkSize + (selected_ ? 3 : 0)), 0);
    painter.setFont(nameFont_);
    painter.setPen(preset_.textPrimary);
    const QString label = preset_.emoji + u" "_s + preset_.nameVi;
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(nameFont_).elidedText(label, Qt::ElideRight, static_cast<int>(textArea.width())));
    if (selected_) {
        const QRectF check(footer.right() - 7 - checkSize, footer.center().y() - checkSize / 2, checkSize, checkSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(check.adjusted(2, 2, -2, -2));
        drawIcon(painter, check, glyph::checkCircle, primary_, 17);
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(selected_ ? primary_ : border_, borderWidth));
    painter.drawPath(shape);
    if (isDown() || underMouse()) {
        painter.fillPath(shape, QColor(255, 255, 255, isDown() ? 40 : 18));
    }
}

PresetQuickStrip::PresetQuickStrip(QWidget* parent)
    : QScrollArea(parent)
{
    setFixedHeight(kStripHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, kGlow, 0, kGlow);
    row->setSpacing(PresetQuickCard::kGap);
    for (const VanuThemePreset& preset : VanuThemePreset::allPresets()) {
        auto* card = new PresetQuickCard(preset, content);
        connect(card, &QAbstractButton::clicked, this, [this, preset] { emit presetTapped(preset); });
        row->addWidget(card);
        cards_.append(card);
    }
    content->adjustSize();
    setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
}

void PresetQuickStrip::refresh(const AppearanceView& view)
{
    activeId_ = view.preset.id;
    for (PresetQuickCard* card : cards_)
        card->refresh(card->preset().id == activeId_, view.primary, view.page.border, view.scaler);
}

int PresetQuickStrip::scrollOffset() const
{
    return horizontalScrollBar()->value();
}

void PresetQuickStrip::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (revealScheduled_)
        return;
    revealScheduled_ = true;
    QTimer::singleShot(0, this, &PresetQuickStrip::revealSelected);
}

void PresetQuickStrip::revealSelected()
{
    if (!isVisible() || !widget())
        return;
    const QList<VanuThemePreset>& presets = VanuThemePreset::allPresets();
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const VanuThemePreset& p) { return p.id == activeId_; });
    const int index = found == presets.end() ? 0 : static_cast<int>(found - presets.begin());
    const double step = PresetQuickCard::kWidth + PresetQuickCard::kGap;
    const double target = index * step - viewport()->width() / 2.0 + PresetQuickCard::kWidth / 2.0;
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(static_cast<int>(std::lround(std::clamp(target, 0.0, static_cast<double>(bar->maximum())))));
}

void PresetQuickStrip::wheelEvent(QWheelEvent* event)
{
    // A plain wheel scrolls the strip sideways; the page scrolls when the strip is at an end.
    const QPoint delta = event->angleDelta();
    const int amount = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    bar->setValue(before - amount);
    if (bar->value() == before)
        event->ignore();
    else
        event->accept();
}

} // namespace zv::settings
