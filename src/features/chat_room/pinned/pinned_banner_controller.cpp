#include "features/chat_room/pinned/pinned_banner_controller.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/pinned/pinned_messages_banner.h"
#include "platform/state/provider_container.h"

namespace zv {

PinnedBannerController::PinnedBannerController(platform::state::ProviderContainer& providers, ChatMessageList* list,
    PinnedMessageLookup lookup, PinnedMessagesBanner* banner, QObject* parent)
    : QObject(parent)
    , providers_(providers)
    , list_(list)
    , lookup_(std::move(lookup))
    , banner_(banner)
{
    if (list_)
        connect(list_, &ChatMessageList::timelineChanged, this, &PinnedBannerController::refresh);
}

PinnedBannerController::~PinnedBannerController() = default;

void PinnedBannerController::setRoomId(const QString& roomId)
{
    if (roomId == roomId_ && pinsFollow_)
        return;
    roomId_ = roomId;
    pinsFollow_ = providers_.listen(pinnedEventIdsStreamProvider(roomId_), [this] { refresh(); });
    refresh();
}

void PinnedBannerController::refresh()
{
    if (!banner_)
        return;
    const auto& pins = providers_.read(pinnedEventIdsStreamProvider(roomId_)).value();
    // No banner while the pinned list has no value yet or failed.
    std::optional<QStringList> ids;
    if (pins.hasValue())
        ids = pins.value();
    if (!ids || ids->isEmpty()) {
        banner_->setContent(std::nullopt);
        return;
    }
    const std::vector<TimelineMessage> cached =
        lookup_.cachedMessages ? lookup_.cachedMessages(roomId_) : std::vector<TimelineMessage>();
    static const std::vector<TimelineMessage> kNone;
    const TimelineState* state = list_ ? list_->timelineState() : nullptr;
    const std::vector<TimelineMessage>& timeline = state ? state->messages.vector() : kNone;
    const QString roomId = roomId_;
    auto byId = lookup_.messageById;
    const auto lookup = [roomId, byId](const QString& eventId) -> std::optional<TimelineMessage> {
        if (!byId)
            return std::nullopt;
        return byId(roomId, eventId);
    };
    banner_->setContent(pinnedBannerContent(resolvePinnedMessages(ids, cached, timeline, lookup)));
}

} // namespace zv
