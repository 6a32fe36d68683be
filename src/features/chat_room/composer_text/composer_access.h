#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// The Matrix session a composer works under. A different generation or client means a sign-out or an account
// switch: drafts, sends and typing notices of the old session stop.
struct ComposerSessionStamp
{
    quint64 generation = 0;
    // Identifies the Matrix client; null without one. Only compared, never dereferenced.
    const void* client = nullptr;

    bool operator==(const ComposerSessionStamp&) const = default;
};

// A room member as the mention box lists it.
struct ComposerParticipant
{
    QString userId;
    // As the client library computes it from the room state (the user id when the member has no name).
    QString displayName;
    QString avatarUrl;
    // The membership of the member's m.room.member event: "join", "invite", "knock", "leave", "ban".
    QString membership;
};

// Another member typing in a room.
struct ComposerTypist
{
    QString userId;
    QString displayName;
};

// What the room composer needs of the room service, the Matrix session and the client. The application
// connects it to the one room service and Matrix service of the process (which may not exist yet); tests give
// a double around the real services or a fault-injecting one. Main thread only.
class ComposerAccess : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // -- the session --
    virtual ComposerSessionStamp session() const = 0;
    // The signed-in user id; "" without a client.
    virtual QString signedInUserId() const = 0;
    // The client's homeserver URL as text; "" without a client.
    virtual QString homeserverUrl() const = 0;

    // -- the room --
    // The user's membership in the room ("join", "invite", ...); none when the client does not hold the room.
    virtual std::optional<QString> membership(const QString& roomId) const = 0;
    // The user's personal room (only the user takes part): no typing notices there.
    virtual bool isPersonalRoom(const QString& roomId) const = 0;
    // The messages of the room's current timeline state, newest first.
    virtual std::vector<TimelineMessage> timelineMessages(const QString& roomId) const = 0;
    // The room service's cached replies of a thread, oldest first; empty when none are cached.
    virtual std::vector<TimelineMessage> threadReplies(const QString& roomId, const QString& threadRootId) const = 0;
    // The room service's test whether a message may be replied to (a server event id, not sending or failed).
    virtual bool canReplyTo(const TimelineMessage& message) const = 0;
    // The members the client knows locally whose membership is join, invite or knock, in the library's order;
    // none when the room service does not exist or does not know the room.
    virtual std::optional<std::vector<ComposerParticipant>> participants(const QString& roomId) const = 0;

    // -- sends (the room service's; failures are MessageSendException or the server's) --
    virtual QCoro::Task<QString> sendTextMessage(QString roomId, QString text, std::function<void()> onEcho) = 0;
    virtual QCoro::Task<QString> sendReply(QString text, QString replyToEventId, QString roomId,
        std::function<void()> onEcho) = 0;
    virtual QCoro::Task<void> editMessage(QString editedEventId, QString newText, std::function<void()> onEcho,
        QString roomId) = 0;

    // -- typing --
    // The typing call of the current client for its own user in the room (30 s timeout for a start); true when
    // the server accepted it. Failures and a missing client or user id give false; nothing is thrown.
    virtual QCoro::Task<bool> sendTyping(QString roomId, bool typing) = 0;
    // The members typing in the room, the signed-in user left out; a member without an id is
    // "@unknown:unknown".
    virtual std::vector<ComposerTypist> typingUsers(const QString& roomId) const = 0;

signals:
    // After every sync the client processed (typing notices arrive with it).
    void synced();
};

} // namespace zv
