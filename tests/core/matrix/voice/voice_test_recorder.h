#pragma once

// The recorder service as tests run it: the real recorder plugin on a synthetic live tone (a 440 Hz sine at a
// tenth of full scale, about -20 dBFS), recordings in a folder of the test's own, and a clock that runs with the
// wall clock but can be moved ahead.

#include "core/matrix/voice/voice_message_service.h"
#include "platform/audio_recorder/lazy_audio_recorder_service.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

namespace zv::test {

inline const QString kSyntheticSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.1");

struct VoiceTestRecorder {
    explicit VoiceTestRecorder(const QString& source = kSyntheticSource,
        const QString& plugin = QString::fromLatin1(platform::LazyAudioRecorderService::kPluginFile))
        : recorder(std::make_shared<platform::LazyAudioRecorderService>(source, plugin))
    {
        VoiceMessageService::Environment environment;
        auto shared = recorder;
        environment.makeRecorder = [shared] {
            return std::make_unique<AudioRecorderPort>([shared] { return shared; });
        };
        auto skip = skipMs;
        environment.nowMs = [skip] { return QDateTime::currentMSecsSinceEpoch() + *skip; };
        const QString path = folder.path();
        environment.recordingFolder = [path] { return path; };
        service = std::make_unique<VoiceMessageService>(environment);
    }

    std::shared_ptr<platform::LazyAudioRecorderService> recorder;
    std::shared_ptr<qint64> skipMs = std::make_shared<qint64>(0);
    QTemporaryDir folder;
    std::unique_ptr<VoiceMessageService> service;
};

} // namespace zv::test
