#pragma once

#include "core/theme/preferences_opener.h"
#include "platform/state/state_holder.h"

#include <QString>

namespace zv {

// The application language: a language code, "vi" until the stored choice is read (which happens when the
// holder is created). The stored code is taken as it is; one without a catalogue shows Vietnamese texts
// (L10nDelegate::resolve).
class LocaleNotifier : public platform::state::StateHolder<QString>
{
public:
    static constexpr const char* kKey = "app_locale";
    static constexpr const char* kDefault = "vi";

    explicit LocaleNotifier(PreferencesOpener openStore = registeredPreferences);

    // Switches the language at once, then stores it. Returns whether it was stored; the language stays
    // switched either way.
    bool setLocale(const QString& code);

private:
    void loadLocale();

    PreferencesOpener openStore_;
};

} // namespace zv
