// The room list: records, the record cache and its validity, filters, direct-peer rows, push rules,
// favourite order and the social-feed test.

#include "core/matrix/rooms/chat_room_sorter.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_state.h"
#include "core/matrix/rooms/media_urls.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_list_texts.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/providers/room_presentation.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/services/face/face_directory_rooms.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Rooms whose topics a walk reads from the store one by one before it reads them all in one query instead.
constexpr std::ptrdiff_t kTopicPrefetchFrom = 64;
// The lines left to their first read are worked out from a while after the list that left them (its first
// frame is painted by then), in slices short enough not to hold up a frame.
constexpr std::chrono::milliseconds kFirstLineSliceDelay{200};
constexpr std::chrono::milliseconds kLineSliceInterval{16};
constexpr std::chrono::microseconds kLineSliceBudget{4000};

QDateTime effectiveTime(const RoomInfo& room)
{
    if (room.lastActivityTime)
        return *room.lastActivityTime;
    if (room.lastMessageTime)
        return *room.lastMessageTime;
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

bool MatrixRoomServiceImpl::replacesDirectPeerRow(const RoomInfo& candidate, const RoomInfo& kept)
{
    const bool candidateJoined = candidate.membership == matrix::Membership::Join;
    const bool keptJoined = kept.membership == matrix::Membership::Join;
    if (candidateJoined != keptJoined)
        return candidateJoined;
    if (candidate.hasUnread() != kept.hasUnread())
        return candidate.hasUnread();
    return effectiveTime(candidate) > effectiveTime(kept);
}

namespace {

bool roomHasUnread(const matrix::Room& room)
{
    return room.notificationCount() > 0 ? true : room.isMarkedUnread();
}

std::optional<QDateTime> eventTime(const std::optional<matrix::Event>& event)
{
    if (!event)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(event->originServerTs(), Qt::UTC);
}

// The room's name as the social-feed test reads it. A name composed of the heroes' names tells members of the
// same name apart by their user ids, which reads the room's whole member list; the test's phrases each hold a
// space and no "(", so where the heroes' ids hold no whitespace (as user ids never do) the name without the ids
// holds the same phrases and starts the same.
QString feedCheckName(const matrix::Room& room)
{
    bool named = false;
    for (const QString& hero : room.heroes()) {
        if (std::any_of(hero.cbegin(), hero.cend(), [](QChar c) { return c.isSpace(); }))
            return room.displayName();
        named = named || (!hero.isEmpty() && hero != room.ownUserId());
    }
    return named ? room.displayNameWithoutIds() : room.displayName();
}

} // namespace

// -- lists --

std::vector<RoomInfo> MatrixRoomServiceImpl::getRooms(RoomListFilter filter) const
{
    // The rows are the cached records themselves until the list is sorted by their cached keys; only then are
    // the records copied out, once.
    const auto rows = listedRecords(filter);
    std::vector<const ChatRoomSorter::Key*> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows)
        keys.push_back(&row->keyFor(sortOptions_));
    std::vector<RoomInfo> list;
    list.reserve(rows.size());
    for (const auto index : ChatRoomSorter::order(keys, sortOptions_))
        list.push_back(rows[index]->info);
    return list;
}

std::vector<std::shared_ptr<MatrixRoomServiceImpl::CachedRecord>> MatrixRoomServiceImpl::listedRecords(
    RoomListFilter filter) const
{
    if (!isLoggedIn())
        return {};
    const_cast<MatrixRoomServiceImpl*>(this)->setupListenersIfNeeded();
    auto* client = clientOrNull();
    if (!client)
        return {};
    if (filter != RoomListFilter::all) {
        RoomWalk walk;
        walkRooms(*client, filter, walk);
        return walk.rows();
    }
    // The whole list follows the last one: only the rooms that changed since are looked at again.
    auto& walk = list_->walk;
    if (!followChanges(*client, walk))
        walkRooms(*client, filter, walk);
    return walk.rows();
}

