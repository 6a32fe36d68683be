#include "host/services/register_generated_plugins.h"

#include "host/services/registrations.h"
#include "platform/services/service_names.h"

namespace zv::host {

void RegisterGeneratedPlugins(platform::PlatformRegistry& registry)
{
    namespace n = platform::names;
    registerAudioSession(registry.registrarFor(n::audioSession));
    registerFilePicker(registry.registrarFor(n::filePicker));
    registerFileSelector(registry.registrarFor(n::fileSelector));
    registerPushCore(registry.registrarFor(n::pushCore));
    registerPushMessaging(registry.registrarFor(n::pushMessaging));
    registerImageCompression(registry.registrarFor(n::imageCompression));
    registerLocalNotifications(registry.registrarFor(n::localNotifications));
    registerOnnxRuntime(registry.registrarFor(n::onnxRuntime));
    registerSecureStorage(registry.registrarFor(n::secureStorage));
    registerTextToSpeech(registry.registrarFor(n::textToSpeech));
    registerWebRtc(registry.registrarFor(n::webrtc));
    registerGeolocation(registry.registrarFor(n::geolocation));
    registerAudioPlayer(registry.registrarFor(n::audioPlayer));
    registerQrScanner(registry.registrarFor(n::qrScanner));
    registerPackageInfo(registry.registrarFor(n::packageInfo));
    registerAudioRecorder(registry.registrarFor(n::audioRecorder));
    registerShare(registry.registrarFor(n::share));
    registerPreferences(registry.registrarFor(n::preferences));
    registerSqlite(registry.registrarFor(n::sqlite));
    registerUrlLauncher(registry.registrarFor(n::urlLauncher));
    registerVideoPlayer(registry.registrarFor(n::videoPlayer));
    registerWebView(registry.registrarFor(n::webView));
    registerCameraCapture(registry.registrarFor(n::cameraCapture));
}

} // namespace zv::host
