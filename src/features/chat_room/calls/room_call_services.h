#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace zv {

// A one-to-one call to the room's other person, as the outgoing call screen is opened with it.
struct DirectCallRequest
{
    QString roomId;
    QString calleeUserId;
    QString peerName;
    std::optional<QString> peerAvatar;
    bool video = false;
};

// What the conversation screen's calls need of the calls subsystem and the session: the outgoing call screen,
// the meeting service's host, the browser and the caller's name in the room. The application connects it;
// widget tests give a fake.
class RoomCallServices
{
public:
    virtual ~RoomCallServices() = default;

    // Opens the outgoing call screen over `context`; it starts the call and reports its own failures.
    virtual void startDirectCall(QWidget* context, const DirectCallRequest& request) = 0;
    // The configured host of the group meeting service.
    virtual QString meetingHost() const = 0;
    // Opens `url` in the system browser; false when it could not.
    virtual bool openInBrowser(const QUrl& url) = 0;
    // The signed-in user's name for a meeting of the room: the user's member name in the room when the room
    // service holds it, else the user id; empty without a signed-in user.
    virtual QString callerDisplayName(const QString& roomId) const = 0;
};

// The group meeting links of a room.
namespace meetlink {

// https://<host>/vanu_<key>, every character of the trimmed key other than an ASCII letter or digit made an
// underscore; with a non-blank name, the fragment userInfo.displayName="<name>" (the trimmed name encoded as a
// URL component).
QUrl meetUrl(const QString& host, const QString& key, const std::optional<QString>& displayName = std::nullopt);

// The link as the group call dialog and the invitation show it: no name, ending in "#".
QString invitationLink(const QString& host, const QString& key);

// The invitation posted into the room: "📞 Cuộc gọi video nhóm" or "📞 Cuộc gọi thoại nhóm", ": " and the
// title in double quotes, then two lines: the call to join and the invitation link.
QString inviteMessage(const QString& host, bool video, const QString& key, const QString& roomTitle);

} // namespace meetlink

} // namespace zv