void MatrixRoomServiceImpl::walkRooms(const matrix::Client& client, RoomListFilter filter, RoomWalk& walk) const
{
    const auto& context = client.rooms().context();
    walk = {};
    // Where the changes stood before the walk: what changes while it reads the rooms is looked at next time.
    walk.context = context;
    walk.changesPlace = context->changes.end();
    walk.everything = context->changes.everything();
    walk.decryptionGeneration = context->decryptionGeneration;
    const QString viewer = client.userId();
    // What the records read of the store that the rooms do not hold (state, last events), one room after
    // another, shares one read transaction.
    std::optional<matrix::ReadBatch> reads;
    if (auto* store = client.rooms().store())
        reads.emplace(*store);
    const auto rooms = client.rooms().joinedAndInvited();
    // The social-feed tests read the topic of every room not yet tested, which start-up leaves in the store:
    // where that is most rooms (a first list), one query reads them all.
    std::unique_ptr<matrix::RoomList::StatePrefetch> topics;
    const auto untested = std::count_if(rooms.begin(), rooms.end(),
        [this](const auto& room) { return !list_->socialFeed.contains(room->id()); });
    if (untested > kTopicPrefetchFrom)
        topics = client.rooms().prefetchStateTexts({u"m.room.topic"_s});
    walk.rooms.reserve(rooms.size());
    walk.places.reserve(qsizetype(rooms.size()));
    for (const auto& room : rooms) {
        WalkedRoom walked{room->id(), room, {}, {}, false};
        walkRoom(*room, filter, viewer, walked);
        const std::size_t place = walk.rooms.size();
        walk.places.insert(walked.roomId, place);
        if (walked.peer)
            walk.peerRooms[*walked.peer].push_back(place);
        else
            walked.row = walked.record != nullptr;
        if (walked.record && walked.record->checkedOnEveryList())
            walk.alwaysChecked.insert(walked.roomId);
        walk.rooms.push_back(std::move(walked));
    }
    for (auto it = walk.peerRooms.cbegin(); it != walk.peerRooms.cend(); ++it)
        choosePeerRow(walk, it.key());
    walk.valid = true;
}

bool MatrixRoomServiceImpl::followChanges(const matrix::Client& client, RoomWalk& walk) const
{
    const auto& context = client.rooms().context();
    if (!walk.valid || walk.context.lock() != context || walk.everything != context->changes.everything()
        || walk.decryptionGeneration != context->decryptionGeneration)
        return false;
    QSet<QString> changed = std::exchange(walk.changed, {});
    const quint64 place = context->changes.end();
    if (!context->changes.since(walk.changesPlace, [&changed](const QString& roomId) { changed.insert(roomId); }))
        return false;
    for (const QString& roomId : std::as_const(walk.alwaysChecked))
        changed.insert(roomId);
    // A room that joined or left the walked rooms takes a new walk, which finds its place in the client's order.
    std::vector<std::pair<std::size_t, std::shared_ptr<matrix::Room>>> looked;
    looked.reserve(std::size_t(changed.size()));
    for (const QString& roomId : std::as_const(changed)) {
        auto room = client.rooms().room(roomId);
        const bool walked = room
            && (room->membership() == matrix::Membership::Join || room->membership() == matrix::Membership::Invite);
        const auto at = walk.places.constFind(roomId);
        if (walked != (at != walk.places.cend()))
            return false;
        // A room forgotten and seen again stands elsewhere in the client's order.
        if (walked && walk.rooms[*at].room.lock() != room)
            return false;
        if (walked)
            looked.emplace_back(*at, std::move(room));
    }
    walk.changesPlace = place;
    const QString viewer = client.userId();
    QSet<QString> peers;
    for (const auto& [at, room] : looked) {
        WalkedRoom& walked = walk.rooms[at];
        if (walked.peer) {
            auto& places = walk.peerRooms[*walked.peer];
            places.erase(std::remove(places.begin(), places.end(), at), places.end());
            peers.insert(*walked.peer);
        }
        walkRoom(*room, RoomListFilter::all, viewer, walked);
        if (walked.peer) {
            auto& places = walk.peerRooms[*walked.peer];
            places.insert(std::lower_bound(places.begin(), places.end(), at), at);
            peers.insert(*walked.peer);
        } else {
            walked.row = walked.record != nullptr;
        }
        if (walked.record && walked.record->checkedOnEveryList())
            walk.alwaysChecked.insert(walked.roomId);
        else
            walk.alwaysChecked.remove(walked.roomId);
    }
    for (const QString& peer : std::as_const(peers))
        choosePeerRow(walk, peer);
    return true;
}

