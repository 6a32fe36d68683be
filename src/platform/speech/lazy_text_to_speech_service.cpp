#include "platform/speech/lazy_text_to_speech_service.h"

namespace zv::platform {

LazyTextToSpeechService::LazyTextToSpeechService(QString pluginFile)
    : plugin_(std::move(pluginFile), TextToSpeechService::kInterfaceId)
{
}

bool LazyTextToSpeechService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyTextToSpeechService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

std::unique_ptr<SpeechEngine> LazyTextToSpeechService::create(SpeechCallbacks callbacks, const QString& engineName)
{
    TextToSpeechService* loaded = load();
    if (!loaded)
        return nullptr;
    return loaded->create(std::move(callbacks), engineName);
}

QStringList LazyTextToSpeechService::engines() const
{
    const TextToSpeechService* loaded = load();
    if (!loaded)
        return {};
    return loaded->engines();
}

TextToSpeechService* LazyTextToSpeechService::load() const
{
    return static_cast<TextToSpeechService*>(plugin_.service());
}

} // namespace zv::platform
