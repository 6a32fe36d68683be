#pragma once

#include "platform/services/platform_registry.h"

// Registration entry points of the host's platform services. Each installs one service through the
// registrar it is handed; RegisterGeneratedPlugins calls them in a fixed order.
namespace zv::host {

using Registrar = platform::PlatformRegistry::Registrar;

void registerAudioSession(const Registrar& registrar);
void registerFilePicker(const Registrar& registrar);
void registerFileSelector(const Registrar& registrar);
void registerPushCore(const Registrar& registrar);
void registerPushMessaging(const Registrar& registrar);
void registerImageCompression(const Registrar& registrar);
void registerLocalNotifications(const Registrar& registrar);
void registerOnnxRuntime(const Registrar& registrar);
void registerSecureStorage(const Registrar& registrar);
void registerTextToSpeech(const Registrar& registrar);
void registerWebRtc(const Registrar& registrar);
void registerGeolocation(const Registrar& registrar);
void registerAudioPlayer(const Registrar& registrar);
void registerQrScanner(const Registrar& registrar);
void registerPackageInfo(const Registrar& registrar);
void registerAudioRecorder(const Registrar& registrar);
void registerShare(const Registrar& registrar);
void registerPreferences(const Registrar& registrar);
void registerSqlite(const Registrar& registrar);
void registerUrlLauncher(const Registrar& registrar);
void registerVideoPlayer(const Registrar& registrar);
void registerWebView(const Registrar& registrar);
void registerCameraCapture(const Registrar& registrar);

} // namespace zv::host
