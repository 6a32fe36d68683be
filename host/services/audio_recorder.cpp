#include "host/services/registrations.h"
#include "platform/audio_recorder/lazy_audio_recorder_service.h"

namespace zv::host {

// The microphone recorder (GStreamer, loaded from its plugin with the first recording). Its input is the
// system's microphone unless ZV_AUDIO_RECORDER_SOURCE names another source, as test and CI runs do (a
// synthetic live tone: "audiotestsrc is-live=true wave=sine volume=0.1").
void registerAudioRecorder(const Registrar& registrar)
{
    QString source = qEnvironmentVariable("ZV_AUDIO_RECORDER_SOURCE");
    if (source.trimmed().isEmpty())
        source = QString::fromLatin1(platform::LazyAudioRecorderService::kDefaultSource);
    registrar.provide(std::make_shared<platform::LazyAudioRecorderService>(source));
}

} // namespace zv::host
