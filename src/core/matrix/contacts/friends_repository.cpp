#include "core/matrix/contacts/friends_repository.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kDirectRequestMessage = u"Lời mời kết nối trò chuyện"_s;
const QString kSentRequestMessage = u"Đang chờ phản hồi kết nối"_s;
const QString kPending = u"PENDING"_s;

// How long an accepted invitation may take to show up as joined in the client before its peer is read.
constexpr std::chrono::seconds kJoinSettles{10};

bool isUsable(const std::optional<QString>& userId, const QString& myId)
{
    return userId && !userId->isEmpty() && *userId != myId;
}

bool isInvitedMember(const matrix::Room& room, const QString& userId)
{
    const auto member = room.member(userId);
    return member && member->membership() == matrix::Membership::Invite;
}

QString receivedRequestMessage(bool direct, const matrix::Room& room)
{
    if (direct)
        return kDirectRequestMessage;
    return u"Lời mời tham gia nhóm \""_s + room.displayName() + u'"';
}

void sortNewestFirst(QList<FriendRequestDto>& requests)
{
    std::stable_sort(requests.begin(), requests.end(), [](const FriendRequestDto& a, const FriendRequestDto& b) {
        return a.createdAt.microsecondsSinceEpoch() > b.createdAt.microsecondsSinceEpoch();
    });
}

} // namespace

FriendsRepository::FriendsRepository(FriendsSources sources) : sources_(std::move(sources))
{
    if (!sources_.clock)
        sources_.clock = [] { return MicroDateTime::nowLocal(); };
}

FriendsSources FriendsRepository::applicationSources()
{
    FriendsSources sources;
    sources.rooms = [] {
        return dynamic_cast<MatrixRoomServiceImpl*>(MatrixServiceSessionAccess::instance().roomService());
    };
    sources.social = [] { return &MatrixSocialService::instance(); };
    sources.clock = [] { return MicroDateTime::nowLocal(); };
    return sources;
}

QString FriendsRepository::localpartOf(const QString& userId)
{
    const qsizetype colon = userId.indexOf(u':');
    QString localpart = colon < 0 ? userId : userId.left(colon);
    localpart.remove(u'@');
    return localpart;
}

QString FriendsRepository::readableName(const matrix::Member& member)
{
    const QString userId = member.userId().isEmpty() ? u"@unknown:unknown"_s : member.userId();
    const QString name = member.userId().isEmpty() ? QString() : member.displayName().trimmed();
    if (!name.isEmpty() && !name.startsWith(u'@') && !name.contains(u'='))
        return name;
    return localpartOf(userId);
}

MatrixRoomServiceImpl* FriendsRepository::roomService() const
{
    if (!sources_.rooms)
        return nullptr;
    return sources_.rooms();
}

MatrixSocialService* FriendsRepository::socialService() const
{
    if (!sources_.social)
        return nullptr;
    return sources_.social();
}

QStringList FriendsRepository::acceptedFriendIds() const
{
    MatrixSocialService* social = socialService();
    if (!social)
        return {};
    return social->getConnectedFriendIds();
}

QString FriendsRepository::otherUserOf(const MatrixRoomServiceImpl& rooms, const matrix::Room& room,
    const QString& myId)
{
    return rooms.getOtherUserIdInRoom(room, myId).value_or(QString());
}

matrix::Client* FriendsRepository::client() const
{
    MatrixRoomServiceImpl* rooms = roomService();
    if (!rooms)
        return nullptr;
    return &rooms->client();
}

QString FriendsRepository::myId() const
{
    MatrixRoomServiceImpl* rooms = roomService();
    if (!rooms)
        return {};
    try {
        return rooms->client().userId();
    } catch (const MatrixServiceError&) {
        return {};
    }
}

