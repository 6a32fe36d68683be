#include "app/face_liveness_screens.h"

#include "app/screen_registry.h"
#include "core/matrix/face/face_tag_providers.h"
#include "core/services/face/face_tag_service.h"
#include "features/face_liveness/face_liveness_sandbox_screen.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/pick_files.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The signed-in user as the liveness check sees them: the face tag service's engine, the user's Matrix id and
// the templates the user enrolled there (none until they enrol, and every check then reads "no template").
class SignedInFaceLivenessIdentity final : public FaceLivenessIdentity
{
public:
    explicit SignedInFaceLivenessIdentity(std::shared_ptr<FaceTagService> service) : service_(std::move(service)) {}

    FaceEngine& engine() override { return service_->engine(); }
    QString userId() const override { return service_->userId(); }
    QCoro::Task<QList<std::vector<float>>> getMyTemplates() override
    {
        const std::shared_ptr<FaceTagService> service = service_;
        std::vector<FaceVector> templates = co_await service->getMyTemplates();
        co_return QList<std::vector<float>>(templates.begin(), templates.end());
    }

private:
    std::shared_ptr<FaceTagService> service_;
};

QCoro::Task<std::optional<QByteArray>> pickImageBytes(QWidget*)
{
    auto pickers = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!pickers)
        co_return std::nullopt;
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    request.withData = true;
    auto picking = platform::pickFiles(*pickers, request);
    const QList<platform::PickedFile> files = co_await std::move(picking);
    if (files.isEmpty() || !files.first().bytes)
        co_return std::nullopt;
    co_return files.first().bytes;
}

} // namespace

void registerFaceLivenessScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"FaceLivenessSandboxScreen"_s, [](const ScreenContext& context) -> QWidget* {
        FaceLivenessSandboxScreen::Dependencies dependencies;
        platform::state::ProviderContainer* providers = &context.providers;
        dependencies.identity = [providers]() -> std::shared_ptr<FaceLivenessIdentity> {
            std::shared_ptr<FaceTagService> service = providers->read(faceTagServiceProvider);
            if (!service || service->userId().isEmpty())
                return nullptr;
            return std::make_shared<SignedInFaceLivenessIdentity>(std::move(service));
        };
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
