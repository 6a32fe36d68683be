#include "core/matrix/providers/room_providers.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/matrix/model/room.h"

#include <exception>

namespace zv {

using platform::state::AsyncValue;
using platform::state::Ref;

namespace {

template <typename T>
QVariant entry(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Reads one value of the room object; a read that fails counts as absent.
template <typename Read>
QVariant readRoom(const matrix::Room* room, Read read)
{
    if (!room)
        return {};
    try {
        return QVariant(read(*room));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

RoomListStream::RoomListStream(MatrixRoomService* service)
{
    if (!service)
        return;
    service->ensureRoomListListening();
    set(AsyncValue<RoomInfoList>::data(service->roomList()));
    QObject::connect(service, &MatrixRoomService::roomListEmitted, this, [this](const RoomInfoList& rooms) {
        set(AsyncValue<RoomInfoList>::data(rooms));
    });
}

StarredMessagesStream::StarredMessagesStream(MatrixRoomService* service)
{
    if (!service)
        return;
    // Stars set on another device arrive through the service's sync listeners.
    service->ensureRoomListListening();
    set(AsyncValue<std::vector<StarredMessage>>::data(service->starredMessages()));
    QObject::connect(service, &MatrixRoomService::starredMessagesChanged, this,
        [this](const std::vector<StarredMessage>& messages) {
            set(AsyncValue<std::vector<StarredMessage>>::data(messages));
        });
}

PinnedEventIdsStream::PinnedEventIdsStream(MatrixRoomService* service, QString roomId)
{
    if (!service)
        return;
    // Pins made by others arrive through the service's room-state listener.
    service->ensureRoomListListening();
    set(AsyncValue<QStringList>::data(service->pinnedEventIds(roomId)));
    QObject::connect(service, &MatrixRoomService::pinnedEventIdsChanged, this,
        [this, roomId](const QString& changedRoomId, const QStringList& eventIds) {
            if (changedRoomId == roomId)
                set(AsyncValue<QStringList>::data(eventIds));
        });
}

ChatRoomInfoSnapshot::ChatRoomInfoSnapshot(const std::optional<RoomInfo>& info, const matrix::Room* room)
{
    entries_.reserve(kEntryCount);
    if (info) {
        const RoomInfo& r = *info;
        entries_ << r.roomId << r.name << entry(r.avatarUrl) << r.topic << r.isDirect << r.isEncrypted << r.isSpace
                 << r.unreadCount << r.highlightCount << entry(r.lastMessage.get()) << entry(r.lastMessageTime)
                 << entry(r.lastActivityTime)
                 << (r.lastMessageStatus ? QVariant(toString(*r.lastMessageStatus)) : QVariant())
                 << entry(r.lastMessageSenderId.get()) << entry(r.lastMessageSenderName.get())
                 << r.isLastMessageFromMe.get()
                 << r.isUnread << r.isFavourite << entry(r.favouriteOrder) << matrix::toString(r.membership)
                 << entry(r.memberCount) << r.invitedMemberCount << r.explicitRoomName
                 << entry(r.directPeerDisplayName) << r.canonicalAlias << QVariant(r.heroes)
                 << entry(r.directPeerUserId) << static_cast<int>(r.peerAvailability);
        entries_ << r.ownPowerLevel.get() << r.isMuted;
    } else {
        for (int i = 0; i < 30; ++i)
            entries_ << (i == kHeroesEntry ? QVariant(QStringList()) : QVariant());
    }
    entries_ << readRoom(room, [](const matrix::Room& r) { return matrix::toString(r.membership()); })
             << readRoom(room, [](const matrix::Room& r) { return r.canonicalAlias(); })
             << readRoom(room, [](const matrix::Room& r) { return r.displayName(); });
}

const platform::state::Provider<MatrixRoomService*> matrixRoomServiceProvider([](Ref& ref) {
    return ref.watch(matrixServiceProvider)->roomService();
});

const platform::state::NotifierProvider<RoomListStream> roomListStreamProvider([](Ref& ref) {
    return std::make_unique<RoomListStream>(ref.watch(matrixRoomServiceProvider));
});

const platform::state::NotifierProvider<ChatRoomSortOptionsNotifier> chatRoomSortOptionsProvider([](Ref& ref) {
    const std::optional<QString> userId = ref.watch(currentUserIdProvider);
    return std::make_unique<ChatRoomSortOptionsNotifier>(userId, ref.watch(matrixServiceProvider));
});

namespace {

// The stream's latest list; before it has one, the room service's current list (watched then).
RoomInfoList currentRoomList(Ref& ref)
{
    const auto& stream = ref.watch(roomListStreamProvider).value();
    if (stream.hasValue())
        return stream.value();
    MatrixRoomService* service = ref.watch(matrixRoomServiceProvider);
    return service ? service->roomList() : RoomInfoList();
}

} // namespace

const platform::state::Provider<RoomInfoList> roomListProvider([](Ref& ref) {
    const ChatRoomSortOptions options = ref.watch(chatRoomSortOptionsProvider).value();
    const RoomInfoList rooms = currentRoomList(ref);
    MatrixRoomService* service = ref.read(matrixRoomServiceProvider);
    return service ? service->sortRoomList(rooms, options) : rooms;
});

const platform::state::Provider<int> totalUnreadCountProvider([](Ref& ref) {
    int total = 0;
    for (const RoomInfo& room : currentRoomList(ref)) {
        if (room.unreadCount > 0)
            total += room.unreadCount;
        else if (room.isUnread)
            total += 1;
    }
    return total;
});

const platform::state::Family<platform::state::Provider<std::optional<RoomInfo>>, QString> roomInfoByIdProvider(
    [](Ref& ref, const QString& roomId) -> std::optional<RoomInfo> {
        MatrixRoomService* service = ref.watch(matrixRoomServiceProvider);
        ref.watch(roomListStreamProvider);
        return service ? service->getRoomInfoById(roomId) : std::nullopt;
    });

const platform::state::Family<platform::state::Provider<ChatRoomInfoSnapshot>, QString> chatRoomInfoSnapshotProvider(
    [](Ref& ref, const QString& roomId) {
        const std::optional<RoomInfo> info = ref.watch(roomInfoByIdProvider(roomId));
        MatrixRoomService* service = ref.watch(matrixRoomServiceProvider);
        std::shared_ptr<matrix::Room> room;
        if (service) {
            try {
                room = service->getRoomById(roomId);
            } catch (const std::exception&) {
                room = nullptr;
            }
        }
        return ChatRoomInfoSnapshot(info, room.get());
    },
    {.autoDispose = true});

const platform::state::Family<platform::state::NotifierProvider<PinnedEventIdsStream>, QString>
    pinnedEventIdsStreamProvider([](Ref& ref, const QString& roomId) {
        return std::make_unique<PinnedEventIdsStream>(ref.watch(matrixRoomServiceProvider), roomId);
    });

const platform::state::NotifierProvider<StarredMessagesStream> starredMessagesStreamProvider([](Ref& ref) {
    return std::make_unique<StarredMessagesStream>(ref.watch(matrixRoomServiceProvider));
});

const platform::state::Family<platform::state::Provider<std::vector<StarredMessage>>, QString>
    starredMessagesInRoomProvider([](Ref& ref, const QString& roomId) {
        const auto& stream = ref.watch(starredMessagesStreamProvider).value();
        if (!stream.hasValue()) {
            MatrixRoomService* service = ref.read(matrixRoomServiceProvider);
            return service ? service->getStarredMessagesInRoom(roomId) : std::vector<StarredMessage>{};
        }
        std::vector<StarredMessage> inRoom;
        for (const StarredMessage& message : stream.value()) {
            if (message.roomId == roomId)
                inRoom.push_back(message);
        }
        return inRoom;
    });

const platform::state::NotifierProvider<ChatJumpToEventNotifier> chatJumpToEventProvider([](Ref&) {
    return std::make_unique<ChatJumpToEventNotifier>(std::nullopt);
});

} // namespace zv