void MatrixRoomServiceImpl::walkRoom(const matrix::Room& room, RoomListFilter filter, const QString& viewer,
    WalkedRoom& walked) const
{
    walked.record.reset();
    walked.peer.reset();
    walked.row = false;
    std::shared_ptr<CachedRecord> cached = list_->records.value(room.id());
    if (cached && cached->socialFeed && cached->space) {
        // The room's social-feed and space flags, as their caches hold them, stay with its record: both
        // caches lose a room's entry only when the record goes too.
        if (!isListed(room, *cached->socialFeed, *cached->space, filter))
            return;
    } else if (!applyFilter(room, filter)) {
        return;
    }
    if (!cached || !isCachedRecordValid(room, *cached))
        cached = buildRecord(room);
    if (!cached->socialFeed || !cached->space) {
        cached->socialFeed = isSocialFeedRoom(room);
        cached->space = isSpaceRoom(room);
    }
    walked.record = cached;
    if (!cached->info.isDirect)
        return;
    const auto known = list_->directPeers.constFind(room.id());
    if (known != list_->directPeers.cend()) {
        if (*known && !(*known)->isEmpty())
            walked.peer = **known;
        return;
    }
    const auto peer = getOtherUserIdInRoom(room, viewer);
    list_->directPeers.insert(room.id(), peer);
    if (peer && !peer->isEmpty())
        walked.peer = *peer;
}

void MatrixRoomServiceImpl::choosePeerRow(RoomWalk& walk, const QString& peer)
{
    const auto places = walk.peerRooms.constFind(peer);
    if (places == walk.peerRooms.cend())
        return;
    // The first of the peer's rooms in the client's order, replaced by each later one that wins over it.
    std::optional<std::size_t> kept;
    for (const std::size_t at : *places) {
        if (!kept || replacesDirectPeerRow(walk.rooms[at].record->info, walk.rooms[*kept].record->info))
            kept = at;
    }
    for (const std::size_t at : *places)
        walk.rooms[at].row = at == kept;
    if (places->empty())
        walk.peerRooms.remove(peer);
}

std::vector<RoomInfo> MatrixRoomServiceImpl::sortRooms(std::vector<RoomInfo> rooms,
    const ChatRoomSortOptions& options) const
{
    ChatRoomSorter::sort(rooms, options);
    return rooms;
}

std::optional<RoomInfo> MatrixRoomServiceImpl::getRoomInfoById(const QString& roomId) const
{
    if (!isLoggedIn() || roomId.isEmpty())
        return std::nullopt;
    const auto room = getRoomById(roomId);
    if (!room)
        return std::nullopt;
    return currentRecord(*room)->info;
}

std::shared_ptr<MatrixRoomServiceImpl::CachedRecord> MatrixRoomServiceImpl::currentRecord(
    const matrix::Room& room) const
{
    auto cached = list_->records.value(room.id());
    if (cached && isCachedRecordValid(room, *cached))
        return cached;
    return buildRecord(room);
}

