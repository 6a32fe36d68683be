#include "core/l10n/onboarding_service.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::optional<bool>& cached()
{
    static std::optional<bool> flag;
    return flag;
}

} // namespace

bool OnboardingService::hasSeenOnboarding(const PreferencesOpener& openStore)
{
    if (cached() == true)
        return true;
    try {
        const bool seen = openStore().getBool(QString::fromLatin1(kKey), false);
        cached() = seen;
        return seen;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Onboarding] Không đọc được cờ giới thiệu: %1"_s.arg(QString::fromUtf8(error.what()));
        return false;
    }
}

void OnboardingService::setHasSeenOnboarding(const PreferencesOpener& openStore)
{
    cached() = true;
    try {
        platform::prefs::Preferences store = openStore();
        if (!store.setBool(QString::fromLatin1(kKey), true))
            qWarning().noquote() << u"⚠️ [Onboarding] Không lưu được cờ giới thiệu"_s;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Onboarding] Không lưu được cờ giới thiệu: %1"_s.arg(QString::fromUtf8(error.what()));
    }
}

std::optional<bool> OnboardingService::cachedFlag()
{
    return cached();
}

void OnboardingService::resetCacheForTesting()
{
    cached().reset();
}

} // namespace zv
