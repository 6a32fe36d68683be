#include "features/contacts/logic/contact_list.h"

#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/sync_services.h"
#include "core/utils/vietnamese_text.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kManagerPowerLevel = 50;

// UTF-16 code unit order, as a plain array comparison the compiler inlines (the sorts spend their time here).
int compareCodeUnits(const QString& a, const QString& b)
{
    const std::u16string_view left(reinterpret_cast<const char16_t*>(a.utf16()), std::size_t(a.size()));
    const std::u16string_view right(reinterpret_cast<const char16_t*>(b.utf16()), std::size_t(b.size()));
    return left.compare(right);
}

// Index order for a sort of n entries.
std::vector<qsizetype> identityOrder(qsizetype n)
{
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    return order;
}

RoomInfoList pick(const RoomInfoList& rooms, const std::vector<qsizetype>& order)
{
    std::vector<RoomInfoList::Record> records;
    records.reserve(order.size());
    for (const qsizetype index : order)
        records.push_back(rooms.recordAt(static_cast<std::size_t>(index)));
    return RoomInfoList(std::move(records));
}

QList<ContactEntry> pick(const QList<ContactEntry>& contacts, const std::vector<qsizetype>& order)
{
    QList<ContactEntry> picked;
    picked.reserve(contacts.size());
    for (const qsizetype index : order)
        picked.append(contacts[index]);
    return picked;
}

bool isUnread(const RoomInfo& room)
{
    return room.isUnread || room.unreadCount > 0;
}

// The rooms for which `first` holds, then the others, each part in input order.
RoomInfoList partition(const RoomInfoList& rooms, const std::function<bool(const RoomInfo&)>& first)
{
    std::vector<RoomInfoList::Record> front;
    std::vector<RoomInfoList::Record> back;
    for (std::size_t i = 0; i < rooms.size(); ++i)
        (first(rooms[i]) ? front : back).push_back(rooms.recordAt(i));
    front.insert(front.end(), back.begin(), back.end());
    return RoomInfoList(std::move(front));
}

// Room name order: the folded names, then the room ids, by UTF-16 code units.
struct RoomNames
{
    explicit RoomNames(const RoomInfoList& rooms)
    {
        folded.reserve(rooms.size());
        for (const RoomInfo& room : rooms)
            folded.push_back(VietnameseText::fold(room.name));
    }
    int compare(const RoomInfoList& rooms, qsizetype a, qsizetype b) const
    {
        const int byName = compareCodeUnits(folded[std::size_t(a)], folded[std::size_t(b)]);
        if (byName != 0)
            return byName;
        return compareCodeUnits(rooms[std::size_t(a)].roomId, rooms[std::size_t(b)].roomId);
    }
    std::vector<QString> folded;
};

RoomInfoList byRoomName(const RoomInfoList& rooms)
{
    const RoomNames names(rooms);
    std::vector<qsizetype> order = identityOrder(qsizetype(rooms.size()));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return names.compare(rooms, a, b) < 0; });
    return pick(rooms, order);
}

// `order` (already in name order) regrouped by presence rank, keeping the name order inside each rank: one pass
// instead of comparing ranks in every comparison of the sort.
std::vector<qsizetype> byRank(const std::vector<qsizetype>& order, const std::vector<int>& ranks)
{
    std::array<std::size_t, 5> start{};
    for (const qsizetype index : order)
        ++start[std::size_t(ranks[std::size_t(index)]) + 1];
    for (std::size_t rank = 1; rank < start.size(); ++rank)
        start[rank] += start[rank - 1];
    std::vector<qsizetype> grouped(order.size());
    for (const qsizetype index : order)
        grouped[start[std::size_t(ranks[std::size_t(index)])]++] = index;
    return grouped;
}

std::u16string_view codeUnits(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// The contacts' indices in contact name order. The views are taken once, so a comparison reads the two texts
// and nothing else.
std::vector<qsizetype> contactNameOrder(const QList<ContactEntry>& contacts)
{
    struct Key
    {
        std::u16string_view name;
        std::u16string_view id;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(contacts.size()));
    for (const ContactEntry& contact : contacts)
        keys.push_back({codeUnits(contact.searchKey), codeUnits(contact.userId)});
    std::vector<qsizetype> order = identityOrder(contacts.size());
    std::sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        const Key& left = keys[std::size_t(a)];
        const Key& right = keys[std::size_t(b)];
        const int byName = left.name.compare(right.name);
        if (byName != 0)
            return byName < 0;
        return left.id < right.id;
    });
    return order;
}

int rankIn(const PresenceByUserId& presence, const QString& userId)
{
    const auto found = presence.constFind(userId);
    if (found == presence.cend())
        return 3;
    return presenceRank(*found);
}

