#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace zv {

enum class Brightness { dark, light };

// The other brightness.
constexpr Brightness opposite(Brightness brightness)
{
    return brightness == Brightness::dark ? Brightness::light : Brightness::dark;
}

// One colour preset of the client: a named palette of one brightness. Presets are constants of the table
// below; their `id` is what the theme state stores.
struct VanuThemePreset
{
    QString id{};
    QString name{};   // English display name
    QString nameVi{}; // Vietnamese display name
    QString emoji{};
    QColor primary{};
    QColor secondary{}; // the theme's secondary and hover colour
    Brightness brightness = Brightness::light;
    QColor background{};
    QColor surface{};
    QColor textPrimary{};
    QColor textSecondary{};
    QColor border{};
    QList<QColor> gradient{}; // two or three colours, for previews
    QColor tint{};            // a soft colour in the preset's hue

    bool isDark() const { return brightness == Brightness::dark; }

    bool operator==(const VanuThemePreset&) const = default;

    // The 21 presets in table order; the first one ("quenta") is the default.
    static const QList<VanuThemePreset>& allPresets();
    // The first preset whose id equals `id` exactly (case matters).
    static std::optional<VanuThemePreset> getById(const QString& id);
    // The presets of one brightness, in table order (12 dark, 9 light).
    static QList<VanuThemePreset> darkPresets();
    static QList<VanuThemePreset> lightPresets();
    static QList<VanuThemePreset> presetsOf(Brightness brightness);
};

} // namespace zv
