#pragma once

#include "features/chat_room/composer_text/composer_access.h"

#include <QMetaObject>
#include <QPointer>

namespace matrix {
class Client;
}

namespace zv {

class MatrixRoomService;
class MatrixRoomServiceImpl;
class MatrixService;

// The room composer's access over the process's Matrix service and room service: the session stamp, user and
// homeserver of the current client, the room service's text sends with their echo callbacks, its reply test,
// its last message list of each room and its cached thread replies, the rooms' members and typing users as the
// client holds them, and the typing call. `synced` follows whichever client is current: it is re-bound on every
// state change of the Matrix service (sign-in, account switch, sign-out). Main thread only.
class MatrixComposerAccess final : public ComposerAccess
{
    Q_OBJECT

public:
    MatrixComposerAccess(MatrixService& matrix, MatrixRoomService& rooms, QObject* parent = nullptr);
    ~MatrixComposerAccess() override;

    ComposerSessionStamp session() const override;
    QString signedInUserId() const override;
    QString homeserverUrl() const override;

    std::optional<QString> membership(const QString& roomId) const override;
    bool isPersonalRoom(const QString& roomId) const override;
    std::vector<TimelineMessage> timelineMessages(const QString& roomId) const override;
    std::vector<TimelineMessage> threadReplies(const QString& roomId, const QString& threadRootId) const override;
    bool canReplyTo(const TimelineMessage& message) const override;
    std::optional<std::vector<ComposerParticipant>> participants(const QString& roomId) const override;

    QCoro::Task<QString> sendTextMessage(QString roomId, QString text, std::function<void()> onEcho) override;
    QCoro::Task<QString> sendReply(QString text, QString replyToEventId, QString roomId,
        std::function<void()> onEcho) override;
    QCoro::Task<void> editMessage(QString editedEventId, QString newText, std::function<void()> onEcho,
        QString roomId) override;

    QCoro::Task<bool> sendTyping(QString roomId, bool typing) override;
    std::vector<ComposerTypist> typingUsers(const QString& roomId) const override;

private:
    // The room service's implementation; null when the process runs another one.
    MatrixRoomServiceImpl* rooms() const;
    // Listens to the current client's syncs, dropping the listener of a client that is no longer current.
    void followClient();

    MatrixService& matrix_;
    MatrixRoomService& rooms_;
    QPointer<matrix::Client> followed_;
    QMetaObject::Connection syncConnection_;
};

} // namespace zv
