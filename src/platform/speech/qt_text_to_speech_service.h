#pragma once

#include "platform/speech/text_to_speech_service.h"

namespace zv::platform {

// Text-to-speech on Qt TextToSpeech. Its speech-dispatcher engine ("speechd", with espeak-ng's voices,
// Vietnamese among them) is preferred; flite, with its English voices, serves where speech-dispatcher cannot.
// Main thread only, with a QCoreApplication.
class QtTextToSpeechService final : public TextToSpeechService
{
public:
    // An engine that fails to start is skipped when no engine is named, and gives null when it is.
    std::unique_ptr<SpeechEngine> create(SpeechCallbacks callbacks, const QString& engineName = {}) override;
    QStringList engines() const override;
};

} // namespace zv::platform
