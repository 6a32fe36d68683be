// The voice recorder service: its level, waveform and hash rules, then real recordings from a synthetic live
// source through the recorder plugin, each file read back by GStreamer's discoverer.
#include "core/matrix/voice/stable_text_hash.h"
#include "core/matrix/voice/voice_message_service.h"
#include "tests/core/matrix/voice/voice_test_recorder.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gst/pbutils/pbutils.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

TEST(VoiceLevels, DecibelsMapToBarHeights)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> cases{
        {-120, 0.05}, {-inf, 0.05}, {inf, 0.05}, {nan, 0.05}, {-55, 0.05}, {-54.9, 0.05}, {-40, 0.2199},
        {-28.5, 0.4353}, {-10, 0.8217}, {-2, 1.0}, {0, 1.0}, {6, 1.0}};
    for (const auto& [db, level] : cases)
        EXPECT_NEAR(VoiceMessageService::normalizeDecibels(db), level, 0.00005) << db;
}

TEST(VoiceLevels, AnyNumberOfSamplesBecomesSixtyFourPoints)
{
    const auto resample = &VoiceMessageService::resampleWaveform;
    EXPECT_EQ(resample({}), std::vector<double>(64, 0.1));

    // Stretched: each of 10 samples 6 or 7 times, in order, used as they are.
    std::vector<double> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(0.01 * (i + 1));
    const auto stretched = resample(ten);
    ASSERT_EQ(stretched.size(), 64u);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(stretched[i], ten[i * 10 / 64]) << i;
    EXPECT_EQ(resample({0.3}), std::vector<double>(64, 0.3));

    // Bucket peaks: 640 samples, the peak of each 10 (placed at varying positions), clamped to 0.05..1.
    std::vector<double> many(640, 0.2);
    for (size_t bucket = 0; bucket < 64; ++bucket)
        many[bucket * 10 + bucket % 10] = 0.3 + bucket * 0.01;
    many[5] = 1.7;
    const auto peaks = resample(many);
    ASSERT_EQ(peaks.size(), 64u);
    EXPECT_EQ(peaks[0], 1.0);
    for (size_t bucket = 1; bucket < 64; ++bucket)
        EXPECT_DOUBLE_EQ(peaks[bucket], 0.3 + bucket * 0.01) << bucket;
    EXPECT_EQ(resample(std::vector<double>(65, 0.0)), std::vector<double>(64, 0.05));

    // 100 samples: buckets overlap where the step is not whole; the last bucket ends at the last sample.
    std::vector<double> hundred(100, 0.1);
    hundred[99] = 0.9;
    hundred[3] = 0.7;
    const auto overlapped = resample(hundred);
    EXPECT_EQ(overlapped[63], 0.9);
    EXPECT_EQ(overlapped[0], 0.1) << "bucket 0 covers indices 0..1";
    EXPECT_EQ(overlapped[1], 0.7) << "bucket 1 covers indices 1..3";
    EXPECT_EQ(overlapped[2], 0.7) << "bucket 2 covers indices 3..4";
    EXPECT_EQ(overlapped[3], 0.1);
}

TEST(VoiceWaveformBars, TheSameEventDrawsTheSameBarsEverywhere)
{
    // The first 64 bits of SHA-256, big-endian and signed, worked out apart from this code.
    EXPECT_EQ(stableTextHash(u"$abc:example.org"_s), 7433613673171121000LL);
    EXPECT_EQ(stableTextHash(QString()), -2039914840885289964LL);

    const auto bars = VoiceMessageService::generateVisualWaveform(u"$abc:example.org"_s);
    ASSERT_EQ(bars.size(), 42u);
    // The seeded generator's first draws, worked out apart from this code as well.
    const std::vector<double> first{0.294979207336, 0.20896852875, 0.15, 0.15};
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR(bars[i], first[i], 1e-11) << i;
    EXPECT_EQ(VoiceMessageService::generateVisualWaveform(u"$abc:example.org"_s), bars);
    EXPECT_NE(VoiceMessageService::generateVisualWaveform(u"$abd:example.org"_s), bars);

    for (const QString& id : {u"$abc:example.org"_s, u"$x"_s, QString(), u"$đã gửi:hs"_s}) {
        const auto drawn = VoiceMessageService::generateVisualWaveform(id);
        ASSERT_EQ(drawn.size(), 42u);
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_GE(drawn[i], 0.15);
            EXPECT_LE(drawn[i], 0.95);
            if (i > 0)
                EXPECT_LE(std::abs(drawn[i] - drawn[i - 1]), 0.2 + 1e-12) << id.toStdString() << " at " << i;
        }
    }
}

