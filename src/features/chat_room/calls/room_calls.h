#pragma once

#include "core/voip/call_history_projection.h"
#include "features/chat_room/calls/room_call_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class ChatTimelineFeed;

// The one decision of the call buttons, first match wins: an unavailable peer is refused with a snack bar
// ("Không thể gọi video cho liên hệ không hoạt động." / "Không thể gọi cho liên hệ không hoạt động."), a group
// gets the meeting dialog, any other room the direct call.
void handleCallButtonPressed(QWidget* context, bool isGroup, bool isPeerUnavailable, bool video,
                             const std::function<void()>& directCall, const std::function<void()>& groupCall);

// The conversation screen's calls: the header's call buttons, the group meeting dialog (copy, post or open the
// room's meeting link), call-again from a call record and the room's call history sheet. Main thread only.
class RoomCalls : public QObject
{
    Q_OBJECT

public:
    struct Context
    {
        QWidget* screen = nullptr;
        std::function<QString()> roomId;
        std::function<bool()> isGroup = [] { return false; };
        std::function<bool()> isPeerUnavailable = [] { return false; };
        std::function<QString()> chatName = [] { return QString(); };
        std::function<std::optional<QString>()> chatAvatar = [] { return std::optional<QString>(); };
        std::function<QString()> calleeUserId = [] { return QString(); };
        // Sends an ordinary text message to the room; nobody waits for it.
        std::function<void(const QString& roomId, const QString& text)> sendText;
        // The room's timeline, followed while the history sheet is open; the sheet shows nothing without it.
        std::function<std::unique_ptr<ChatTimelineFeed>(const QString& roomId)> watchTimeline;
        // Loads older history of the room; true when more may follow. May throw.
        std::function<QCoro::Task<bool>(QString roomId)> loadMore;
    };

    RoomCalls(Context context, std::shared_ptr<RoomCallServices> services, QObject* parent = nullptr);

    // The room the calls belong to now.
    QString roomId() const { return context_.roomId ? context_.roomId() : QString(); }
    void handleCallButtonPressed(bool video);
    void showGroupCallDialog(bool video);
    QCoro::Task<void> confirmCallAgain(ProjectedCallHistory record);
    void showCallHistory();

private:
    void startDirectCall(bool video);
    void launchMeeting(const QString& displayName);

    Context context_;
    std::shared_ptr<RoomCallServices> services_;
    QPointer<QWidget> screen_;
};

} // namespace zv
