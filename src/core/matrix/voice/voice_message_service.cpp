#include "core/matrix/voice/voice_message_service.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/voice/stable_text_hash.h"
#include "core/media_saver/media_saver.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kTickMs = 100;

platform::AudioRecordConfig recordConfig()
{
    // AAC-LC at 128 kbit/s, 44.1 kHz, one channel; the level every 60 ms. The pipeline applies no gain
    // control, echo cancellation or noise suppression.
    return platform::AudioRecordConfig{128000, 44100, 1, 60};
}

void say(const QString& line)
{
    qDebug().noquote() << line;
}

} // namespace

VoiceMessageService& VoiceMessageService::instance()
{
    // Never destroyed: recordings and their coroutines may still refer to it while the program ends.
    static auto* service = new VoiceMessageService();
    return *service;
}

VoiceMessageService::VoiceMessageService(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
    qRegisterMetaType<VoiceMessageInfo>();
    qRegisterMetaType<VoiceRecordingState>();
    if (!environment_.makeRecorder)
        environment_.makeRecorder = [] { return std::make_unique<AudioRecorderPort>(); };
    if (!environment_.nowMs)
        environment_.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!environment_.recordingFolder)
        environment_.recordingFolder = [] { return MediaSaver::instance().privateFolder(); };
    elapsedTimer_.setInterval(kTickMs);
}

VoiceMessageService::~VoiceMessageService()
{
    if (recorder_)
        recorder_->cancel();
    if (recordingPath_)
        removeFile(*recordingPath_);
}

AudioRecorderPort& VoiceMessageService::recorder()
{
    if (!recorder_)
        recorder_ = environment_.makeRecorder();
    return *recorder_;
}

void VoiceMessageService::enter(VoiceRecordingState state)
{
    state_ = state;
    emit stateChanged(state);
}

