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

// The room service's thread sends, scripted: a text reply may wait at a gate, run its echo before (after a gate
// of its own) or after the gate, and end with a failure; attachments are recorded.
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
        if (echoBeforeGate && holdEcho)
            co_await *holdEcho;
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
    // With echoBeforeGate: the echo waits here first.
    std::shared_ptr<Gate> holdEcho;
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

#include "features/thread_view/thread_view_access.h"

namespace zv::test {

// The room service and session as the thread view reads them, held by the test: the room timeline, the
// thread's cached replies and root, the paging token, pages that wait at a gate or fail, and read marks.
class FakeThreadViewAccess final : public ThreadViewAccess
{
public:
    bool roomServiceExists() const override { return exists; }
    QString signedInUserId() const override { return userId; }
    qint64 sessionGeneration() const override { return generation; }
    std::function<bool()> captureMediaIntent(const QString&) override
    {
        const qint64 captured = generation;
        return [this, captured] { return generation == captured; };
    }
    void watchTimeline(const QString& roomId) override { watched.push_back(roomId); }
    ThreadTimelineState timelineState(const QString&) const override { return timeline; }
    std::vector<TimelineMessage> cachedThreadReplies(const QString&) const override { return cachedReplies; }
    std::optional<TimelineMessage> fetchedThreadRoot(const QString&) const override { return fetchedRoot; }
    std::optional<QString> threadRepliesNextBatch(const QString&, const QString&) const override { return nextBatch; }
    bool hasThreadRootFetchFailure(const QString&, const QString&) const override { return rootFailure; }
    QCoro::Task<bool> fetchThreadRepliesPage(QString, QString, bool loadMore) override
    {
        pageRequests.push_back(loadMore);
        if (holdPages)
            co_await *holdPages;
        if (pageFailure)
            throw std::runtime_error("M_UNKNOWN");
        if (onPage)
            onPage(loadMore);
        co_return true;
    }
    QCoro::Task<bool> loadMoreMessages(QString) override
    {
        ++historyPages;
        if (historyFailure)
            throw std::runtime_error("history");
        if (onHistoryPage)
            onHistoryPage(historyPages);
        co_return historyLeft;
    }
    bool isReadSurfaceActive() const override { return foreground; }
    QCoro::Task<void> markThreadOpened(QString, QString, std::optional<QString> latest) override
    {
        marked.push_back(latest);
        co_return;
    }
    void trimTimelines() override { ++trims; }
    std::optional<QString> senderAccountStatusLabel(const QString&, const QString&) const override
    {
        return senderStatus;
    }
    MediaUploadQueueLookup uploadQueue() override
    {
        return [this]() -> std::shared_ptr<MediaUploadQueuePort> { return queue; };
    }
    std::shared_ptr<ThreadReplyDraft> bindDraft(ThreadDraftBinding) override { return nullptr; }

    void changeTimeline(std::vector<TimelineMessage> messages, bool loading = false)
    {
        timeline = {std::move(messages), loading};
        emit timelineChanged(QStringLiteral("!room:x"));
    }

    bool exists = true;
    QString userId = QStringLiteral("@me:x");
    qint64 generation = 1;
    ThreadTimelineState timeline{{}, false};
    std::vector<TimelineMessage> cachedReplies;
    std::optional<TimelineMessage> fetchedRoot;
    std::optional<QString> nextBatch;
    bool rootFailure = false;
    std::shared_ptr<Gate> holdPages;
    bool pageFailure = false;
    std::function<void(bool loadMore)> onPage;
    int historyPages = 0;
    bool historyFailure = false;
    bool historyLeft = true;
    std::function<void(int page)> onHistoryPage;
    bool foreground = true;
    std::vector<std::optional<QString>> marked;
    std::vector<bool> pageRequests;
    std::vector<QString> watched;
    int trims = 0;
    std::optional<QString> senderStatus;
    std::shared_ptr<MediaUploadQueuePort> queue;
};

} // namespace zv::test
