#include "core/notifications/settings/notification_settings_service.h"
#include "core/notifications/settings/notification_sound_synth.h"
#include "host/services/settings_preferences.h"
#include "platform/audio_player/audio_player_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;
using P = NotificationSoundPreset;

// ---- the stored record ----

struct RecordCase
{
    const char* name;
    const char* json;
    // Null when the record is unreadable as a whole.
    std::optional<NotificationSettings> expected;
};

NotificationSettings with(std::function<void(NotificationSettings&)> change)
{
    NotificationSettings settings;
    change(settings);
    return settings;
}

class RecordTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTable, ReadsTheRecordOrRefusesItWhole)
{
    const auto json = nlohmann::json::parse(GetParam().json);
    if (!GetParam().expected) {
        EXPECT_THROW(NotificationSettings::fromJson(json), NotificationSettings::UnreadableRecord);
        return;
    }
    EXPECT_EQ(NotificationSettings::fromJson(json), *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordTable, ::testing::Values(
    RecordCase{"Empty", "{}", NotificationSettings{}},
    RecordCase{"NullsTakeDefaults", R"({"enable_sound":null,"enable_chat_bubbles":null})", NotificationSettings{}},
    RecordCase{"TextForBool", R"({"enable_sound":"false","enable_mentions":false})", std::nullopt},
    RecordCase{"NumberForPath", R"({"custom_sound_path":5})", std::nullopt},
    RecordCase{"UnknownPreset", R"({"sound_preset":"harp","enable_vibration":false})",
               with([](auto& s) { s.enableVibration = false; })},
    RecordCase{"RoomMapAsText", R"({"room_sound_presets":"x"})", NotificationSettings{}},
    RecordCase{"RoomMapValuesAsText", R"({"room_sound_presets":{"!a:hs":"water_drop","!b:hs":3}})",
               with([](auto& s) { s.roomSoundPresets = {{u"!a:hs"_s, u"water_drop"_s}, {u"!b:hs"_s, u"3"_s}}; })},
    RecordCase{"Full",
               R"({"enable_direct_messages":false,"enable_group_messages":false,"enable_mentions":false,
                   "enable_sound":false,"enable_vibration":false,"show_message_preview":false,
                   "sound_preset":"custom_file","custom_sound_path":"/m/a.ogg","custom_sound_name":"a.ogg",
                   "enable_app_badge":false,"enable_chat_bubbles":true,"enable_social_comments":false,
                   "enable_social_reactions":false,"enable_social_mentions":false,"enable_social_new_posts":false})",
               with([](auto& s) {
                   s.enableDirectMessages = s.enableGroupMessages = s.enableMentions = false;
                   s.enableSound = s.enableVibration = s.showMessagePreview = s.enableAppBadge = false;
                   s.soundPreset = P::customFile;
                   s.customSoundPath = u"/m/a.ogg"_s;
                   s.customSoundName = u"a.ogg"_s;
                   s.enableChatBubbles = true;
                   s.enableSocialComments = s.enableSocialReactions = false;
                   s.enableSocialMentions = s.enableSocialNewPosts = false;
               })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationSettingsRecord, WritesKeysInTheirFixedOrderAndReadsItsOwnRecordBack)
{
    NotificationSettings settings;
    settings.soundPreset = P::waterDrop;
    settings.roomSoundPresets.insert(u"!r:hs"_s, u"subtle_pop"_s);
    const auto json = settings.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"enable_direct_messages", "enable_group_messages", "enable_mentions",
                                               "enable_sound", "enable_vibration", "show_message_preview",
                                               "sound_preset", "enable_app_badge", "enable_chat_bubbles",
                                               "room_sound_presets", "enable_social_comments",
                                               "enable_social_reactions", "enable_social_mentions",
                                               "enable_social_new_posts"}));
    EXPECT_EQ(json["sound_preset"], "water_drop");
    EXPECT_EQ(NotificationSettings::fromJson(nlohmann::json::parse(json.dump())), settings);
}

