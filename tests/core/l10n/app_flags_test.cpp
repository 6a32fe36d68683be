#include "core/l10n/l10n_catalogues.h"
#include "core/l10n/l10n_providers.h"
#include "core/l10n/onboarding_service.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// The real preferences store (an INI file in the test's private config folder), emptied before each test.
class AppFlagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        platform::setRegistry(&registry_);
        for (const QString& key : service()->keys())
            service()->remove(key);
        OnboardingService::resetCacheForTesting();
    }

    void TearDown() override
    {
        OnboardingService::resetCacheForTesting();
        platform::setRegistry(nullptr);
    }

    std::shared_ptr<platform::PreferencesService> service() const
    {
        return registry_.require<platform::PreferencesService>(platform::names::preferences);
    }

    // What the file holds, read by a fresh reader of the file as another process would.
    QVariant stored(const QString& key) const { return QSettings(service()->filePath(), QSettings::IniFormat).value(key); }

    // A store that cannot be opened, as when no preferences service is registered.
    static platform::prefs::Preferences missingStore()
    {
        throw platform::PlatformServiceMissing(u"preferences"_s, u"not registered"_s);
    }

    // A store whose file cannot be written.
    static platform::prefs::Preferences unwritableStore()
    {
        return platform::prefs::Preferences(
            std::make_shared<host::SettingsPreferences>(u"/proc/zentrivo-no-such-folder/preferences.ini"_s));
    }

    platform::PlatformRegistry registry_;
};

TEST_F(AppFlagsTest, FirstRunIsVietnameseWithDeveloperModeOffAndOnboardingNotSeen)
{
    platform::state::ProviderContainer container;
    EXPECT_EQ(container.read(localeProvider).value(), u"vi"_s);
    EXPECT_FALSE(container.read(developerModeProvider).value());
    EXPECT_NE(dynamic_cast<const L10nVi*>(container.read(l10nProvider)), nullptr);
    EXPECT_FALSE(OnboardingService::hasSeenOnboarding());
    EXPECT_EQ(OnboardingService::cachedFlag(), false);
}

TEST_F(AppFlagsTest, SetLocaleSwitchesTheCatalogueAtOnceAndARestartKeepsIt)
{
    {
        platform::state::ProviderContainer container;
        QList<L10n::Language> seen;
        auto subscription = container.listen(l10nProvider, [&] { seen.append(container.read(l10nProvider)->language()); });
        EXPECT_TRUE(container.read(localeProvider).setLocale(u"en"_s));
        EXPECT_EQ(seen, QList<L10n::Language>{L10n::Language::en});
        EXPECT_EQ(stored(u"app_locale"_s).toString(), u"en"_s);
    }
    service()->reload();
    platform::state::ProviderContainer restarted;
    EXPECT_EQ(restarted.read(localeProvider).value(), u"en"_s);
    EXPECT_EQ(restarted.read(l10nProvider)->language(), L10n::Language::en);
}

TEST_F(AppFlagsTest, AStoredLocaleWithoutCatalogueIsKeptButShowsVietnamese)
{
    service()->setValue(u"app_locale"_s, u"fr"_s);
    platform::state::ProviderContainer container;
    EXPECT_EQ(container.read(localeProvider).value(), u"fr"_s);
    EXPECT_NE(dynamic_cast<const L10nVi*>(container.read(l10nProvider)), nullptr);
}

TEST_F(AppFlagsTest, DeveloperModePersistsAcrossRestarts)
{
    {
        platform::state::ProviderContainer container;
        EXPECT_TRUE(container.read(developerModeProvider).setEnabled(true));
        EXPECT_TRUE(container.read(developerModeProvider).value());
    }
    EXPECT_EQ(stored(u"developer_mode_enabled"_s).toString(), u"true"_s);
    service()->reload();
    platform::state::ProviderContainer restarted;
    EXPECT_TRUE(restarted.read(developerModeProvider).value());

    EXPECT_TRUE(restarted.read(developerModeProvider).setEnabled(false));
    service()->reload();
    EXPECT_FALSE(DeveloperModeNotifier().value());
}

TEST_F(AppFlagsTest, AFailedWriteIsReportedAndTheValueStaysChanged)
{
    LocaleNotifier locale(unwritableStore);
    EXPECT_EQ(locale.value(), u"vi"_s);
    EXPECT_FALSE(locale.setLocale(u"zh"_s));
    EXPECT_EQ(locale.value(), u"zh"_s);

    DeveloperModeNotifier developerMode(missingStore);
    EXPECT_FALSE(developerMode.value());
    EXPECT_FALSE(developerMode.setEnabled(true));
    EXPECT_TRUE(developerMode.value());
}

TEST_F(AppFlagsTest, OnboardingFlagIsSeenAtOnceAndStoredForTheNextRun)
{
    OnboardingService::setHasSeenOnboarding();
    EXPECT_EQ(OnboardingService::cachedFlag(), true);
    EXPECT_EQ(stored(u"vanu_has_seen_onboarding"_s).toString(), u"true"_s);

    OnboardingService::resetCacheForTesting(); // a new process
    service()->reload();
    EXPECT_TRUE(OnboardingService::hasSeenOnboarding());
}

TEST_F(AppFlagsTest, OnboardingFlagOnceTrueIsAnsweredWithoutTheStore)
{
    service()->setValue(u"vanu_has_seen_onboarding"_s, true);
    EXPECT_TRUE(OnboardingService::hasSeenOnboarding());
    int opened = 0;
    auto counting = [&] {
        ++opened;
        return platform::prefs::Preferences();
    };
    EXPECT_TRUE(OnboardingService::hasSeenOnboarding(counting));
    EXPECT_EQ(opened, 0);
}

TEST_F(AppFlagsTest, OnboardingFlagReadFailureAnswersNotSeenAndKeepsNothing)
{
    EXPECT_FALSE(OnboardingService::hasSeenOnboarding(missingStore));
    EXPECT_EQ(OnboardingService::cachedFlag(), std::nullopt);
}

TEST_F(AppFlagsTest, OnboardingFlagWriteFailureIsSwallowedAndTheRunStillSeesTheFlag)
{
    EXPECT_NO_THROW(OnboardingService::setHasSeenOnboarding(unwritableStore));
    EXPECT_NO_THROW(OnboardingService::setHasSeenOnboarding(missingStore));
    EXPECT_TRUE(OnboardingService::hasSeenOnboarding(missingStore));
    EXPECT_FALSE(stored(u"vanu_has_seen_onboarding"_s).isValid());
}

TEST_F(AppFlagsTest, ANotSeenAnswerIsReadAgainOnTheNextAsk)
{
    EXPECT_FALSE(OnboardingService::hasSeenOnboarding());
    // Another process (or an earlier run's late write) sets the flag in the file.
    QSettings(service()->filePath(), QSettings::IniFormat).setValue(u"vanu_has_seen_onboarding"_s, true);
    service()->reload();
    EXPECT_TRUE(OnboardingService::hasSeenOnboarding());
}

} // namespace
} // namespace zv
