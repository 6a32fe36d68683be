#include "features/chat_room/calls/room_call_services.h"

#include "core/voip/qvr_meet_service.h"

namespace zv::meetlink {

QUrl meetUrl(const QString& host, const QString& key, const std::optional<QString>& displayName)
{
    return QvrMeetService::meetUrlOn(host, key, displayName);
}

QString invitationLink(const QString& host, const QString& key)
{
    return QvrMeetService::invitationLink(host, key);
}

QString inviteMessage(const QString& host, bool video, const QString& key, const QString& roomTitle)
{
    return QvrMeetService::formatInviteMessageOn(host, video, key, roomTitle);
}

} // namespace zv::meetlink
