#pragma once

#include "platform/audio_recorder/audio_recorder_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// The voice recorder's side of the platform's audio recorder ("audio_recorder"): one recording at a time, with
// the recorder's level and state notices as signals. The platform service is looked up on first use, so the
// recorder's engine loads only when somebody records. Main thread only.
class AudioRecorderPort : public QObject
{
    Q_OBJECT

public:
    using ServiceSource = std::function<std::shared_ptr<platform::AudioRecorderService>()>;

    // `service` answers the platform recorder; empty takes the registered "audio_recorder".
    explicit AudioRecorderPort(ServiceSource service = {}, QObject* parent = nullptr);
    ~AudioRecorderPort() override;

    // False when there is no recorder or no input device.
    QCoro::Task<bool> hasPermission();
    // Starts recording into `path`, replacing a recording still held; throws std::runtime_error with the reason
    // when the recorder cannot start.
    QCoro::Task<void> start(QString path, platform::AudioRecordConfig config);
    void pause();
    void resume();
    // The finished file's path; none when there is no recording or nothing usable was written.
    QCoro::Task<std::optional<QString>> stop();
    // Stops and discards the recording, its file included.
    void cancel();

signals:
    // The input level in dBFS.
    void levelChanged(double dbfs);
    void noticed(platform::AudioRecorderNotice notice);

private:
    std::shared_ptr<platform::AudioRecorderService> service();

    ServiceSource source_;
    std::shared_ptr<platform::AudioRecorderService> service_;
    std::unique_ptr<platform::AudioRecording> recording_;
};

} // namespace zv
