#include "features/chat_cards/floating_chat_bubble_overlay.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kSocialPrefix = u"social_post:"_s;

// The round face of the bubble: the avatar in a primary ring and the red count at its top-right corner.
class BubbleFace : public QWidget
{
public:
    BubbleFace(FloatingChatBubbleOverlay* overlay, QWidget* parent) : QWidget(parent), overlay_(overlay)
    {
        setObjectName(u"floating_chat_bubble"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(FloatingChatBubbleOverlay::kBox) + 12, int(FloatingChatBubbleOverlay::kBox) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& bubble = overlay_->bubble();
        if (!bubble)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(1 + 4, 1 + 4, FloatingChatBubbleOverlay::kDrawn, FloatingChatBubbleOverlay::kDrawn);
        p.setPen(QPen(AppColors::primaryOf(WidgetTheme::of(this)), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        // The count pill: 2 px outside the circle at its top-right corner.
        const QString text = FloatingChatBubbleOverlay::countText(bubble->count);
        QFont font = WidgetTheme::font(700, 11);
        p.setFont(font);
        const qreal w = std::max<qreal>(20, QFontMetricsF(font).horizontalAdvance(text) + 10);
        const QRectF pill(circle.right() + 2 - w + 6, circle.top() - 2 - 2, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEF4444));
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
    }

private:
    FloatingChatBubbleOverlay* overlay_;
};

// The delete target: a dark circle with a white close mark, red and larger while the bubble is near it.
class DeleteTarget : public QWidget
{
public:
    explicit DeleteTarget(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"floating_chat_bubble_delete"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(64, 64);
    }
    bool near = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = near ? 64 : 52;
        const QRectF circle((width() - d) / 2, height() - d, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(near ? QColor(0xEF4444) : QColor(0, 0, 0, 166));
        p.drawEllipse(circle);
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = circle.center();
        const qreal r = d * 0.16;
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    }
};

} // namespace

FloatingChatBubbleOverlay::FloatingChatBubbleOverlay(QWidget* inside, Services services, QWidget* parent)
    : QWidget(parent)
    , inside_(inside)
    , services_(std::move(services))
{
    setObjectName(u"FloatingChatBubbleOverlay"_s);
    inside_->setParent(this);
    target_ = new DeleteTarget(this);
    target_->hide();
    face_ = new BubbleFace(this, this);
    avatar_ = new VanuAvatar(kDrawn - 4, face_);
    avatar_->setShowPresence(false);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_->move(7, 7);
    face_->installEventFilter(this);
    face_->hide();
    snap_ = new QVariantAnimation(this);
    snap_->setDuration(kSnapMs);
    snap_->setEasingCurve(QEasingCurve::OutBack);
    connect(snap_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toPointF();
        place();
    });
}

void FloatingChatBubbleOverlay::setInsets(const QMargins& insets)
{
    insets_ = insets;
    place();
}

QString FloatingChatBubbleOverlay::countText(int count)
{
    return count >= 10 ? u"9+"_s : QString::number(count);
}

bool FloatingChatBubbleOverlay::showsBubble() const
{
    return bubble_ && services_.bubblesEnabled && services_.bubblesEnabled();
}

void FloatingChatBubbleOverlay::take(const InAppNotification& item)
{
    if (!services_.bubblesEnabled || !services_.bubblesEnabled())
        return;
    if (item.type == InAppNotificationType::social)
        return;
    if (!item.roomId || item.roomId->isEmpty())
        return;
    if (services_.roomOnScreen && services_.roomOnScreen() == item.roomId)
        return;
    const int count = bubble_ && bubble_->roomId == *item.roomId ? bubble_->count + 1 : 1;
    bubble_ = FloatingBubbleData{*item.roomId, item.title, item.avatarUrl, count};
    avatar_->setName(item.title);
    avatar_->setAvatarUrl(item.avatarUrl);
    place();
}

void FloatingChatBubbleOverlay::startDrag()
{
    snap_->stop();
    dragging_ = true;
    nearDelete_ = false;
    place();
}

void FloatingChatBubbleOverlay::moveDrag(const QPointF& delta)
{
    if (!dragging_)
        return;
    position_ += delta;
    nearDelete_ = isNear(position_, size(), insets_);
    place();
}

