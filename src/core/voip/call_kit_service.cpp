#include "core/voip/call_kit_service.h"

#include "core/voip/call_debug.h"
#include "platform/json/qt_json.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


} // namespace

CallKitService& CallKitService::instance()
{
    static CallKitService service;
    return service;
}

QCoro::Task<void> CallKitService::sendNativeCommand(QString command, nlohmann::json payload)
{
    // No native call UI on this platform: the payload is dropped.
    if (commandSink)
        commandSink(command, payload);
    co_return;
}

QCoro::Task<void> CallKitService::initialize()
{
    co_await reconcileActiveCalls();
    calldebug::line(u"📞 Native call UI is skipped on this platform"_s);
}

QCoro::Task<void> CallKitService::showIncomingCall(QString callId, QString callerAvatar, QString callerName,
    bool isVideo, QString roomId)
{
    Q_UNUSED(callerAvatar);
    nlohmann::json payload{{"roomId", platform::json::toStdString(roomId)}, {"isVideo", isVideo},
        {"platform", "macos"}, {"callId", platform::json::toStdString(callId)}};
    calldebug::line(u"📞 Incoming call from %1 (%2)"_s.arg(callerName, isVideo ? u"Video"_s : u"Voice"_s));
    co_await sendNativeCommand(u"showIncomingCall"_s, std::move(payload));
}

QCoro::Task<void> CallKitService::startOutgoingCall(QString callId, QString avatar, QString calleeName, bool isVideo,
    QString roomId)
{
    Q_UNUSED(avatar);
    nlohmann::json payload{{"roomId", platform::json::toStdString(roomId)}, {"isVideo", isVideo}, {"outgoing", true},
        {"callId", platform::json::toStdString(callId)}};
    calldebug::line(u"📞 Outgoing call to "_s + calleeName);
    co_await sendNativeCommand(u"startOutgoingCall"_s, std::move(payload));
}

QCoro::Task<void> CallKitService::reportCallConnected(QString callId)
{
    calldebug::line(u"📞 Call connected: "_s + callId);
    // Built before the co_await: GCC 12 cannot hold a braced list alive across the suspension.
    nlohmann::json payload{{"callId", platform::json::toStdString(callId)}};
    co_await sendNativeCommand(u"reportCallConnected"_s, std::move(payload));
}

QCoro::Task<void> CallKitService::endCall(QString callId)
{
    calldebug::line(u"📞 Native call ended: "_s + callId);
    nlohmann::json payload{{"callId", platform::json::toStdString(callId)}};
    co_await sendNativeCommand(u"endCall"_s, std::move(payload));
}

QCoro::Task<void> CallKitService::endAllCalls()
{
    co_await sendNativeCommand(u"endAllCalls"_s, nlohmann::json::object());
}

QCoro::Task<std::vector<nlohmann::json>> CallKitService::getActiveCalls()
{
    co_return std::vector<nlohmann::json>{};
}

QCoro::Task<void> CallKitService::reconcileActiveCalls()
{
    const std::vector<nlohmann::json> calls = co_await getActiveCalls();
    const std::optional<QString> active = activeCallIdProvider ? activeCallIdProvider() : std::nullopt;
    for (const nlohmann::json& call : calls) {
        if (!call.is_object())
            continue;
        const QString id = platform::json::readString(call, "id");
        if (id.isEmpty() || id == active)
            continue;
        co_await endCall(id);
    }
}

} // namespace zv
