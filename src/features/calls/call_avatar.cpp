#include "features/calls/call_avatar.h"

#include "features/calls/call_button.h"
#include "core/theme/app_colors.h"
#include "features/calls/call_texts.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace zv {

namespace {

constexpr int kAvatar = 132;
constexpr int kCircle = 140;
constexpr int kBox = 220;
const QColor kRingBlue = callcolor::blue;
const QColor kRingGreen = callcolor::green;

QColor ringAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(std::clamp<qreal>(alpha, 0, 1));
    return color;
}

// A soft glow around a circle: `color` fading out over `blur` px beyond `radius` + `spread`.
void drawGlow(QPainter& painter, const QPointF& centre, qreal radius, const QColor& color, qreal blur, qreal spread)
{
    const qreal inner = radius + spread;
    const qreal outer = inner + blur;
    if (outer <= 0)
        return;
    QRadialGradient glow(centre, outer);
    glow.setColorAt(0, color);
    glow.setColorAt(std::clamp<qreal>(inner / outer, 0, 1), color);
    glow.setColorAt(1, ringAlpha(color, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, outer, outer);
}

} // namespace

CallInitialDisc::CallInitialDisc(QString initial, QWidget* parent) : QWidget(parent), initial_(std::move(initial)) {}

void CallInitialDisc::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::primaryOf(WidgetTheme::of(window())));
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Qt::white);
    painter.setFont(WidgetTheme::font(QFont::Bold, height() * 0.4));
    painter.drawText(rect(), Qt::AlignCenter, initial_);
}

CallAvatar::CallAvatar(Kind kind, const std::optional<QString>& avatarUrl, const QString& name, QWidget* parent)
    : QWidget(parent), kind_(kind), initial_(callAvatarInitial(name))
{
    setObjectName(kind == Kind::callee ? QStringLiteral("call_callee_avatar") : QStringLiteral("call_caller_avatar"));
    setFixedSize(kBox, kBox);
    avatar_ = new VanuAvatar(kAvatar, this);
    avatar_->setName(name);
    avatar_->setFallback(new CallInitialDisc(initial_, avatar_));
    avatar_->setAvatarUrl(avatarUrl && !avatarUrl->isEmpty() ? avatarUrl : std::nullopt);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_->move((kBox - kAvatar) / 2, (kBox - kAvatar) / 2);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(2000);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Forward and back: the direction turns at each end.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        animation_->setDirection(animation_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                        : QAbstractAnimation::Forward);
        animation_->start();
    });
    if (kind_ == Kind::caller) {
        // Scaled with its circle, the caller's avatar is drawn by this widget; the pulse repaints it all along.
        avatar_->hide();
        animation_->setStartValue(1.0);
        animation_->setEndValue(1.15);
        animation_->start();
    } else {
        animation_->setStartValue(0.8);
        animation_->setEndValue(1.2);
    }
}

void CallAvatar::setRinging(bool ringing)
{
    if (kind_ != Kind::callee || ringing_ == ringing)
        return;
    ringing_ = ringing;
    if (ringing && animation_->state() != QAbstractAnimation::Running) {
        animation_->setDirection(QAbstractAnimation::Forward);
        animation_->start();
    } else if (!ringing && animation_->state() == QAbstractAnimation::Running) {
        animation_->stop();
        animation_->setDirection(QAbstractAnimation::Forward);
        animation_->setCurrentTime(0);
    }
    update();
}

bool CallAvatar::isAnimating() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

QSize CallAvatar::sizeHint() const
{
    return {kBox, kBox};
}

void CallAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal value = animation_->currentValue().isValid() ? animation_->currentValue().toReal()
                                                             : animation_->startValue().toReal();
    qreal scale = 1;
    QColor ring = kRingGreen;
    if (kind_ == Kind::caller) {
        scale = value;
        ring = ringAlpha(kRingGreen, 0.5);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        drawGlow(painter, centre, kCircle / 2.0, ringAlpha(kRingGreen, 0.3), 30, 10);
    } else if (ringing_) {
        ring = ringAlpha(kRingBlue, value - 0.3);
        drawGlow(painter, centre, kCircle / 2.0, ringAlpha(kRingBlue, 0.3), 20 * value, 5 * value);
    }
    if (kind_ == Kind::caller)
        avatar_->render(&painter, (centre - QPointF(kAvatar / 2.0, kAvatar / 2.0)).toPoint(), QRegion(),
                        QWidget::DrawChildren);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 4));
    painter.drawEllipse(centre, kCircle / 2.0 - 2, kCircle / 2.0 - 2);
}

} // namespace zv
