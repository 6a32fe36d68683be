#pragma once

#include "platform/services/engine_plugin.h"
#include "platform/speech/text_to_speech_service.h"

namespace zv::platform {

// The text-to-speech service the host registers. The voices (Qt TextToSpeech over speech-dispatcher or flite,
// QtTextToSpeechService) live in the plugin libzv_engine_speech.so, which this proxy loads when the first voice
// is made or the engines are asked for, so that a session that never reads aloud maps no speech engine.
class LazyTextToSpeechService final : public TextToSpeechService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_speech.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyTextToSpeechService(QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;

    // Null as well when the engine cannot be loaded.
    std::unique_ptr<SpeechEngine> create(SpeechCallbacks callbacks, const QString& engineName = {}) override;
    // Loads the engine to ask it; empty when it cannot be loaded.
    QStringList engines() const override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    TextToSpeechService* load() const;

    mutable EnginePlugin plugin_;
};

} // namespace zv::platform