TEST(NotificationSettingsRecord, RoomPresetFallsBackToTheGeneralOne)
{
    NotificationSettings settings;
    settings.soundPreset = P::vanuChime;
    settings.roomSoundPresets = {{u"!pop:hs"_s, u"subtle_pop"_s}, {u"!odd:hs"_s, u"harp"_s}, {u"!empty:hs"_s, u""_s}};
    EXPECT_EQ(settings.presetForRoom(u"!pop:hs"_s), P::subtlePop);
    EXPECT_EQ(settings.presetForRoom(u"!odd:hs"_s), P::systemDefault);
    EXPECT_EQ(settings.presetForRoom(u"!empty:hs"_s), P::vanuChime);
    EXPECT_EQ(settings.presetForRoom(u"!other:hs"_s), P::vanuChime);
}

TEST(NotificationSettingsRecord, StorageKeysSanitiseTheUserId)
{
    using S = NotificationSettingsService;
    EXPECT_EQ(S::storageKeyForUser(u"@an.nguyen:corp-1.vn"_s), u"vanu_user_notification_settings_v2__an_nguyen_corp_1_vn"_s);
    EXPECT_EQ(S::storageKeyForUser(u"  @b:hs  "_s), u"vanu_user_notification_settings_v2__b_hs"_s);
    EXPECT_EQ(S::storageKeyForUser(u"   "_s), u"vanu_user_notification_settings_v1"_s);
    EXPECT_EQ(S::storageKeyForUser(std::nullopt), u"vanu_user_notification_settings_v1"_s);
}

// ---- the service over a real preferences file ----

// Records what the sample button asks of the audio device; `failing` makes the device refuse to play.
class RecordingAudio final : public platform::AudioPlayerService
{
public:
    struct Playback final : platform::AudioPlayback
    {
        Playback(RecordingAudio* owner, platform::AudioPlaybackCallbacks callbacks)
            : owner(owner), callbacks(std::move(callbacks)) {}
        void setSourceBytes(const QByteArray& bytes, const QString& mime) override
        {
            owner->sources.append(u"bytes:"_s + mime);
            owner->lastBytes = bytes;
        }
        void setSourceFile(const QString& path) override { owner->sources.append(u"file:"_s + path); }
        void setSpeed(double) override {}
        void play() override
        {
            if (owner->failing)
                callbacks.error(platform::AudioPlaybackError::resource, u"no audio device"_s);
        }
        void pause() override {}
        void seek(qint64) override {}
        RecordingAudio* owner;
        platform::AudioPlaybackCallbacks callbacks;
    };

    std::unique_ptr<platform::AudioPlayback> create(platform::AudioPlaybackCallbacks callbacks) override
    {
        ++created;
        return std::make_unique<Playback>(this, std::move(callbacks));
    }

    QStringList sources;
    QByteArray lastBytes;
    bool failing = false;
    int created = 0;
};

class SettingsServiceTest : public ::testing::Test
{
protected:
    QString iniPath() const { return folder_.filePath(u"preferences.ini"_s); }

    std::unique_ptr<NotificationSettingsService> makeService()
    {
        auto service = std::make_unique<NotificationSettingsService>(prefs_, audio_);
        service->setAlertSound([this] { ++beeps_; });
        return service;
    }

    void store(const QString& key, const QString& text) { ASSERT_TRUE(prefs_->setValue(key, text)); }
    QString stored(const QString& key) const { return prefs_->value(key).toString(); }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> prefs_ = std::make_shared<host::SettingsPreferences>(iniPath());
    std::shared_ptr<RecordingAudio> audio_ = std::make_shared<RecordingAudio>();
    int beeps_ = 0;
    const QString legacy_ = u"vanu_user_notification_settings_v1"_s;
    const QString aliceKey_ = u"vanu_user_notification_settings_v2__alice_hs"_s;
    const QString bobKey_ = u"vanu_user_notification_settings_v2__bob_hs"_s;
};

