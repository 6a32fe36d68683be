#pragma once

#include "core/ai/message_speech_service.h"
#include "core/services/attendance_location_service.h"
#include "core/services/face/face_liveness_engine.h"
#include "core/services/face/face_liveness_identity.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace zv {

namespace platform {
class CameraCaptureService;
class CameraSession;
namespace router {
class Router;
}
} // namespace platform

class FaceLivenessResultDialog;
class LivenessCameraStage;
class ThemeChangeWatcher;

// How brightly the screen around the face oval is painted, so that the display lights the face.
enum class FillLightLevel { off, medium, high };
// The colour painted around the oval for a level.
QColor fillLightColor(FillLightLevel level);

// A biometric attendance check tried on the device: the camera follows the face inside an oval and asks for
// head movements by the chosen mode; at the end the face is checked for spoofing and matched against the
// user's own enrolled templates. The verdict and the payload an attendance service would receive are shown in
// a dialog; nothing is sent. A still picture from a file can be tested instead when the camera is not ready.
class FaceLivenessSandboxScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFrameIntervalMs = 260;
    static constexpr int kFrameLongestEdge = 640;

    struct Dependencies {
        // The signed-in user's face tagging, read each time it is needed; null when nobody is signed in.
        std::function<std::shared_ptr<FaceLivenessIdentity>()> identity;
        // The camera service, or null when the platform has none.
        std::function<std::shared_ptr<platform::CameraCaptureService>()> camera;
        // Reads an instruction aloud; failures are ignored.
        std::function<QCoro::Task<MessageSpeechResult>(QString)> speak;
        // Lets the user pick one image file and returns its bytes; none when cancelled.
        std::function<QCoro::Task<std::optional<QByteArray>>(QWidget*)> pickImage;
        std::shared_ptr<AttendanceLocationService> location;
        LivenessClock now;
        // Which turn a new session asks first (true: left); random when not set.
        std::function<bool()> drawTurnLeft;
        std::function<void(const QString&)> copyText;
    };

    FaceLivenessSandboxScreen(platform::router::Router* router, Dependencies dependencies, QWidget* parent = nullptr);
    ~FaceLivenessSandboxScreen() override;

    LivenessMode mode() const { return mode_; }
    const LivenessChallengeSession& session() const { return session_; }
    QString instruction() const { return instruction_; }
    bool isCameraReady() const { return cameraReady_; }
    std::optional<QString> cameraError() const { return cameraError_; }
    bool isFinished() const { return finished_; }
    FillLightLevel fillLight() const { return fillLight_; }
    QColor statusColor() const { return statusColor_; }
    std::optional<FrameQuality> lastQuality() const { return lastQuality_; }
    std::optional<AttendanceLocationSnapshot> locationSnapshot() const { return locationSnapshot_; }
    // "CHẾ ĐỘ THỤ ĐỘNG" in passive mode, else "BƯỚC i / n".
    QString badgeText() const;
    FaceLivenessResultDialog* resultDialog() const;

    void restartSession(LivenessMode mode);
    void setFillLight(FillLightLevel level);
    void startCamera();
    void testWithImageFile();
    // One frame of the periodic capture (the timer's tick).
    void captureAndProcessFrame();

signals:
    // A frame was analysed (or skipped after a failure) and the screen shows its result.
    void frameProcessed();
    void verdictShown();

private:
    QCoro::Task<void> processFrame(QImage frame);
    QCoro::Task<void> analyzeFrame(QImage frame);
    QCoro::Task<void> finalizeVerification(QImage picture, DetectedFace face, bool camera);
    QCoro::Task<void> runStillTest();
    QCoro::Task<void> fetchLocationQuick();
    void speakInstruction(const QString& text);
    void showResultDialog(const LivenessVerificationVerdict& verdict);
    void stopCamera(const std::optional<QString>& error);
    void showQuality(const FrameQuality& quality);
    void refresh();
    void restyle();
    void build();
    QWidget* buildBottomPanel();
    LivenessChallengeSession newSession(LivenessMode mode) const;

    platform::router::Router* router_;
    Dependencies deps_;
    LivenessMode mode_ = LivenessMode::hybrid;
    LivenessChallengeSession session_;
    std::optional<AttendanceLocationSnapshot> locationSnapshot_;
    quint64 sessionToken_ = 1;
    bool locating_ = false;
    bool cameraReady_ = false;
    std::optional<QString> cameraError_;
    // Why the face engine cannot run here; the camera check and the still test are off while it is set.
    std::optional<QString> engineUnavailable_;
    bool busy_ = false;
    bool finished_ = false;
    FillLightLevel fillLight_ = FillLightLevel::off;
    std::optional<FrameQuality> lastQuality_;
    double stepProgress_ = 0;
    QString instruction_;
    QColor statusColor_;

    std::unique_ptr<platform::CameraSession> camera_;
    // The newest camera frame not analysed yet; null once taken.
    QImage latestFrame_;
    QTimer* frameTimer_ = nullptr;
    QVariantAnimation* pulse_ = nullptr;

    LivenessCameraStage* stage_ = nullptr;
    QWidget* notReady_ = nullptr;
    QLabel* notReadyText_ = nullptr;
    QPushButton* stillButton_ = nullptr;
    QPushButton* reopenButton_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* modeName_ = nullptr;
    QLabel* instructionLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QList<QLabel*> checks_;
    QList<QPushButton*> fillButtons_;
    QToolButton* modeButton_ = nullptr;
    QPointer<FaceLivenessResultDialog> dialog_;
    ThemeChangeWatcher* theme_ = nullptr;
};

} // namespace zv
