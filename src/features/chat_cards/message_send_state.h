#pragma once

#include "core/matrix/rooms/message_kinds.h"
#include "core/matrix/rooms/room_sends.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zv {

// The mark beside the time of an own message: still being sent, failed (with "Gửi lại" when the message can be
// sent again), reached the server, or seen by another member. It also runs the retry of a failed text message:
// while it runs the mark shows the spinner, a second press is ignored, and every failure (a result of none
// included) reports one message; the message itself stays in the conversation with its failed status.
class MessageSendState : public QObject
{
    Q_OBJECT

public:
    enum class Mark { spinner, failed, sent, seen };

    struct Face
    {
        Mark mark = Mark::sent;
        QString toolTip;
        // "Gửi lại" follows the failed mark.
        bool offersRetry = false;
    };

    // How long the failure message stays on screen.
    static constexpr int kFailureMessageMs = 4000;

    static QString retryFailedText();
    // What the mark shows, first match wins: sending, retrying, failed, then seen or sent.
    static Face faceOf(MessageStatus status, bool seen, bool retrying, bool hasRetryAction);

    MessageSendState(MessageStatus status, bool seen, std::optional<RoomSends::RetryAction> retryAction,
        QObject* parent = nullptr);

    void setStatus(MessageStatus status);
    void setSeen(bool seen);
    void setRetryAction(std::optional<RoomSends::RetryAction> retryAction);

    Face face() const;
    bool isRetrying() const { return retrying_; }

    // Runs the retry action once; ignored while one runs or when there is none.
    void retry();

signals:
    void changed();
    // A retry failed: show `text` for kFailureMessageMs. Only emitted while the mark still exists.
    void retryFailed(const QString& text);

private:
    QCoro::Task<void> runRetry(RoomSends::RetryAction action);

    MessageStatus status_;
    bool seen_;
    std::optional<RoomSends::RetryAction> retryAction_;
    bool retrying_ = false;
};

} // namespace zv