TEST_F(SettingsServiceTest, FirstUserTakesTheLegacySetOverAndTheNextUserGetsDefaults)
{
    store(legacy_, uR"({"enable_sound":false})"_s);
    auto service = makeService();
    EXPECT_FALSE(runTask(service->initialize()).enableSound);

    EXPECT_FALSE(runTask(service->loadSettingsForUser(u"@alice:hs"_s)).enableSound);
    EXPECT_FALSE(prefs_->contains(legacy_));
    EXPECT_TRUE(stored(aliceKey_).contains(u"\"enable_sound\":false"_s));

    EXPECT_TRUE(runTask(service->loadSettingsForUser(u"@bob:hs"_s)).enableSound);
    EXPECT_FALSE(prefs_->contains(bobKey_));
}

TEST_F(SettingsServiceTest, UnreadableRecordFallsBackToTheRememberedSetNotAPartialOne)
{
    auto service = makeService();
    NotificationSettings quiet;
    quiet.enableVibration = false;
    runTask(service->updateSettings(quiet, u"@alice:hs"_s));

    // Another version of the app wrote a text where a flag belongs.
    store(aliceKey_, uR"({"enable_sound":"yes","enable_mentions":false})"_s);
    EXPECT_EQ(runTask(service->loadSettingsForUser(u"@alice:hs"_s)), quiet);
    // A fresh process has nothing remembered: the defaults.
    EXPECT_EQ(runTask(makeService()->loadSettingsForUser(u"@alice:hs"_s)), NotificationSettings{});
}

TEST_F(SettingsServiceTest, SwitchingAccountShowsTheRememberedSetBeforeStorageIsRead)
{
    auto service = makeService();
    NotificationSettings alice;
    alice.enableAppBadge = false;
    runTask(service->loadSettingsForUser(u"@alice:hs"_s));
    runTask(service->updateSettings(alice));
    EXPECT_TRUE(stored(aliceKey_).contains(u"\"enable_app_badge\":false"_s));
    runTask(service->loadSettingsForUser(u"@bob:hs"_s));
    EXPECT_EQ(service->currentSettings(), NotificationSettings{});

    QList<NotificationSettings> seen;
    QObject::connect(service.get(), &NotificationSettingsService::changed,
                     [&] { seen.append(service->currentSettings()); });
    runTask(service->loadSettingsForUser(u"@alice:hs"_s));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.first(), alice);
    EXPECT_EQ(service->getSettingsForUser(u"@alice:hs"_s), alice);
}

TEST_F(SettingsServiceTest, MemoryReadsNeverTouchStorage)
{
    NotificationSettings stranger;
    stranger.enableSound = false;
    store(u"vanu_user_notification_settings_v2__carol_hs"_s, QString::fromStdString(stranger.toJson().dump()));
    auto service = makeService();
    runTask(service->loadSettingsForUser(u"@alice:hs"_s));
    EXPECT_EQ(service->getSettingsForUser(u"@carol:hs"_s), NotificationSettings{});
    // Blank ids are no user: the current set.
    NotificationSettings current;
    current.enableMentions = false;
    runTask(service->updateSettings(current));
    EXPECT_EQ(service->getSettingsForUser(u"   "_s), current);
}

TEST_F(SettingsServiceTest, SavingBeforeAnyLoadWritesTheLegacyKey)
{
    auto service = makeService();
    QSignalSpy changes(service.get(), &NotificationSettingsService::changed);
    NotificationSettings settings;
    settings.showMessagePreview = false;
    runTask(service->updateSettings(settings));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(stored(legacy_).contains(u"\"show_message_preview\":false"_s));
    EXPECT_EQ(service->currentSettings(), settings);
}

