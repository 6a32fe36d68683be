#include "features/navigation/vanu_bottom_nav.h"

#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

struct TabLook
{
    char16_t filled;
    char16_t outlined;
    const char* vi;
    const char* en;
    const char* km;
    const char* zh;
};

const std::array<TabLook, VanuBottomNav::kTabCount> kTabs{{
    {glyph::chatBubble, glyph::chatBubbleOutline, "Tin nhắn", "Messages", "សារ", "消息"},
    {glyph::contacts, glyph::contactPage, "Danh bạ", "Contacts", "ទំនាក់ទំនង", "联系人"},
    {glyph::dynamicFeed, glyph::dynamicFeed, "Dadu vu", "Feed", "ផ្ទាំងព័ត៌មាន", "动态"},
    {glyph::explore, glyph::explore, "Khám phá", "Discover", "ស្វែងរក", "发现"},
    {glyph::person, glyph::personOutline, "Cá nhân", "Profile", "ផ្ទាល់ខ្លួន", "个人中心"},
}};

constexpr double kCurrentScale = 1.08;
constexpr int kScaleMs = 180;
const QColor kBadgeRed(0xEF, 0x44, 0x44);
const QColor kMutedGrey(0x94, 0xA3, 0xB8);

} // namespace

VanuBottomNav::VanuBottomNav(platform::state::ProviderContainer& providers, BottomNavSource* source,
                             int currentIndex, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , source_(source)
    , currentIndex_(currentIndex)
    , onTap_(std::move(onTap))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    scales_.fill(1.0);
    if (currentIndex_ >= 0 && currentIndex_ < kTabCount) {
        // The current tab grows into its larger size when the bar appears.
        scaleAnimation_ = new QVariantAnimation(this);
        scaleAnimation_->setDuration(kScaleMs);
        scaleAnimation_->setStartValue(1.0);
        scaleAnimation_->setEndValue(kCurrentScale);
        connect(scaleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            scales_[currentIndex_] = value.toDouble();
            update();
        });
        scales_[currentIndex_] = kCurrentScale;
    }
    if (source_)
        connect(source_, &BottomNavSource::changed, this, &VanuBottomNav::recount);
    providers_.listen(l10nProvider, this, [this] { update(); });
    recount();
}

QString VanuBottomNav::labelOf(int index) const
{
    if (index < 0 || index >= kTabCount)
        return {};
    const TabLook& tab = kTabs.at(index);
    const L10n* l10n = providers_.read(l10nProvider);
    return l10n->pick(QString::fromUtf8(tab.vi), QString::fromUtf8(tab.en), QString::fromUtf8(tab.km),
                      QString::fromUtf8(tab.zh));
}

QString VanuBottomNav::badgeTextOf(int index) const
{
    const int count = badges_.countOf(index);
    return count > 0 ? bottomNavBadgeText(count) : QString();
}

bool VanuBottomNav::showsDotOf(int index) const
{
    return badges_.dotOf(index);
}

QRect VanuBottomNav::tabRect(int index) const
{
    const double tabWidth = double(width()) / kTabCount;
    return QRect(qRound(index * tabWidth), 0, qRound((index + 1) * tabWidth) - qRound(index * tabWidth), height());
}

QSize VanuBottomNav::sizeHint() const
{
    return {360, kHeight};
}

QSize VanuBottomNav::minimumSizeHint() const
{
    return {0, kHeight};
}

void VanuBottomNav::recount()
{
    if (source_)
        badges_ = countBottomNavBadges(source_->streamedRooms(), source_->roomList(), source_->feed());
    else
        badges_ = {};
    update();
}

void VanuBottomNav::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (watchedWindow_ != window()) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        if (watchedWindow_ != this)
            watchedWindow_->installEventFilter(this);
    }
    followWindowWidth();
    if (scaleAnimation_ && scaleAnimation_->state() == QAbstractAnimation::Stopped && scaleAnimation_->currentTime() == 0)
        scaleAnimation_->start();
}

bool VanuBottomNav::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        followWindowWidth();
    return QWidget::eventFilter(watched, event);
}

void VanuBottomNav::followWindowWidth()
{
    // In a wide window the navigation rail takes the bar's role, so the bar takes no space.
    const bool wide = isWideWindow(window()->size());
    setFixedHeight(wide ? 0 : kHeight);
}

void VanuBottomNav::paintEvent(QPaintEvent*)
{
    if (height() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), AppColors::surface(theme));
    // A soft shadow falling from the top edge into the bar, and the thin border line on it.
    QLinearGradient shadow(0, 0, 0, 6);
    shadow.setColorAt(0, QColor(0, 0, 0, theme.isDark() ? 60 : 18));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, width(), 6), shadow);
    painter.fillRect(QRect(0, 0, width(), 1), AppColors::border(theme));
    for (int index = 0; index < kTabCount; ++index)
        paintTab(painter, index);
}

void VanuBottomNav::paintTab(QPainter& painter, int index)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool current = index == currentIndex_;
    const QColor color = current ? AppColors::primaryOf(theme) : kMutedGrey;
    const QRect tab = tabRect(index);
    const double scale = scales_.at(index);
    const double iconSize = 24 * scale;
    const QRectF iconBox(tab.center().x() - iconSize / 2, 8 + (24 - iconSize) / 2, iconSize, iconSize);
    const TabLook& look = kTabs.at(index);
    drawMaterialGlyph(painter, iconBox, current ? look.filled : look.outlined, color, qRound(iconSize));

    QFont labelFont = WidgetTheme::font(current ? QFont::Bold : QFont::Medium, 11);
    painter.setFont(labelFont);
    painter.setPen(color);
    const QRect labelBox(tab.left() + 2, 36, tab.width() - 4, 18);
    const QString label = painter.fontMetrics().elidedText(labelOf(index), Qt::ElideRight, labelBox.width());
    painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, label);

    const QPointF corner(iconBox.right() - 2, iconBox.top() + 2);
    const QString text = badgeTextOf(index);
    if (!text.isEmpty()) {
        QFont badgeFont = WidgetTheme::font(QFont::Bold, 10);
        painter.setFont(badgeFont);
        const double textWidth = painter.fontMetrics().horizontalAdvance(text);
        const double pillWidth = std::max(16.0, textWidth + 8);
        const QRectF pill(corner.x() - 4, corner.y() - 8, pillWidth, 16);
        painter.setPen(QPen(AppColors::surface(theme), 1.5));
        painter.setBrush(kBadgeRed);
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, text);
    } else if (showsDotOf(index)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBadgeRed);
        painter.drawEllipse(QRectF(corner.x() - 4, corner.y() - 4, 8, 8));
    }
}

void VanuBottomNav::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    const int index = std::clamp(int(event->position().x() * kTabCount / std::max(1, width())), 0, kTabCount - 1);
    if (index == 2 && source_)
        source_->markFeedAsSeen();
    if (onTap_)
        onTap_(index);
}

QWidget* createVanuBottomNav(platform::state::ProviderContainer& providers, BottomNavSource* source,
                             platform::router::Router* router, int hostIndex)
{
    QPointer<platform::router::Router> target = router;
    return new VanuBottomNav(providers, source, hostIndex, [target, hostIndex](int index) {
        routeBottomNavTap(target.data(), hostIndex, index);
    });
}

void routeBottomNavTap(platform::router::Router* router, int hostIndex, int tappedIndex)
{
    if (!router || tappedIndex == hostIndex)
        return;
    const QString location = bottomNavLocation(tappedIndex);
    if (!location.isEmpty())
        router->go(location);
}

} // namespace zv
