#include "features/room_list_controls/quick_room_filter_bar.h"

#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "features/room_list_controls/room_list_controls_look.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scroll_edge_fade.h"
#include "shared/widgets/widget_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kChipHeight = 32;
constexpr int kChipPadding = 14;
constexpr int kChipSpacing = 8;
constexpr int kRowInset = 12;
constexpr int kStyleMs = 150;
// Pixels a wheel notch (120 eighths of a degree) moves per scrolled line.
constexpr int kPixelsPerLine = 20;

QFont chipFont(bool selected)
{
    return WidgetTheme::font(selected ? QFont::DemiBold : QFont::Medium, 13);
}

} // namespace

QuickRoomFilterChip::QuickRoomFilterChip(QuickRoomFilter filter, QWidget* parent)
    : QAbstractButton(parent)
    , filter_(filter)
    , animation_(new QVariantAnimation(this))
{
    setObjectName(u"quick_room_filter_"_s + toString(filter));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_->setDuration(kStyleMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selection_ = value.toDouble();
        update();
    });
}

void QuickRoomFilterChip::setLabel(const QString& label, std::optional<int> count)
{
    const QString text = labelWithRoomCount(label, count);
    highlighted_ = filter_ == QuickRoomFilter::invites && count.value_or(0) >= 1;
    if (text != this->text()) {
        setText(text);
        setAccessibleName(text);
        updateGeometry();
    }
    update();
}

void QuickRoomFilterChip::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    updateGeometry();
    animation_->stop();
    animation_->setStartValue(selection_);
    animation_->setEndValue(selected ? 1.0 : 0.0);
    if (isVisible()) {
        animation_->start();
    } else {
        selection_ = selected ? 1.0 : 0.0;
        update();
    }
}

QSize QuickRoomFilterChip::sizeHint() const
{
    // Sized for the bolder font, so that selecting a chip does not move the others.
    const double width = QFontMetricsF(chipFont(true)).horizontalAdvance(text());
    return {int(std::ceil(width)) + 2 * kChipPadding, kChipHeight};
}

void QuickRoomFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);

    // The resting look: amber for a waiting invitation, else bare grey text.
    QColor fill = highlighted_ ? room_list_look::amberFill(theme) : QColor(Qt::transparent);
    QColor border = highlighted_ ? room_list_look::amberBorder(theme) : QColor(Qt::transparent);
    QColor textColor = highlighted_ ? room_list_look::amberText(theme) : AppColors::textSecondary(theme);
    const QColor selectedFill = room_list_look::accentTint(theme, 0.10, 0.20);
    fill = room_list_look::blend(fill, selectedFill, selection_);
    border = room_list_look::blend(border, primary, selection_);
    textColor = room_list_look::blend(textColor, primary, selection_);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (underMouse() && selection_ < 1 && !highlighted_)
        fill = room_list_look::blend(fill, room_list_look::accentTint(theme, 0.06, 0.10), 1 - selection_);
    painter.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(primary, 0.5), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }
    painter.setFont(chipFont(isChecked()));
    painter.setPen(textColor);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

QuickRoomFilterBar::QuickRoomFilterBar(platform::state::ProviderContainer& providers, QuickRoomFilter filter,
    QuickRoomFilterCounts counts, std::function<void(QuickRoomFilter)> onChanged, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , filter_(filter)
    , counts_(counts)
    , onChanged_(std::move(onChanged))
    , scroll_(new QScrollArea(this))
{
    setObjectName(u"quick_room_filter_bar"_s);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    QScroller::grabGesture(scroll_->viewport(), QScroller::TouchGesture);

    auto* row = new QWidget(scroll_);
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowInset, (kHeight - kChipHeight) / 2, kRowInset, (kHeight - kChipHeight) / 2);
    layout->setSpacing(kChipSpacing);
    for (std::size_t i = 0; i < kQuickRoomFilters.size(); ++i) {
        const QuickRoomFilter value = kQuickRoomFilters[i];
        auto* chip = new QuickRoomFilterChip(value, row);
        chip->installEventFilter(this);
        connect(chip, &QAbstractButton::clicked, this, [this, value] {
            if (onChanged_)
                onChanged_(value);
        });
        layout->addWidget(chip);
        chips_[i] = chip;
    }
    layout->addStretch(1);
    scroll_->setWidget(row);
    row->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    // A chip cut by an end the row scrolls on past fades out there instead of ending in half a word.
    ScrollEdgeFade::attach(scroll_);

    providers_.listen(l10nProvider, this, [this] { refreshLabels(); });
    refresh();
}

