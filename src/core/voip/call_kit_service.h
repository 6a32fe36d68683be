#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// The bridge to the operating system's native call UI (incoming-call banner, call reports, the list of native
// calls). This desktop platform has none: every command builds its payload and the send step skips it, and
// the native side never calls back. Callers still call it at the same points, so a platform with such a UI
// only fills in the send step. Main thread only.
class CallKitService
{
public:
    static CallKitService& instance();

    QCoro::Task<void> initialize();
    QCoro::Task<void> showIncomingCall(QString callId, QString callerAvatar, QString callerName, bool isVideo,
        QString roomId);
    QCoro::Task<void> startOutgoingCall(QString callId, QString avatar, QString calleeName, bool isVideo,
        QString roomId);
    QCoro::Task<void> reportCallConnected(QString callId);
    QCoro::Task<void> endCall(QString callId);
    QCoro::Task<void> endAllCalls();
    // Each native call is a map with at least the text field "id".
    QCoro::Task<std::vector<nlohmann::json>> getActiveCalls();
    // Ends every native call other than the one the call manager follows.
    QCoro::Task<void> reconcileActiveCalls();

    std::function<std::optional<QString>()> activeCallIdProvider;
    std::function<void(QString callId, QString extra)> onAnswer;
    std::function<void(QString callId)> onDecline;
    std::function<void(QString callId)> onEnd;
    std::function<void(QString callId)> onTimeout;

    // Commands that went through the send step, for a platform that has a native call UI to wire in; tests
    // read what was prepared.
    std::function<void(const QString& command, const nlohmann::json& payload)> commandSink;

private:
    CallKitService() = default;
    QCoro::Task<void> sendNativeCommand(QString command, nlohmann::json payload);
};

} // namespace zv