// What GStreamer's discoverer reads of a recorded file.
struct Discovered {
    bool readable = false;
    QString caps;
    int sampleRate = 0;
    int channels = 0;
    qint64 durationMs = 0;
};

Discovered discover(const QByteArray& bytes, const QString& folder)
{
    static const bool started = gst_init_check(nullptr, nullptr, nullptr);
    Discovered found;
    if (!started)
        return found;
    const QString path = QDir(folder).filePath(u"discovered.m4a"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return found;
    file.close();
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        found.readable = true;
        found.durationMs = static_cast<qint64>(gst_discoverer_info_get_duration(info) / GST_MSECOND);
        GList* streams = gst_discoverer_info_get_audio_streams(info);
        if (streams) {
            auto* audio = GST_DISCOVERER_AUDIO_INFO(streams->data);
            GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audio));
            // As the file declares them: the discoverer's own channel count is what a decoder puts out.
            const GstStructure* format = gst_caps_get_structure(caps, 0);
            gst_structure_get_int(format, "rate", &found.sampleRate);
            gst_structure_get_int(format, "channels", &found.channels);
            gchar* text = gst_caps_to_string(caps);
            found.caps = QString::fromUtf8(text);
            g_free(text);
            gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_list_free(streams);
    }
    if (info)
        g_object_unref(info);
    g_free(uri);
    g_object_unref(discoverer);
    QFile::remove(path);
    return found;
}

// The recording's clock starts before the engine does, so the file may lack up to `startupMs` of the counted time:
// the time the test saw the start take (on a busy machine, loading the engine takes a good part of a second).
Discovered expectAacVoiceFile(const VoiceMessageInfo& info, const QString& folder, qint64 startupMs)
{
    const Discovered file = discover(info.bytes, folder);
    EXPECT_TRUE(file.readable);
    if (!file.readable)
        return file;
    EXPECT_TRUE(file.caps.startsWith(u"audio/mpeg"_s)) << file.caps.toStdString();
    EXPECT_TRUE(file.caps.contains(u"mpegversion=(int)4"_s)) << file.caps.toStdString();
    EXPECT_TRUE(file.caps.contains(u"profile=(string)lc"_s)) << file.caps.toStdString();
    EXPECT_EQ(file.sampleRate, 44100);
    EXPECT_EQ(file.channels, 1);
    EXPECT_GE(file.durationMs, info.durationMs - startupMs - 150)
        << "file " << file.durationMs << " ms, recording " << info.durationMs << " ms, start " << startupMs << " ms";
    EXPECT_LE(file.durationMs, info.durationMs + 150)
        << "file " << file.durationMs << " ms, recording " << info.durationMs << " ms";
    // 128 kbit/s: the file holds about 16 kB per second of sound.
    const double kbitPerSecond = info.bytes.size() * 8.0 / static_cast<double>(std::max<qint64>(file.durationMs, 1));
    EXPECT_GT(kbitPerSecond, 90.0);
    EXPECT_LT(kbitPerSecond, 170.0);
    return file;
}

class VoiceRecording : public ::testing::Test
{
protected:
    VoiceTestRecorder rig;
    VoiceMessageService& service = *rig.service;
    QTemporaryDir scratch;

    // How long the last start took, engine start included.
    qint64 startupMs = 0;

    std::optional<qint64> start()
    {
        QElapsedTimer clock;
        clock.start();
        auto generation = runTask(service.startRecording());
        startupMs = clock.elapsed();
        return generation;
    }
    std::optional<VoiceMessageInfo> stop() { return runTask(service.stopRecording()); }
    QStringList recordings() const { return QDir(rig.folder.path()).entryList(QDir::Files); }
};

