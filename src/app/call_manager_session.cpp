#include "app/call_manager_session.h"

#include "core/l10n/l10n_catalogues.h"
#include "core/matrix/room_service.h"
#include "core/voip/call_error_handler.h"
#include "core/voip/call_manager.h"
#include "shared/video/video_renderer_view.h"
#include "shared/widgets/busy_spinner.h"

#include <QVBoxLayout>

namespace zv {

CallManagerSession::CallManagerSession(platform::state::ProviderContainer& providers, MatrixRoomService* rooms,
                                       QObject* parent)
    : CallSession(parent), providers_(providers), rooms_(rooms)
{
    // Listening keeps the manager of the session alive, so that invites are heard from the start.
    subscription_ = providers_.listen(callManagerProvider, [this] { follow(); });
    lastState_ = manager().state;
}

CallManager& CallManagerSession::manager() const
{
    return providers_.read(callManagerProvider);
}

void CallManagerSession::follow()
{
    const VanuCallState now = manager().state;
    if (now != lastState_) {
        lastState_ = now;
        emit stateChanged(now);
    }
    emit changed();
}

VanuCallState CallManagerSession::state() const
{
    return manager().state;
}

std::optional<QString> CallManagerSession::roomId() const
{
    return manager().roomId;
}

std::optional<QString> CallManagerSession::peerUserId() const
{
    return manager().peerUserId;
}

std::optional<QString> CallManagerSession::peerName() const
{
    return manager().peerName;
}

std::optional<QString> CallManagerSession::peerAvatarUrl() const
{
    return manager().peerAvatarUrl;
}

bool CallManagerSession::isVideo() const
{
    return manager().isVideo;
}

std::optional<QDateTime> CallManagerSession::connectedAt() const
{
    return manager().connectedAt;
}

bool CallManagerSession::isRoomEncrypted(const QString& roomId) const
{
    if (!rooms_)
        return false;
    const std::optional<RoomInfo> info = rooms_->getRoomInfoById(roomId);
    return info && info->isEncrypted;
}

QCoro::Task<void> CallManagerSession::startCall(QString roomId, QString peerUserId, bool video)
{
    CallManager& calls = manager();
    if (video)
        co_await calls.startVideoCall(std::move(roomId), std::move(peerUserId));
    else
        co_await calls.startVoiceCall(std::move(roomId), std::move(peerUserId));
}

QCoro::Task<void> CallManagerSession::hangUp()
{
    return manager().hangUp();
}

QCoro::Task<void> CallManagerSession::hangUpUnanswered()
{
    return manager().hangUpUnanswered();
}

QCoro::Task<void> CallManagerSession::answerCall(bool video)
{
    return manager().answerCall(video);
}

QCoro::Task<void> CallManagerSession::rejectCall()
{
    return manager().rejectCall();
}

void CallManagerSession::toggleMute()
{
    manager().toggleMute();
}

QCoro::Task<void> CallManagerSession::toggleSpeaker()
{
    return manager().toggleSpeaker();
}

void CallManagerSession::toggleCamera()
{
    manager().toggleCamera();
}

QCoro::Task<void> CallManagerSession::switchCamera()
{
    return manager().switchCamera();
}

QCoro::Task<void> CallManagerSession::toggleScreenShare()
{
    return manager().toggleScreenShare();
}

bool CallManagerSession::isMuted() const
{
    return manager().isMuted();
}

bool CallManagerSession::isSpeakerOn() const
{
    return manager().isSpeakerOn();
}

bool CallManagerSession::isCameraOff() const
{
    return manager().isCameraOff();
}

bool CallManagerSession::isScreenSharing() const
{
    return manager().isScreenSharing();
}

QWidget* CallManagerSession::createVideoView(CallVideoSide side, CallVideoFit fit, bool mirror, QWidget* parent)
{
    WebRTCService& media = manager().media();
    auto* view = new VideoRendererView(parent);
    view->setRenderer(side == CallVideoSide::local ? &media.localRenderer() : &media.remoteRenderer());
    view->setObjectFit(fit == CallVideoFit::cover ? VideoRendererView::ObjectFit::cover
                                                  : VideoRendererView::ObjectFit::contain);
    view->setMirror(mirror);
    if (side == CallVideoSide::remote) {
        // Until the first remote frame: a dark box with a white spinner.
        auto* placeholder = new QWidget;
        placeholder->setAutoFillBackground(true);
        QPalette dark = placeholder->palette();
        dark.setColor(QPalette::Window, QColor(0x0B, 0x12, 0x1A));
        placeholder->setPalette(dark);
        auto* layout = new QVBoxLayout(placeholder);
        layout->addWidget(new BusySpinner(36, Qt::white, placeholder), 0, Qt::AlignCenter);
        view->setPlaceholder(placeholder);
    }
    return view;
}

CallFailure CallManagerSession::describeFailure(std::exception_ptr error) const
{
    return {CallErrorHandler::formatError(error), CallErrorHandler::isCameraPermissionError(error),
            CallErrorHandler::isMicrophonePermissionError(error)};
}

QString CallManagerSession::stateLabel(VanuCallState state, const L10n* l10n) const
{
    if (l10n)
        return VanuCallStateExtension::localizedText(state, *l10n);
    return VanuCallStateExtension::localizedText(state, L10nVi());
}

} // namespace zv
