#pragma once

#include "features/chat_room/bubbles/message_bubble_painter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace zv {

class BubbleServices;
class SnackBarHost;

// Carries out the taps of conversation rows: the hit the painter answered becomes the call of the list or
// screen that owns the action (jump, receipts sheet, selection, fold, profile, thread, retry), a link opened
// through the URL launcher, a download through the media saver, or a manual key request with its 12 s
// follow-up. One per screen: it owns the screen's key request timer, which a new request restarts and the
// handler's destruction cancels.
class BubbleTapHandler : public QObject
{
    Q_OBJECT

public:
    // What the list and the screen supply; an action without a callback does nothing.
    struct Callbacks
    {
        std::function<void(const QString& eventId)> jumpToMessage;
        std::function<void(const TimelineMessage& message)> openReadReceipts;
        std::function<void(const QString& eventId)> toggleSelection;
        std::function<void(const QString& eventId)> toggleExpanded;
        std::function<void(const TimelineMessage& message)> openSenderProfile;
        std::function<void(const TimelineMessage& message)> openThread;
        std::function<void(const TimelineMessage& message)> retry;
        // A reaction chip or a control of the quick-reaction bar: the hit's payload names it.
        std::function<void(const TimelineMessage& message, const BubbleHit& hit)> react;
        // The chip under an own text that reads like a task: the task dialog opened with the text.
        std::function<void(const TimelineMessage& message)> createTask;
    };

    static constexpr int kKeyRequestFollowUpMs = 12000;

    BubbleTapHandler(std::shared_ptr<BubbleServices> services, Callbacks callbacks, QObject* parent = nullptr);
    ~BubbleTapHandler() override;

    // Where snack bars go; none shows nothing.
    void setMessenger(SnackBarHost* messenger);

    // Carries out `hit` on `row`; `context` is the widget the row is drawn in.
    void activate(const BubbleRow& row, const BubbleHit& hit, QWidget* context);

    bool isKeyRequestTimerActive() const { return keyRequestTimer_.isActive(); }
    // How long after a request the follow-up hint waits (12 s; shorter in tests).
    void setKeyRequestFollowUp(std::chrono::milliseconds delay) { followUp_ = delay; }
    SnackBarHost* messenger() const;
    // Shows a note on the messenger for that long; nothing without one.
    void showSnackBar(const QString& text, int milliseconds);

private:
    // The name a file message's attachment goes by: its file name, else its body.
    static QString fileNameOf(const TimelineMessage& message);
    // A forwarded file's mxc address on the signed-in homeserver and the name it is saved under; none for a
    // link anywhere else.
    std::optional<std::pair<QString, QString>> forwardedFileOf(const TimelineMessage& message) const;
    QCoro::Task<void> requestKey(QString roomId, QString eventId);

    std::shared_ptr<BubbleServices> services_;
    Callbacks callbacks_;
    QPointer<SnackBarHost> messenger_;
    // `_keyRequestTimer`: the follow-up of the last manual key request.
    QTimer keyRequestTimer_;
    std::chrono::milliseconds followUp_{kKeyRequestFollowUpMs};
    QString keyRequestRoom_;
    QString keyRequestEvent_;
};

} // namespace zv
