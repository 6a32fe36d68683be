#include "core/preferences/read_receipt_privacy.h"
#include "host/services/settings_preferences.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

class ReadReceiptPrivacyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry_.registrarFor(platform::names::preferences).provide(file_);
        platform::setRegistry(&registry_);
        ReadReceiptPrivacy::clearCache();
    }
    void TearDown() override { platform::setRegistry(nullptr); }

    platform::prefs::Preferences prefs() const { return platform::prefs::Preferences(file_); }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> file_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    platform::PlatformRegistry registry_;
    const QString alice_ = u"@alice.b:example.org"_s;
};

TEST_F(ReadReceiptPrivacyTest, KeyKeepsTheTrimmedUserIdAsItIs)
{
    EXPECT_EQ(ReadReceiptPrivacy::storageKeyFor(u" @alice.b:example.org "_s), u"vanu_show_read_receipts_@alice.b:example.org"_s);
    EXPECT_EQ(ReadReceiptPrivacy::storageKeyFor(u" "_s), u"vanu_show_read_receipts_default"_s);
    EXPECT_EQ(ReadReceiptPrivacy::storageKeyFor(std::nullopt), u"vanu_show_read_receipts_default"_s);
}

TEST_F(ReadReceiptPrivacyTest, MissingSettingIsOnAndIsCachedOnFirstRead)
{
    EXPECT_EQ(ReadReceiptPrivacy::cachedValue(alice_), std::nullopt);
    EXPECT_TRUE(runTask(ReadReceiptPrivacy::isEnabled(alice_)));
    EXPECT_EQ(ReadReceiptPrivacy::cachedValue(alice_), true);
    EXPECT_TRUE(runTask(ReadReceiptPrivacy::resolveSendPublic(alice_)));
}

TEST_F(ReadReceiptPrivacyTest, SetEnabledCachesSignalsTheIdAsGivenAndStores)
{
    QSignalSpy changed(&ReadReceiptPrivacy::changes(), &ReadReceiptPrivacy::changed);

    runTask(ReadReceiptPrivacy::setEnabled(false, u" "_s + alice_));

    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<std::optional<QString>>(), u" "_s + alice_);
    EXPECT_EQ(ReadReceiptPrivacy::cachedValue(alice_), false);
    EXPECT_FALSE(prefs().getBool(ReadReceiptPrivacy::storageKeyFor(alice_), true));
    ReadReceiptPrivacy::clearCache();
    EXPECT_FALSE(runTask(ReadReceiptPrivacy::isEnabled(alice_)));
    EXPECT_FALSE(runTask(ReadReceiptPrivacy::resolveSendPublic(alice_)));
}

TEST_F(ReadReceiptPrivacyTest, WithoutAUserReceiptsArePrivateThoughTheDefaultSettingReadsOn)
{
    prefs().setBool(u"vanu_show_read_receipts_default"_s, true);

    EXPECT_FALSE(runTask(ReadReceiptPrivacy::resolveSendPublic(u""_s)));
    EXPECT_FALSE(runTask(ReadReceiptPrivacy::resolveSendPublic(std::nullopt)));
    EXPECT_TRUE(runTask(ReadReceiptPrivacy::isEnabled(u""_s)));
    EXPECT_EQ(ReadReceiptPrivacy::cachedValue(u""_s), true);
}

TEST_F(ReadReceiptPrivacyTest, UnreadableSettingIsOnForDisplayOffForSendingAndNotCached)
{
    prefs().setString(ReadReceiptPrivacy::storageKeyFor(alice_), u"perhaps"_s);

    EXPECT_TRUE(runTask(ReadReceiptPrivacy::isEnabled(alice_)));
    EXPECT_FALSE(runTask(ReadReceiptPrivacy::resolveSendPublic(alice_)));
    EXPECT_EQ(ReadReceiptPrivacy::cachedValue(alice_), std::nullopt);

    platform::setRegistry(nullptr);
    EXPECT_TRUE(runTask(ReadReceiptPrivacy::isEnabled(u"@nobody:example.org"_s)));
    EXPECT_FALSE(runTask(ReadReceiptPrivacy::resolveSendPublic(u"@nobody:example.org"_s)));
}

} // namespace
} // namespace zv
