#pragma once

// A composer's access for an account with no Matrix client: no session, no members, no messages, every send
// refused. Widget tests of the composer's surface use it where what they look at does not depend on the room
// service; what goes to the server is tested over the local homeserver.

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "features/chat_room/composer_text/composer_access.h"

#include <stdexcept>

namespace zv::test {

class NoClientComposerAccess final : public ComposerAccess
{
public:
    ComposerSessionStamp session() const override { return {}; }
    QString signedInUserId() const override { return {}; }
    QString homeserverUrl() const override { return {}; }
    std::optional<QString> membership(const QString&) const override { return std::nullopt; }
    bool isPersonalRoom(const QString&) const override { return false; }
    std::vector<TimelineMessage> timelineMessages(const QString&) const override { return {}; }
    std::vector<TimelineMessage> threadReplies(const QString&, const QString&) const override { return {}; }
    bool canReplyTo(const TimelineMessage& message) const override { return MatrixRoomServiceImpl::canReplyTo(message); }
    std::optional<std::vector<ComposerParticipant>> participants(const QString&) const override { return std::nullopt; }
    QCoro::Task<QString> sendTextMessage(QString, QString, std::function<void()>) override
    {
        throw std::runtime_error("no client");
        co_return QString();
    }
    QCoro::Task<QString> sendReply(QString, QString, QString, std::function<void()>) override
    {
        throw std::runtime_error("no client");
        co_return QString();
    }
    QCoro::Task<void> editMessage(QString, QString, std::function<void()>, QString) override
    {
        throw std::runtime_error("no client");
        co_return;
    }
    QCoro::Task<bool> sendTyping(QString, bool) override { co_return false; }
    std::vector<ComposerTypist> typingUsers(const QString&) const override { return {}; }
};

} // namespace zv::test