PresenceByUserId snapshotOf(MatrixPresenceRepository* repository, const QSet<QString>& watched)
{
    PresenceByUserId snapshot;
    if (!repository)
        return snapshot;
    for (const QString& userId : watched) {
        if (const std::optional<PresencePresentation> cached = repository->cached(userId))
            snapshot.insert(userId, *cached);
    }
    return snapshot;
}

class TimerTask final : public ContactListScheduledTask
{
public:
    TimerTask(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(callback));
        timer_.start(delay);
    }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
};

std::shared_ptr<ContactListScheduler> defaultScheduler()
{
    static const auto scheduler = std::make_shared<TimerContactListScheduler>();
    return scheduler;
}

} // namespace

QString toString(ContactsTab tab)
{
    switch (tab) {
    case ContactsTab::direct:
        return u"direct"_s;
    case ContactsTab::contacts:
        return u"contacts"_s;
    case ContactsTab::groups:
        break;
    }
    return u"groups"_s;
}

QString toString(ContactSortMode mode)
{
    switch (mode) {
    case ContactSortMode::recent:
        return u"recent"_s;
    case ContactSortMode::unreadFirst:
        return u"unreadFirst"_s;
    case ContactSortMode::nameAscending:
        return u"nameAscending"_s;
    case ContactSortMode::onlineFirst:
        return u"onlineFirst"_s;
    case ContactSortMode::recentContact:
        return u"recentContact"_s;
    case ContactSortMode::memberCountDescending:
        return u"memberCountDescending"_s;
    case ContactSortMode::managedFirst:
        break;
    }
    return u"managedFirst"_s;
}

std::optional<ContactSortMode> contactSortModeFromString(const QString& name)
{
    static const ContactSortMode all[] = {ContactSortMode::recent, ContactSortMode::unreadFirst,
        ContactSortMode::nameAscending, ContactSortMode::onlineFirst, ContactSortMode::recentContact,
        ContactSortMode::memberCountDescending, ContactSortMode::managedFirst};
    for (const ContactSortMode mode : all) {
        if (toString(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString contactSortModeLabel(ContactSortMode mode)
{
    switch (mode) {
    case ContactSortMode::recent:
        return u"Gần đây"_s;
    case ContactSortMode::unreadFirst:
        return u"Chưa đọc trước"_s;
    case ContactSortMode::nameAscending:
        return u"Tên A→Z"_s;
    case ContactSortMode::onlineFirst:
        return u"Đang trực tuyến trước"_s;
    case ContactSortMode::recentContact:
        return u"Gần đây liên hệ"_s;
    case ContactSortMode::memberCountDescending:
        return u"Đông thành viên nhất"_s;
    case ContactSortMode::managedFirst:
        break;
    }
    return u"Nhóm tôi quản trị"_s;
}

const QList<ContactSortMode>& allowedSortModes(ContactsTab tab)
{
    static const QList<ContactSortMode> direct{ContactSortMode::recent, ContactSortMode::unreadFirst,
        ContactSortMode::nameAscending, ContactSortMode::onlineFirst};
    static const QList<ContactSortMode> contacts{ContactSortMode::nameAscending, ContactSortMode::onlineFirst,
        ContactSortMode::recentContact};
    static const QList<ContactSortMode> groups{ContactSortMode::recent, ContactSortMode::unreadFirst,
        ContactSortMode::nameAscending, ContactSortMode::memberCountDescending, ContactSortMode::managedFirst};
    switch (tab) {
    case ContactsTab::direct:
        return direct;
    case ContactsTab::contacts:
        return contacts;
    case ContactsTab::groups:
        break;
    }
    return groups;
}

bool isSortModeAllowed(ContactsTab tab, ContactSortMode mode)
{
    return allowedSortModes(tab).contains(mode);
}

ContactSortMode defaultSortMode(ContactsTab tab)
{
    if (tab == ContactsTab::contacts)
        return ContactSortMode::nameAscending;
    return ContactSortMode::recent;
}

int presenceRank(const std::optional<PresencePresentation>& presence)
{
    if (!presence)
        return 3;
    switch (presence->kind) {
    case PresenceKind::online:
        return 0;
    case PresenceKind::away:
        return 1;
    case PresenceKind::offline:
        return 2;
    case PresenceKind::unknown:
    case PresenceKind::membershipOverride:
        break;
    }
    return 3;
}

RoomInfoList sortDirectRooms(const RoomInfoList& rooms, ContactSortMode mode, const PresenceByUserId& presence)
{
    switch (mode) {
    case ContactSortMode::unreadFirst:
        return partition(rooms, isUnread);
    case ContactSortMode::nameAscending:
        return byRoomName(rooms);
    case ContactSortMode::onlineFirst: {
        const RoomNames names(rooms);
        std::vector<int> ranks;
        ranks.reserve(rooms.size());
        for (const RoomInfo& room : rooms)
            ranks.push_back(room.directPeerUserId ? rankIn(presence, *room.directPeerUserId) : 3);
        std::vector<qsizetype> order = identityOrder(qsizetype(rooms.size()));
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return names.compare(rooms, a, b) < 0; });
        return pick(rooms, byRank(order, ranks));
    }
    case ContactSortMode::recent:
    case ContactSortMode::recentContact:
    case ContactSortMode::memberCountDescending:
    case ContactSortMode::managedFirst:
        break;
    }
    return rooms;
}

RoomInfoList sortGroupRooms(const RoomInfoList& rooms, ContactSortMode mode)
{
    switch (mode) {
    case ContactSortMode::unreadFirst:
        return partition(rooms, isUnread);
    case ContactSortMode::nameAscending:
        return byRoomName(rooms);
    case ContactSortMode::memberCountDescending: {
        const RoomNames names(rooms);
        std::vector<qsizetype> order = identityOrder(qsizetype(rooms.size()));
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const std::optional<int>& left = rooms[std::size_t(a)].memberCount;
            const std::optional<int>& right = rooms[std::size_t(b)].memberCount;
            if (left.has_value() != right.has_value())
                return left.has_value();
            if (left && *left != *right)
                return *left > *right;
            return names.compare(rooms, a, b) < 0;
        });
        return pick(rooms, order);
    }
    case ContactSortMode::managedFirst:
        return partition(rooms, [](const RoomInfo& room) { return room.ownPowerLevel.get() >= kManagerPowerLevel; });
    case ContactSortMode::recent:
    case ContactSortMode::onlineFirst:
    case ContactSortMode::recentContact:
        break;
    }
    return rooms;
}