bool FriendsRepository::isOneToOne(const matrix::Room& room) const
{
    if (room.membership() != matrix::Membership::Join)
        return false;
    if (roomService()->isDirectChatRoom(room))
        return true;
    // The summary's counts when the server gave them: the member state may hold only some members (lazy
    // loading), and reading every member of every group is what makes the lists slow.
    const std::optional<qint64> joined = room.joinedMemberCount();
    const std::optional<qint64> invited = room.invitedMemberCount();
    if (joined || invited)
        return joined.value_or(0) + invited.value_or(0) <= 2;
    return room.participants().size() <= 2;
}

QString FriendsRepository::inviterOf(const matrix::Room& room)
{
    const QString inviter = room.inviter().trimmed();
    if (!inviter.startsWith(u'@') || inviter.size() < 2)
        return {};
    return inviter;
}

MicroDateTime FriendsRepository::lastActivity(const matrix::Room& room) const
{
    const qint64 time = room.lastEventTime();
    if (time <= 0)
        return sources_.clock();
    return MicroDateTime::fromMicrosecondsSinceEpoch(time * 1000);
}

QCoro::Task<QList<FriendDto>> FriendsRepository::getFriends()
{
    QList<FriendDto> friends;
    matrix::Client* matrixClient = client();
    if (!matrixClient)
        co_return friends;
    MatrixRoomServiceImpl& rooms = *sources_.rooms();
    const QString me = myId();
    QSet<QString> listed;
    for (const std::shared_ptr<matrix::Room>& room : matrixClient->rooms().rooms()) {
        if (!isOneToOne(*room))
            continue;
        const std::optional<QString> other = rooms.getOtherUserIdInRoom(*room, me);
        if (!isUsable(other, me) || listed.contains(*other))
            continue;
        // Invited but not joined yet: a request the user sent, not a friend.
        if (isInvitedMember(*room, *other))
            continue;
        const matrix::Member member = rooms.safeGetUserFromMemory(*room, *other);
        FriendDto entry;
        entry.id = *other;
        entry.userId = me;
        entry.friendId = *other;
        entry.matrixId = *other;
        entry.displayName = readableName(member);
        if (!member.avatarUrl().isEmpty())
            entry.avatarUrl = member.avatarUrl();
        entry.createdAt = lastActivity(*room);
        listed.insert(*other);
        friends.append(std::move(entry));
    }
    const QStringList accepted = acceptedFriendIds();
    for (const QString& id : accepted) {
        const QString userId = id.trimmed();
        if (userId.isEmpty() || userId == me || listed.contains(userId))
            continue;
        FriendDto entry;
        entry.id = userId;
        entry.userId = me;
        entry.friendId = userId;
        entry.matrixId = userId;
        entry.displayName = localpartOf(userId);
        entry.createdAt = sources_.clock();
        listed.insert(userId);
        friends.append(std::move(entry));
    }
    std::stable_sort(friends.begin(), friends.end(), [](const FriendDto& a, const FriendDto& b) {
        return a.displayName.toLower() < b.displayName.toLower();
    });
    co_return friends;
}

QCoro::Task<QList<FriendRequestDto>> FriendsRepository::getPendingRequests()
{
    QList<FriendRequestDto> requests;
    matrix::Client* matrixClient = client();
    if (!matrixClient)
        co_return requests;
    MatrixRoomServiceImpl& rooms = *sources_.rooms();
    const QString me = myId();
    for (const std::shared_ptr<matrix::Room>& room : matrixClient->rooms().rooms()) {
        if (room->membership() != matrix::Membership::Invite)
            continue;
        // Only the invite's own sender: a peer hint or a hero named in the invite may be anyone.
        const QString sender = inviterOf(*room);
        if (sender.isEmpty() || sender == me)
            continue;
        FriendRequestDto request;
        request.id = room->id();
        request.senderId = sender;
        request.receiverId = me;
        request.status = kPending;
        request.message = receivedRequestMessage(rooms.isDirectChatRoom(*room), *room);
        request.createdAt = lastActivity(*room);
        request.updatedAt = request.createdAt;
        requests.append(std::move(request));
    }
    sortNewestFirst(requests);
    co_return requests;
}

