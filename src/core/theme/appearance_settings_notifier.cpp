#include "core/theme/appearance_settings_notifier.h"

#include <QDebug>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

using platform::prefs::Preferences;

AppearanceSettingsNotifier::AppearanceSettingsNotifier(PreferencesOpener openStore)
    : openStore_(std::move(openStore))
{
    dragWrite_.setSingleShot(true);
    dragWrite_.setInterval(kDragWriteDelay);
    QObject::connect(&dragWrite_, &QTimer::timeout, this, [this] { flushPendingWrites(); });
    loadSettings();
}

AppearanceSettingsNotifier::~AppearanceSettingsNotifier()
{
    flushPendingWrites();
}

bool AppearanceSettingsNotifier::flushPendingWrites()
{
    dragWrite_.stop();
    if (!opacityPending_ && !blurPending_)
        return true;
    const bool opacity = std::exchange(opacityPending_, false);
    const bool blur = std::exchange(blurPending_, false);
    const AppearanceSettings& current = value();
    return write([&](Preferences& p) {
        bool ok = true;
        if (opacity)
            ok = p.setDouble(AppearanceKeys::customWallpaperOpacity, current.customWallpaperOpacity) && ok;
        if (blur)
            ok = p.setDouble(AppearanceKeys::customWallpaperBlur, current.customWallpaperBlur) && ok;
        return ok;
    });
}

void AppearanceSettingsNotifier::loadSettings()
{
    try {
        Preferences store = openStore_();
        store.reload();
        const AppearanceSettings defaults;
        AppearanceSettings loaded;
        loaded.fontFamily = store.getString(AppearanceKeys::fontFamily, defaults.fontFamily);
        loaded.fontSizeScale = store.getDouble(AppearanceKeys::fontSizeScale, defaults.fontSizeScale);
        loaded.bubbleRadius = store.getDouble(AppearanceKeys::bubbleRadius, defaults.bubbleRadius);
        loaded.chatWallpaperId = store.getString(AppearanceKeys::chatWallpaper, defaults.chatWallpaperId);
        if (store.contains(AppearanceKeys::customWallpaperBase64))
            loaded.customWallpaperBase64 = store.getString(AppearanceKeys::customWallpaperBase64);
        loaded.customWallpaperOpacity =
            store.getDouble(AppearanceKeys::customWallpaperOpacity, defaults.customWallpaperOpacity);
        loaded.customWallpaperBlur = store.getDouble(AppearanceKeys::customWallpaperBlur, defaults.customWallpaperBlur);
        loaded.accentColorIndex =
            static_cast<int>(store.getInt(AppearanceKeys::accentColorIndex, defaults.accentColorIndex));
        loaded.isCompactMode = store.getBool(AppearanceKeys::compactMode, defaults.isCompactMode);
        loaded.showQuickReactions = store.getBool(AppearanceKeys::quickReactions, defaults.showQuickReactions);
        set(loaded);
    } catch (const std::exception& error) {
        // Nothing above this holder waits for its load: the failure is reported and the defaults stay.
        qCritical().noquote() << u"[ZONE] Không nạp được cài đặt giao diện: %1"_s.arg(QString::fromUtf8(error.what()));
    }
}

bool AppearanceSettingsNotifier::write(const std::function<bool(Preferences&)>& writes)
{
    try {
        Preferences store = openStore_();
        return writes(store);
    } catch (const std::exception& error) {
        qCritical().noquote() << u"[ZONE] Không lưu được cài đặt giao diện: %1"_s.arg(QString::fromUtf8(error.what()));
        return false;
    }
}

bool AppearanceSettingsNotifier::setFontFamily(const QString& id)
{
    set(value().copyWith({.fontFamily = id}));
    return write([&](Preferences& p) { return p.setString(AppearanceKeys::fontFamily, id); });
}

bool AppearanceSettingsNotifier::setFontSizeScale(double scale)
{
    set(value().copyWith({.fontSizeScale = scale}));
    return write([&](Preferences& p) { return p.setDouble(AppearanceKeys::fontSizeScale, scale); });
}

bool AppearanceSettingsNotifier::setBubbleRadius(double radius)
{
    set(value().copyWith({.bubbleRadius = radius}));
    return write([&](Preferences& p) { return p.setDouble(AppearanceKeys::bubbleRadius, radius); });
}

bool AppearanceSettingsNotifier::setChatWallpaper(const QString& id)
{
    set(value().copyWith({.chatWallpaperId = id, .clearCustomWallpaper = true}));
    return write([&](Preferences& p) {
        const bool stored = p.setString(AppearanceKeys::chatWallpaper, id);
        return p.remove(AppearanceKeys::customWallpaperBase64) && stored;
    });
}

bool AppearanceSettingsNotifier::setCustomWallpaperBase64(const QString& base64)
{
    set(value().copyWith({.chatWallpaperId = u"custom"_s, .customWallpaperBase64 = base64}));
    return write([&](Preferences& p) {
        const bool stored = p.setString(AppearanceKeys::customWallpaperBase64, base64);
        return p.setString(AppearanceKeys::chatWallpaper, u"custom"_s) && stored;
    });
}

bool AppearanceSettingsNotifier::clearCustomWallpaper()
{
    set(value().copyWith({.chatWallpaperId = u"default"_s, .clearCustomWallpaper = true}));
    return write([&](Preferences& p) {
        const bool removed = p.remove(AppearanceKeys::customWallpaperBase64);
        return p.setString(AppearanceKeys::chatWallpaper, u"default"_s) && removed;
    });
}

bool AppearanceSettingsNotifier::setCustomWallpaperOpacity(double opacity)
{
    set(value().copyWith({.customWallpaperOpacity = opacity}));
    opacityPending_ = true;
    dragWrite_.start();
    return true;
}

bool AppearanceSettingsNotifier::setCustomWallpaperBlur(double blur)
{
    set(value().copyWith({.customWallpaperBlur = blur}));
    blurPending_ = true;
    dragWrite_.start();
    return true;
}

bool AppearanceSettingsNotifier::setAccentColor(int index)
{
    set(value().copyWith({.accentColorIndex = index}));
    return write([&](Preferences& p) { return p.setInt(AppearanceKeys::accentColorIndex, index); });
}

bool AppearanceSettingsNotifier::toggleCompactMode()
{
    const bool next = !value().isCompactMode;
    set(value().copyWith({.isCompactMode = next}));
    return write([&](Preferences& p) { return p.setBool(AppearanceKeys::compactMode, next); });
}

bool AppearanceSettingsNotifier::toggleQuickReactions()
{
    const bool next = !value().showQuickReactions;
    set(value().copyWith({.showQuickReactions = next}));
    return write([&](Preferences& p) { return p.setBool(AppearanceKeys::quickReactions, next); });
}

} // namespace zv
