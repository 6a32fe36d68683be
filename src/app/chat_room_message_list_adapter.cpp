#include "app/chat_room_message_list_adapter.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/threads/open_thread_registry.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/preferences/chat_preferences_service.h"
#include "platform/matrix/client/client.h"
#include "platform/prefs/preferences.h"
#include "platform/state/provider_container.h"

namespace zv {

namespace {

// One room's timeline notifier as the message list follows it.
class NotifierFeed final : public ChatTimelineFeed
{
public:
    NotifierFeed(const QString& roomId, RoomTimelines* timelines)
        : notifier_(std::make_unique<TimelineNotifier>(roomId, timelines))
    {
        connect(notifier_.get(), &platform::state::StateHolderBase::changed, this, &ChatTimelineFeed::changed);
    }

    const TimelineState& state() const override { return notifier_->value(); }
    void refresh() override { runQuietly(notifier_->refresh()); }

private:
    std::unique_ptr<TimelineNotifier> notifier_;
};

} // namespace

ChatRoomMessageListAdapter::ChatRoomMessageListAdapter(MatrixService& matrix, MatrixRoomService& rooms,
    platform::state::ProviderContainer* providers)
    : matrix_(matrix), rooms_(rooms), providers_(providers)
{
}

std::unique_ptr<ChatTimelineFeed> ChatRoomMessageListAdapter::watchTimeline(const QString& roomId)
{
    return std::make_unique<NotifierFeed>(roomId, rooms_.roomTimelines());
}

QCoro::Task<bool> ChatRoomMessageListAdapter::loadMoreMessages(QString roomId)
{
    RoomTimelines* timelines = rooms_.roomTimelines();
    if (!timelines)
        co_return false;
    auto load = timelines->loadMoreMessages(roomId);
    const bool loaded = co_await std::move(load);
    co_return loaded;
}

void ChatRoomMessageListAdapter::markAsRead(const QString& roomId, const MarkAsReadOptions& options)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        return;
    runQuietly(impl->readState().markAsRead(roomId, options));
}

std::map<QString, QList<ReadReceiptInfo>> ChatRoomMessageListAdapter::readReceipts(const QString& roomId,
    const std::vector<const TimelineMessage*>& messages)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        return {};
    return impl->readState().compactReadReceiptsFor(roomId, messages);
}

QString ChatRoomMessageListAdapter::signedInUserId() const
{
    return matrix_.isLoggedIn() ? matrix_.client().userId() : QString();
}

quint64 ChatRoomMessageListAdapter::sessionGeneration() const
{
    return quint64(matrix_.sessionGeneration());
}

ChatPreferences ChatRoomMessageListAdapter::chatPreferences() const
{
    return ChatPreferencesService::instance().current();
}

L10n::Language ChatRoomMessageListAdapter::language() const
{
    if (!providers_)
        return L10n::Language::vi;
    const L10n* catalogue = providers_->read(l10nProvider);
    return catalogue ? catalogue->language() : L10n::Language::vi;
}

QStringList ChatRoomMessageListAdapter::preferenceStringList(const QString& key) const
{
    return platform::prefs::Preferences().getStringList(key);
}

bool ChatRoomMessageListAdapter::isThreadOpen(const QString& roomId, const QString& threadRootId) const
{
    return OpenThreadRegistry::isOpen(roomId, threadRootId);
}

std::vector<ThreadSummary> ChatRoomMessageListAdapter::threadSummaries(const QString& roomId)
{
    if (!providers_ || roomId.isEmpty())
        return {};
    return providers_->read(threadSummariesProvider(roomId));
}

void ChatRoomMessageListAdapter::watchThreadSummaries(const QString& roomId, QObject* context,
    std::function<void()> onChange)
{
    if (!providers_ || roomId.isEmpty() || !context)
        return;
    providers_->listen(threadSummariesProvider(roomId), context, std::move(onChange));
}

} // namespace zv
