#include "shared/widgets/presence_indicator.h"

#include "core/time/elapsed_time_notifier.h"
#include "core/ui_logic/shared_component_colors.h"

#include <QPainter>

namespace zv {

namespace {

constexpr int kPresenceDot = 8;
constexpr int kPresenceGap = 6;

} // namespace

PresenceIndicator::PresenceIndicator(PresencePresentation presence, std::optional<QDateTime> now, QWidget* parent)
    : QWidget(parent)
    , presence_(std::move(presence))
    , now_(std::move(now))
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateTicker(std::nullopt);
    refresh();
}

PresenceIndicator::~PresenceIndicator()
{
    if (ticker_)
        ticker_->dispose();
}

void PresenceIndicator::setPresence(PresencePresentation presence, std::optional<QDateTime> now)
{
    const auto previous = presence_.lastActive;
    presence_ = std::move(presence);
    now_ = std::move(now);
    if (presence_.lastActive != previous)
        updateTicker(previous);
    refresh();
}

std::optional<QColor> PresenceIndicator::dotColorFor(const PresencePresentation& presence, PresenceVisualState state)
{
    if (presence.kind == PresenceKind::membershipOverride)
        return std::nullopt;
    switch (state) {
    case PresenceVisualState::online:
        return component_colors::presenceOnline();
    case PresenceVisualState::away:
        return component_colors::presenceAway();
    case PresenceVisualState::offline:
        return component_colors::presenceOffline();
    case PresenceVisualState::unknown:
        break;
    }
    return std::nullopt;
}

PresenceFormattedValue PresenceIndicator::formatted() const
{
    const QDateTime at = ticker_ && presence_.lastActive ? QDateTime::currentDateTime()
                                                         : now_.value_or(QDateTime::currentDateTime());
    return PresenceFormatter::format(presence_, at);
}

QString PresenceIndicator::label() const
{
    return formatted().label;
}

std::optional<QColor> PresenceIndicator::dotColor() const
{
    return dotColorFor(presence_, formatted().visualState);
}

void PresenceIndicator::updateTicker(const std::optional<QDateTime>&)
{
    if (!presence_.lastActive) {
        if (ticker_) {
            ticker_->dispose();
            ticker_->deleteLater();
            ticker_ = nullptr;
        }
        return;
    }
    if (!ticker_) {
        ticker_ = new ElapsedTimeNotifier(this);
        connect(ticker_, &ElapsedTimeNotifier::ticked, this, &PresenceIndicator::refresh);
    }
    ticker_->subscribe(*presence_.lastActive);
}

void PresenceIndicator::refresh()
{
    setAccessibleName(label());
    updateGeometry();
    update();
}

QSize PresenceIndicator::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int dot = dotColor() ? kPresenceDot + kPresenceGap : 0;
    return QSize(dot + metrics.horizontalAdvance(label()) + 1, std::max(kPresenceDot, metrics.height()));
}

void PresenceIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PresenceFormattedValue value = formatted();
    int x = 0;
    if (const auto color = dotColorFor(presence_, value.visualState)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color);
        painter.drawEllipse(QRectF(0, (height() - kPresenceDot) / 2.0, kPresenceDot, kPresenceDot));
        x = kPresenceDot + kPresenceGap;
    }
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, value.label);
}

} // namespace zv