std::shared_ptr<MatrixRoomServiceImpl::CachedRecord> MatrixRoomServiceImpl::buildRecord(const matrix::Room& room) const
{
    auto cached = std::make_shared<CachedRecord>();
    const quint64 revisionBefore = room.lastEventRevision();
    const quint64 dropsBefore = list_->recordDrops;
    cached->info = roomInfoFromRoom(room);
    if (!cached->info.ownPowerLevel.isKnown() || !cached->info.isPreviewLineKnown())
        cached->deferredFrom = getRoomById(room.id());
    cached->sortKey = ChatRoomSorter::keyOf(cached->info);
    // The revision of the last event the record was built from stands for the record's last-event fields,
    // unless the last event moved or a record was dropped while it was built (a heal setting it): such a
    // record is compared with the room on every list until it is rebuilt.
    const quint64 revision = room.lastEventRevision();
    if (revision == revisionBefore && list_->recordDrops == dropsBefore) {
        if (const auto stored = cached->info.isPreviewLineKnown() ? std::nullopt : room.storedLastEvent()) {
            if (cached->info.lastEventId == stored->id)
                cached->lastEventRevision = revision;
        } else if (const matrix::Event* last = room.lastEventIfAny(); last && !last->isNull()
                   && cached->info.lastEventId == last->id()
                   && cached->info.lastEventTime == QDateTime::fromMSecsSinceEpoch(last->originServerTs(), Qt::UTC)) {
            cached->lastEventRevision = revision;
        }
    }
    // A line worked out later is never the undecryptable text: its last event is no encrypted one.
    cached->undecryptablePreview = cached->info.isPreviewLineKnown()
        && cached->info.lastMessage == QString::fromUtf8(roomlist::kUndecryptablePreview);
    if (!cached->info.isPreviewLineKnown()) {
        list_->unreadLines.push_back(cached);
        if (!list_->lineSliceTimer || !list_->lineSliceTimer->isActive())
            scheduleLineSlices(kFirstLineSliceDelay);
    }
    cached->titleDiffersFromName = !cached->info.explicitRoomName.isEmpty()
        && cached->info.explicitRoomName != cached->info.name;
    list_->records.insert(room.id(), cached);
    // A last walk of the list that holds the record this one replaces looks at the room again.
    const auto walked = list_->walk.places.constFind(room.id());
    if (walked != list_->walk.places.cend() && list_->walk.rooms[*walked].record
        && list_->walk.rooms[*walked].record != cached)
        list_->walk.changed.insert(room.id());
    return cached;
}

void MatrixRoomServiceImpl::scheduleLineSlices(std::chrono::milliseconds delay) const
{
    list_->lineSliceTimer = list_->clock->startTimer(delay, [this] { workOutLineSlice(); });
}

void MatrixRoomServiceImpl::workOutLineSlice() const
{
    const auto start = std::chrono::steady_clock::now();
    auto& unread = list_->unreadLines;
    while (!unread.empty() && std::chrono::steady_clock::now() - start < kLineSliceBudget) {
        const auto record = unread.front().lock();
        unread.pop_front();
        // A record the cache no longer holds is shown by no later list: its line is left to whoever holds it.
        if (record && list_->records.value(record->info.roomId) == record)
            (void)record->info.lastMessage.get();
    }
    if (!unread.empty())
        scheduleLineSlices(kLineSliceInterval);
}

void MatrixRoomServiceImpl::dropRoomRecord(const QString& roomId, bool withDirectPeer)
{
    list_->dropRecord(roomId);
    if (withDirectPeer)
        list_->directPeers.remove(roomId);
}

void MatrixRoomServiceImpl::noteRoomChanged(const QString& roomId)
{
    list_->walk.changed.insert(roomId);
}

bool MatrixRoomServiceImpl::applyFilter(const matrix::Room& room, RoomListFilter filter) const
{
    const bool socialFeed = isSocialFeedRoom(room);
    return isListed(room, socialFeed, !socialFeed && isSpaceRoom(room), filter);
}

