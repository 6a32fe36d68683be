#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace zv {

// The link of a room's group meeting on the outside meeting service (its host is a build setting), the
// invitation text that carries it, and opening it in the external browser. One-to-one calls use Matrix
// signalling instead.
class QvrMeetService
{
public:
    QvrMeetService() = delete;

    // The configured meeting host.
    static QString meetHost();
    // https://<host>/vanu_<room key with every code unit other than an ASCII letter or digit as "_">, with the
    // fragment userInfo.displayName="<name>" when a non-blank name is given.
    static QUrl generateMeetUrl(const QString& roomKey, const std::optional<QString>& userDisplayName = std::nullopt);
    // The same on a given host.
    static QUrl meetUrlOn(const QString& host, const QString& roomKey,
        const std::optional<QString>& userDisplayName = std::nullopt);
    // The link as invitations show it: without a name, its fragment emptied, so it ends in "#".
    static QString invitationLink(const QString& host, const QString& roomKey);
    // Whether the external browser was opened; a failure is logged and gives false.
    static QCoro::Task<bool> launchMeeting(QString roomKey, std::optional<QString> displayName);
    // "📞 Cuộc gọi video nhóm" (or "thoại"), ": " and the room name in double quotes, then the line asking to join
    // and the invitation link.
    static QString formatInviteMessage(bool isVideo, const QString& roomKey, const QString& roomName);
    static QString formatInviteMessageOn(const QString& host, bool isVideo, const QString& roomKey,
        const QString& roomName);
};

} // namespace zv
