#pragma once

#include "features/calls/call_screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace zv {

class CallAvatar;
class CallButton;

// Announces a call that came in: the caller's pulsing avatar and name, the kind of call, "Từ chối" and
// "Trả lời", and below them "Nhắc nhở sau" (declines and notes the caller) and "Nhắn tin" (declines and opens
// the conversation). Texts follow the active language. It closes at once when the call ends, is rejected or
// goes idle; answering replaces it with the active call screen. Shown on a CallPage.
class IncomingCallScreen : public QWidget
{
    Q_OBJECT

public:
    IncomingCallScreen(CallScreenContext context, QString roomId, QString callerUserId, QString callerName,
                       std::optional<QString> callerAvatarUrl, bool isVideo, QWidget* parent = nullptr);

    QString callerName() const { return callerName_; }
    QLabel* kindLabel() const { return kind_; }
    CallButton* declineButton() const { return decline_; }
    CallButton* answerButton() const { return answer_; }
    QPushButton* remindLaterButton() const { return remind_; }
    QPushButton* messageButton() const { return message_; }
    CallAvatar* avatar() const { return avatar_; }

    QCoro::Task<void> answer();
    QCoro::Task<void> decline();
    void remindLater();
    void openConversation();

    // "/chat/" and the room id encoded as a URI component.
    static QString conversationLocation(const QString& roomId);

private:
    CallScreenContext context_;
    QString roomId_;
    QString callerUserId_;
    QString callerName_;
    std::optional<QString> callerAvatarUrl_;
    bool isVideo_;
    CallAvatar* avatar_ = nullptr;
    QLabel* kind_ = nullptr;
    CallButton* decline_ = nullptr;
    CallButton* answer_ = nullptr;
    QPushButton* remind_ = nullptr;
    QPushButton* message_ = nullptr;
};

} // namespace zv