bool MatrixRoomServiceImpl::isListed(const matrix::Room& room, bool socialFeed, bool space,
    RoomListFilter filter) const
{
    if (socialFeed)
        return false;
    if (neighbours_.faceDirectory && neighbours_.faceDirectory->isFaceDirectoryRoom(room))
        return false;
    switch (filter) {
    case RoomListFilter::all:
        return !space;
    case RoomListFilter::directMessages:
        return isDirectChatRoom(room);
    case RoomListFilter::groups:
        return !space && !isDirectChatRoom(room);
    }
    return false;
}

bool MatrixRoomServiceImpl::isSpaceRoom(const matrix::Room& room) const
{
    const auto membership = room.membership();
    const auto known = list_->spaces.constFind(room.id());
    if (known != list_->spaces.cend() && known->membership == membership)
        return known->space;
    const bool space = room.isSpace();
    list_->spaces.insert(room.id(), {membership, space});
    return space;
}

void MatrixRoomServiceImpl::setSortOptions(const ChatRoomSortOptions& options, bool emitList)
{
    if (options == sortOptions_)
        return; // the same order: nothing to store or re-emit
    sortOptions_ = options;
    if (emitList && isLoggedIn())
        emitRoomList(false);
}

void MatrixRoomServiceImpl::rememberCreatedRoom(const QString& roomId, bool asGroup)
{
    if (roomId.isEmpty())
        return;
    list_->creationTimes.insert(roomId, clock().now().toUTC());
    if (asGroup)
        list_->createdAsGroups.insert(roomId);
}

// -- records --

