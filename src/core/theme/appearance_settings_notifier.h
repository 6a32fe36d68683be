#pragma once

#include "core/theme/appearance_settings.h"
#include "core/theme/preferences_opener.h"
#include "platform/state/state_holder.h"

#include <QTimer>

namespace zv {

// The appearance settings state. It starts with the defaults and loads the stored values when it is
// created. Every operation replaces the state first, so watchers see the change at once, then writes the
// preferences store; it returns whether the write reached the disk (on false the new state stays in memory).
// No operation checks the range of its argument: the screens limit the values.
//
// The picture's opacity and blur change on every step of a slider drag, and every write rewrites the whole
// preferences file, picture included (tens of milliseconds for a large picture). Those two are therefore
// written once the drag pauses (kDragWriteDelay after the last change), or at once by flushPendingWrites and
// when the holder ends; their setters return true when the write is scheduled.
class AppearanceSettingsNotifier : public platform::state::StateHolder<AppearanceSettings>
{
public:
    static constexpr int kDragWriteDelay = 250; // milliseconds

    explicit AppearanceSettingsNotifier(PreferencesOpener openStore = registeredPreferences);
    ~AppearanceSettingsNotifier() override;

    // Writes the opacity and blur still waiting for a pause; returns whether they reached the disk.
    bool flushPendingWrites();
    bool hasPendingWrites() const { return dragWrite_.isActive(); }

    bool setFontFamily(const QString& id);
    bool setFontSizeScale(double scale);
    bool setBubbleRadius(double radius);
    // Also drops the custom image.
    bool setChatWallpaper(const QString& id);
    // Also selects the "custom" background.
    bool setCustomWallpaperBase64(const QString& base64);
    // Drops the custom image and returns to the "default" background.
    bool clearCustomWallpaper();
    bool setCustomWallpaperOpacity(double opacity);
    bool setCustomWallpaperBlur(double blur);
    bool setAccentColor(int index);
    bool toggleCompactMode();
    bool toggleQuickReactions();

private:
    void loadSettings();
    // Runs the writes in order against the store; false when the store is missing or a write failed.
    bool write(const std::function<bool(platform::prefs::Preferences&)>& writes);

    PreferencesOpener openStore_;
    QTimer dragWrite_;
    bool opacityPending_ = false;
    bool blurPending_ = false;
};

} // namespace zv
