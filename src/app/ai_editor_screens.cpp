#include "app/ai_editor_screens.h"

#include "app/chat_room_screen_adapter.h"
#include "app/screen_registry.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "features/ai_editor/ai_media_editor_screen.h"
#include "features/media_send/camera_capture_dialog.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

AIMediaEditorDependencies editorDependencies(platform::state::ProviderContainer& providers)
{
    AIMediaEditorDependencies dependencies;
    platform::state::ProviderContainer* container = &providers;
    dependencies.sendImage = [container](QByteArray bytes, std::optional<QString> caption, QString fileName,
                                 QString mimeType, QString roomId, int width, int height) -> QCoro::Task<QString> {
        MatrixRoomService* rooms = container->read(matrixRoomServiceProvider);
        MatrixRoomServiceImpl* service = rooms ? roomServiceImpl(*rooms) : nullptr;
        if (!service)
            throw MessageSendException::roomNotFoundShort();
        co_return co_await service->media().sendImage(std::move(bytes), std::move(caption), std::move(fileName),
            std::move(mimeType), std::move(roomId), width, height);
    };
    // The camera's engine loads with the first photo, behind its service.
    dependencies.takePhoto = [](QWidget* parent) -> std::optional<QByteArray> {
        auto camera = platform::registry().service<platform::CameraCaptureService>(platform::names::cameraCapture);
        if (!camera || !camera->isAvailable() || !camera->hasCamera())
            throw std::runtime_error("Không tìm thấy camera trên máy này.");
        return CameraCaptureDialog::takePhoto(*camera, parent);
    };
    return dependencies;
}

} // namespace

void registerAiEditorScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"AIMediaEditorScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new AIMediaEditorScreen(context.providers, context.router, editorDependencies(context.providers),
            context.arguments.value(u"imageBytes"_s));
    });
}

} // namespace zv
