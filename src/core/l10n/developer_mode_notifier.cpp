#include "core/l10n/developer_mode_notifier.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

DeveloperModeNotifier::DeveloperModeNotifier(PreferencesOpener openStore)
    : platform::state::StateHolder<bool>(false)
    , openStore_(std::move(openStore))
{
    loadState();
}

void DeveloperModeNotifier::loadState()
{
    try {
        set(openStore_().getBool(QString::fromLatin1(kKey), false));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [DevMode] Không đọc được chế độ nhà phát triển: %1"_s.arg(QString::fromUtf8(error.what()));
    }
}

bool DeveloperModeNotifier::setEnabled(bool enabled)
{
    set(enabled);
    try {
        platform::prefs::Preferences store = openStore_();
        if (store.setBool(QString::fromLatin1(kKey), enabled))
            return true;
        qWarning().noquote() << u"⚠️ [DevMode] Không lưu được chế độ nhà phát triển"_s;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [DevMode] Không lưu được chế độ nhà phát triển: %1"_s.arg(QString::fromUtf8(error.what()));
    }
    return false;
}

} // namespace zv
