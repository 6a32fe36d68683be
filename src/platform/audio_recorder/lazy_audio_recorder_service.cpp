#include "platform/audio_recorder/lazy_audio_recorder_service.h"

#include <QFuture>

namespace zv::platform {

LazyAudioRecorderService::LazyAudioRecorderService(QString source, QString pluginFile)
    : plugin_(std::move(pluginFile), AudioRecorderService::kInterfaceId, QStringList{std::move(source)})
{
}

bool LazyAudioRecorderService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyAudioRecorderService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

QFuture<bool> LazyAudioRecorderService::hasPermission()
{
    AudioRecorderService* loaded = load();
    if (!loaded)
        return QtFuture::makeReadyFuture(false);
    return loaded->hasPermission();
}

std::unique_ptr<AudioRecording> LazyAudioRecorderService::start(const QString& path, const AudioRecordConfig& config,
    AudioRecordingCallbacks callbacks, QString* error)
{
    AudioRecorderService* loaded = load();
    if (!loaded) {
        if (error)
            *error = plugin_.unavailableReason();
        return nullptr;
    }
    return loaded->start(path, config, std::move(callbacks), error);
}

AudioRecorderService* LazyAudioRecorderService::load()
{
    return static_cast<AudioRecorderService*>(plugin_.service());
}

} // namespace zv::platform