void QuickRoomFilterBar::setFilter(QuickRoomFilter filter)
{
    if (filter == filter_)
        return;
    filter_ = filter;
    refresh();
}

void QuickRoomFilterBar::setCounts(const QuickRoomFilterCounts& counts)
{
    if (counts == counts_)
        return;
    counts_ = counts;
    refresh();
}

QList<QuickRoomFilterChip*> QuickRoomFilterBar::offeredChips() const
{
    QList<QuickRoomFilterChip*> offered;
    for (const QuickRoomFilter value : offeredQuickRoomFilters(filter_, counts_))
        offered.append(chip(value));
    return offered;
}

QuickRoomFilterChip* QuickRoomFilterBar::chip(QuickRoomFilter filter) const
{
    return chips_.at(static_cast<std::size_t>(filter));
}

int QuickRoomFilterBar::scrollOffset() const
{
    return scroll_->horizontalScrollBar()->value();
}

int QuickRoomFilterBar::maximumScrollOffset() const
{
    return scroll_->horizontalScrollBar()->maximum();
}

QSize QuickRoomFilterBar::sizeHint() const
{
    return {360, kHeight};
}

void QuickRoomFilterBar::refresh()
{
    const std::vector<QuickRoomFilter> offered = offeredQuickRoomFilters(filter_, counts_);
    for (QuickRoomFilterChip* chip : chips_) {
        const bool shown = std::find(offered.begin(), offered.end(), chip->filter()) != offered.end();
        chip->setVisible(shown);
        chip->setSelected(chip->filter() == filter_);
    }
    refreshLabels();
}

void QuickRoomFilterBar::refreshLabels()
{
    const L10n& l10n = *providers_.read(l10nProvider);
    for (QuickRoomFilterChip* chip : chips_)
        chip->setLabel(localizedLabel(chip->filter(), l10n), quickRoomFilterChipCount(chip->filter(), counts_));
}

bool QuickRoomFilterBar::handleWheel(QWheelEvent* event)
{
    QScrollBar* bar = scroll_->horizontalScrollBar();
    QPoint delta = event->pixelDelta();
    if (delta.isNull())
        delta = event->angleDelta() * QApplication::wheelScrollLines() * kPixelsPerLine / 120;
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    if (step == 0)
        return false;
    // A positive delta scrolls towards the start of the row, as it scrolls a page up.
    const int next = std::clamp(bar->value() - step, bar->minimum(), bar->maximum());
    if (next != bar->value())
        bar->setValue(next);
    return true;
}

bool QuickRoomFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        if (handleWheel(static_cast<QWheelEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = true;
            dragging_ = false;
            pressPos_ = mouse->globalPosition().toPoint();
            pressOffset_ = scrollOffset();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(mouse->buttons() & Qt::LeftButton))
            break;
        const int dx = mouse->globalPosition().toPoint().x() - pressPos_.x();
        if (!dragging_ && std::abs(dx) >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) {
            scroll_->horizontalScrollBar()->setValue(pressOffset_ - dx);
            if (auto* chip = qobject_cast<QAbstractButton*>(watched))
                chip->setDown(false);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        pressed_ = false;
        if (std::exchange(dragging_, false)) {
            // The press became a drag of the row: no chip is tapped.
            if (auto* chip = qobject_cast<QAbstractButton*>(watched))
                chip->setDown(false);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
