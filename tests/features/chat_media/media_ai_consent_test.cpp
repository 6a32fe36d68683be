// The per-user, per-room consent to send decrypted content of an encrypted room to the AI server: its storage
// key, the session and persisted strengths across a restart, two accounts on one machine, a store that cannot
// be written, and the dialog and gate a user answers.
#include "features/chat_media/media_ai_consent_modal.h"
#include "features/chat_media/media_ai_consent_store.h"

#include "core/theme/app_theme.h"
#include "tests/features/chat_media/chat_media_test_support.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::clickButton;
using test::runTask;

const QString kRoomA = u"!abc:example.com"_s;
const QString kRoomB = u"!other:example.com"_s;

class MediaAiConsent : public ::testing::Test
{
protected:
    test::ConsentFixture files;
    std::unique_ptr<MediaAiConsentStore> store = files.makeStore();
};

TEST_F(MediaAiConsent, StorageKeyIsPaddedBase64UrlOfTheTrimmedIds)
{
    EXPECT_EQ(MediaAiConsentStore::storageKey(u"@alice:example.com"_s, kRoomA),
              u"vanu_media_ai_consent_QGFsaWNlOmV4YW1wbGUuY29t_IWFiYzpleGFtcGxlLmNvbQ=="_s);
    EXPECT_EQ(MediaAiConsentStore::storageKey(u"  @alice:example.com\t"_s, u" !abc:example.com "_s),
              MediaAiConsentStore::storageKey(u"@alice:example.com"_s, kRoomA));
}

TEST_F(MediaAiConsent, PlainRoomsNeedNoConsentAndOneTimeCoversOnlyItsRoomForTheSession)
{
    EXPECT_TRUE(store->hasConsent(false, kRoomA));
    EXPECT_FALSE(store->hasConsent(true, kRoomA));
    store->recordConsent(MediaAiConsentChoice::cancel, kRoomA);
    EXPECT_EQ(store->getConsentStatus(kRoomA), MediaAiConsentStatus::none);

    store->recordConsent(MediaAiConsentChoice::oneTime, u" "_s + kRoomA);
    EXPECT_TRUE(store->hasConsent(true, kRoomA));
    EXPECT_FALSE(store->hasConsent(true, kRoomB));
    EXPECT_EQ(store->getConsentStatus(kRoomA), MediaAiConsentStatus::oneTime);
    EXPECT_EQ(store->getPersistentStatus(kRoomA), MediaAiConsentStatus::none);
    // Nothing of a session consent reaches the preferences.
    EXPECT_TRUE(QSettings(files.iniPath, QSettings::IniFormat).allKeys().isEmpty());

    store->clearSessionConsents();
    EXPECT_FALSE(store->hasConsent(true, kRoomA));
    // A new run of the application starts without session consents.
    store->recordConsent(MediaAiConsentChoice::oneTime, kRoomA);
    EXPECT_FALSE(files.makeStore()->hasConsent(true, kRoomA));
}

TEST_F(MediaAiConsent, AlwaysForRoomOutlivesARestartUntilRevoked)
{
    store->recordConsent(MediaAiConsentChoice::alwaysForRoom, kRoomA);
    EXPECT_EQ(store->getConsentStatus(kRoomA), MediaAiConsentStatus::alwaysForRoom);
    EXPECT_EQ(QSettings(files.iniPath, QSettings::IniFormat)
                  .value(MediaAiConsentStore::storageKey(*files.user, kRoomA))
                  .toString(),
              u"alwaysForRoom"_s);

    auto restarted = files.makeStore();
    EXPECT_TRUE(restarted->hasConsent(true, kRoomA));
    restarted->recordConsent(MediaAiConsentChoice::oneTime, kRoomA);
    // The persisted consent is looked at first.
    EXPECT_EQ(restarted->getConsentStatus(kRoomA), MediaAiConsentStatus::alwaysForRoom);

    restarted->revokeConsent(kRoomA);
    EXPECT_EQ(restarted->getConsentStatus(kRoomA), MediaAiConsentStatus::none);
    EXPECT_FALSE(restarted->hasConsent(true, kRoomA));
    EXPECT_FALSE(files.makeStore()->hasConsent(true, kRoomA));
}

