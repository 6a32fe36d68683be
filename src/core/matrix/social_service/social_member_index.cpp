// What the people lookups keep of the rooms between calls: each room's member states as they read them, made
// again when the room's state revision moved, and per user the first name and avatar the member states of all
// rooms give. After a sync both are made again in slices on the main loop, so that the next lookup finds them
// ready and no slice holds the loop for long.
#include "core/matrix/social_service/matrix_social_service.h"

#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kIndexedMemberType = u"m.room.member"_s;

// A slice stops starting rooms after this long; one room's members take far less.
constexpr qint64 kSliceBudgetNs = 4'000'000;

std::optional<QString> textMember(const nlohmann::json& content, const char* key)
{
    if (!content.is_object())
        return std::nullopt;
    return platform::json::optString(content, key);
}

} // namespace

void MatrixSocialService::addFirstMemberLooks(QHash<QString, FirstMemberLooks>& looks,
    const std::vector<IndexedMember>& members)
{
    for (const IndexedMember& member : members) {
        FirstMemberLooks& first = looks[member.userId];
        if (!first.name && !DisplayNameSanitizer::isRawOrInvalid(member.contentName))
            first.name = member.contentName->trimmed();
        if (!first.avatarMxc && member.contentAvatar && !member.contentAvatar->trimmed().isEmpty())
            first.avatarMxc = member.contentAvatar->trimmed();
    }
}

bool MatrixSocialService::isMemberIndexCurrent(const matrix::Room& room) const
{
    const auto it = memberIndex_.constFind(room.id());
    return it != memberIndex_.cend() && it->members && it->revision == room.stateRevision()
        && it->room.lock().get() == &room;
}

std::shared_ptr<const std::vector<MatrixSocialService::IndexedMember>> MatrixSocialService::indexedMembers(
    const std::shared_ptr<matrix::Room>& room)
{
    if (const auto it = memberIndex_.constFind(room->id()); it != memberIndex_.cend() && it->members
        && it->revision == room->stateRevision() && it->room.lock() == room)
        return it->members;
    std::vector<IndexedMember> members;
    for (const matrix::Event& event : room->statesOfType(kIndexedMemberType)) {
        const matrix::Member member = matrix::Member::fromEvent(event);
        IndexedMember entry;
        entry.userId = event.stateKey().value_or(QString());
        entry.contentName = textMember(event.content(), "displayname");
        entry.contentAvatar = textMember(event.content(), "avatar_url");
        // Mostly the member's own texts: held once.
        if (entry.contentName && *entry.contentName == member.rawDisplayName())
            entry.contentName = member.rawDisplayName();
        if (entry.contentAvatar && *entry.contentAvatar == member.avatarUrl())
            entry.contentAvatar = member.avatarUrl();
        entry.participant = member.isParticipant() && !member.userId().isEmpty();
        entry.membership = member.membership();
        if (entry.participant) {
            entry.displayName = member.displayName();
            entry.avatarUrl = member.avatarUrl();
        }
        members.push_back(std::move(entry));
    }
    RoomMemberIndex& index = memberIndex_[room->id()];
    index.members = std::make_shared<const std::vector<IndexedMember>>(std::move(members));
    index.room = room;
    // Read after the members: reading them from the store counts as a change of the room.
    index.revision = room->stateRevision();
    return index.members;
}

const MatrixSocialService::FirstMemberLooks* MatrixSocialService::firstMemberLooks(matrix::Client& current,
    const QString& userId)
{
    if (peopleIndex_.client != &current || peopleIndex_.revision != current.rooms().stateRevision()) {
        QHash<QString, FirstMemberLooks> looks;
        for (const auto& room : current.rooms().rooms())
            addFirstMemberLooks(looks, *indexedMembers(room));
        peopleIndex_.looks = std::move(looks);
        peopleIndex_.client = &current;
        peopleIndex_.revision = current.rooms().stateRevision();
    }
    const auto it = peopleIndex_.looks.constFind(userId);
    return it == peopleIndex_.looks.cend() ? nullptr : &*it;
}

void MatrixSocialService::scheduleMemberIndexUpkeep()
{
    // A pass under way starts again: rooms it went past may have changed.
    memberIndexCursor_ = 0;
    pendingPeopleIndex_ = {};
    if (memberIndexUpkeepQueued_)
        return;
    memberIndexUpkeepQueued_ = true;
    nextMemberIndexSlice();
}

void MatrixSocialService::nextMemberIndexSlice()
{
    // A zero timer, not a queued call: the loop handles input, paints and other timers between two slices.
    if (!memberIndexTimer_) {
        memberIndexTimer_ = new QTimer(this);
        memberIndexTimer_->setSingleShot(true);
        memberIndexTimer_->setInterval(0);
        connect(memberIndexTimer_, &QTimer::timeout, this, [this] { runMemberIndexSlice(); });
    }
    memberIndexTimer_->start();
}

void MatrixSocialService::runMemberIndexSlice()
{
    matrix::Client* current = client();
    if (!current) {
        memberIndexUpkeepQueued_ = false;
        return;
    }
    QElapsedTimer slice;
    slice.start();
    const auto again = [this] { nextMemberIndexSlice(); };
    const auto rooms = current->rooms().rooms();
    if (memberIndexCursor_ == 0 && !pendingPeopleIndex_.revision) {
        // Rooms that left the list take their members along.
        memberIndex_.removeIf([](const auto& entry) { return entry.value().room.expired(); });
    }
    // First the member indexes of the rooms that changed.
    for (; memberIndexCursor_ < rooms.size(); ++memberIndexCursor_) {
        if (slice.nsecsElapsed() >= kSliceBudgetNs)
            return again();
        const auto& room = rooms[memberIndexCursor_];
        if (!isMemberIndexCurrent(*room))
            indexedMembers(room);
    }
    const quint64 revision = current->rooms().stateRevision();
    if (peopleIndex_.client == current && peopleIndex_.revision == revision) {
        memberIndexUpkeepQueued_ = false;
        return;
    }
    // Then the people index over them, from rooms at one revision: a change meanwhile starts the pass again.
    if (pendingPeopleIndex_.client != current || pendingPeopleIndex_.revision != revision) {
        if (pendingPeopleIndex_.revision) {
            memberIndexCursor_ = 0;
            pendingPeopleIndex_ = {};
            return again();
        }
        pendingPeopleIndex_ = {current, revision, {}};
        peopleIndexCursor_ = 0;
    }
    for (; peopleIndexCursor_ < rooms.size(); ++peopleIndexCursor_) {
        if (slice.nsecsElapsed() >= kSliceBudgetNs)
            return again();
        addFirstMemberLooks(pendingPeopleIndex_.looks, *indexedMembers(rooms[peopleIndexCursor_]));
    }
    if (current->rooms().stateRevision() != revision) {
        memberIndexCursor_ = 0;
        pendingPeopleIndex_ = {};
        return again();
    }
    peopleIndex_ = std::move(pendingPeopleIndex_);
    pendingPeopleIndex_ = {};
    memberIndexUpkeepQueued_ = false;
}

} // namespace zv