RoomInfo MatrixRoomServiceImpl::roomInfoFromRoom(const matrix::Room& room) const
{
    RoomInfo info;
    info.roomId = room.id();
    // The last event before the preview: a heal the preview asks for may set another one meanwhile, and the
    // record must then not match the room's new last event with the line of the old one.
    const auto times = previewTimesWithoutLine(room);
    if (times) {
        info.lastEventId = times->lastEventId;
        info.lastEventTime = times->lastMessageTime;
    } else if (const matrix::Event* last = room.lastEventIfAny()) {
        info.lastEventId = last->id();
        info.lastEventTime = QDateTime::fromMSecsSinceEpoch(last->originServerTs(), Qt::UTC);
    }
    const auto held = times ? getRoomById(room.id()) : nullptr;
    if (times && held.get() == &room) {
        // The order and the filters need the times only: the line is worked out when a row (or a search)
        // first reads it, from the room as it is then.
        info.lastMessageTime = times->lastMessageTime;
        info.lastActivityTime = times->lastActivityTime;
        list_->activityTimes.insert(room.id(), times->lastActivityTime);
        info.deferPreviewLine([self = QPointer<const MatrixRoomServiceImpl>(this),
                                  weak = std::weak_ptr<const matrix::Room>(held)]() -> RoomPreviewLine {
            const auto room = weak.lock();
            if (!self || !room)
                return {};
            auto preview = self->computeRoomPreview(*room);
            return RoomPreviewLine{std::move(preview.lastMessage), preview.lastMessageStatus,
                std::move(preview.lastMessageSenderId), std::move(preview.lastMessageSenderName),
                preview.isLastMessageFromMe};
        });
    } else {
        auto preview = computeRoomPreview(room);
        info.lastMessage = std::move(preview.lastMessage);
        info.lastMessageTime = preview.lastMessageTime;
        info.lastActivityTime = preview.lastActivityTime;
        info.lastMessageStatus = preview.lastMessageStatus;
        info.lastMessageSenderId = std::move(preview.lastMessageSenderId);
        info.lastMessageSenderName = std::move(preview.lastMessageSenderName);
        info.isLastMessageFromMe = preview.isLastMessageFromMe;
    }

    info.isDirect = isDirectChatRoom(room);
    const QString viewer = room.ownUserId();
    std::optional<QString> avatarCandidate;
    std::optional<QString> peerName;
    if (info.isDirect) {
        const auto peer = getOtherUserIdInRoom(room, viewer);
        if (isUsablePeerUserId(peer))
            info.directPeerUserId = peer->trimmed();
        const QString roomAvatar = room.avatarUrl();
        if (!roomAvatar.isEmpty())
            avatarCandidate = roomAvatar;
        if (info.directPeerUserId) {
            const auto facts = directPeerFacts(room, *info.directPeerUserId);
            peerName = facts.displayName;
            if (!avatarCandidate)
                avatarCandidate = facts.avatarCandidate;
            info.peerAvailability = facts.availability;
        }
    } else {
        const QString url = room.contentString(u"m.room.avatar"_s, "url");
        if (!url.isEmpty())
            avatarCandidate = url;
    }

    const auto remembered = ViewerPeerIdentityStore::instance().get(info.directPeerUserId);
    info.directPeerDisplayName = peerName;
    if (!info.directPeerDisplayName && remembered)
        info.directPeerDisplayName = remembered->displayName;

    if (avatarCandidate)
        info.avatarUrl = roomAvatarDownloadUrl(*avatarCandidate);
    else if (remembered && remembered->avatarUrl)
        info.avatarUrl = remembered->avatarUrl;

    info.explicitRoomName = room.name().trimmed();
    info.canonicalAlias = room.canonicalAlias();
    info.heroes = resolveHeroDisplayNames(room.heroes(), [&room](const QString& heroId) -> std::optional<QString> {
        // The name remembered for a peer wins over a member name the room holds.
        if (const auto identity = ViewerPeerIdentityStore::instance().get(heroId);
            identity && !DisplayNameSanitizer::isRawOrInvalid(identity->displayName)) {
            return identity->displayName;
        }
        try {
            return room.memberDisplayName(heroId);
        } catch (...) {
            return matrix::Member(heroId).displayName();
        }
    });
    info.name = resolveRoomTitle(info).text;

    info.topic = room.topic();
    info.isEncrypted = room.isEncrypted();
    info.isSpace = list_->listenersReady ? isSpaceRoom(room) : room.isSpace();
    info.unreadCount = static_cast<int>(room.notificationCount());
    info.highlightCount = static_cast<int>(room.highlightCount());
    info.isUnread = roomHasUnread(room);
    info.isFavourite = room.isFavourite();
    if (info.isFavourite)
        info.favouriteOrder = resolveEffectiveFavouriteOrder(room);
    info.membership = room.membership();
    if (const auto joined = room.joinedMemberCount())
        info.memberCount = static_cast<int>(*joined);
    info.invitedMemberCount = static_cast<int>(room.invitedMemberCount().value_or(0));
    if (!viewer.isEmpty())
        info.ownPowerLevel = deferredOwnPowerLevel(room);
    info.isMuted = getRoomPushRuleState(room.id(), &room) == matrix::PushRuleState::DontNotify;
    return info;
}

std::optional<QString> MatrixRoomServiceImpl::roomAvatarDownloadUrl(const QString& candidate) const
{
    std::optional<QUrl> homeserver;
    if (const auto* client = clientOrNull(); client && client->homeserver().isValid())
        homeserver = client->homeserver();
    return zv::roomAvatarDownloadUrl(candidate, homeserver);
}

