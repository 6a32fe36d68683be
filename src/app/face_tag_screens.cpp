#include "app/face_tag_screens.h"

#include "app/screen_registry.h"
#include "features/ai_hub/ai_tag_suggestions_screen.h"
#include "features/media_send/camera_capture_dialog.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/prefs/preferences.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/in_window_dialog.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Who the face-data agreement names; deployment settings with the operator's defaults.
FaceAgreementParties agreementParties()
{
    const platform::prefs::Preferences preferences;
    return FaceAgreementParties{
        preferences.getString(u"vanu_face_agreement_company"_s, u"QVR"_s),
        preferences.getString(u"vanu_face_agreement_data_protection_contact"_s,
            u"bộ phận bảo vệ dữ liệu cá nhân của QVR"_s),
    };
}

// The composer shown over the window with the photo and the mentions as its arguments; completes when it closes.
QCoro::Task<void> openComposer(const ScreenRegistry* screens, platform::state::ProviderContainer* providers,
    QPointer<platform::router::Router> router, QPointer<QWidget> context, FaceTagPostPhoto photo, QStringList mentions)
{
    if (!context || !router)
        co_return;
    QVariantMap file{{u"bytes"_s, photo.bytes}, {u"name"_s, photo.fileName}, {u"mediaType"_s, photo.mediaType},
        {u"size"_s, qint64(photo.bytes.size())}, {u"kind"_s, u"image"_s}};
    QVariantMap arguments{{u"initialFiles"_s, QVariantList{file}}, {u"initialMentions"_s, mentions}};
    const ScreenContext screenContext{*providers, router.data(), router->state(), arguments, context->window()->size()};
    QWidget* composer = screens->build(u"CreatePostScreen"_s, screenContext);
    if (!composer)
        co_return;
    auto* dialog = new QDialog(context->window());
    dialog->setObjectName(u"face_tag_composer"_s);
    dialog->setMaximumWidth(620);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    composer->setParent(dialog);
    layout->addWidget(composer);
    QPointer<QDialog> guard = dialog;
    presentInWindow(dialog, context, true);
    auto finished = qCoro(dialog, &QDialog::finished, std::chrono::milliseconds{-1});
    co_await finished;
    if (guard)
        guard->deleteLater();
}

} // namespace

void registerFaceTagScreens(ScreenRegistry& screens)
{
    const ScreenRegistry* registry = &screens;
    screens.registerScreen(u"AiTagSuggestionsScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        AiTagSuggestionsDependencies dependencies;
        dependencies.parties = agreementParties();
        // The camera's engine loads with the first photo, behind its service.
        dependencies.takeSelfie = [](QWidget* parent) -> std::optional<QByteArray> {
            auto camera = platform::registry().service<platform::CameraCaptureService>(platform::names::cameraCapture);
            if (!camera || !camera->isAvailable() || !camera->hasCamera())
                throw std::runtime_error("Không tìm thấy camera trên máy này.");
            return CameraCaptureDialog::takePhoto(*camera, parent);
        };
        // The post button shows only once the composer is part of the app.
        if (registry->contains(u"CreatePostScreen"_s)) {
            platform::state::ProviderContainer* providers = &context.providers;
            QPointer<platform::router::Router> router = context.router;
            dependencies.createPost = [registry, providers, router](QWidget* parent, FaceTagPostPhoto photo,
                                          QStringList mentions) {
                return openComposer(registry, providers, router, parent, std::move(photo), std::move(mentions));
            };
        }
        return new AiTagSuggestionsScreen(context.providers, context.router, std::move(dependencies));
    });
}

} // namespace zv
