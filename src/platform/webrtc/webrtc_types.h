#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zv::platform::webrtc {

// One ICE candidate as the engine reports it and takes it back: text, media id and media line index.
struct IceCandidate
{
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    bool operator==(const IceCandidate&) const = default;
};

// An SDP offer or answer: `type` is "offer" or "answer".
struct SessionDescription
{
    QString type;
    QString sdp;

    bool operator==(const SessionDescription&) const = default;
};

// One entry of an ICE configuration. A STUN entry has urls only; a TURN entry also has its user and password.
struct IceServer
{
    QStringList urls;
    QString username;
    QString credential;

    bool operator==(const IceServer&) const = default;
};

// What a new peer connection is created with.
struct RtcConfiguration
{
    std::vector<IceServer> iceServers;
    // Relay candidates only (the "relay" ICE transport policy).
    bool relayOnly = false;
};

// A failure of the engine, named as the engine's errors are ("NotFoundError", "NotAllowedError",
// "NotReadableError", "InvalidStateError", "OperationError"); what() is "<name>: <message>".
class WebRtcError : public std::runtime_error
{
public:
    WebRtcError(const QString& name, const QString& message)
        : std::runtime_error((name + QStringLiteral(": ") + message).toStdString()), name_(name), message_(message)
    {
    }

    const QString& name() const { return name_; }
    const QString& message() const { return message_; }

private:
    QString name_;
    QString message_;
};

} // namespace zv::platform::webrtc
