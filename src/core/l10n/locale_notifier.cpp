#include "core/l10n/locale_notifier.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

LocaleNotifier::LocaleNotifier(PreferencesOpener openStore)
    : platform::state::StateHolder<QString>(QString::fromLatin1(kDefault))
    , openStore_(std::move(openStore))
{
    loadLocale();
}

void LocaleNotifier::loadLocale()
{
    try {
        const platform::prefs::Preferences store = openStore_();
        const QString key = QString::fromLatin1(kKey);
        if (store.contains(key))
            set(store.getString(key, QString::fromLatin1(kDefault)));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Locale] Không đọc được ngôn ngữ đã lưu: %1"_s.arg(QString::fromUtf8(error.what()));
    }
}

bool LocaleNotifier::setLocale(const QString& code)
{
    set(code);
    try {
        platform::prefs::Preferences store = openStore_();
        if (store.setString(QString::fromLatin1(kKey), code))
            return true;
        qWarning().noquote() << u"⚠️ [Locale] Không lưu được ngôn ngữ \"%1\""_s.arg(code);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Locale] Không lưu được ngôn ngữ: %1"_s.arg(QString::fromUtf8(error.what()));
    }
    return false;
}

} // namespace zv
