#pragma once

#include "features/calls/call_screen_context.h"
#include "features/calls/outgoing_call_request.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace zv {

class CallAvatar;
class CallButton;

// Places a one-to-one call and shows it while it rings: "Đang gọi..." until the invite is out, then
// "Đang đổ chuông..." with a pulsing ring, and "Hủy" to hang up. Unanswered for 30 s the call is hung up and
// "Cuộc gọi đã kết thúc" shows for 2 s before the screen closes; an ended or rejected call closes it the same
// way; an answered call replaces it with the active call screen. A failed start shows its sentence in a snack bar
// (8 s with "Gọi thoại" when only the camera was refused for a video call, which places a voice call instead)
// and closes the screen. Shown on a CallPage.
class OutgoingCallScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kNoAnswerTimeout{30};
    static constexpr std::chrono::seconds kEndMessageDelay{2};

    OutgoingCallScreen(CallScreenContext context, OutgoingCallRequest request, QWidget* parent = nullptr);

    // Pushes a new outgoing screen for `request` over `context`'s window.
    static OutgoingCallScreen* open(QWidget* context, CallScreenContext screenContext, OutgoingCallRequest request);

    VanuCallState screenState() const { return state_; }
    const OutgoingCallRequest& request() const { return request_; }
    QLabel* stateLabel() const { return label_; }
    CallButton* cancelButton() const { return cancel_; }
    CallAvatar* avatar() const { return avatar_; }

private:
    QCoro::Task<void> start();
    QCoro::Task<void> cancel();
    void noAnswer();
    void onManagerState(VanuCallState state);
    void setScreenState(VanuCallState state);
    void closeLater();
    void showFailure(std::exception_ptr error);

    CallScreenContext context_;
    OutgoingCallRequest request_;
    VanuCallState state_ = VanuCallState::calling;
    CallAvatar* avatar_ = nullptr;
    QLabel* label_ = nullptr;
    CallButton* cancel_ = nullptr;
};

} // namespace zv
