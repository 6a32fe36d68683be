#pragma once

#include "core/voip/webrtc_service.h"
#include "platform/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class CallSignallingChannel;
class RoomServiceClock;
class RoomServiceTimer;

// One-to-one calls over Matrix room events (m.call.invite, answer, candidates, hangup, reject, select_answer,
// negotiate). Holds the one current call of the signed-in account, hands descriptions and ICE candidates to
// and from the media service, and reports to its owner (the call manager) through six callbacks.
//
// Every event it sends carries "party_id" (the own device id, "unknown" without one) and "version" "1" as a
// string. Call events arrive through both feeds of the channel and are handled once each. Main thread only;
// disposal ends the current call without sending anything.
class MatrixVoIPService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kInviteLifetimeMs = 60000;
    static constexpr int kExpiryGraceMs = 5000;
    static constexpr int kMaxProcessedEventIds = 200;
    static constexpr std::chrono::milliseconds kCandidateBatchDelay{100};
    static constexpr std::chrono::milliseconds kTerminationSendLimit{5000};

    MatrixVoIPService(CallSignallingChannel& channel, WebRTCService& media, RoomServiceClock& clock,
        QObject* parent = nullptr);
    ~MatrixVoIPService() override;

    // Throw "Already in a call" while a call is current. The call id is assigned before the first wait.
    QCoro::Task<void> startVoiceCall(QString roomId, QString peerUserId);
    QCoro::Task<void> startVideoCall(QString roomId, QString peerUserId);
    // Throws "No incoming call to answer" without a current call or room, "No offer available to answer"
    // without a pending offer.
    QCoro::Task<void> answerCall(bool isVideo);
    QCoro::Task<void> answerCallWithOffer(SessionDescription offer, bool isVideo);
    // Nothing without a current call.
    QCoro::Task<void> rejectCall();
    QCoro::Task<void> hangUp(QString reason = QStringLiteral("user_hangup"));
    // Send failures reach the caller.
    QCoro::Task<void> sendNegotiate(SessionDescription description);
    std::optional<std::chrono::milliseconds> callDuration() const;
    void dispose();

    const std::optional<QString>& callId() const { return callId_; }
    const std::optional<QString>& roomId() const { return roomId_; }
    const std::optional<QString>& peerUserId() const { return peerUserId_; }
    bool isCaller() const { return isCaller_; }

    // Both feeds end here; public so that a feed of another source can hand events in.
    void processCallEvent(const QString& roomId, const nlohmann::json& event);

    // A call id: "vanu_", the time in milliseconds, "_" and a stable non-negative hash of the user id.
    static QString newCallId(const QDateTime& now, const QString& userId);
    // Whether the SDP's first video line is an active (non-zero port) video section.
    static bool hasActiveVideoMedia(const std::optional<QString>& sdp);

    std::function<void(QString roomId, QString callId, QString callerUserId, bool isVideo)> onIncomingCall;
    std::function<void(QString callId, QString reason)> onCallHangup;
    std::function<void(QString callId)> onCallAnswered;
    std::function<void(QString callId, QString reason)> onCallRejected;
    std::function<void(QString callId)> onCallConnected;
    std::function<void(QString callId, std::chrono::milliseconds duration)> onCallEnded;

private:
    QCoro::Task<void> startCall(QString roomId, QString peerUserId, bool isVideo);
    void bindLocalCandidates(quint64 generation, QString callId);
    void queueLocalCandidate(const IceCandidate& candidate);
    void scheduleCandidateFlush();
    void flushIceCandidates();
    // The call's signalling offer or answer went out: local candidates may follow.
    void markDescriptionSent(const QString& callId);

    void handleInvite(const QString& roomId, const nlohmann::json& event);
    QCoro::Task<void> handleAnswer(nlohmann::json event);
    QCoro::Task<void> handleCandidates(nlohmann::json event);
    void handleSelectAnswer(const nlohmann::json& event);
    void handleHangup(const nlohmann::json& event);
    void handleReject(const nlohmann::json& event);
    QCoro::Task<void> handleNegotiate(nlohmann::json event);
    // Remote candidates of the current call wait until its remote description is applied.
    QCoro::Task<void> drainRemoteCandidates(QString callId);
    // One after the other, while the call is still `callId`.
    QCoro::Task<void> addRemoteCandidates(QString callId, std::vector<IceCandidate> candidates);
    // Waits for the media of the last ended call to be released; whether the call is still current then.
    QCoro::Task<bool> afterMediaTeardown(quint64 generation, QString callId);
    void sendBusy(const QString& roomId, const QString& callId);

    QCoro::Task<void> sendEvent(QString roomId, QString type, nlohmann::ordered_json content);
    QCoro::Task<void> sendTermination(QString roomId, QString type, nlohmann::ordered_json content);
    nlohmann::ordered_json baseContent(const QString& callId) const;
    QString partyId() const;
    void endCall(const QString& reason, std::optional<QString> callIdSnapshot = std::nullopt,
        std::optional<std::chrono::milliseconds> durationSnapshot = std::nullopt);
    bool isCurrent(quint64 generation, const QString& callId) const;
    void diag(const QString& stage, const QString& callId, const QString& roomId, const QString& detail = {});

    CallSignallingChannel& channel_;
    WebRTCService& media_;
    RoomServiceClock& clock_;

    std::optional<QString> callId_;
    std::optional<QString> roomId_;
    std::optional<QString> peerUserId_;
    bool isCaller_ = false;
    std::optional<QDateTime> callStartedAt_;
    platform::async::SharedTask<void> mediaTeardown_;
    quint64 callGeneration_ = 0;
    std::optional<SessionDescription> pendingOffer_;

    std::deque<QString> processedEventIds_;
    std::vector<IceCandidate> pendingCandidates_;
    // Local candidates are held until the call's invite or answer has gone.
    bool descriptionSent_ = false;
    std::unique_ptr<RoomServiceTimer> candidateFlushTimer_;
    // Remote candidates of one call received before its remote description was applied.
    QString remoteCandidatesCallId_;
    std::vector<IceCandidate> remoteCandidates_;
    bool remoteDescriptionApplied_ = false;
    bool disposed_ = false;
};

} // namespace zv
