// A second process for the preferences tests: writes one text value into the given INI file the way the
// application does, and exits 0 when the write reached the disk.
//   preferences_writer <ini-file> <key> <value>
#include "host/services/settings_preferences.h"
#include "platform/prefs/preferences.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    zv::platform::prefs::Preferences preferences(std::make_shared<zv::host::SettingsPreferences>(args[1]));
    return preferences.setString(args[2], args[3]) ? 0 : 1;
}
