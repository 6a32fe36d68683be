#include "host/services/registrations.h"
#include "platform/speech/lazy_text_to_speech_service.h"

namespace zv::host {

// Reading aloud (Qt TextToSpeech over speech-dispatcher or flite, loaded from its plugin with the first voice).
void registerTextToSpeech(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::LazyTextToSpeechService>());
}

} // namespace zv::host