TEST_F(SettingsServiceTest, RoomPresetEqualToTheGeneralOrDeviceSoundRemovesTheEntry)
{
    auto service = makeService();
    runTask(service->loadSettingsForUser(u"@alice:hs"_s));
    NotificationSettings general;
    general.soundPreset = P::vanuChime;
    runTask(service->updateSettings(general));

    struct Step { P preset; std::optional<QString> stored; };
    for (const Step& step : {Step{P::waterDrop, u"water_drop"_s}, Step{P::vanuChime, std::nullopt},
                             Step{P::subtlePop, u"subtle_pop"_s}, Step{P::systemDefault, std::nullopt}}) {
        runTask(service->setRoomSoundPreset(u"!r:hs"_s, step.preset, u"@alice:hs"_s));
        const auto reread = NotificationSettingsService::readStoredSettings(u"@alice:hs"_s, prefs_);
        EXPECT_EQ(reread.roomSoundPresets.contains(u"!r:hs"_s), step.stored.has_value());
        if (step.stored)
            EXPECT_EQ(reread.roomSoundPresets.value(u"!r:hs"_s), *step.stored);
    }
    EXPECT_EQ(service->getRoomSoundPreset(u"!r:hs"_s), P::vanuChime);
}

TEST_F(SettingsServiceTest, BackgroundReadSeesAnotherProcessWriteAndNeverMigrates)
{
    // The background context has a store of its own on the same file.
    auto background = std::make_shared<host::SettingsPreferences>(iniPath());
    EXPECT_EQ(NotificationSettingsService::readStoredSettings(u"@alice:hs"_s, background), NotificationSettings{});

    store(legacy_, uR"({"enable_group_messages":false})"_s);
    EXPECT_FALSE(NotificationSettingsService::readStoredSettings(u"@alice:hs"_s, background).enableGroupMessages);
    EXPECT_TRUE(prefs_->contains(legacy_));
    EXPECT_FALSE(prefs_->contains(aliceKey_));

    auto service = makeService();
    NotificationSettings alice;
    alice.enableDirectMessages = false;
    runTask(service->updateSettings(alice, u"@alice:hs"_s));
    EXPECT_EQ(NotificationSettingsService::readStoredSettings(u"@alice:hs"_s, background), alice);

    store(aliceKey_, u"not json"_s);
    EXPECT_EQ(NotificationSettingsService::readStoredSettings(u"@alice:hs"_s, background), NotificationSettings{});
}

TEST_F(SettingsServiceTest, SamplePlaysTheFileOrTheSynthesizedToneAndBeepsWhenItCannot)
{
    QFile sound(folder_.filePath(u"mine.ogg"_s));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write("OggS");
    sound.close();

    auto service = makeService();
    runTask(service->playSampleSound(P::customFile, sound.fileName()));
    runTask(service->playSampleSound(P::waterDrop));
    EXPECT_EQ(audio_->lastBytes, NotificationSoundSynth::generateWavBytes(P::waterDrop));
    // A chosen file that has gone plays the fallback tone.
    runTask(service->playSampleSound(P::customFile, folder_.filePath(u"gone.ogg"_s)));
    EXPECT_EQ(audio_->lastBytes, NotificationSoundSynth::generateWavBytes(P::customFile));
    EXPECT_EQ(audio_->sources,
              (QStringList{u"file:"_s + sound.fileName(), u"bytes:audio/wav"_s, u"bytes:audio/wav"_s}));
    EXPECT_EQ(audio_->created, 1);
    EXPECT_EQ(beeps_, 0);

    audio_->failing = true;
    runTask(service->playSampleSound(P::subtlePop));
    EXPECT_EQ(beeps_, 1);

    NotificationSettings silent;
    silent.enableSound = false;
    runTask(service->updateSettings(silent));
    runTask(service->playSampleSound(P::subtlePop));
    EXPECT_EQ(audio_->sources.size(), 4);
    EXPECT_EQ(beeps_, 1);
}

} // namespace
} // namespace zv