QList<ContactEntry> sortContacts(const QList<ContactEntry>& contacts, ContactSortMode mode,
    const PresenceByUserId& presence, const RoomInfoList& directRooms)
{
    return ContactSortKeys(contacts, directRooms).sorted(mode, presence);
}

ContactSortKeys::ContactSortKeys(QList<ContactEntry> contacts, RoomInfoList directRooms)
    : contacts_(std::move(contacts)), directRooms_(std::move(directRooms))
{
}

bool ContactSortKeys::readFrom(const QList<ContactEntry>& contacts, const RoomInfoList& directRooms) const
{
    if (contacts.constData() != contacts_.constData() || contacts.size() != contacts_.size()
        || directRooms.size() != directRooms_.size())
        return false;
    for (std::size_t i = 0; i < directRooms.size(); ++i) {
        if (directRooms.recordAt(i) != directRooms_.recordAt(i))
            return false;
    }
    return true;
}

const std::vector<qsizetype>& ContactSortKeys::nameOrder() const
{
    if (!nameOrder_)
        nameOrder_ = contactNameOrder(contacts_);
    return *nameOrder_;
}

const std::vector<ContactSortKeys::Recency>& ContactSortKeys::recency() const
{
    if (recency_)
        return *recency_;
    QHash<QString, const RoomInfo*> roomByPeer;
    roomByPeer.reserve(qsizetype(directRooms_.size()));
    for (const RoomInfo& room : directRooms_) {
        if (room.directPeerUserId)
            roomByPeer.insert(*room.directPeerUserId, &room);
    }
    std::vector<Recency> read;
    read.reserve(std::size_t(contacts_.size()));
    for (const ContactEntry& contact : contacts_) {
        const RoomInfo* room = roomByPeer.value(contact.userId, nullptr);
        Recency entry;
        if (room && room->lastMessageTime) {
            entry.tier = 2;
            entry.time = room->lastMessageTime->toMSecsSinceEpoch();
        } else if (room) {
            entry.tier = 1;
        }
        read.push_back(entry);
    }
    recency_ = std::move(read);
    return *recency_;
}

QList<ContactEntry> ContactSortKeys::sorted(ContactSortMode mode, const PresenceByUserId& presence) const
{
    if (mode == ContactSortMode::onlineFirst) {
        // Each rank once per entry, not once per comparison.
        std::vector<int> ranks;
        ranks.reserve(std::size_t(contacts_.size()));
        for (const ContactEntry& contact : contacts_)
            ranks.push_back(rankIn(presence, contact.userId));
        return pick(contacts_, byRank(nameOrder(), ranks));
    }
    if (mode == ContactSortMode::recentContact) {
        const std::vector<Recency>& keys = recency();
        // Ties fall back to the name order, read as each contact's place in it.
        const std::vector<qsizetype>& byName = nameOrder();
        std::vector<qsizetype> place(byName.size());
        for (std::size_t i = 0; i < byName.size(); ++i)
            place[std::size_t(byName[i])] = qsizetype(i);
        std::vector<qsizetype> order = identityOrder(contacts_.size());
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const Recency& left = keys[std::size_t(a)];
            const Recency& right = keys[std::size_t(b)];
            if (left.tier != right.tier)
                return left.tier > right.tier;
            if (left.time != right.time)
                return left.time > right.time;
            return place[std::size_t(a)] < place[std::size_t(b)];
        });
        return pick(contacts_, order);
    }
    return pick(contacts_, nameOrder());
}