QCoro::Task<QList<FriendRequestDto>> FriendsRepository::getSentRequests()
{
    QList<FriendRequestDto> requests;
    matrix::Client* matrixClient = client();
    if (!matrixClient)
        co_return requests;
    MatrixRoomServiceImpl& rooms = *sources_.rooms();
    const QString me = myId();
    for (const std::shared_ptr<matrix::Room>& room : matrixClient->rooms().rooms()) {
        if (!isOneToOne(*room))
            continue;
        const std::optional<QString> other = rooms.getOtherUserIdInRoom(*room, me);
        if (!other || other->isEmpty())
            continue;
        const auto state = room->state(u"m.room.member"_s, *other);
        if (!state)
            continue;
        const auto& content = state->content();
        const auto membership = content.find("membership");
        if (membership == content.end() || !membership->is_string() || membership->get<std::string>() != "invite")
            continue;
        FriendRequestDto request;
        request.id = room->id();
        request.senderId = me;
        request.receiverId = *other;
        request.status = kPending;
        request.message = kSentRequestMessage;
        request.createdAt = lastActivity(*room);
        request.updatedAt = request.createdAt;
        requests.append(std::move(request));
    }
    sortNewestFirst(requests);
    co_return requests;
}

QCoro::Task<void> FriendsRepository::acceptRequest(QString roomId)
{
    MatrixRoomServiceImpl* rooms = roomService();
    if (!rooms)
        co_return;
    std::shared_ptr<matrix::Room> room = rooms->getRoomById(roomId);
    if (!room)
        co_return;
    QPointer<MatrixRoomServiceImpl> service(rooms);
    QPointer<matrix::Client> matrixClient(&rooms->client());
    const quint64 generation = rooms->generation();
    const QString me = myId();
    QString sender;
    if (room->membership() == matrix::Membership::Invite) {
        sender = inviterOf(*room);
        auto joining = matrixClient->joinRoom(roomId);
        co_await std::move(joining);
        if (!matrixClient)
            co_return;
        // The one-to-one test reads the joined room's summary, which the next sync brings.
        std::function<bool(const matrix::Room&)> settled = [](const matrix::Room& joined) {
            return joined.membership() == matrix::Membership::Join && joined.joinedMemberCount().has_value();
        };
        auto settling = matrixClient->waitForRoom(roomId, settled, kJoinSettles);
        co_await std::move(settling);
        if (!service || !matrixClient || service->generation() != generation)
            co_return;
        room = service->getRoomById(roomId);
        if (!room)
            co_return;
    } else {
        // A room already joined: its one-to-one peer, as the room names it.
        if (!service->isDirectChatRoom(*room))
            co_return;
        sender = otherUserOf(*service, *room, me);
    }
    if (sender.isEmpty() || sender == me || !service->isDirectChatRoom(*room))
        co_return;
    // The diary is shared only with the one person the one-to-one invitation came from.
    const std::optional<QString> other = service->getOtherUserIdInRoom(*room, me);
    if (!other || *other != sender)
        co_return;
    MatrixSocialService* social = socialService();
    if (!social)
        co_return;
    auto sharing = social->acceptFriendSharing(sender);
    co_await std::move(sharing);
}

QCoro::Task<void> FriendsRepository::rejectRequest(QString roomId)
{
    MatrixRoomServiceImpl* rooms = roomService();
    if (!rooms)
        co_return;
    std::shared_ptr<matrix::Room> room = rooms->getRoomById(roomId);
    if (!room)
        co_return;
    QPointer<matrix::Client> matrixClient(&rooms->client());
    const QString me = myId();
    // Read while the room's state is still held: after leaving it may be gone.
    const bool oneToOne = rooms->isDirectChatRoom(*room);
    QString peer;
    if (room->membership() == matrix::Membership::Invite) {
        peer = inviterOf(*room);
        auto leaving = matrixClient->leaveRoom(roomId);
        co_await std::move(leaving);
    } else {
        peer = otherUserOf(*rooms, *room, me);
    }
    // A group invitation says nothing about its inviter's friendship.
    if (!oneToOne || peer.isEmpty() || peer == me)
        co_return;
    MatrixSocialService* social = socialService();
    if (!social)
        co_return;
    auto removing = social->removeFriendSharing(peer);
    co_await std::move(removing);
}

