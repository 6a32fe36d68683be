#pragma once

#include "core/theme/app_font_option.h"
#include "core/theme/vanu_theme_preset.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace zv {

// A preset chat background. For one brightness the gradient wins over the solid colour; every gradient runs
// from the top-left corner to the bottom-right one.
struct ChatWallpaperPreset
{
    QString id{};
    QString label{};
    std::optional<QColor> lightColor{};
    std::optional<QColor> darkColor{};
    std::optional<QList<QColor>> lightGradient{};
    std::optional<QList<QColor>> darkGradient{};
};

// The eight preset backgrounds; the first one ("default") is the fallback.
const QList<ChatWallpaperPreset>& availableWallpapers();

// The user's appearance choices. Every field is stored under its own preference key (AppearanceKeys).
struct AppearanceSettings
{
    QString fontFamily = QStringLiteral("system");
    double fontSizeScale = 1.0;
    double bubbleRadius = 16.0;
    QString chatWallpaperId = QStringLiteral("default");
    std::optional<QString> customWallpaperBase64{};
    double customWallpaperOpacity = 0.85;
    double customWallpaperBlur = 0.0;
    int accentColorIndex = 0;
    bool isCompactMode = false;
    bool showQuickReactions = true;

    bool operator==(const AppearanceSettings&) const = default;

    // The named arguments of copyWith: a field that is not set keeps its value; clearCustomWallpaper drops
    // the custom image whatever customWallpaperBase64 says.
    struct Changes
    {
        std::optional<QString> fontFamily{};
        std::optional<double> fontSizeScale{};
        std::optional<double> bubbleRadius{};
        std::optional<QString> chatWallpaperId{};
        std::optional<QString> customWallpaperBase64{};
        std::optional<double> customWallpaperOpacity{};
        std::optional<double> customWallpaperBlur{};
        std::optional<int> accentColorIndex{};
        std::optional<bool> isCompactMode{};
        std::optional<bool> showQuickReactions{};
        bool clearCustomWallpaper = false;
    };
    AppearanceSettings copyWith(const Changes& changes) const;

    // The font option whose id is fontFamily, else the first (system) option.
    const AppFontOption& currentFontOption() const;
    // The preset background whose id is chatWallpaperId, else the first ("default"; also for "custom").
    const ChatWallpaperPreset& currentWallpaper() const;
    bool hasCustomWallpaper() const;
    // The decoded custom image, or none when there is none or its text is not standard base64. Decoded
    // images are cached process-wide by their text; the cache holds at most five.
    std::optional<QByteArray> customWallpaperBytes() const;
    // The accent at accentColorIndex clamped to the list.
    QColor manualAccentColor() const;
    // The manual accent under "vanu_blue" and "vanu_dark"; any other preset keeps its own primary.
    QColor accentColorFor(const VanuThemePreset& preset) const;

    // How many entries the decoded-image cache holds (for tests of its bound).
    static int wallpaperCacheSize();
};

// The preference keys of the appearance and theme state; all are global to the machine.
namespace AppearanceKeys {
inline const QString fontFamily = QStringLiteral("app_font_family");
inline const QString fontSizeScale = QStringLiteral("app_font_size_scale");
inline const QString bubbleRadius = QStringLiteral("app_bubble_radius");
inline const QString chatWallpaper = QStringLiteral("app_chat_wallpaper");
inline const QString customWallpaperBase64 = QStringLiteral("app_custom_wallpaper_base64");
inline const QString customWallpaperOpacity = QStringLiteral("app_custom_wallpaper_opacity");
inline const QString customWallpaperBlur = QStringLiteral("app_custom_wallpaper_blur");
inline const QString accentColorIndex = QStringLiteral("app_accent_color_index");
inline const QString compactMode = QStringLiteral("app_compact_mode");
inline const QString quickReactions = QStringLiteral("app_quick_reactions");
inline const QString themeMode = QStringLiteral("theme_mode");
inline const QString themePresetId = QStringLiteral("theme_preset_id");
inline const QString themePresetLastDark = QStringLiteral("theme_preset_last_dark");
inline const QString themePresetLastLight = QStringLiteral("theme_preset_last_light");
} // namespace AppearanceKeys

} // namespace zv
