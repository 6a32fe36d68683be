#include "core/theme/theme_preset_notifier.h"

#include "core/theme/appearance_settings.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

using platform::prefs::Preferences;

void BrightnessPresetMemory::remember(const VanuThemePreset& preset)
{
    (preset.isDark() ? dark : light) = preset;
}

std::optional<VanuThemePreset> BrightnessPresetMemory::presetFor(Brightness brightness) const
{
    return brightness == Brightness::dark ? dark : light;
}

BrightnessPresetMemory BrightnessPresetMemory::fromStoredIds(const std::optional<QString>& darkId,
                                                             const std::optional<QString>& lightId)
{
    BrightnessPresetMemory memory;
    for (const std::optional<QString>& id : {darkId, lightId}) {
        if (!id || id->isEmpty())
            continue;
        if (const std::optional<VanuThemePreset> preset = VanuThemePreset::getById(*id))
            memory.remember(*preset);
    }
    return memory;
}

ThemePresetNotifier::ThemePresetNotifier(PreferencesOpener openStore)
    : platform::state::StateHolder<VanuThemePreset>(VanuThemePreset::allPresets().front())
    , openStore_(std::move(openStore))
{
    loadPreset();
}

void ThemePresetNotifier::loadPreset()
{
    try {
        Preferences store = openStore_();
        store.reload();
        const auto stored = [&](const QString& key) -> std::optional<QString> {
            if (!store.contains(key))
                return std::nullopt;
            return store.getString(key);
        };
        memory_ = BrightnessPresetMemory::fromStoredIds(stored(AppearanceKeys::themePresetLastDark),
                                                        stored(AppearanceKeys::themePresetLastLight));
        const std::optional<QString> id = stored(AppearanceKeys::themePresetId);
        if (!id || id->isEmpty()) {
            qInfo().noquote() << u"ℹ️ [Theme] Chưa có kho giao diện đã lưu."_s;
            return;
        }
        const std::optional<VanuThemePreset> preset = VanuThemePreset::getById(*id);
        if (!preset) {
            qWarning().noquote() << u"⚠️ [Theme] Không tìm thấy giao diện đã lưu: %1"_s.arg(*id);
            return;
        }
        memory_.remember(*preset);
        set(*preset);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Theme] Không nạp được giao diện đã lưu: %1"_s.arg(QString::fromUtf8(error.what()));
    }
}

bool ThemePresetNotifier::setPreset(const VanuThemePreset& preset)
{
    memory_.remember(preset);
    set(preset);
    try {
        Preferences store = openStore_();
        const bool active = store.setString(AppearanceKeys::themePresetId, preset.id);
        const QString& lastKey =
            preset.isDark() ? AppearanceKeys::themePresetLastDark : AppearanceKeys::themePresetLastLight;
        const bool last = store.setString(lastKey, preset.id);
        if (!active || !last)
            throw std::runtime_error("the preferences file could not be written");
        return true;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Theme] Không lưu được giao diện: %1"_s.arg(QString::fromUtf8(error.what()));
        return false;
    }
}

std::optional<VanuThemePreset> ThemePresetNotifier::lastPresetFor(Brightness brightness) const
{
    return memory_.presetFor(brightness);
}

} // namespace zv
