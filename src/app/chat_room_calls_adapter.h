#pragma once

#include "features/chat_room/calls/room_call_services.h"

namespace zv {

class ClientRoomFeed;

// The conversation screen's calls over the process's room service: a direct call opens the outgoing call screen;
// the meeting host is the build's ZV_MEETING_HOST setting.
class MatrixRoomCallServices final : public RoomCallServices
{
public:
    explicit MatrixRoomCallServices(ClientRoomFeed& feed);

    void startDirectCall(QWidget* context, const DirectCallRequest& request) override;
    QString meetingHost() const override;
    bool openInBrowser(const QUrl& url) override;
    QString callerDisplayName(const QString& roomId) const override;

private:
    ClientRoomFeed& feed_;
};

} // namespace zv
