#pragma once

#include "features/thread_view/thread_reply_sender.h"

#include "core/matrix/rooms/message_send_exception.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv::test {

// A point a fake holds a coroutine at until the test opens it.
class Gate
{
public:
    bool isOpen() const { return open_; }
    void open()
    {
        open_ = true;
        auto waiting = std::exchange(waiters_, {});
        for (auto handle : waiting)
            handle.resume();
    }

    struct Awaiter
    {
        Gate& gate;
        bool await_ready() const noexcept { return gate.open_; }
        void await_suspend(std::coroutine_handle<> handle) { gate.waiters_.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    bool open_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

// The room service's thread sends, scripted: a text reply may wait at a gate, run its echo before or after the
// gate, and end with a failure; attachments are recorded.
class FakeThreadSendAccess final : public ThreadSendAccess
{
public:
    struct TextReply
    {
        QString roomId;
        QString threadRootId;
        QString text;
        std::optional<QString> replyTo;
    };
    struct Attachment
    {
        QByteArray bytes;
        std::optional<QString> caption;
        QString fileName;
        QString roomId;
        QString threadRootId;
        std::optional<QString> mimeType;
    };

    bool roomServiceExists() const override { return exists; }
    QCoro::Task<QString> sendThreadReply(QString roomId, QString threadRootId, QString text,
        std::optional<QString> replyTo, std::function<void()> onEcho) override
    {
        replies.push_back({roomId, threadRootId, text, replyTo});
        if (echoBeforeGate && onEcho)
            onEcho();
        if (holdReply)
            co_await *holdReply;
        if (echoAfterGate && onEcho)
            onEcho();
        if (replyFailure)
            throw *replyFailure;
        co_return QStringLiteral("$sent");
    }
    QCoro::Task<QString> sendThreadImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString roomId, QString threadRootId, std::optional<QString> mimeType) override
    {
        attachments.push_back({bytes, caption, fileName, roomId, threadRootId, mimeType});
        if (attachmentFailure)
            throw *attachmentFailure;
        co_return QStringLiteral("$file");
    }

    bool exists = true;
    bool echoBeforeGate = false;
    bool echoAfterGate = true;
    std::shared_ptr<Gate> holdReply;
    std::optional<MessageSendException> replyFailure;
    std::optional<MessageSendException> attachmentFailure;
    std::vector<TextReply> replies;
    std::vector<Attachment> attachments;
};

// A draft whose writes end when the test says so; it records the snapshots and their outcomes.
class FakeThreadReplyDraft final : public ThreadReplyDraft
{
public:
    QCoro::Task<void> waitForLastWrite() override
    {
        ++writesAwaited;
        if (holdWrites)
            co_await *holdWrites;
    }
    std::shared_ptr<const TextDraft> captureSendSnapshot(const QString& text,
        std::optional<QString> replyEventId) override
    {
        auto snapshot = std::make_shared<const TextDraft>(TextDraft{text, replyEventId});
        snapshots.push_back(snapshot);
        return snapshot;
    }
    QCoro::Task<void> finishSend(std::shared_ptr<const TextDraft> snapshot, bool succeeded) override
    {
        finished.emplace_back(std::move(snapshot), succeeded);
        co_return;
    }
    void setReply(std::optional<QString> replyEventId) override { replies.push_back(std::move(replyEventId)); }

    std::shared_ptr<Gate> holdWrites;
    int writesAwaited = 0;
    std::vector<std::shared_ptr<const TextDraft>> snapshots;
    std::vector<std::pair<std::shared_ptr<const TextDraft>, bool>> finished;
    std::vector<std::optional<QString>> replies;
};

} // namespace zv::test
