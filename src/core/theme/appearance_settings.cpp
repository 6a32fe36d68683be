#include "core/theme/appearance_settings.h"

#include "core/theme/accent_colors.h"
#include "core/theme/argb.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

ChatWallpaperPreset solid(QString id, QString label, QRgb light, QRgb dark)
{
    return {std::move(id), std::move(label), argb(light), argb(dark), std::nullopt, std::nullopt};
}

ChatWallpaperPreset gradient(QString id, QString label, QList<QColor> light, QList<QColor> dark)
{
    return {std::move(id), std::move(label), std::nullopt, std::nullopt, std::move(light), std::move(dark)};
}

QHash<QString, QByteArray>& wallpaperBytesCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

} // namespace

const QList<ChatWallpaperPreset>& availableWallpapers()
{
    static const QList<ChatWallpaperPreset> wallpapers = {
        solid(u"default"_s, u"Mặc định"_s, 0xFFEBF1F7, 0xFF0F172A),
        solid(u"slate"_s, u"Xám Quenta"_s, 0xFFE5E9F0, 0xFF1E293B),
        solid(u"cream"_s, u"Trắng Ngà"_s, 0xFFFBF8F2, 0xFF1C1917),
        solid(u"mint"_s, u"Xanh Bạc Hà"_s, 0xFFE8F5E9, 0xFF064E3B),
        solid(u"sky"_s, u"Xanh Mây Trời"_s, 0xFFE0F2FE, 0xFF0C4A6E),
        solid(u"lavender"_s, u"Tím Oải Hương"_s, 0xFFF3E8FF, 0xFF3B0764),
        gradient(u"sunset_gradient"_s, u"Hoàng Hôn"_s, {argb(0xFFFFEDD5), argb(0xFFFCE7F3)}, {argb(0xFF431407), argb(0xFF4C0519)}),
        gradient(u"ocean_gradient"_s, u"Biển Sâu"_s, {argb(0xFFE0F2FE), argb(0xFFE0E7FF)}, {argb(0xFF0F172A), argb(0xFF1E1B4B)}),
    };
    return wallpapers;
}

AppearanceSettings AppearanceSettings::copyWith(const Changes& changes) const
{
    AppearanceSettings next = *this;
    next.fontFamily = changes.fontFamily.value_or(fontFamily);
    next.fontSizeScale = changes.fontSizeScale.value_or(fontSizeScale);
    next.bubbleRadius = changes.bubbleRadius.value_or(bubbleRadius);
    next.chatWallpaperId = changes.chatWallpaperId.value_or(chatWallpaperId);
    if (changes.clearCustomWallpaper)
        next.customWallpaperBase64.reset();
    else if (changes.customWallpaperBase64)
        next.customWallpaperBase64 = changes.customWallpaperBase64;
    next.customWallpaperOpacity = changes.customWallpaperOpacity.value_or(customWallpaperOpacity);
    next.customWallpaperBlur = changes.customWallpaperBlur.value_or(customWallpaperBlur);
    next.accentColorIndex = changes.accentColorIndex.value_or(accentColorIndex);
    next.isCompactMode = changes.isCompactMode.value_or(isCompactMode);
    next.showQuickReactions = changes.showQuickReactions.value_or(showQuickReactions);
    return next;
}

const AppFontOption& AppearanceSettings::currentFontOption() const
{
    const QList<AppFontOption>& options = availableFontOptions();
    for (const AppFontOption& option : options) {
        if (option.id == fontFamily)
            return option;
    }
    return options.front();
}

const ChatWallpaperPreset& AppearanceSettings::currentWallpaper() const
{
    const QList<ChatWallpaperPreset>& wallpapers = availableWallpapers();
    for (const ChatWallpaperPreset& wallpaper : wallpapers) {
        if (wallpaper.id == chatWallpaperId)
            return wallpaper;
    }
    return wallpapers.front();
}

bool AppearanceSettings::hasCustomWallpaper() const
{
    return customWallpaperBase64 && !customWallpaperBase64->isEmpty();
}

std::optional<QByteArray> AppearanceSettings::customWallpaperBytes() const
{
    if (!hasCustomWallpaper())
        return std::nullopt;
    QHash<QString, QByteArray>& cache = wallpaperBytesCache();
    if (auto cached = cache.constFind(*customWallpaperBase64); cached != cache.constEnd())
        return *cached;
    if (cache.size() > 4)
        cache.clear();
    const auto decoded = QByteArray::fromBase64Encoding(customWallpaperBase64->toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 conversion turns characters outside it into '?', which the strict decoder rejects.
    if (!decoded)
        return std::nullopt;
    cache.insert(*customWallpaperBase64, *decoded);
    return *decoded;
}

int AppearanceSettings::wallpaperCacheSize()
{
    return static_cast<int>(wallpaperBytesCache().size());
}

QColor AppearanceSettings::manualAccentColor() const
{
    const QList<AccentColorOption>& accents = availableAccentColors();
    const int index = std::clamp(accentColorIndex, 0, static_cast<int>(accents.size()) - 1);
    return accents[index].color;
}

QColor AppearanceSettings::accentColorFor(const VanuThemePreset& preset) const
{
    if (preset.id == u"vanu_blue"_s || preset.id == u"vanu_dark"_s)
        return manualAccentColor();
    return preset.primary;
}

} // namespace zv