TEST_F(VoiceRecording, RecordsAnAacFileWithALevelEvery60Milliseconds)
{
    QSignalSpy states(&service, &VoiceMessageService::stateChanged);
    QSignalSpy levels(&service, &VoiceMessageService::amplitudeChanged);
    QSignalSpy elapsed(&service, &VoiceMessageService::durationChanged);
    EXPECT_FALSE(rig.recorder->isEngineLoaded()) << "the engine loads with the first recording, not before";
    const auto generation = start();
    ASSERT_TRUE(generation);
    EXPECT_EQ(service.state(), VoiceRecordingState::recording);
    EXPECT_TRUE(rig.recorder->isEngineLoaded());
    ASSERT_EQ(recordings().size(), 1);
    EXPECT_TRUE(recordings().first().startsWith(u"voice_"_s) && recordings().first().endsWith(u".m4a"_s));
    QTest::qWait(2000);
    const auto info = stop();
    ASSERT_TRUE(info);

    EXPECT_EQ(service.state(), VoiceRecordingState::idle);
    EXPECT_TRUE(recordings().isEmpty()) << "the recording leaves the disk once its bytes are read";
    EXPECT_GE(info->durationMs, 1900);
    EXPECT_LE(info->durationMs, 2400 + startupMs);
    EXPECT_GE(elapsed.size(), 15);
    const Discovered file = expectAacVoiceFile(*info, scratch.path(), startupMs);

    // A level every 60 ms of the recorded sound, each normalised from the tone's -20 dBFS.
    const double expectedLevels = static_cast<double>(file.durationMs) / 60.0;
    EXPECT_NEAR(static_cast<double>(levels.size()), expectedLevels, 3.0);
    for (const QList<QVariant>& level : levels)
        EXPECT_NEAR(level.first().toDouble(), VoiceMessageService::normalizeDecibels(-20.0), 0.02);
    ASSERT_EQ(info->waveform.size(), 64u);
    for (double point : info->waveform)
        EXPECT_NEAR(point, VoiceMessageService::normalizeDecibels(-20.0), 0.02);
    EXPECT_NEAR(static_cast<double>(info->recordedAt.toMSecsSinceEpoch()),
        static_cast<double>(QDateTime::currentMSecsSinceEpoch()), 2000.0);

    QList<VoiceRecordingState> seen;
    for (const QList<QVariant>& state : states)
        seen.append(state.first().value<VoiceRecordingState>());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), VoiceRecordingState::preparing);
    EXPECT_TRUE(seen.contains(VoiceRecordingState::recording));
    EXPECT_EQ(seen.last(), VoiceRecordingState::idle);
}

TEST_F(VoiceRecording, PausedTimeIsNeitherCountedNorInTheFile)
{
    ASSERT_TRUE(start());
    QTest::qWait(1200);
    runTask(service.pauseRecording());
    EXPECT_EQ(service.state(), VoiceRecordingState::paused);
    // A pause far past the limit on the service's clock stops nothing and adds nothing.
    *rig.skipMs += 400'000;
    QTest::qWait(1000);
    EXPECT_EQ(service.state(), VoiceRecordingState::paused);
    runTask(service.resumeRecording());
    EXPECT_EQ(service.state(), VoiceRecordingState::recording);
    QTest::qWait(1200);
    const auto info = stop();
    ASSERT_TRUE(info);
    EXPECT_GE(info->durationMs, 2200);
    EXPECT_LE(info->durationMs, 2700 + startupMs);
    expectAacVoiceFile(*info, scratch.path(), startupMs);
}

TEST_F(VoiceRecording, TheLimitStopsTheRecordingAndPublishesItOnce)
{
    QSignalSpy autoStopped(&service, &VoiceMessageService::autoStoppedRecording);
    const auto generation = start();
    ASSERT_TRUE(generation);
    QTest::qWait(500);
    *rig.skipMs += VoiceMessageService::kRecordingLimitMs;
    ASSERT_TRUE(waitUntil([&] { return autoStopped.size() == 1; }, 10s));
    QTest::qWait(500);
    EXPECT_EQ(autoStopped.size(), 1);
    EXPECT_EQ(service.state(), VoiceRecordingState::idle);
    const auto info = autoStopped.first().first().value<VoiceMessageInfo>();
    EXPECT_GE(info.durationMs, VoiceMessageService::kRecordingLimitMs);
    EXPECT_FALSE(info.bytes.isEmpty());
    EXPECT_TRUE(recordings().isEmpty());
    // Nothing is left to stop.
    EXPECT_FALSE(stop());
}

TEST_F(VoiceRecording, AnAutomaticStopOfAnOlderRecordingPublishesNothing)
{
    QSignalSpy autoStopped(&service, &VoiceMessageService::autoStoppedRecording);
    ASSERT_TRUE(start());
    QTest::qWait(300);
    // The sheet moved on: the recording's result is no longer wanted when the limit stops it.
    service.invalidatePendingRecordingResult();
    *rig.skipMs += VoiceMessageService::kRecordingLimitMs;
    QTest::qWait(1000);
    EXPECT_EQ(autoStopped.size(), 0);
    EXPECT_EQ(service.state(), VoiceRecordingState::recording);
    runTask(service.cancelRecording());
    EXPECT_TRUE(recordings().isEmpty());
}

