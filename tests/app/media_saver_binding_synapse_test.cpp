// File saves from conversation rows over the application's real wiring: the shell binds the process-wide media
// saver and the shared widgets' media session to the signed-in account, drops them at sign-out and binds the
// next account's. What an earlier run left in the private share folders is removed at start, and what the
// account had there (a shared copy, a recording under way) at its sign-out, with the account's media cache.
#include "app/chat_room_bubbles_adapter.h"
#include "app/shell_services.h"
#include "core/matrix/voice/voice_message_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/cache/media_cache_disk.h"
#include "core/media_saver/media_saver.h"
#include "platform/audio_recorder/lazy_audio_recorder_service.h"
#include "shared/widgets/shared_widget_services.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class MediaSaverOverAccount : public test::ShellOverAccountFixture
{
protected:
    void SetUp() override
    {
        ShellOverAccountFixture::SetUp();
        ASSERT_TRUE(downloads_.isValid());
        // The platform's Downloads folder, as the desktop's user folders name it.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config);
        QFile dirs(config + u"/user-dirs.dirs"_s);
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads_.path().toUtf8() + "\"\n");
    }

    void TearDown() override
    {
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s);
        ShellOverAccountFixture::TearDown();
    }

    QStringList saved() const { return QDir(downloads_.path()).entryList(QDir::Files, QDir::Name); }

    QByteArray savedBytes(const QString& name) const
    {
        QFile file(QDir(downloads_.path()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir downloads_;
};

TEST_F(MediaSaverOverAccount, RowsSaveThePeersFileWhileSignedInAndNothingOfTheAccountAfterSignOut)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"saver-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"saver-bob"_s), 60s);
    const QString roomId = createRoomAs(bob, nlohmann::json{{"preset", "private_chat"},
                                                          {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, roomId);

    // The peer shares a report as a file message, and a note only as a media address.
    const QByteArray report = QByteArray("%PDF-1.4\n") + QByteArray(3000, '\x42');
    const QString reportMxc = test::runTask(test::uploadMedia(bob, report, "application/pdf"), 60s);
    const nlohmann::json sent = call(bob, "PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, u"txn-report"_s},
        nlohmann::json{{"msgtype", "m.file"}, {"body", "bao-cao.pdf"}, {"filename", "bao-cao.pdf"},
                       {"url", reportMxc.toStdString()},
                       {"info", {{"size", report.size()}, {"mimetype", "application/pdf"}}}});
    const QString reportEvent = QString::fromStdString(sent.at("event_id").get<std::string>());
    const QByteArray note("ghi chu cuoc hop");
    const QString noteMxc = test::runTask(test::uploadMedia(bob, note, "text/plain"), 60s);

    // A recording an earlier run was cut short in, and a copy it made for sharing: the next start removes them
    // before anybody is bound.
    MediaSaver& saver = MediaSaver::instance();
    const QString leftOverRecording = QDir(saver.shareFolderFor(alice.userId)).filePath(u"voice_1700000000000.m4a"_s);
    const QString leftOverCopy = QDir(saver.shareFolderFor(bob.userId)).filePath(u"bao-cao.pdf"_s);
    for (const QString& path : {leftOverRecording, leftOverCopy}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left by an earlier run");
    }

    // As the application starts: the shell exists before anybody signs in.
    MatrixService& service = startService();
    attachShell(service);
    EXPECT_FALSE(QFile::exists(leftOverRecording));
    EXPECT_FALSE(QFile::exists(leftOverCopy));
    test::runTask(service.initialize(), 60s);
    EXPECT_FALSE(SharedWidgetServices::mediaSession());
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    ChatRoomBubblesAdapter rows(shell_->rooms());
    // A file card is tapped in a room on screen: the first sync after the sign-in has brought the room.
    ASSERT_TRUE(test::waitUntil([&] { return service.client().room(roomId) != nullptr; }, 60s));

    // A tap on the file card: the room service gives the attachment of the event.
    rows.downloadAndSave(reportEvent, u"bao-cao.pdf"_s, std::nullopt, roomId, nullptr);
    // The file shows up once it is created; its bytes follow from the background write.
    EXPECT_TRUE(test::waitUntil([&] { return savedBytes(u"bao-cao.pdf"_s) == report; }, 60s)) << saved().join(u' ').toStdString();

    // No event holds the note: the card's homeserver download address is fetched with the signed-in token.
    const std::shared_ptr<MatrixMediaSession> aliceMedia = SharedWidgetServices::mediaSession();
    ASSERT_TRUE(aliceMedia && aliceMedia->isReady());
    EXPECT_EQ(aliceMedia->accessToken(), std::optional<QString>(service.client().accessToken()));
    const QString noteAddress = test::homeserverUrl()
        .resolved(QUrl(u"/_matrix/media/v3/download/"_s + noteMxc.mid(QStringLiteral("mxc://").size())))
        .toString();
    rows.downloadAndSave(u"$not-in-the-room"_s, u"ghi-chu.txt"_s, noteAddress, roomId, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return savedBytes(u"ghi-chu.txt"_s) == note; }, 60s)) << saved().join(u' ').toStdString();

    // The attachment went through the media cache: a sealed file in Alice's cache folder.
    const auto cacheFolder = test::runTask(LocalMediaCacheService::instance().accountDirectory(alice.userId));
    ASSERT_TRUE(cacheFolder);
    EXPECT_TRUE(QFile::exists(QDir(*cacheFolder).filePath(MediaCacheDisk::itemFileName(reportEvent))));

    // A file prepared for sharing, and a voice message being recorded, live in the user's share folder until the
    // session ends.
    auto recorder = std::make_shared<platform::LazyAudioRecorderService>(u"audiotestsrc is-live=true wave=sine volume=0.1"_s);
    VoiceMessageService::Environment voiceEnvironment;
    voiceEnvironment.makeRecorder = [recorder] {
        return std::make_unique<AudioRecorderPort>([recorder] { return recorder; });
    };
    VoiceMessageService voice(voiceEnvironment);
    ASSERT_TRUE(test::runTask(voice.startRecording()));
    const QStringList recording = QDir(saver.shareFolderFor(alice.userId)).entryList({u"voice_*.m4a"_s}, QDir::Files);
    EXPECT_EQ(recording.size(), 1);
    const MediaDownloadResult shared =
        test::runTask(saver.prepareDecryptedFileForShare(reportEvent, u"bao-cao.pdf"_s, roomId), 60s);
    ASSERT_TRUE(shared.isSuccess) << shared.errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(QFile::exists(*shared.path));

    // Signed out: neither the room service nor the homeserver gives the saver anything of the account.
    test::runTask(service.logout(), 60s);
    const QStringList before = saved();
    for (const auto& [event, address] : {std::pair{reportEvent, std::optional<QString>()},
                                         std::pair{u"$not-in-the-room"_s, std::optional<QString>(noteMxc)}}) {
        const MediaDownloadResult refused =
            test::runTask(saver.downloadAndSave(event, u"lan-hai.bin"_s, address, roomId), 60s);
        EXPECT_FALSE(refused.isSuccess) << event.toStdString();
    }
    EXPECT_EQ(saved(), before);
    EXPECT_FALSE(SharedWidgetServices::mediaSession());
    EXPECT_FALSE(aliceMedia->isReady());
    EXPECT_FALSE(aliceMedia->accessToken().has_value());
    EXPECT_FALSE(QFile::exists(*shared.path));
    EXPECT_FALSE(QDir(saver.shareFolderFor(alice.userId)).exists()) << "the recording under way went with the folder";
    test::runTask(voice.cancelRecording());
    EXPECT_FALSE(QFile::exists(*cacheFolder));

    // The next account is bound in its place: its own token, its own attachment bytes.
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), bob.password, bob.localpart), 60s);
    const std::shared_ptr<MatrixMediaSession> bobMedia = SharedWidgetServices::mediaSession();
    ASSERT_TRUE(bobMedia && bobMedia->isReady());
    EXPECT_EQ(bobMedia->accessToken(), std::optional<QString>(service.client().accessToken()));
    EXPECT_NE(bobMedia->accessToken(), std::optional<QString>(alice.accessToken));
    EXPECT_FALSE(aliceMedia->isReady());
    const MediaDownloadResult again =
        test::runTask(saver.downloadAndSave(reportEvent, u"bao-cao.pdf"_s, std::nullopt, roomId), 60s);
    ASSERT_TRUE(again.isSuccess) << again.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(again.bytes, std::optional<QByteArray>(report));
    EXPECT_EQ(QFileInfo(*again.path).fileName(), u"bao-cao_1.pdf"_s);
}

} // namespace
} // namespace zv
