#pragma once

#include "features/chat_room/message_list/chat_message_list_access.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <QHash>
#include <QPointer>
#include <QSet>

#include <deque>
#include <functional>
#include <utility>

namespace zv::test {

// A room timeline a test drives: it sets each state the room service would emit.
class FakeTimelineFeed final : public ChatTimelineFeed
{
public:
    explicit FakeTimelineFeed(TimelineState state) : state_(std::move(state)) {}

    const TimelineState& state() const override { return state_; }
    void refresh() override { ++refreshes; }

    void set(TimelineState state)
    {
        state_ = std::move(state);
        emit changed();
    }
    void setMessages(std::vector<TimelineMessage> messages)
    {
        TimelineState next = state_;
        next.messages = std::move(messages);
        next.isLoading = false;
        next.error.reset();
        set(std::move(next));
    }

    int refreshes = 0;

private:
    TimelineState state_;
};

// The room service, session and preferences as a widget test needs them: read marking is recorded, older
// history comes from a reservoir of older messages, a page at a time, and each page may be held until the test
// releases it.
class FakeMessageListAccess final : public ChatMessageListAccess
{
public:
    std::unique_ptr<ChatTimelineFeed> watchTimeline(const QString& roomId) override
    {
        auto feed = std::make_unique<FakeTimelineFeed>(initial.value(roomId, TimelineState{}));
        feeds[roomId] = feed.get();
        return feed;
    }
    bool roomServiceExists() const override { return true; }

    QCoro::Task<bool> loadMoreMessages(QString roomId) override
    {
        ++pageLoads;
        if (holdPages) {
            QPointer<QObject> gate = &pageGate;
            auto released = qCoro(&pageGate, &QObject::objectNameChanged);
            co_await std::move(released);
            if (!gate)
                co_return false;
        } else {
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await std::move(turn);
        }
        if (failPages)
            throw std::runtime_error("Máy chủ không phản hồi");
        auto& older = reservoir[roomId];
        FakeTimelineFeed* feed = feeds.value(roomId).data();
        if (!feed || older.empty())
            co_return false;
        std::vector<TimelineMessage> messages = feed->state().messages;
        for (int i = 0; i < pageSize && !older.empty(); ++i) {
            messages.push_back(older.front());
            older.pop_front();
        }
        feed->setMessages(std::move(messages));
        co_return !older.empty();
    }
    // Lets one held page go on.
    void releasePage() { pageGate.setObjectName(pageGate.objectName() + u'.'); }

    void markAsRead(const QString& roomId, const MarkAsReadOptions& options) override
    {
        marks.push_back({roomId, options});
        reach(Call::markAsRead);
    }
    std::map<QString, QList<ReadReceiptInfo>> readReceipts(const QString&,
        const std::vector<const TimelineMessage*>&) override
    {
        reach(Call::readReceipts);
        return receipts;
    }
    std::vector<ThreadSummary> threadSummaries(const QString&) override
    {
        reach(Call::threadSummaries);
        return {};
    }
    QString signedInUserId() const override { return userId; }
    quint64 sessionGeneration() const override { return session; }
    ChatPreferences chatPreferences() const override { return preferences; }
    L10n::Language language() const override { return L10n::Language::vi; }
    QStringList preferenceStringList(const QString& key) const override { return stored.value(key); }
    bool isThreadOpen(const QString& roomId, const QString& rootId) const override
    {
        return openThreads.contains(roomId + u'|' + rootId);
    }

    // The calls the list makes of the room service while it follows a change, where a test may act (publish
    // a newer list, as the room service can while it is called).
    enum class Call { markAsRead, readReceipts, threadSummaries };
    // Runs once, at the next such call, and is then dropped.
    void onNextCall(Call call, std::function<void()> action)
    {
        pendingCall = call;
        pendingAction = std::move(action);
    }
    void reach(Call call)
    {
        if (!pendingAction || pendingCall != call)
            return;
        const std::function<void()> action = std::exchange(pendingAction, nullptr);
        action();
    }

    struct Mark
    {
        QString roomId;
        MarkAsReadOptions options;
    };

    QHash<QString, TimelineState> initial;
    // The feed the list follows now for each room; null once the list dropped it.
    QHash<QString, QPointer<FakeTimelineFeed>> feeds;
    QHash<QString, std::deque<TimelineMessage>> reservoir;
    int pageSize = 30;
    int pageLoads = 0;
    bool holdPages = false;
    bool failPages = false;
    QObject pageGate;
    std::vector<Mark> marks;
    std::map<QString, QList<ReadReceiptInfo>> receipts;
    QString userId = QStringLiteral("@me:hs");
    quint64 session = 1;
    ChatPreferences preferences;
    QHash<QString, QStringList> stored;
    QSet<QString> openThreads;
    Call pendingCall = Call::markAsRead;
    std::function<void()> pendingAction;
};

} // namespace zv::test
