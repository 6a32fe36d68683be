#include "core/matrix/voice/audio_recorder_port.h"

#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

AudioRecorderPort::AudioRecorderPort(ServiceSource service, QObject* parent)
    : QObject(parent), source_(std::move(service))
{
    if (!source_) {
        source_ = [] {
            return platform::registry().service<platform::AudioRecorderService>(platform::names::audioRecorder);
        };
    }
}

AudioRecorderPort::~AudioRecorderPort() = default;

std::shared_ptr<platform::AudioRecorderService> AudioRecorderPort::service()
{
    if (!service_)
        service_ = source_();
    return service_;
}

QCoro::Task<bool> AudioRecorderPort::hasPermission()
{
    const auto recorder = service();
    if (!recorder)
        co_return false;
    // The answer always comes on a later turn of the event loop, as a permission prompt's would, also when the
    // recorder knew it at once: a start never completes inside the call that made it.
    QFutureWatcher<bool> watcher;
    watcher.setFuture(recorder->hasPermission());
    co_await qCoro(&watcher, &QFutureWatcher<bool>::finished);
    co_return watcher.future().isValid() && watcher.future().resultCount() > 0 && watcher.result();
}

QCoro::Task<void> AudioRecorderPort::start(QString path, platform::AudioRecordConfig config)
{
    const auto recorder = service();
    if (!recorder)
        throw std::runtime_error("no audio recorder on this system");
    recording_.reset();
    QPointer<AudioRecorderPort> self(this);
    platform::AudioRecordingCallbacks callbacks;
    callbacks.level = [self](double dbfs) {
        if (self)
            emit self->levelChanged(dbfs);
    };
    callbacks.notice = [self](platform::AudioRecorderNotice notice) {
        if (self)
            emit self->noticed(notice);
    };
    QString error;
    recording_ = recorder->start(path, config, std::move(callbacks), &error);
    if (!recording_)
        throw std::runtime_error(error.toStdString());
    co_return;
}

void AudioRecorderPort::pause()
{
    if (recording_)
        recording_->pause();
}

void AudioRecorderPort::resume()
{
    if (recording_)
        recording_->resume();
}

QCoro::Task<std::optional<QString>> AudioRecorderPort::stop()
{
    if (!recording_)
        co_return std::nullopt;
    // The recording stays alive until its file is finished; a newer start meanwhile has its own.
    std::shared_ptr<platform::AudioRecording> recording(recording_.release());
    QFuture<std::optional<QString>> stopping = recording->stop();
    std::optional<QString> path = co_await stopping;
    co_return path;
}

void AudioRecorderPort::cancel()
{
    if (!recording_)
        return;
    recording_->cancel();
    recording_.reset();
}

} // namespace zv
