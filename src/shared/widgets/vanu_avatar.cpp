#include "shared/widgets/vanu_avatar.h"

#include "core/matrix/presence/presence_formatter.h"
#include "core/theme/app_colors.h"
#include "core/ui_logic/avatar_image_cache.h"
#include "core/ui_logic/avatar_rules.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/avatar_painter.h"
#include "shared/widgets/presence_indicator.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/widget_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The dot or marker over the bottom-right edge of the picture, with a ring in the screen's background colour.
class AvatarOverlay : public QWidget
{
public:
    AvatarOverlay(QWidget* parent, QColor fill, std::optional<QColor> icon, qreal iconSize)
        : QWidget(parent)
        , fill_(fill)
        , icon_(icon)
        , iconSize_(iconSize)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(AppColors::background(WidgetTheme::of(this)), 2));
        painter.setBrush(fill_);
        painter.drawEllipse(circle);
        if (icon_) {
            const QRectF box(circle.center().x() - iconSize_ / 2, circle.center().y() - iconSize_ / 2, iconSize_, iconSize_);
            SharedIcons::pause(painter, box, *icon_);
        }
    }

private:
    QColor fill_;
    std::optional<QColor> icon_;
    qreal iconSize_;
};

} // namespace

VanuAvatar::VanuAvatar(double size, QWidget* parent)
    : QWidget(parent)
    , size_(size)
{
    setFixedSize(sizeHint());
    auto& cache = SharedWidgetServices::avatarCache();
    connect(&cache, &AvatarImageCache::imageLoaded, this, &VanuAvatar::onImageLoaded);
    connect(&cache, &AvatarImageCache::imageFailed, this, &VanuAvatar::onImageFailed);
    updateOverlay();
}

VanuAvatar::~VanuAvatar() = default;

QSize VanuAvatar::sizeHint() const
{
    const int side = std::max(1, int(std::ceil(size_)));
    return QSize(side, side);
}

void VanuAvatar::setAvatarUrl(const std::optional<QString>& url)
{
    if (avatarUrl_ == url)
        return;
    avatarUrl_ = url;
    reload();
}

void VanuAvatar::setName(const std::optional<QString>& name)
{
    name_ = name;
    update();
}

void VanuAvatar::setAvatarSize(double size)
{
    if (size_ == size)
        return;
    size_ = size;
    setFixedSize(sizeHint());
    reload();
    updateOverlay();
}

void VanuAvatar::setShowPresence(bool show)
{
    showPresence_ = show;
    updateOverlay();
}

void VanuAvatar::setPresence(const std::optional<PresencePresentation>& presence)
{
    presence_ = presence;
    updateOverlay();
}

void VanuAvatar::setFallback(QWidget* fallback)
{
    if (fallback_)
        fallback_->deleteLater();
    fallback_ = fallback;
    if (fallback_) {
        fallback_->setParent(this);
        fallback_->setGeometry(rect());
        fallback_->setMask(QRegion(rect(), QRegion::Ellipse));
        fallback_->setVisible(image_.isNull());
        fallback_->lower();
    }
    update();
}

void VanuAvatar::setUnavailable(bool unavailable)
{
    unavailable_ = unavailable;
    updateOverlay();
}

void VanuAvatar::setAvailabilityStatus(PeerAvailabilityStatus status)
{
    availability_ = status;
    updateOverlay();
}

bool VanuAvatar::isDimmed() const
{
    return unavailable_ || availability_ != PeerAvailabilityStatus::active;
}

PresencePresentation VanuAvatar::effectivePresence() const
{
    return presence_.value_or(PresencePresentation::offline());
}

std::optional<QColor> VanuAvatar::presenceDotColor() const
{
    if (!showPresence_ || isDimmed())
        return std::nullopt;
    const PresencePresentation presence = effectivePresence();
    const auto formatted = PresenceFormatter::format(presence, QDateTime::currentDateTime());
    return PresenceIndicator::dotColorFor(presence, formatted.visualState);
}

bool VanuAvatar::showsUnavailableMarker() const
{
    return !presenceDotColor() && isDimmed() && size_ >= 40;
}

QString VanuAvatar::overlayAccessibleName() const
{
    return overlay_ ? overlay_->accessibleName() : QString();
}

