#pragma once

#include "core/voip/call_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

class QWidget;

namespace zv {

class L10n;

// How a failed call operation reads to the user.
struct CallFailure
{
    // The sentence shown in the snack bar.
    QString message;
    // The camera was refused.
    bool cameraPermission = false;
    // The microphone was refused.
    bool microphonePermission = false;
};

// Which side of the call a video view shows and how it fits.
enum class CallVideoSide { local, remote };
enum class CallVideoFit { cover, contain };

// What the call screens need of the call manager of the session and of the media service beneath it. The
// application connects it to the call manager (a new manager per session: the connection follows it); widget
// tests give a fake. Main thread only.
class CallSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual VanuCallState state() const = 0;
    // The current call's data; absent without a call.
    virtual std::optional<QString> roomId() const = 0;
    virtual std::optional<QString> peerUserId() const = 0;
    virtual std::optional<QString> peerName() const = 0;
    virtual std::optional<QString> peerAvatarUrl() const = 0;
    virtual bool isVideo() const = 0;
    // The first moment the call was connected (kept across reconnects); absent before.
    virtual std::optional<QDateTime> connectedAt() const = 0;
    // Whether the room of the call is end-to-end encrypted.
    virtual bool isRoomEncrypted(const QString& roomId) const = 0;

    // Completes once the invite was sent; fails with the manager's error.
    virtual QCoro::Task<void> startCall(QString roomId, QString peerUserId, bool video) = 0;
    virtual QCoro::Task<void> hangUp() = 0;
    // The outgoing call's no-answer time-out: ends the call as one nobody answered.
    virtual QCoro::Task<void> hangUpUnanswered() = 0;
    virtual QCoro::Task<void> answerCall(bool video) = 0;
    virtual QCoro::Task<void> rejectCall() = 0;

    virtual void toggleMute() = 0;
    virtual QCoro::Task<void> toggleSpeaker() = 0;
    virtual void toggleCamera() = 0;
    virtual QCoro::Task<void> switchCamera() = 0;
    // Errors reach the caller.
    virtual QCoro::Task<void> toggleScreenShare() = 0;
    virtual bool isMuted() const = 0;
    virtual bool isSpeakerOn() const = 0;
    virtual bool isCameraOff() const = 0;
    virtual bool isScreenSharing() const = 0;

    // The engine's view of one side of the call: the renderer's picture with the fit, an optional mirror and a
    // placeholder (a dark box with a white spinner) until a frame is there.
    virtual QWidget* createVideoView(CallVideoSide side, CallVideoFit fit, bool mirror, QWidget* parent) = 0;

    // The failure's sentence and kind.
    virtual CallFailure describeFailure(std::exception_ptr error) const = 0;
    // The label of a state in the language of `l10n` (Vietnamese without one).
    virtual QString stateLabel(VanuCallState state, const L10n* l10n) const = 0;

signals:
    // Any change of the call: its state, a tick, a media event or a control.
    void changed();
    // The state took another value.
    void stateChanged(zv::VanuCallState state);
};

} // namespace zv
