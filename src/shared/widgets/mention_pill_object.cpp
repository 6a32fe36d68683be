#include "shared/widgets/mention_pill_object.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "core/ui_logic/avatar_image_cache.h"
#include "core/ui_logic/avatar_rules.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/avatar_painter.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QTextDocument>

namespace zv {

namespace {

namespace cc = component_colors;

constexpr qreal kMarginX = 2;
constexpr qreal kMarginY = 1;
constexpr qreal kInsetX = 7;
constexpr qreal kInsetY = 2;
constexpr qreal kPillRadius = 12;
constexpr qreal kMaxLabel = 190;
constexpr qreal kAvatar = 14;

} // namespace

MentionPillObject::MentionPillObject(QObject* parent)
    : QObject(parent)
{
    auto& cache = SharedWidgetServices::avatarCache();
    connect(&cache, &AvatarImageCache::imageLoaded, this, &MentionPillObject::repaintNeeded);
}

void MentionPillObject::setTheme(const AppThemeData& theme, qreal devicePixelRatio)
{
    theme_ = theme;
    devicePixelRatio_ = devicePixelRatio;
}

QTextCharFormat MentionPillObject::formatFor(const MentionPill& pill, const QFont& font)
{
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setFont(font);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    format.setProperty(UserId, pill.userId);
    format.setProperty(Label, pill.label);
    format.setProperty(AvatarUrl, pill.avatarUrl);
    format.setProperty(IsGroup, pill.isGroup);
    format.setToolTip(pill.isGroup ? pill.label : pill.userId);
    return format;
}

MentionPill MentionPillObject::pillOf(const QTextFormat& format)
{
    return MentionPill{format.stringProperty(UserId), format.stringProperty(Label), format.stringProperty(AvatarUrl),
                       format.boolProperty(IsGroup)};
}

MentionPillObject::Colors MentionPillObject::colorsFor(bool isGroup, const AppThemeData& theme)
{
    const bool dark = theme.isDark();
    if (isGroup)
        return {cc::groupPillFill(dark), cc::groupPillBorder(dark), cc::groupPillContent(dark)};
    const QColor primary = AppColors::primaryOf(theme);
    if (dark)
        return {cc::personPillFillDark(), cc::personPillBorder(true), cc::personPillContentDark()};
    return {withAlpha(primary, 0.12), cc::personPillBorder(false), primary};
}

QFont MentionPillObject::labelFont() const
{
    return WidgetTheme::font(700, 12.5, 0);
}

qreal MentionPillObject::leadingWidth(const MentionPill& pill) const
{
    if (pill.isGroup)
        return 12 + 3;
    if (!pill.avatarUrl.isEmpty())
        return kAvatar + 4;
    return 11 + 3;
}

int MentionPillObject::avatarDecodeSize() const
{
    return AvatarRules::decodeSize(kAvatar, devicePixelRatio_);
}

QSizeF MentionPillObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const MentionPill pill = pillOf(format);
    const QFontMetricsF metrics(labelFont());
    const qreal label = std::min(kMaxLabel, metrics.horizontalAdvance(pill.label));
    const qreal lineHeight = std::max(metrics.height(), QFontInfo(labelFont()).pixelSize() * 1.2);
    const qreal content = std::max(lineHeight, pill.isGroup ? 12.0 : pill.avatarUrl.isEmpty() ? 11.0 : kAvatar);
    return QSizeF(std::ceil(2 * kMarginX + 2 * kInsetX + 2 + leadingWidth(pill) + label),
                  std::ceil(2 * kMarginY + 2 * kInsetY + 2 + content));
}

void MentionPillObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format)
{
    const MentionPill pill = pillOf(format);
    const Colors colors = colorsFor(pill.isGroup, theme_);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect.adjusted(kMarginX + 0.5, kMarginY + 0.5, -kMarginX - 0.5, -kMarginY - 0.5);
    painter->setPen(QPen(colors.border, 1));
    painter->setBrush(colors.fill);
    painter->drawRoundedRect(box, kPillRadius, kPillRadius);

    qreal x = box.left() + kInsetX + 0.5;
    const qreal middle = box.center().y();
    if (pill.isGroup) {
        SharedIcons::megaphone(*painter, QRectF(x, middle - 6, 12, 12), colors.content);
    } else if (!pill.avatarUrl.isEmpty()) {
        const QRectF circle(x, middle - kAvatar / 2, kAvatar, kAvatar);
        auto& cache = SharedWidgetServices::avatarCache();
        const auto session = SharedWidgetServices::mediaSession();
        const std::optional<QUrl> homeserver = session && session->isReady() ? session->homeserverUrl() : std::nullopt;
        const auto url = AvatarRules::resolveAvatarUrl(pill.avatarUrl, homeserver);
        std::optional<QImage> image = url ? cache.cached(*url, avatarDecodeSize()) : std::nullopt;
        if (image) {
            AvatarPainter::paintImage(*painter, circle, *image);
        } else {
            AvatarPainter::paintPlaceholder(*painter, circle, pill.label, theme_);
            // Each picture is asked for once per document, so a failed one is not fetched on every repaint.
            if (url && !requested_.contains(*url)) {
                requested_.insert(*url);
                const auto token = session ? session->accessToken() : std::nullopt;
                cache.request(*url, avatarDecodeSize(),
                              AvatarRules::authHeadersFor(*url, homeserver ? std::optional<QString>(homeserver->toString())
                                                                           : std::nullopt,
                                                          token));
            }
        }
    } else {
        SharedIcons::atSign(*painter, QRectF(x, middle - 5.5, 11, 11), colors.content);
    }
    x += leadingWidth(pill);

    const QFont font = labelFont();
    painter->setFont(font);
    painter->setPen(colors.content);
    const QRectF labelBox(x, box.top(), box.right() - kInsetX - x, box.height());
    const QString shown = QFontMetricsF(font).elidedText(pill.label, Qt::ElideRight, labelBox.width() + 0.5);
    painter->drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    painter->restore();
}

} // namespace zv