void VanuAvatar::updateOverlay()
{
    delete overlay_;
    overlay_ = nullptr;
    const bool dark = WidgetTheme::isDark(this);
    if (const auto dot = presenceDotColor()) {
        const qreal diameter = 0.3 * size_;
        overlay_ = new AvatarOverlay(this, *dot, std::nullopt, 0);
        overlay_->setObjectName(u"vanu-avatar-presence-dot"_s);
        overlay_->setAccessibleName(PresenceFormatter::format(effectivePresence(), QDateTime::currentDateTime()).label);
        overlay_->setGeometry(QRectF(size_ - diameter, size_ - diameter, diameter, diameter).toAlignedRect());
    } else if (showsUnavailableMarker()) {
        const qreal diameter = 0.32 * size_;
        overlay_ = new AvatarOverlay(this, component_colors::unavailableMarkerFill(dark),
                                     component_colors::unavailableMarkerIcon(dark), 0.18 * size_);
        overlay_->setObjectName(u"vanu-avatar-unavailable-marker"_s);
        overlay_->setAccessibleName(u"Tài khoản hiện không hoạt động"_s);
        overlay_->setGeometry(QRectF(size_ - diameter, size_ - diameter, diameter, diameter).toAlignedRect());
    }
    if (overlay_)
        overlay_->show();
}

std::optional<platform::http::HttpHeaders> VanuAvatar::requestHeaders(const QString& url) const
{
    const auto session = SharedWidgetServices::mediaSession();
    if (!session || !session->isReady())
        return std::nullopt;
    const auto homeserver = session->homeserverUrl();
    return AvatarRules::authHeadersFor(url, homeserver ? std::optional<QString>(homeserver->toString()) : std::nullopt,
                          session->accessToken());
}

void VanuAvatar::reload()
{
    const auto session = SharedWidgetServices::mediaSession();
    const std::optional<QUrl> homeserver = session && session->isReady() ? session->homeserverUrl() : std::nullopt;
    resolvedUrl_ = AvatarRules::resolveAvatarUrl(avatarUrl_, homeserver);
    decodeSize_ = AvatarRules::decodeSize(size_, devicePixelRatioF());
    failed_ = false;
    image_ = QImage();
    if (fadeAnimation_)
        fadeAnimation_->stop();
    fade_ = 1.0;
    if (resolvedUrl_) {
        auto& cache = SharedWidgetServices::avatarCache();
        if (const auto cached = cache.cached(*resolvedUrl_, decodeSize_))
            image_ = *cached;
        else
            cache.request(*resolvedUrl_, decodeSize_, requestHeaders(*resolvedUrl_));
    }
    if (fallback_)
        fallback_->setVisible(image_.isNull());
    update();
}

void VanuAvatar::onImageLoaded(const QString& url, int decodeSize)
{
    if (!resolvedUrl_ || url != *resolvedUrl_ || decodeSize != decodeSize_ || !image_.isNull())
        return;
    const auto cached = SharedWidgetServices::avatarCache().cached(url, decodeSize);
    if (!cached)
        return;
    image_ = *cached;
    if (fallback_)
        fallback_->hide();
    // The picture fades in over the placeholder: in over 500 ms (ease-in), the placeholder out over 1 s.
    if (!fadeAnimation_) {
        fadeAnimation_ = new QVariantAnimation(this);
        fadeAnimation_->setStartValue(0.0);
        fadeAnimation_->setEndValue(1.0);
        fadeAnimation_->setDuration(1000);
        connect(fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            fade_ = value.toDouble();
            update();
        });
    }
    fade_ = 0.0;
    fadeAnimation_->start();
}

void VanuAvatar::onImageFailed(const QString& url, int decodeSize)
{
    if (!resolvedUrl_ || url != *resolvedUrl_ || decodeSize != decodeSize_)
        return;
    failed_ = true;
    update();
}

void VanuAvatar::changeEvent(QEvent* event)
{
    // The overlay is made anew for the new colours once the change has reached every child: replacing it now
    // would delete a child the palette is still being handed down to.
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &VanuAvatar::updateOverlay, Qt::QueuedConnection);
    QWidget::changeEvent(event);
}

void VanuAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF circle(0, 0, size_, size_);
    const AppThemeData theme = WidgetTheme::of(this);
    if (image_.isNull()) {
        if (!fallback_)
            AvatarPainter::paintPlaceholder(painter, circle, name_, theme);
        return;
    }
    const qreal imageIn = QEasingCurve(QEasingCurve::InQuad).valueForProgress(std::min(1.0, fade_ * 2));
    const qreal placeholderOut = 1.0 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(fade_);
    if (placeholderOut > 0 && !fallback_)
        AvatarPainter::paintPlaceholder(painter, circle, name_, theme, placeholderOut);
    AvatarPainter::paintImage(painter, circle, image_, imageIn);
}

} // namespace zv