TEST_F(MediaAiConsent, AccountsKeepTheirOwnConsentsAndNoUserIsAnonymous)
{
    store->recordConsent(MediaAiConsentChoice::alwaysForRoom, kRoomA);
    files.user = u"@bob:hs"_s;
    EXPECT_FALSE(store->hasConsent(true, kRoomA));
    store->recordConsent(MediaAiConsentChoice::oneTime, kRoomB);
    files.user = u"@me:hs.example"_s;
    EXPECT_FALSE(store->hasConsent(true, kRoomB));
    EXPECT_TRUE(store->hasConsent(true, kRoomA));
    // A given user id wins over the signed-in one.
    EXPECT_TRUE(store->hasConsent(true, kRoomB, u"@bob:hs"_s));

    files.user.reset();
    store->recordConsent(MediaAiConsentChoice::alwaysForRoom, kRoomB);
    EXPECT_TRUE(QSettings(files.iniPath, QSettings::IniFormat)
                    .contains(u"vanu_media_ai_consent_YW5vbnltb3Vz_"_s
                              + QString::fromLatin1(kRoomB.toUtf8().toBase64(QByteArray::Base64UrlEncoding))));
    files.user = u"   "_s;
    EXPECT_TRUE(store->hasConsent(true, kRoomB));
}

TEST_F(MediaAiConsent, WithoutAWritableStoreTheSessionConsentStillHolds)
{
    MediaAiConsentStore unwritable(nullptr, [] { return std::optional<QString>(u"@me:hs.example"_s); });
    EXPECT_EQ(unwritable.getPersistentStatus(kRoomA), MediaAiConsentStatus::none);
    unwritable.recordConsent(MediaAiConsentChoice::alwaysForRoom, kRoomA);
    EXPECT_TRUE(unwritable.hasConsent(true, kRoomA));
    EXPECT_EQ(unwritable.getConsentStatus(kRoomA), MediaAiConsentStatus::oneTime);
    unwritable.revokeConsent(kRoomA);
    EXPECT_FALSE(unwritable.hasConsent(true, kRoomA));
}

class ConsentGate : public MediaAiConsent
{
protected:
    ConsentGate()
    {
        window.setPalette(AppTheme::light().palette());
        window.resize(720, 640);
        window.show();
    }

    QCoro::Task<bool> ensure(bool encrypted, const QString& room)
    {
        return AiRoomConsentGate::ensure(&window, encrypted, room, store.get());
    }

    QWidget window;
};

TEST_F(ConsentGate, AsksOnlyInEncryptedRoomsWithoutConsentAndRecordsTheAnswer)
{
    EXPECT_TRUE(runTask(ensure(false, kRoomA)));
    EXPECT_EQ(window.findChild<MediaAiConsentModal*>(), nullptr);

    auto cancelled = ensure(true, kRoomA);
    auto* dialog = test::waitForWidget<MediaAiConsentModal>(u"media_ai_consent_dialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), AiRoomConsentGate::message());
    ASSERT_TRUE(clickButton(u"media_ai_consent_cancel_button"_s));
    EXPECT_FALSE(runTask(std::move(cancelled)));
    EXPECT_EQ(store->getConsentStatus(kRoomA), MediaAiConsentStatus::none);

    auto agreed = ensure(true, kRoomA);
    ASSERT_TRUE(clickButton(u"media_ai_consent_one_time_button"_s));
    EXPECT_TRUE(runTask(std::move(agreed)));
    EXPECT_EQ(store->getConsentStatus(kRoomA), MediaAiConsentStatus::oneTime);

    // Consent given: no dialog this time.
    EXPECT_TRUE(runTask(ensure(true, kRoomA), std::chrono::seconds(2)));

    auto always = ensure(true, kRoomB);
    ASSERT_TRUE(clickButton(u"media_ai_consent_always_button"_s));
    EXPECT_TRUE(runTask(std::move(always)));
    EXPECT_EQ(files.makeStore()->getConsentStatus(kRoomB), MediaAiConsentStatus::alwaysForRoom);
}

TEST_F(ConsentGate, AViewNoLongerShownGetsNoDialog)
{
    window.hide();
    EXPECT_FALSE(runTask(ensure(true, kRoomA), std::chrono::seconds(2)));
    EXPECT_EQ(window.findChild<MediaAiConsentModal*>(), nullptr);
}

TEST_F(ConsentGate, ClosingTheDialogOtherwiseIsNoAnswer)
{
    auto closed = ensure(true, kRoomA);
    auto* dialog = test::waitForWidget<MediaAiConsentModal>(u"media_ai_consent_dialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MediaAiConsentModal(std::nullopt).messageLabel()->text(), MediaAiConsentModal::defaultMessage());
    dialog->reject();
    EXPECT_FALSE(runTask(std::move(closed)));
    EXPECT_EQ(store->getConsentStatus(kRoomA), MediaAiConsentStatus::none);
}

} // namespace
} // namespace zv
