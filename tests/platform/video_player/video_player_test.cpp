// The video player over Qt Multimedia's GStreamer backend, loaded from its plugin on first use: a video held in
// memory loads, plays and delivers its frames to the sink; bytes that are no video end in an error; nothing of
// the video is written to a file on the way.
#include "platform/video_player/lazy_video_player_service.h"
#include "tests/support/video_fixture.h"
#include "tests/support/wait_until.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::platform {
namespace {

class VideoPlayerEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A temporary folder of this run's own, so that whatever the engine would write there can be looked at.
        temp_ = new QTemporaryDir();
        qputenv("TMPDIR", temp_->path().toUtf8());
        fixture_ = new QByteArray(test::makeTestVideo(320, 180, 50));
        startSoundServer();
    }
    static void TearDownTestSuite()
    {
        if (sound_) {
            sound_->kill();
            sound_->waitForFinished(5000);
            delete sound_;
            sound_ = nullptr;
        }
        delete fixture_;
        delete temp_;
    }

    // A sound server of this run's own with a null sink, so that players have an output to play into.
    static void startSoundServer()
    {
        const QString runtime = temp_->filePath(u"pulse"_s);
        QDir().mkpath(runtime);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"PULSE_RUNTIME_PATH"_s, runtime);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        sound_ = new QProcess();
        sound_->setProcessEnvironment(environment);
        sound_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sound_->start(u"pulseaudio"_s, {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--use-pid-file=no"_s,
                                         u"-L"_s, u"module-null-sink"_s, u"-L"_s, u"module-native-protocol-unix"_s});
        const QString socket = runtime + u"/native"_s;
        test::waitUntil([&] { return QFileInfo::exists(socket); }, 10s);
        qputenv("PULSE_SERVER", (u"unix:"_s + socket).toUtf8());
    }
    static const QByteArray& fixture() { return *fixture_; }

    // One service for the whole process, as the host registers it: the plugin stays loaded once it is.
    static LazyVideoPlayerService& service()
    {
        static LazyVideoPlayerService players;
        return players;
    }

private:
    static inline QByteArray* fixture_ = nullptr;
    static inline QTemporaryDir* temp_ = nullptr;
    static inline QProcess* sound_ = nullptr;
};

TEST_F(VideoPlayerEngine, AVideoInMemoryReachesItsFirstFrameAndPlaysToTheEnd)
{
    ASSERT_FALSE(fixture().isEmpty());
    QString error;
    std::unique_ptr<VideoPlayer> player = service().open(fixture(), u"clip.mp4"_s, &error);
    ASSERT_TRUE(player) << error.toStdString();
    EXPECT_TRUE(service().isEngineLoaded());
    int notices = 0;
    player->addListener([&] { ++notices; });

    ASSERT_TRUE(test::waitUntil([&] { return player->value().initialized || player->value().error; }, 20s));
    ASSERT_FALSE(player->value().error) << player->value().error->toStdString();
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return !player->currentFrame().isNull(); }, 20s));
    const QImage frame = player->currentFrame();
    EXPECT_EQ(frame.size(), QSize(320, 180));
    EXPECT_NEAR(player->value().aspectRatio, 16.0 / 9.0, 0.01);
    EXPECT_NEAR(double(player->value().durationMs), 2000.0, 100.0);
    EXPECT_TRUE(player->value().playing);
    EXPECT_GT(notices, 0);

    // Not looping: it stops at its end, and play starts it again from the beginning.
    player->seekTo(1800);
    ASSERT_TRUE(test::waitUntil([&] { return !player->value().playing; }, 20s));
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return player->value().playing && player->value().positionMs < 1000; }, 20s));
}

TEST_F(VideoPlayerEngine, AVideoWithSoundPlaysIntoTheSoundServerAndMutes)
{
    const QByteArray video = test::makeTestVideo(320, 240, 50, true);
    ASSERT_FALSE(video.isEmpty());
    QString error;
    std::unique_ptr<VideoPlayer> player = service().open(video, u"clip.mp4"_s, &error);
    ASSERT_TRUE(player) << error.toStdString();
    player->setVolume(0);
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return !player->currentFrame().isNull() || player->value().error; }, 20s));
    ASSERT_FALSE(player->value().error) << player->value().error->toStdString();
    EXPECT_NEAR(player->value().aspectRatio, 4.0 / 3.0, 0.01);
    ASSERT_TRUE(test::waitUntil([&] { return player->value().positionMs > 500 || player->value().error; }, 20s));
    EXPECT_FALSE(player->value().error);
}

TEST_F(VideoPlayerEngine, BytesThatAreNoVideoEndInAnErrorAndNeverInitialise)
{
    QString error;
    std::unique_ptr<VideoPlayer> player = service().open(QByteArray(4096, 'x'), u"clip.mp4"_s, &error);
    ASSERT_TRUE(player) << error.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return player->value().error.has_value(); }, 20s));
    EXPECT_FALSE(player->value().initialized);
    EXPECT_FALSE(player->value().error->isEmpty());
    player->play();
    EXPECT_FALSE(player->value().playing);
}

TEST_F(VideoPlayerEngine, PlayingWritesNothingOfTheVideoToAFile)
{
    ASSERT_FALSE(fixture().isEmpty());
    // A run of the coded frames from the middle of the file, which no other file holds by chance.
    const QByteArray needle = fixture().mid(fixture().size() / 2, 32);
    {
        QString error;
        std::unique_ptr<VideoPlayer> player = service().open(fixture(), u"clip.mp4"_s, &error);
        ASSERT_TRUE(player);
        player->play();
        ASSERT_TRUE(test::waitUntil([&] { return !player->currentFrame().isNull(); }, 20s));
    }
    const QStringList folders{QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                              QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
                continue;
            EXPECT_FALSE(file.readAll().contains(needle)) << file.fileName().toStdString();
        }
    }
}

TEST(VideoPlayerProxy, AMissingPluginIsUnavailableAndOpensNothing)
{
    LazyVideoPlayerService players(u"libzv_engine_missing_video_player.so"_s);
    EXPECT_FALSE(players.isAvailable());
    QString error;
    EXPECT_FALSE(players.open(QByteArray("data"), u"clip.mp4"_s, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace zv::platform
