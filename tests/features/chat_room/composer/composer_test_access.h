#pragma once

// What the composer's tests share: a room access whose sends wait until the test answers them (echo, success or
// a failure), and a secure storage that can hold the keyring's answers back, so that a draft write stays pending
// as long as a test needs. Both only inject timing and faults; the draft store and the keyring are real.

#include "features/chat_room/composer_text/composer_access.h"
#include "platform/services/secure_storage_service.h"
#include "tests/support/held_secure_storage.h"

#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zv::test {

// One send the composer asked for, waiting for the test's answer.
struct ScriptedSend
{
    QString kind; // "text", "reply" or "edit"
    QString roomId;
    QString text;
    // The replied-to or edited event id; empty for a plain text.
    QString target;
    std::function<void()> onEcho;
    bool settled = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void echo() const
    {
        if (onEcho)
            onEcho();
    }
    void succeed() { settle(nullptr); }
    template <class E>
    void fail(E failure)
    {
        settle(std::make_exception_ptr(std::move(failure)));
    }

    struct Awaiter
    {
        ScriptedSend& send;
        bool await_ready() const noexcept { return send.settled; }
        void await_suspend(std::coroutine_handle<> handle) { send.waiter = handle; }
        void await_resume() const
        {
            if (send.error)
                std::rethrow_exception(send.error);
        }
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    void settle(std::exception_ptr failure)
    {
        settled = true;
        error = std::move(failure);
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

// A signed-in session in one joined room whose sends the test answers one by one.
class ScriptedComposerAccess final : public ComposerAccess
{
public:
    ComposerSessionStamp session() const override { return stamp; }
    QString signedInUserId() const override { return userId; }
    QString homeserverUrl() const override { return homeserver; }

    std::optional<QString> membership(const QString&) const override { return QStringLiteral("join"); }
    bool isPersonalRoom(const QString&) const override { return false; }
    std::vector<TimelineMessage> timelineMessages(const QString&) const override { return messages; }
    std::vector<TimelineMessage> threadReplies(const QString&, const QString&) const override { return {}; }
    bool canReplyTo(const TimelineMessage& message) const override { return message.eventId.startsWith(u'$'); }
    std::optional<std::vector<ComposerParticipant>> participants(const QString&) const override { return members; }

    QCoro::Task<QString> sendTextMessage(QString roomId, QString text, std::function<void()> onEcho) override
    {
        auto send = record(QStringLiteral("text"), std::move(roomId), std::move(text), {}, std::move(onEcho));
        co_await *send;
        co_return QStringLiteral("$sent");
    }
    QCoro::Task<QString> sendReply(QString text, QString replyToEventId, QString roomId,
        std::function<void()> onEcho) override
    {
        auto send = record(QStringLiteral("reply"), std::move(roomId), std::move(text), std::move(replyToEventId),
            std::move(onEcho));
        co_await *send;
        co_return QStringLiteral("$sent");
    }
    QCoro::Task<void> editMessage(QString editedEventId, QString newText, std::function<void()> onEcho,
        QString roomId) override
    {
        auto send = record(QStringLiteral("edit"), std::move(roomId), std::move(newText), std::move(editedEventId),
            std::move(onEcho));
        co_await *send;
    }

    QCoro::Task<bool> sendTyping(QString, bool typing) override
    {
        typingCalls.push_back(typing);
        co_return true;
    }
    std::vector<ComposerTypist> typingUsers(const QString&) const override { return {}; }

    // A sign-out or an account switch: another generation of the session.
    void switchAccount() { stamp.generation += 1; }

    ComposerSessionStamp stamp{1, &stamp};
    QString userId = QStringLiteral("@alice:example.org");
    QString homeserver = QStringLiteral("https://matrix.example.org");
    std::vector<TimelineMessage> messages;
    std::optional<std::vector<ComposerParticipant>> members = std::vector<ComposerParticipant>{};
    std::vector<std::shared_ptr<ScriptedSend>> sends;
    std::vector<bool> typingCalls;

private:
    std::shared_ptr<ScriptedSend> record(QString kind, QString roomId, QString text, QString target,
        std::function<void()> onEcho)
    {
        auto send = std::make_shared<ScriptedSend>();
        send->kind = std::move(kind);
        send->roomId = std::move(roomId);
        send->text = std::move(text);
        send->target = std::move(target);
        send->onEcho = std::move(onEcho);
        sends.push_back(send);
        return send;
    }
};

} // namespace zv::test