QCoro::Task<std::optional<qint64>> VoiceMessageService::startRecording()
{
    const qint64 generation = ++generation_;
    enter(VoiceRecordingState::preparing);
    std::optional<QString> failure;
    try {
        AudioRecorderPort& port = recorder();
        const bool granted = co_await port.hasPermission();
        if (!granted) {
            enter(VoiceRecordingState::error);
            co_return std::nullopt;
        }
        if (generation_ != generation)
            co_return std::nullopt;

        samples_.clear();
        elapsedMs_ = 0;
        accumulatedMs_ = 0;
        segmentStartMs_ = environment_.nowMs();
        const QString folder = environment_.recordingFolder();
        if (folder.isEmpty())
            throw std::runtime_error("no folder for recordings");
        const QString path = newRecordingPath(folder);
        recordingPath_ = path;
        co_await port.start(path, recordConfig());
        if (generation_ != generation) {
            port.cancel();
            co_return std::nullopt;
        }
        enter(VoiceRecordingState::recording);

        disconnect(levelSubscription_);
        levelSubscription_ = connect(&port, &AudioRecorderPort::levelChanged, this, [this](double dbfs) {
            const double level = normalizeDecibels(dbfs);
            samples_.push_back(level);
            emit amplitudeChanged(level);
        });
        disconnect(stateSubscription_);
        stateSubscription_ = connect(&port, &AudioRecorderPort::noticed, this, [this](platform::AudioRecorderNotice notice) {
            switch (notice) {
            case platform::AudioRecorderNotice::paused: enter(VoiceRecordingState::paused); break;
            case platform::AudioRecorderNotice::recording: enter(VoiceRecordingState::recording); break;
            case platform::AudioRecorderNotice::stopped:
                if (state_ != VoiceRecordingState::idle)
                    enter(VoiceRecordingState::stopped);
                break;
            }
        });
        elapsedTimer_.stop();
        disconnect(tickSubscription_);
        tickSubscription_ = connect(&elapsedTimer_, &QTimer::timeout, this, [this, generation] { onTick(generation); });
        elapsedTimer_.start();
        co_return generation;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    say(u"❌ VoiceMessageService.startRecording failed: "_s + failure.value_or(QString()));
    enter(VoiceRecordingState::error);
    co_return std::nullopt;
}

void VoiceMessageService::onTick(qint64 generation)
{
    if (state_ != VoiceRecordingState::recording || !segmentStartMs_)
        return;
    // Recomputed from the clock on every tick, so that a late tick does not drift.
    elapsedMs_ = accumulatedMs_ + (environment_.nowMs() - *segmentStartMs_);
    emit durationChanged(elapsedMs_);
    if (elapsedMs_ >= kRecordingLimitMs) {
        elapsedTimer_.stop();
        disconnect(tickSubscription_);
        runQuietly(completeAutoStoppedRecording(generation));
    }
}

QCoro::Task<void> VoiceMessageService::pauseRecording()
{
    if (state_ != VoiceRecordingState::recording)
        co_return;
    try {
        recorder().pause();
        if (segmentStartMs_)
            accumulatedMs_ += environment_.nowMs() - *segmentStartMs_;
        segmentStartMs_.reset();
        enter(VoiceRecordingState::paused);
    } catch (const std::exception& error) {
        say(u"⚠️ VoiceMessageService.pauseRecording error: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> VoiceMessageService::resumeRecording()
{
    if (state_ != VoiceRecordingState::paused)
        co_return;
    try {
        recorder().resume();
        segmentStartMs_ = environment_.nowMs();
        enter(VoiceRecordingState::recording);
    } catch (const std::exception& error) {
        say(u"⚠️ VoiceMessageService.resumeRecording error: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<std::optional<VoiceMessageInfo>> VoiceMessageService::stopRecording()
{
    // The recorder's state notices stay subscribed: its stop notice still arrives.
    stopListening();
    std::optional<QString> failure;
    try {
        std::optional<QString> path;
        if (recorder_)
            path = co_await recorder_->stop();
        if (!path)
            path = recordingPath_;
        if (!path || path->isEmpty()) {
            enter(VoiceRecordingState::idle);
            co_return std::nullopt;
        }
        QByteArray bytes;
        QFile file(*path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            bytes = file.readAll();
            file.close();
        }
        // The bytes are all the caller needs; the recording leaves the disk at once.
        removeFile(*path);
        if (bytes.isEmpty()) {
            enter(VoiceRecordingState::idle);
            co_return std::nullopt;
        }
        VoiceMessageInfo info;
        info.bytes = std::move(bytes);
        info.waveform = resampleWaveform(samples_);
        info.durationMs = elapsedMs_;
        if (info.durationMs < 1)
            info.durationMs = std::max<qint64>(60 * static_cast<qint64>(samples_.size()), 1000);
        info.recordedAt = QDateTime::fromMSecsSinceEpoch(environment_.nowMs());
        enter(VoiceRecordingState::idle);
        co_return info;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    say(u"❌ VoiceMessageService.stopRecording error: "_s + failure.value_or(QString()));
    enter(VoiceRecordingState::idle);
    co_return std::nullopt;
}

QCoro::Task<void> VoiceMessageService::completeAutoStoppedRecording(qint64 generation)
{
    if (generation_ != generation)
        co_return;
    const std::optional<VoiceMessageInfo> info = co_await stopRecording();
    if (generation_ != generation || !info)
        co_return;
    emit autoStoppedRecording(*info);
}

QCoro::Task<void> VoiceMessageService::cancelRecording(std::optional<qint64> expectedGeneration)
{
    if (expectedGeneration && *expectedGeneration != generation_) {
        say(u"ℹ️ Ignored stale cancelRecording call (target: %1, current: %2)"_s.arg(*expectedGeneration).arg(generation_));
        co_return;
    }
    invalidatePendingRecordingResult();
    try {
        stopListening();
        if (recorder_)
            recorder_->cancel();
        if (recordingPath_)
            removeFile(*recordingPath_);
        samples_.clear();
        elapsedMs_ = 0;
        accumulatedMs_ = 0;
        recordingPath_.reset();
        segmentStartMs_.reset();
        enter(VoiceRecordingState::idle);
    } catch (const std::exception& error) {
        say(u"⚠️ VoiceMessageService.cancelRecording error: "_s + QString::fromUtf8(error.what()));
        enter(VoiceRecordingState::idle);
    }
}

void VoiceMessageService::invalidatePendingRecordingResult()
{
    ++generation_;
}

void VoiceMessageService::stopListening()
{
    elapsedTimer_.stop();
    disconnect(tickSubscription_);
    disconnect(levelSubscription_);
}

QString VoiceMessageService::newRecordingPath(const QString& folder) const
{
    const QString stem = folder + u"/voice_"_s + QString::number(environment_.nowMs());
    QString path = stem + u".m4a"_s;
    // Two recordings begun within one millisecond keep apart.
    for (int twin = 1; QFileInfo::exists(path); ++twin)
        path = stem + u'_' + QString::number(twin) + u".m4a"_s;
    return path;
}

void VoiceMessageService::removeFile(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

std::vector<double> VoiceMessageService::generateVisualWaveform(const QString& eventId)
{
    // std::mt19937_64 gives the same sequence for the same seed everywhere (its algorithm is fixed by the
    // standard); the seed is the magnitude of the stable hash.
    const qint64 hash = stableTextHash(eventId);
    quint64 seed = static_cast<quint64>(hash);
    if (hash < 0)
        seed = ~seed + 1;
    std::mt19937_64 generator(seed);
    std::vector<double> bars;
    bars.reserve(kVisualWaveformBars);
    double value = 0.4;
    for (int i = 0; i < kVisualWaveformBars; ++i) {
        const quint64 high = generator() >> 38;  // 26 bits
        const quint64 low = generator() >> 37;   // 27 bits
        const double draw = static_cast<double>(high * (quint64(1) << 27) + low) / static_cast<double>(quint64(1) << 53);
        value = std::clamp(value + (draw - 0.5) * 0.4, 0.15, 0.95);
        bars.push_back(value);
    }
    return bars;
}

double VoiceMessageService::normalizeDecibels(double level)
{
    if (!std::isfinite(level))
        return 0.05;
    const double clamped = std::clamp(level, -55.0, -2.0);
    const double linear = (clamped + 55.0) / 53.0;
    return std::clamp(std::pow(linear, 1.2), 0.05, 1.0);
}

std::vector<double> VoiceMessageService::resampleWaveform(const std::vector<double>& samples)
{
    const auto n = static_cast<qsizetype>(samples.size());
    if (n == 0)
        return std::vector<double>(kWaveformPoints, 0.1);
    std::vector<double> points;
    points.reserve(kWaveformPoints);
    if (n <= kWaveformPoints) {
        for (int i = 0; i < kWaveformPoints; ++i) {
            const auto index = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(double(i) / kWaveformPoints * n)), 0, n - 1);
            points.push_back(samples[static_cast<size_t>(index)]);
        }
        return points;
    }
    const double step = double(n) / kWaveformPoints;
    for (int i = 0; i < kWaveformPoints; ++i) {
        const auto from = static_cast<qsizetype>(std::floor(i * step));
        const auto to = std::min<qsizetype>(static_cast<qsizetype>(std::ceil((i + 1) * step)), n);
        double peak = 0.0;
        for (qsizetype k = from; k < to; ++k)
            peak = std::max(peak, samples[static_cast<size_t>(k)]);
        points.push_back(std::clamp(peak, 0.05, 1.0));
    }
    return points;
}

} // namespace zv
