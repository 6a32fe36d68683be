#pragma once

#include "core/preferences/chat_preferences.h"
#include "features/chat_room/composer_text/composer_access.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class RoomServiceClock;
class RoomServiceTimer;

// The typing notices of one room screen: the user's own (start, refresh, stop under TypingPolicy) and the other
// members' (read from the client after every sync).
//
// Outgoing notices belong to an owner bound to one room and to the Matrix session the screen was created under.
// An owner keeps at most one typing request in flight; wishes made meanwhile collapse into the latest one, sent
// after the running request. A sign-out or account switch makes the owner stale: its starts are dropped at once
// and only a stop may still go out while that same client is current. A screen created without a client, under
// another session, in the user's personal room or in a room not joined sends nothing.
//
// Created when the screen mounts (the session is taken then), destroyed on unmount (which retires the owner and
// stops a running notice). Main thread only.
class ComposerTyping : public QObject
{
    Q_OBJECT

public:
    ComposerTyping(ComposerAccess& access, RoomServiceClock& clock, std::function<ChatPreferences()> preferences,
        std::function<bool()> isMounted, std::function<QString()> roomId, QObject* parent = nullptr);
    ~ComposerTyping() override;

    // The composer's text changed (connect after the send path's own listener). A selection change (same text)
    // does nothing; while a message is being edited nothing is sent.
    void onTextChanged(const QString& text, bool editing);
    // Ends the current owner: cancels the idle timer and stops a running notice. The screen calls it when its
    // room changes in place and on unmount; a new owner is made at the next keystroke.
    void retire();
    // The send path saw its message's local echo: the typing notice ends.
    void stopAfterEcho();

    // Reads the room's typists again (done on every sync; the screen also calls it after its room changed).
    void refreshTypingUsers();
    // The other members typing in the screen's room.
    const std::vector<ComposerTypist>& typingUsers() const { return typingUsers_; }
    // The line shown above the composer; none while nobody else types or when "show_typing" is off.
    std::optional<QString> typingText() const;

signals:
    // typingUsers() changed.
    void typingTextChanged();

private:
    struct Owner;

    std::shared_ptr<Owner> currentOwner();
    void sendTyping(bool typing, std::shared_ptr<Owner> owner = nullptr);
    void onIdle(const std::weak_ptr<Owner>& owner, const QDateTime& keystrokeAt);
    // Whether a start may still go out for the owner: the screen shows its room and it is the screen's owner.
    bool mayStart(const Owner& owner) const;
    // The owner's requests, one at a time; `self` and `access` may go away while a request runs.
    static QCoro::Task<void> runRequests(QPointer<ComposerTyping> self, QPointer<ComposerAccess> access,
        std::shared_ptr<Owner> owner, bool typing);

    ComposerAccess& access_;
    RoomServiceClock& clock_;
    std::function<ChatPreferences()> preferences_;
    std::function<bool()> isMounted_;
    std::function<QString()> roomId_;
    // The session the screen was created under.
    const ComposerSessionStamp screenSession_;
    std::shared_ptr<Owner> owner_;
    quint64 ownerGeneration_ = 0;
    std::unique_ptr<RoomServiceTimer> idleTimer_;
    std::vector<ComposerTypist> typingUsers_;
    // The room typingUsers_ was read for.
    QString typingUsersRoom_;
};

} // namespace zv
