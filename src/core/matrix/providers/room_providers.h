#pragma once

#include "core/matrix/providers/chat_room_sort_options_notifier.h"
#include "core/matrix/room_service.h"
#include "platform/state/async_value.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <vector>

namespace zv {

// The room list of the room service: its current list first, then every list it emits. Loading while there
// is no room service.
class RoomListStream final : public platform::state::StateHolder<platform::state::AsyncValue<RoomInfoList>>
{
public:
    explicit RoomListStream(MatrixRoomService* service);
};

// The starred messages of the account: the current list, then every change.
class StarredMessagesStream final
    : public platform::state::StateHolder<platform::state::AsyncValue<std::vector<StarredMessage>>>
{
public:
    explicit StarredMessagesStream(MatrixRoomService* service);
};

// The pinned event ids of one room: the current ids, then every change.
class PinnedEventIdsStream final : public platform::state::StateHolder<platform::state::AsyncValue<QStringList>>
{
public:
    PinnedEventIdsStream(MatrixRoomService* service, QString roomId);
};

// The pending request to show a message; none at first. Chat screens set it and clear it once taken.
using ChatJumpToEventNotifier = platform::state::StateHolder<std::optional<JumpToEventTarget>>;

// What the chat header shows of a room, as one fixed list of 33 entries compared by value, so that the header
// rebuilds only when something it shows changed. Entries 0-29 come from the room's record (all of it but the
// last event's id and time), 30-32 from the library's room object: its membership, canonical alias and
// display name. An entry whose source is missing is an invalid QVariant, but for the heroes (25): an empty
// list then.
class ChatRoomInfoSnapshot
{
public:
    static constexpr int kEntryCount = 33;
    static constexpr int kHeroesEntry = 25;

    ChatRoomInfoSnapshot(const std::optional<RoomInfo>& info, const matrix::Room* room);

    const QVariantList& entries() const { return entries_; }

    friend bool operator==(const ChatRoomInfoSnapshot&, const ChatRoomInfoSnapshot&) = default;

private:
    QVariantList entries_;
};

// The room service of the session; null while none is attached.
extern const platform::state::Provider<MatrixRoomService*> matrixRoomServiceProvider;
extern const platform::state::NotifierProvider<RoomListStream> roomListStreamProvider;
// The signed-in user's room-list order; a new holder for each change of the signed-in user.
extern const platform::state::NotifierProvider<ChatRoomSortOptionsNotifier> chatRoomSortOptionsProvider;
// The room list in the user's order: the stream's latest list, or the service's current one before it.
// The list is shared: a rebuild that finds the stream's list already in the user's order hands on that list.
extern const platform::state::Provider<RoomInfoList> roomListProvider;
// Unread counts summed; a room marked unread without a count adds 1; highlights add nothing.
extern const platform::state::Provider<int> totalUnreadCountProvider;
extern const platform::state::Family<platform::state::Provider<std::optional<RoomInfo>>, QString> roomInfoByIdProvider;
extern const platform::state::Family<platform::state::Provider<ChatRoomInfoSnapshot>, QString>
    chatRoomInfoSnapshotProvider;
extern const platform::state::Family<platform::state::NotifierProvider<PinnedEventIdsStream>, QString>
    pinnedEventIdsStreamProvider;
extern const platform::state::NotifierProvider<StarredMessagesStream> starredMessagesStreamProvider;
// The starred messages of one room: from the stream once it has a value, else the service's current ones.
extern const platform::state::Family<platform::state::Provider<std::vector<StarredMessage>>, QString>
    starredMessagesInRoomProvider;
extern const platform::state::NotifierProvider<ChatJumpToEventNotifier> chatJumpToEventProvider;

} // namespace zv
