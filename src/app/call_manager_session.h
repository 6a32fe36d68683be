#pragma once

#include "features/calls/call_session.h"
#include "platform/state/provider_container.h"

#include <QPointer>

namespace zv {

class CallManager;
class MatrixRoomService;

// The call screens' view of the session's call manager (callManagerProvider): a new manager per session
// generation, followed as it is replaced. The state signal fires when the manager's state takes another value;
// `changed` on every notification of the manager.
class CallManagerSession final : public CallSession
{
    Q_OBJECT

public:
    CallManagerSession(platform::state::ProviderContainer& providers, MatrixRoomService* rooms,
                       QObject* parent = nullptr);

    VanuCallState state() const override;
    std::optional<QString> roomId() const override;
    std::optional<QString> peerUserId() const override;
    std::optional<QString> peerName() const override;
    std::optional<QString> peerAvatarUrl() const override;
    bool isVideo() const override;
    std::optional<QDateTime> connectedAt() const override;
    bool isRoomEncrypted(const QString& roomId) const override;

    QCoro::Task<void> startCall(QString roomId, QString peerUserId, bool video) override;
    QCoro::Task<void> hangUp() override;
    QCoro::Task<void> hangUpUnanswered() override;
    QCoro::Task<void> answerCall(bool video) override;
    QCoro::Task<void> rejectCall() override;

    void toggleMute() override;
    QCoro::Task<void> toggleSpeaker() override;
    void toggleCamera() override;
    QCoro::Task<void> switchCamera() override;
    QCoro::Task<void> toggleScreenShare() override;
    bool isMuted() const override;
    bool isSpeakerOn() const override;
    bool isCameraOff() const override;
    bool isScreenSharing() const override;

    QWidget* createVideoView(CallVideoSide side, CallVideoFit fit, bool mirror, QWidget* parent) override;

    CallFailure describeFailure(std::exception_ptr error) const override;
    QString stateLabel(VanuCallState state, const L10n* l10n) const override;

private:
    CallManager& manager() const;
    void follow();

    platform::state::ProviderContainer& providers_;
    QPointer<MatrixRoomService> rooms_;
    platform::state::Subscription subscription_;
    VanuCallState lastState_ = VanuCallState::idle;
};

} // namespace zv
