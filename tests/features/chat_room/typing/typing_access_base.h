#pragma once

#include "features/chat_room/composer_text/composer_access.h"

namespace zv::test {

// A composer access for the typing tests: the room's messages, members and sends are not theirs to answer.
class TypingAccessBase : public ComposerAccess
{
public:
    std::vector<TimelineMessage> timelineMessages(const QString&) const override { return {}; }
    std::vector<TimelineMessage> threadReplies(const QString&, const QString&) const override { return {}; }
    bool canReplyTo(const TimelineMessage&) const override { return false; }
    std::optional<std::vector<ComposerParticipant>> participants(const QString&) const override { return {}; }
    QCoro::Task<QString> sendTextMessage(QString, QString, std::function<void()>) override { co_return QString(); }
    QCoro::Task<QString> sendReply(QString, QString, QString, std::function<void()>) override { co_return QString(); }
    QCoro::Task<void> editMessage(QString, QString, std::function<void()>, QString) override { co_return; }
};

} // namespace zv::test
