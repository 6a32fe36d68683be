#pragma once

#include <QString>

// Registration names of the platform services, in the order the host registers them.
namespace zv::platform::names {

inline const QString audioSession = QStringLiteral("audio_session");
inline const QString filePicker = QStringLiteral("file_picker");
inline const QString fileSelector = QStringLiteral("file_selector");
inline const QString pushCore = QStringLiteral("push_core");
inline const QString pushMessaging = QStringLiteral("push_messaging");
inline const QString imageCompression = QStringLiteral("image_compression");
inline const QString localNotifications = QStringLiteral("local_notifications");
inline const QString onnxRuntime = QStringLiteral("onnx_runtime");
inline const QString secureStorage = QStringLiteral("secure_storage");
inline const QString textToSpeech = QStringLiteral("text_to_speech");
inline const QString webrtc = QStringLiteral("webrtc");
inline const QString geolocation = QStringLiteral("geolocation");
inline const QString audioPlayer = QStringLiteral("audio_player");
inline const QString qrScanner = QStringLiteral("qr_scanner");
inline const QString packageInfo = QStringLiteral("package_info");
inline const QString audioRecorder = QStringLiteral("audio_recorder");
inline const QString share = QStringLiteral("share");
inline const QString preferences = QStringLiteral("preferences");
inline const QString sqlite = QStringLiteral("sqlite");
inline const QString urlLauncher = QStringLiteral("url_launcher");
inline const QString videoPlayer = QStringLiteral("video_player");
inline const QString webView = QStringLiteral("web_view");
inline const QString cameraCapture = QStringLiteral("camera_capture");

} // namespace zv::platform::names
