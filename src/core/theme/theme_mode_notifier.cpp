#include "core/theme/theme_mode_notifier.h"

#include "core/theme/appearance_settings.h"

#include <QDebug>

#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace zv {

using platform::prefs::Preferences;

std::optional<ThemeMode> themeModeFromIndex(qint64 index)
{
    switch (index) {
    case 0:
        return ThemeMode::system;
    case 1:
        return ThemeMode::light;
    case 2:
        return ThemeMode::dark;
    default:
        return std::nullopt;
    }
}

ThemeModeNotifier::ThemeModeNotifier(PreferencesOpener openStore)
    : platform::state::StateHolder<ThemeMode>(ThemeMode::dark)
    , openStore_(std::move(openStore))
{
    loadTheme();
}

void ThemeModeNotifier::loadTheme()
{
    try {
        Preferences store = openStore_();
        store.reload();
        if (!store.contains(AppearanceKeys::themeMode)) {
            qInfo().noquote() << u"ℹ️ [Theme] Chưa có theme đã lưu, dùng mặc định tối."_s;
            return;
        }
        constexpr qint64 unreadable = std::numeric_limits<qint64>::min();
        const qint64 index = store.getInt(AppearanceKeys::themeMode, unreadable);
        if (index == unreadable)
            throw std::runtime_error("\"theme_mode\" is not an integer");
        if (const std::optional<ThemeMode> mode = themeModeFromIndex(index))
            set(*mode);
        else
            qWarning().noquote() << u"⚠️ [Theme] Chỉ số theme không hợp lệ: %1"_s.arg(index);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Theme] Không nạp được theme đã lưu: %1"_s.arg(QString::fromUtf8(error.what()));
    }
}

bool ThemeModeNotifier::setThemeMode(ThemeMode mode)
{
    set(mode);
    return saveTheme(mode);
}

bool ThemeModeNotifier::saveTheme(ThemeMode mode)
{
    try {
        Preferences store = openStore_();
        if (!store.setInt(AppearanceKeys::themeMode, static_cast<int>(mode)))
            throw std::runtime_error("the preferences file could not be written");
        return true;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Theme] Không lưu được chế độ sáng/tối: %1"_s.arg(QString::fromUtf8(error.what()));
        return false;
    }
}

} // namespace zv