bool MatrixRoomServiceImpl::isRoomInfoCacheValid(const matrix::Room& room, const RoomInfo& record) const
{
    if (room.notificationCount() != record.unreadCount || room.highlightCount() != record.highlightCount)
        return false;
    if (room.membership() != record.membership || roomHasUnread(room) != record.isUnread
        || room.isFavourite() != record.isFavourite || resolveEffectiveFavouriteOrder(room) != record.favouriteOrder)
        return false;
    const QString undecryptable = QString::fromUtf8(roomlist::kUndecryptablePreview);
    if (list_->hooks.newestCachedMessage) {
        if (const auto message = list_->hooks.newestCachedMessage(room.id())) {
            if (!record.lastMessageTime || message->timestamp > *record.lastMessageTime)
                return false;
            if ((!record.lastMessage || *record.lastMessage == undecryptable)
                && !roomlist::isUndecryptedText(message->body))
                return false;
        }
    }
    const auto last = room.lastEvent();
    const std::optional<QString> lastId = last ? std::optional<QString>(last->id()) : std::nullopt;
    if (lastId != record.lastEventId || eventTime(last) != record.lastEventTime)
        return false;
    if (last && record.lastMessage == undecryptable) {
        if (bodies_ && bodies_->cachedBody(last->id()))
            return false;
        if (list_->hooks.cachedDecryptedBody && list_->hooks.cachedDecryptedBody(last->id()))
            return false;
    }
    // The name, topic and encryption of the room are state: every state event the client announces drops the
    // room's record (and binding the listeners drops them all), so a cached record was built from the state the
    // room holds now and those checks read the record's own copy instead of the room's state.
    if (!record.explicitRoomName.isEmpty() && record.explicitRoomName != record.name)
        return false;
    return (getRoomPushRuleState(room.id(), &room) == matrix::PushRuleState::DontNotify) == record.isMuted;
}

bool MatrixRoomServiceImpl::isCachedRecordValid(const matrix::Room& room, CachedRecord& cached) const
{
    // The checks of isRoomInfoCacheValid, reading only what can change while the record stays in the cache.
    // The room's account data (tags, favourite order, marked unread) and state (name, topic, encryption) reach
    // the room only through a sync that names the room, an account-data change or a state event, and each of
    // them drops the record; so do the changes of the favourite-order overrides and of the push-rule cache.
    // The unread flag follows from the count and the marked-unread account data. What remains are the counts
    // and the membership, which the client may change in memory, the last event, which the timelines and the
    // healing may replace, and the caches of decrypted bodies and message lists.
    const RoomInfo& record = cached.info;
    if (cached.titleDiffersFromName)
        return false;
    if (cached.deferredFrom && cached.deferredFrom->lock().get() != &room)
        return false;
    if (room.notificationCount() != record.unreadCount || room.highlightCount() != record.highlightCount
        || room.membership() != record.membership)
        return false;
    if (!list_->favouriteOverrides.isEmpty() && list_->favouriteOverrides.contains(room.id())
        && resolveEffectiveFavouriteOrder(room) != record.favouriteOrder)
        return false;
    if (list_->hooks.newestCachedMessage) {
        if (const auto message = list_->hooks.newestCachedMessage(room.id())) {
            if (!record.lastMessageTime || message->timestamp > *record.lastMessageTime)
                return false;
            if ((!record.lastMessage || cached.undecryptablePreview) && !roomlist::isUndecryptedText(message->body))
                return false;
        }
    }
    // The checks of almost every record end at the revision of the room's last event, which reads no event.
    const quint64 revision = room.lastEventRevision();
    if (cached.lastEventRevision != revision) {
        const matrix::Event* last = room.lastEventIfAny();
        const std::optional<QString> lastId = last ? std::optional<QString>(last->id()) : std::nullopt;
        const std::optional<QDateTime> lastTime =
            last ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(last->originServerTs(), Qt::UTC))
                 : std::nullopt;
        if (lastId != record.lastEventId || lastTime != record.lastEventTime)
            return false;
        cached.lastEventRevision = revision;
    }
    if (const matrix::Event* last = cached.undecryptablePreview ? room.lastEventIfAny() : nullptr) {
        if (bodies_ && bodies_->cachedBody(last->id()))
            return false;
        if (list_->hooks.cachedDecryptedBody && list_->hooks.cachedDecryptedBody(last->id()))
            return false;
    }
    return true;
}

int MatrixRoomServiceImpl::ownPowerLevel(const matrix::Room& room) const
{
    const auto membership = room.membership();
    const auto known = list_->ownPowerLevels.constFind(room.id());
    if (known != list_->ownPowerLevels.cend() && known->membership == membership)
        return known->level;
    int level = 0;
    try {
        level = userPowerLevel(room, room.ownUserId());
    } catch (...) {
        level = 0;
    }
    list_->ownPowerLevels.insert(room.id(), {membership, level});
    return level;
}