QList<ContactEntry> filterContacts(const QList<ContactEntry>& contacts, const QString& query)
{
    const QString folded = VietnameseText::fold(query).trimmed();
    if (folded.isEmpty())
        return contacts;
    QList<ContactEntry> kept;
    for (const ContactEntry& contact : contacts) {
        if (contact.searchKey.contains(folded))
            kept.append(contact);
    }
    return kept;
}

std::unique_ptr<ContactListScheduledTask> TimerContactListScheduler::schedule(std::chrono::milliseconds delay,
    std::function<void()> callback)
{
    return std::make_unique<TimerTask>(delay, std::move(callback));
}

// -- online-first lists --

OnlineFirstResorts::OnlineFirstResorts(QObject* context, MatrixPresenceRepository* repository,
    QSet<QString> watched, std::shared_ptr<ContactListScheduler> scheduler, std::function<void()> resort)
    : repository_(repository), watched_(std::move(watched)), scheduler_(std::move(scheduler)),
      resort_(std::move(resort))
{
    if (!scheduler_)
        scheduler_ = defaultScheduler();
    if (repository_) {
        changes_ = QObject::connect(repository_.data(), &MatrixPresenceRepository::changed, context,
            [this](const QString& userId) { presenceChanged(userId); });
    }
}

OnlineFirstResorts::~OnlineFirstResorts()
{
    cancel();
}

void OnlineFirstResorts::cancel()
{
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    QObject::disconnect(changes_);
}

PresenceByUserId OnlineFirstResorts::snapshot() const
{
    return snapshotOf(repository_.data(), watched_);
}

void OnlineFirstResorts::presenceChanged(const QString& userId)
{
    if (!watched_.contains(userId))
        return;
    if (pending_)
        pending_->cancel();
    // The finished task stays until the next change replaces it: it must not be destroyed from its own callback.
    pending_ = scheduler_->schedule(kResortDelay, [this] { resort_(); });
}

namespace {

QSet<QString> usersOf(const QList<ContactEntry>& contacts)
{
    QSet<QString> users;
    for (const ContactEntry& contact : contacts)
        users.insert(contact.userId);
    return users;
}

QSet<QString> peersOf(const RoomInfoList& rooms)
{
    QSet<QString> peers;
    for (const RoomInfo& room : rooms) {
        if (room.directPeerUserId)
            peers.insert(*room.directPeerUserId);
    }
    return peers;
}

} // namespace

OnlineFirstContactsStream::OnlineFirstContactsStream(MatrixPresenceRepository* repository,
    QList<ContactEntry> contacts, std::shared_ptr<ContactListScheduler> scheduler)
    : contacts_(std::move(contacts))
    , resorts_(this, repository, usersOf(contacts_), std::move(scheduler), [this] { resort(); })
{
    resort();
}

void OnlineFirstContactsStream::resort()
{
    ++sortCount_;
    set(sortContacts(contacts_, ContactSortMode::onlineFirst, resorts_.snapshot()));
}

OnlineFirstDirectRoomsStream::OnlineFirstDirectRoomsStream(MatrixPresenceRepository* repository, RoomInfoList rooms,
    std::shared_ptr<ContactListScheduler> scheduler)
    : rooms_(std::move(rooms))
    , resorts_(this, repository, peersOf(rooms_), std::move(scheduler), [this] { resort(); })
{
    resort();
}

void OnlineFirstDirectRoomsStream::resort()
{
    ++sortCount_;
    set(sortDirectRooms(rooms_, ContactSortMode::onlineFirst, resorts_.snapshot()));
}

const platform::state::Family<platform::state::NotifierProvider<OnlineFirstContactsStream>, ContactListKey>
    debouncedOnlineFirstContactsProvider(
        [](platform::state::Ref& ref, const ContactListKey& key) {
            return std::make_unique<OnlineFirstContactsStream>(ref.watch(matrixPresenceRepositoryProvider),
                key.contacts);
        },
        {.autoDispose = true});

const platform::state::Family<platform::state::NotifierProvider<OnlineFirstDirectRoomsStream>, RoomListKey>
    debouncedOnlineFirstDirectRoomsProvider(
        [](platform::state::Ref& ref, const RoomListKey& key) {
            return std::make_unique<OnlineFirstDirectRoomsStream>(ref.watch(matrixPresenceRepositoryProvider),
                key.rooms);
        },
        {.autoDispose = true});

} // namespace zv