void FloatingChatBubbleOverlay::endDrag()
{
    if (!dragging_)
        return;
    if (nearDelete_ || isNear(position_, size(), insets_)) {
        bubble_.reset();
    } else {
        snap_->setStartValue(position_);
        snap_->setEndValue(snapTarget(position_, size(), insets_));
        snap_->start();
    }
    dragging_ = false;
    nearDelete_ = false;
    place();
}

void FloatingChatBubbleOverlay::cancelDrag()
{
    dragging_ = false;
    nearDelete_ = false;
    place();
}

void FloatingChatBubbleOverlay::finishSnap()
{
    if (snap_->state() != QAbstractAnimation::Running)
        return;
    const QPointF end = snap_->endValue().toPointF();
    snap_->stop();
    position_ = end;
    place();
}

QPointF FloatingChatBubbleOverlay::snapTarget(const QPointF& position, const QSizeF& size, const QMargins& insets)
{
    const qreal width = size.width();
    const qreal height = size.height();
    qreal x = position.x() + kBox / 2 < width / 2 ? kSide : width - kBox - kSide;
    qreal y = position.y();
    const qreal top = insets.top() + 8;
    x = std::clamp(x, kSide, std::max(kSide, width - 72));
    y = std::clamp(y, top, std::max(top, height - kBox - insets.bottom() - 16));
    return {x, y};
}

QPointF FloatingChatBubbleOverlay::deleteCentre(const QSizeF& size, const QMargins& insets)
{
    return {size.width() / 2, size.height() - insets.bottom() - 24 - 32};
}

bool FloatingChatBubbleOverlay::isNear(const QPointF& position, const QSizeF& size, const QMargins& insets)
{
    const QPointF centre = position + QPointF(kBox / 2, kBox / 2);
    const QPointF d = centre - deleteCentre(size, insets);
    return std::hypot(d.x(), d.y()) < kNear;
}

void FloatingChatBubbleOverlay::openChat()
{
    if (!bubble_)
        return;
    const QString roomId = bubble_->roomId;
    bubble_.reset();
    place();
    if (roomId.isEmpty())
        return;
    if (roomId.startsWith(kSocialPrefix)) {
        const QString postId = roomId.mid(kSocialPrefix.size()).trimmed();
        if (!postId.isEmpty() && postId != u"null")
            services_.push(u"/posts/"_s + QString::fromUtf8(QUrl::toPercentEncoding(postId)));
        else
            services_.go(u"/feed"_s);
        return;
    }
    if (services_.selectRoom)
        services_.selectRoom(roomId);
    // Room ids carry "!" and ":" and may carry other reserved characters: the route takes them encoded.
    const QString route = u"/chat/"_s + QString::fromUtf8(QUrl::toPercentEncoding(roomId));
    const QSize windowSize = window() ? window()->size() : size();
    const bool wide = windowSize.width() >= kWideWidth
        || (windowSize.width() >= 600 && windowSize.width() > windowSize.height());
    if (wide)
        services_.go(route);
    else
        services_.push(route);
}

void FloatingChatBubbleOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    inside_->setGeometry(rect());
    place();
}

void FloatingChatBubbleOverlay::paintEvent(QPaintEvent*) {}

bool FloatingChatBubbleOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != face_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pressAt_ = lastAt_ = mouse->globalPosition();
        moved_ = false;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at = mouse->globalPosition();
        if (!moved_ && (at - pressAt_).manhattanLength() >= 4) {
            moved_ = true;
            startDrag();
        }
        if (moved_) {
            moveDrag(at - lastAt_);
            lastAt_ = at;
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (moved_)
            endDrag();
        else
            openChat();
        moved_ = false;
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void FloatingChatBubbleOverlay::place()
{
    const bool shown = showsBubble();
    face_->setVisible(shown);
    if (shown) {
        face_->move((position_ - QPointF(4, 4)).toPoint());
        face_->raise();
        face_->update();
    }
    const bool targetShown = dragging_ && bubble_;
    auto* target = static_cast<DeleteTarget*>(target_);
    target->near = nearDelete_;
    target_->setVisible(targetShown);
    if (targetShown) {
        const QPointF centre = deleteCentre(size(), insets_);
        target_->move(int(centre.x() - 32), int(height() - insets_.bottom() - 24 - 64));
        target_->raise();
        face_->raise();
        target_->update();
    }
}

} // namespace zv