TEST_F(VoiceRecording, OfTwoQuickStartsOnlyTheSecondRecords)
{
    std::optional<std::optional<qint64>> first;
    std::optional<std::optional<qint64>> second;
    auto firstStart = [&]() -> QCoro::Task<void> { first = co_await service.startRecording(); };
    auto secondStart = [&]() -> QCoro::Task<void> { second = co_await service.startRecording(); };
    QElapsedTimer clock;
    clock.start();
    auto a = firstStart();
    auto b = secondStart();
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 10s));
    startupMs = clock.elapsed();
    EXPECT_EQ(*first, std::nullopt);
    ASSERT_TRUE(*second);
    EXPECT_EQ(**second, service.recordingGeneration());
    EXPECT_EQ(service.state(), VoiceRecordingState::recording);
    EXPECT_EQ(recordings().size(), 1);
    QTest::qWait(1000);
    const auto info = stop();
    ASSERT_TRUE(info);
    expectAacVoiceFile(*info, scratch.path(), startupMs);
}

TEST_F(VoiceRecording, AStaleCancelIsIgnoredAndTheCurrentOneDiscards)
{
    static QStringList lines;
    lines.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
        lines.append(line);
    });
    const auto generation = start();
    ASSERT_TRUE(generation);
    runTask(service.cancelRecording(*generation - 1));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(lines.contains(u"ℹ️ Ignored stale cancelRecording call (target: %1, current: %2)"_s
            .arg(*generation - 1).arg(*generation)))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(service.state(), VoiceRecordingState::recording);
    EXPECT_EQ(recordings().size(), 1);

    runTask(service.cancelRecording(*generation));
    EXPECT_EQ(service.state(), VoiceRecordingState::idle);
    EXPECT_GT(service.recordingGeneration(), *generation);
    EXPECT_TRUE(recordings().isEmpty());
    EXPECT_FALSE(stop()) << "a cancelled recording has nothing to give";
}

TEST_F(VoiceRecording, AStopBeforeTheFirstTickCountsAtLeastASecond)
{
    ASSERT_TRUE(start());
    QTest::qWait(40);
    const auto info = stop();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->durationMs, 1000) << "no tick counted it: 60 ms per level sampled, and never under a second";
    EXPECT_EQ(info->waveform.size(), 64u);
    EXPECT_EQ(service.state(), VoiceRecordingState::idle);
    EXPECT_TRUE(recordings().isEmpty());
}

TEST(VoiceRecordingEnded, AnInputThatEndsByItselfLeavesItsFileForTheStop)
{
    // About 0.93 s of tone, then the end of the stream, as when a device goes away.
    VoiceTestRecorder rig(kSyntheticSource + u" num-buffers=40"_s);
    QTemporaryDir scratch;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runTask(rig.service->startRecording()));
    const qint64 startupMs = clock.elapsed();
    EXPECT_TRUE(waitUntil([&] { return rig.service->state() == VoiceRecordingState::stopped; }, 5s));
    QTest::qWait(300);
    const auto info = runTask(rig.service->stopRecording());
    ASSERT_TRUE(info);
    EXPECT_EQ(rig.service->state(), VoiceRecordingState::idle);
    expectAacVoiceFile(*info, scratch.path(), startupMs);
    EXPECT_TRUE(QDir(rig.folder.path()).entryList(QDir::Files).isEmpty());
}

TEST(VoiceRecordingRefused, NoInputOrNoEngineMeansErrorAndNoRecording)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u"zv_no_such_audio_source"_s, QString::fromLatin1(platform::LazyAudioRecorderService::kPluginFile)},
        {kSyntheticSource, u"libzv_engine_no_such_recorder.so"_s}};
    for (const auto& [source, plugin] : cases) {
        SCOPED_TRACE(source.toStdString() + " from " + plugin.toStdString());
        VoiceTestRecorder rig(source, plugin);
        const auto generation = runTask(rig.service->startRecording());
        EXPECT_FALSE(generation);
        EXPECT_EQ(rig.service->state(), VoiceRecordingState::error);
        EXPECT_TRUE(QDir(rig.folder.path()).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(runTask(rig.service->stopRecording()));
        EXPECT_EQ(rig.service->state(), VoiceRecordingState::idle);
    }
}

} // namespace
} // namespace zv::test
