#pragma once

// Fakes of the thread list's sources for widget tests: the room service's thread facts as a test sets them, and
// pages of thread roots answered when the test says so.
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/threads/thread_providers.h"
#include "features/thread_list/thread_list_pages.h"
#include "platform/state/provider_container.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroFuture>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zv::test {

class FakeThreadFacts final : public ThreadFacts
{
public:
    std::vector<TimelineMessage> threadMessages;
    QSet<QString> participated;
    QHash<QString, QString> memberships;
    QString userId = QStringLiteral("@me:x");

    std::vector<TimelineMessage> cachedThreadMessages(const QString&) const override { return threadMessages; }
    std::vector<TimelineMessage> cachedMessages(const QString&) const override { return {}; }
    QSet<QString> participatedThreadIds(const QString&) const override { return participated; }
    std::optional<QString> senderMembership(const QString&, const QString& sender) const override
    {
        return memberships.contains(sender) ? std::optional<QString>(memberships.value(sender)) : std::nullopt;
    }
    std::optional<ThreadReadReceipt> ownThreadReceipt(const QString&, const QString&) const override { return {}; }
    bool isReadSurfaceActive() const override { return true; }
    QCoro::Task<void> sendThreadReadReceipt(QString, QString, QString) override { co_return; }
    QString clientUserId() const override { return userId; }
    bool isLoggedIn() const override { return true; }
};

// Thread pages answered when the test says so, in any order.
class ControlledPages final : public ThreadListPages
{
public:
    struct Request
    {
        std::optional<QString> from;
        bool participatedOnly = false;
        QPromise<void> answered;
        MatrixThreadsPage page;
        bool fails = false;
    };

    QCoro::Task<MatrixThreadsPage> fetchRoomThreadProjectionPage(QString, std::optional<QString> from,
        bool participatedOnly) override
    {
        auto request = std::make_shared<Request>();
        request->from = from;
        request->participatedOnly = participatedOnly;
        request->answered.start();
        QFuture<void> future = request->answered.future();
        requests.push_back(request);
        co_await future;
        if (request->fails)
            throw std::runtime_error("M_UNKNOWN");
        co_return request->page;
    }
    void resolveSenderIdentity(const QString&, const QString& userId) override { resolved.append(userId); }

    std::vector<std::shared_ptr<Request>> requests;
    QStringList resolved;
};

// One root of a /threads page as the server lists it, its latest reply under the thread summary.
inline nlohmann::json rootJson(const QString& id, const QString& replySender = QStringLiteral("@c:x"))
{
    nlohmann::json latest{{"sender", replySender.toStdString()}, {"content", {{"body", "trả lời"}}}};
    return {{"event_id", id.toStdString()}, {"sender", "@b:x"},
        {"unsigned", {{"m.relations", {{"m.thread", {{"latest_event", latest}, {"count", 1}}}}}}}};
}

inline MatrixThreadsPage pageOf(const QStringList& roots, std::optional<QString> next)
{
    MatrixThreadsPage page;
    for (const QString& root : roots)
        page.threads.push_back(rootJson(root));
    page.nextBatch = std::move(next);
    return page;
}

// Points the container's thread facts, thread pages, signed-in user and room timelines (none open) at the fakes.
inline void useThreadFakes(platform::state::ProviderContainer& providers, FakeThreadFacts& facts, ControlledPages& pages)
{
    providers.overrideWith(threadFactsProvider, [&facts](platform::state::Ref&) -> ThreadFacts* { return &facts; });
    providers.overrideWith(threadListPagesProvider,
        [&pages](platform::state::Ref&) -> ThreadListPages* { return &pages; });
    const QString userId = facts.userId;
    providers.overrideWith(currentUserIdProvider,
        [userId](platform::state::Ref&) -> std::optional<QString> { return userId; });
    providers.overrideWith(timelineNotifierProvider, [](platform::state::Ref&, const QString& roomId) {
        return std::make_unique<TimelineNotifier>(roomId, nullptr);
    });
}

} // namespace zv::test
