#include "app/face_liveness_screens.h"

#include "app/screen_registry.h"
#include "core/matrix/session/matrix_service.h"
#include "features/face_liveness/face_liveness_sandbox_screen.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The signed-in user as the liveness check sees them: the process's face engine and the user's Matrix id.
// The user's enrolled templates belong to the face tag service; without it every check reads "no template".
class SignedInFaceLivenessIdentity final : public FaceLivenessIdentity
{
public:
    explicit SignedInFaceLivenessIdentity(QString userId) : userId_(std::move(userId)) {}

    FaceEngine& engine() override { return OnnxFaceEngine::instance(); }
    QString userId() const override { return userId_; }
    QCoro::Task<QList<std::vector<float>>> getMyTemplates() override { co_return QList<std::vector<float>>{}; }

private:
    QString userId_;
};

std::shared_ptr<FaceLivenessIdentity> signedInIdentity()
{
    const std::optional<QString> userId = MatrixService::instance().currentUserId();
    if (!userId || userId->isEmpty())
        return nullptr;
    return std::make_shared<SignedInFaceLivenessIdentity>(*userId);
}

QCoro::Task<std::optional<QByteArray>> pickImageBytes(QWidget*)
{
    auto pickers = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!pickers)
        co_return std::nullopt;
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    request.withData = true;
    auto answer = std::make_shared<QPromise<QList<platform::PickedFile>>>();
    answer->start();
    QFuture<QList<platform::PickedFile>> answered = answer->future();
    pickers->pickFiles(request, [answer](QList<platform::PickedFile> files) {
        answer->addResult(std::move(files));
        answer->finish();
    });
    co_await answered;
    QList<platform::PickedFile> files;
    if (answered.resultCount() > 0)
        files = answered.result();
    if (files.isEmpty() || !files.first().bytes)
        co_return std::nullopt;
    co_return files.first().bytes;
}

} // namespace

void registerFaceLivenessScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"FaceLivenessSandboxScreen"_s, [](const ScreenContext& context) -> QWidget* {
        FaceLivenessSandboxScreen::Dependencies dependencies;
        dependencies.identity = signedInIdentity;
        // The camera's engine loads with the first frame, behind its service.
        dependencies.camera = [] {
            return platform::registry().service<platform::CameraCaptureService>(platform::names::cameraCapture);
        };
        dependencies.speak = [](QString text) { return MessageSpeechService::instance().speak(std::move(text)); };
        dependencies.pickImage = pickImageBytes;
        return new FaceLivenessSandboxScreen(context.router, std::move(dependencies));
    });
}

} // namespace zv
