// The entry point of libzv_engine_speech.so, the plugin that LazyTextToSpeechService loads on first use.
#include "platform/services/engine_plugin.h"
#include "platform/speech/qt_text_to_speech_service.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::QtTextToSpeechService();
}