QCoro::Task<void> FriendsRepository::unfriend(QString userId)
{
    MatrixSocialService* social = socialService();
    if (!social)
        co_return;
    auto removing = social->removeFriendSharing(userId);
    co_await std::move(removing);
}

FriendsActionsNotifier::FriendsActionsNotifier(std::shared_ptr<FriendsRepository> repository)
    : StateHolder(FriendsActionState::data({})), repository_(std::move(repository))
{
}

QCoro::Task<void> FriendsActionsNotifier::run(std::function<QCoro::Task<void>()> action)
{
    QPointer<FriendsActionsNotifier> self(this);
    set(FriendsActionState::loading());
    FriendsActionState outcome = FriendsActionState::data({});
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        outcome = FriendsActionState::error(std::current_exception());
    }
    if (self)
        self->set(std::move(outcome));
}

QCoro::Task<void> FriendsActionsNotifier::unfriend(QString userId)
{
    std::shared_ptr<FriendsRepository> repository = repository_;
    auto action = [repository, userId]() { return repository->unfriend(userId); };
    auto running = run(action);
    co_await std::move(running);
}

QCoro::Task<void> FriendsActionsNotifier::acceptRequest(QString roomId)
{
    std::shared_ptr<FriendsRepository> repository = repository_;
    auto action = [repository, roomId]() { return repository->acceptRequest(roomId); };
    auto running = run(action);
    co_await std::move(running);
}

QCoro::Task<void> FriendsActionsNotifier::rejectRequest(QString roomId)
{
    std::shared_ptr<FriendsRepository> repository = repository_;
    auto action = [repository, roomId]() { return repository->rejectRequest(roomId); };
    auto running = run(action);
    co_await std::move(running);
}

namespace {

using platform::state::Ref;

QCoro::Task<QList<FriendDto>> readFriends(std::shared_ptr<FriendsRepository> repository)
{
    auto reading = repository->getFriends();
    QList<FriendDto> friends = co_await std::move(reading);
    co_return friends;
}

QCoro::Task<QList<FriendRequestDto>> readPending(std::shared_ptr<FriendsRepository> repository)
{
    auto reading = repository->getPendingRequests();
    QList<FriendRequestDto> requests = co_await std::move(reading);
    co_return requests;
}

QCoro::Task<QList<FriendRequestDto>> readSent(std::shared_ptr<FriendsRepository> repository)
{
    auto reading = repository->getSentRequests();
    QList<FriendRequestDto> requests = co_await std::move(reading);
    co_return requests;
}

} // namespace

const platform::state::Provider<std::shared_ptr<FriendsRepository>> friendsRepositoryProvider(
    [](Ref&) { return std::make_shared<FriendsRepository>(FriendsRepository::applicationSources()); });

const platform::state::FutureProvider<QList<FriendDto>> friendsListProvider(
    [](Ref& ref) { return readFriends(ref.watch(friendsRepositoryProvider)); }, {.autoDispose = true});

const platform::state::FutureProvider<QList<FriendRequestDto>> pendingRequestsProvider(
    [](Ref& ref) { return readPending(ref.watch(friendsRepositoryProvider)); }, {.autoDispose = true});

const platform::state::FutureProvider<QList<FriendRequestDto>> sentRequestsProvider(
    [](Ref& ref) { return readSent(ref.watch(friendsRepositoryProvider)); }, {.autoDispose = true});

const platform::state::NotifierProvider<FriendsActionsNotifier> friendsActionsProvider(
    [](Ref& ref) { return std::make_unique<FriendsActionsNotifier>(ref.watch(friendsRepositoryProvider)); });

} // namespace zv