DeferredValue<int> MatrixRoomServiceImpl::deferredOwnPowerLevel(const matrix::Room& room) const
{
    // Reading the level parses the room's power levels, which start-up leaves in the store: most records are
    // never asked for it. A room the client does not hold (or no longer holds) is read at once.
    auto held = getRoomById(room.id());
    if (held.get() != &room)
        return ownPowerLevel(room);
    return DeferredValue<int>::later([weak = std::weak_ptr<const matrix::Room>(held)] {
        const auto room = weak.lock();
        if (!room)
            return 0;
        try {
            return userPowerLevel(*room, room->ownUserId());
        } catch (...) {
            return 0;
        }
    });
}

int MatrixRoomServiceImpl::userPowerLevel(const matrix::Room& room, const QString& userId)
{
    return int(std::clamp<qint64>(room.userPowerLevel(userId), std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max()));
}

// -- per-room lookups --

matrix::PushRuleState MatrixRoomServiceImpl::getRoomPushRuleState(const QString& roomId,
    const matrix::Room* room) const
{
    const auto cached = list_->pushRules.constFind(roomId);
    if (cached != list_->pushRules.cend())
        return *cached;
    std::shared_ptr<matrix::Room> held;
    if (!room) {
        held = getRoomById(roomId);
        if (!held)
            held = client().room(roomId);
        room = held.get();
    }
    if (!room)
        return matrix::PushRuleState::Notify;
    const auto state = room->pushRuleState();
    list_->pushRules.insert(roomId, state);
    return state;
}

std::optional<double> MatrixRoomServiceImpl::resolveEffectiveFavouriteOrder(const matrix::Room& room) const
{
    if (!room.isFavourite())
        return std::nullopt;
    const auto serverOrder = room.favouriteOrder();
    const auto override_ = list_->favouriteOverrides.constFind(room.id());
    if (override_ == list_->favouriteOverrides.cend())
        return serverOrder;
    const double local = *override_;
    if (!serverOrder || std::abs(*serverOrder - local) >= 1e-6)
        return local;
    list_->favouriteOverrides.remove(room.id());
    return serverOrder;
}

void MatrixRoomServiceImpl::setFavouriteOrderOverride(const QString& roomId, std::optional<double> order)
{
    if (order)
        list_->favouriteOverrides.insert(roomId, *order);
    else
        list_->favouriteOverrides.remove(roomId);
    list_->dropRecord(roomId);
}

void MatrixRoomServiceImpl::setCachedPushRuleState(const QString& roomId,
    std::optional<matrix::PushRuleState> state)
{
    if (state)
        list_->pushRules.insert(roomId, *state);
    else
        list_->pushRules.remove(roomId);
    list_->dropRecord(roomId);
}

bool MatrixRoomServiceImpl::isSocialFeedRoom(const matrix::Room& room) const
{
    const auto cached = list_->socialFeed.constFind(room.id());
    if (cached != list_->socialFeed.cend())
        return *cached;
    const bool social = computeIsSocialFeedRoom(room);
    list_->socialFeed.insert(room.id(), social);
    return social;
}

bool MatrixRoomServiceImpl::computeIsSocialFeedRoom(const matrix::Room& room) const
{
    try {
        if (neighbours_.social && neighbours_.social->isSocialRoom(room))
            return true;
    } catch (...) {
    }
    if (room.topic().toLower().contains(u"social.feed"_s))
        return true;
    const QString alias = room.canonicalAlias().toLower();
    if (alias.contains(u"vanu_public_feed"_s) || alias.contains(u"vanu_social"_s))
        return true;
    const QString name = feedCheckName(room).trimmed().toLower();
    if (name.contains(u"bảng tin vanu social"_s) || name.contains(u"vanu social feed"_s))
        return true;
    return name.startsWith(u"dadu vu"_s) && !room.isDirectChat();
}

} // namespace zv
