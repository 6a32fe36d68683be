#pragma once

#include "core/matrix/rooms/room_info.h"
#include "core/voip/call_history_projection.h"
#include "features/calls/outgoing_call_request.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace zv {

class RoomCallHistorySheet;
class VanuAppBar;

// "Lịch sử cuộc gọi": the user picks a direct chat and sees the calls of its loaded timeline, can load older
// history and call the peer back. Only the loaded events of the one chosen room are read; no room is scanned
// on its own. Calling back asks first and then opens the outgoing call through `openOutgoingCall`.
class CallHistoryScreen : public QWidget
{
    Q_OBJECT

public:
    using OpenOutgoingCall = std::function<void(QWidget* context, const OutgoingCallRequest& request)>;

    CallHistoryScreen(platform::state::ProviderContainer& providers, OpenOutgoingCall openOutgoingCall,
                      std::function<void()> goBack = {}, QWidget* parent = nullptr);

    std::optional<QString> selectedRoomId() const { return selectedRoomId_; }
    void selectRoom(const QString& roomId);
    void clearSelection();

    QListView* roomPicker() const { return picker_; }
    RoomCallHistorySheet* sheet() const { return sheet_; }
    QLabel* selectedRoomLabel() const { return selectedName_; }
    QPushButton* changeRoomButton() const { return changeRoom_; }
    VanuAppBar* appBar() const { return appBar_; }

    // The call-back of a room's call: asks, then checks the room again before it calls.
    QCoro::Task<void> callAgain(RoomInfo room, ProjectedCallHistory call);

private:
    void refresh();
    void refreshTimeline();
    std::optional<RoomInfo> directRoom(const QString& roomId) const;

    platform::state::ProviderContainer& providers_;
    OpenOutgoingCall openOutgoingCall_;
    std::optional<QString> selectedRoomId_;
    platform::state::Subscription timelineSubscription_;
    VanuAppBar* appBar_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    QListView* picker_ = nullptr;
    QStandardItemModel* pickerModel_ = nullptr;
    QWidget* selectedBody_ = nullptr;
    QLabel* selectedName_ = nullptr;
    QPushButton* changeRoom_ = nullptr;
    RoomCallHistorySheet* sheet_ = nullptr;
};

// Asks "Gọi lại bằng video?" / "Gọi lại bằng thoại?" — "Gọi cho <name>?" with "Hủy" and "Gọi lại": true for
// "Gọi lại", false for "Hủy", none when the dialog was dismissed or its owner went away.
QCoro::Task<std::optional<bool>> askCallAgain(QWidget* context, bool video, QString name);

} // namespace zv
