#pragma once

#include "core/voip/call_state.h"
#include "core/voip/webrtc_service.h"
#include "platform/async/shared_task.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

class CallSignallingChannel;
class MatrixVoIPService;
class RoomServiceClock;
class RoomServiceTimer;

// Whether the user is in a one-to-one call and in which phase: the one place between the call screens and the
// two services below (the Matrix call signalling and the media service). It turns their callbacks into one
// state, keeps what the screens show of the other party, runs the call timers (1 s duration tick, ICE restart
// 3 s and reconnect deadline 20 s into an interruption, 1500 ms from ended to idle) and talks to the native
// call UI bridge.
//
// One manager per Matrix session generation (callManagerProvider). Listeners hear `changed` after every state
// update (also to the same state), every duration tick, every media stream event and every media control.
// Every timer and media callback remembers the generation and call id it started under and acts only while
// both are unchanged. Disposal sends nothing to the other party. Main thread only.
class CallManager final : public platform::state::StateHolderBase
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDurationTick{1000};
    static constexpr std::chrono::milliseconds kEndedReset{1500};
    static constexpr std::chrono::milliseconds kIceRestartDelay{3000};
    static constexpr std::chrono::milliseconds kReconnectDeadline{20000};

    // With a channel: the account's signalling. Without (signed out): no signalling and a start ends at once.
    CallManager(std::unique_ptr<CallSignallingChannel> channel, WebRTCService& media, RoomServiceClock& clock,
        QObject* parent = nullptr);
    // Over the session's client (or none), the process's media service and the wall clock.
    explicit CallManager(matrix::Client* client);
    ~CallManager() override;

    // Throw "Already in a call" unless idle (an ended call waiting for its reset counts as idle).
    QCoro::Task<void> startVoiceCall(QString roomId, QString peerUserId);
    QCoro::Task<void> startVideoCall(QString roomId, QString peerUserId);
    // Throws "No incoming call to answer" unless the state is incoming.
    QCoro::Task<void> answerCall(bool isVideo);
    QCoro::Task<void> rejectCall();
    QCoro::Task<void> hangUp();
    // Ends a call nobody answered in time, with the reason "invite_timeout": the caller's history then reads it
    // as unanswered and the callee's as missed, not as a call the caller cancelled.
    QCoro::Task<void> hangUpUnanswered();
    // The one shared media initialisation; a failure is passed on and forgotten.
    QCoro::Task<void> initialize();

    void toggleMute();
    QCoro::Task<void> toggleSpeaker();
    void toggleCamera();
    QCoro::Task<void> switchCamera();
    // Errors reach the caller.
    QCoro::Task<void> toggleScreenShare();

    bool isMuted() const;
    bool isSpeakerOn() const;
    bool isCameraOff() const;
    bool isScreenSharing() const;
    std::optional<QString> currentCallId() const;

    void dispose();
    // The application came back to the foreground: native calls are reconciled.
    void didChangeAppLifecycleState(bool resumed);

    // What the screens read.
    VanuCallState state = VanuCallState::idle;
    std::optional<QString> roomId;
    std::optional<QString> peerUserId;
    std::optional<QString> peerName;
    std::optional<QString> peerAvatarUrl;
    bool isVideo = false;
    // First moment the call was connected; kept across reconnects.
    std::optional<QDateTime> connectedAt;

    quint64 generation() const { return generation_; }
    bool disposed() const { return disposed_; }
    const std::optional<QString>& callId() const { return callId_; }
    MatrixVoIPService* signalling() const { return signalling_.get(); }
    WebRTCService& media() const { return media_; }
    // The call id while not disposed and not in a terminal state.
    std::optional<QString> activeCallId() const;

private:
    QCoro::Task<void> startCall(QString roomId, QString peerUserId, bool isVideo);
    void setupCallbacks();
    void setupCallKitCallbacks();
    void teardownCallKitCallbacks();
    void bindMediaCallback();
    void flushEndedState();
    void lookUpPeer(const QString& roomId, const QString& userId);
    void setState(VanuCallState next);
    bool isCurrent(quint64 generation, const std::optional<QString>& callId) const;

    void handleIncomingCall(QString roomId, QString callId, QString callerId, bool isVideo);
    void handleCallConnected(QString callId, bool reportNative);
    void handleConnectionInterrupted();
    void handleConnectionRecovered();
    QCoro::Task<void> performIceRestart();
    void handleCallFinished(QString callId);
    void startDurationTimer();
    void endCall();
    void endNative();
    void resetToIdle();
    void cancelInterruptionTimers();
    // After a failed start or answer: the signalling's call ends too (best-effort hang-up), so later calls and
    // invites are not refused as busy.
    QCoro::Task<void> abandonSignallingCall(std::optional<QString> callId);

    WebRTCService& media_;
    RoomServiceClock& clock_;
    std::unique_ptr<CallSignallingChannel> channel_;
    std::unique_ptr<MatrixVoIPService> signalling_;
    quint64 generation_ = 0;
    bool disposed_ = false;
    std::optional<QString> callId_;
    std::function<std::optional<QString>()> activeCallIdProvider_;
    std::function<void(QString, QString)> nativeAnswer_;
    std::function<void(QString)> nativeDecline_;
    std::function<void(QString)> nativeEnd_;
    std::function<void(QString)> nativeTimeout_;
    bool nativeEnded_ = false;
    std::unique_ptr<RoomServiceTimer> durationTimer_;
    std::unique_ptr<RoomServiceTimer> endedResetTimer_;
    std::unique_ptr<RoomServiceTimer> iceRestartTimer_;
    std::unique_ptr<RoomServiceTimer> reconnectDeadlineTimer_;
    bool iceRestartInFlight_ = false;
    platform::async::SharedTask<void> initializeFuture_;
    QMetaObject::Connection lifecycleConnection_;
};

// The session generation of the Matrix service, read again on every session state change.
extern const platform::state::Provider<qint64> matrixSessionGenerationProvider;
// The call manager of the current session generation and client; a new one (and the old one disposed) whenever
// either changes.
extern const platform::state::NotifierProvider<CallManager> callManagerProvider;
extern const platform::state::Provider<VanuCallState> callStateProvider;
// True while the state is not idle (an ended call counts for its 1500 ms).
extern const platform::state::Provider<bool> isInCallProvider;
extern const platform::state::Provider<WebRTCService*> webrtcServiceProvider;

} // namespace zv
