#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/matrix/providers/known_contacts.h"
#include "core/matrix/rooms/room_info_list.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class MatrixPresenceRepository;

// The tabs of the Contacts screen, in their on-screen order.
enum class ContactsTab { direct, contacts, groups };

// The sort modes, in this order; stored and compared by name.
enum class ContactSortMode { recent, unreadFirst, nameAscending, onlineFirst, recentContact, memberCountDescending,
    managedFirst };

QString toString(ContactsTab tab);
QString toString(ContactSortMode mode);
// The mode whose name is exactly `name` (case-sensitive); none otherwise.
std::optional<ContactSortMode> contactSortModeFromString(const QString& name);
// The sort menu's label ("Gần đây", "Tên A→Z", ...).
QString contactSortModeLabel(ContactSortMode mode);
// The modes a tab offers, in menu order.
const QList<ContactSortMode>& allowedSortModes(ContactsTab tab);
bool isSortModeAllowed(ContactsTab tab, ContactSortMode mode);
// `nameAscending` for the directory, `recent` for the chat tabs.
ContactSortMode defaultSortMode(ContactsTab tab);

// The presence values the sorters read, by user id.
using PresenceByUserId = QHash<QString, PresencePresentation>;

// online 0, away 1, offline 2, anything else and no value 3.
int presenceRank(const std::optional<PresencePresentation>& presence);

// The list orders of the Contacts tabs. Every function returns a new list and leaves its input alone; sorting
// modes are total (ties fall back to the folded name, then the id), partitions keep the input order.
//   direct:  recent (input order), unreadFirst (unread rooms first), nameAscending, onlineFirst (the peer's
//            presence rank, then the name); other modes keep the input order.
//   groups:  recent, unreadFirst, nameAscending, memberCountDescending (known counts first, larger first),
//            managedFirst (own power level 50 or more first); other modes keep the input order.
//   contacts: onlineFirst (presence rank, then the name), recentContact (a direct room before none, a room with a
//            last-message time before one without, later times first, then the name); else by name.
RoomInfoList sortDirectRooms(const RoomInfoList& rooms, ContactSortMode mode, const PresenceByUserId& presence = {});
RoomInfoList sortGroupRooms(const RoomInfoList& rooms, ContactSortMode mode);
QList<ContactEntry> sortContacts(const QList<ContactEntry>& contacts, ContactSortMode mode,
    const PresenceByUserId& presence = {}, const RoomInfoList& directRooms = {});

// The contacts' orders over keys read once per list: the name order is sorted on first use and each contact's
// direct room and its last-message time are read on the first recent-contact order, then kept, so that another
// mode over the same contacts and rooms only regroups or sorts integers. Orders as sortContacts does.
class ContactSortKeys
{
public:
    ContactSortKeys() = default;
    ContactSortKeys(QList<ContactEntry> contacts, RoomInfoList directRooms);

    // Whether these keys were read from exactly these contacts (the same shared list) and rooms (the same records).
    bool readFrom(const QList<ContactEntry>& contacts, const RoomInfoList& directRooms) const;
    QList<ContactEntry> sorted(ContactSortMode mode, const PresenceByUserId& presence = {}) const;

private:
    struct Recency
    {
        // 2: a room with a time, 1: a room without one, 0: no room.
        int tier = 0;
        qint64 time = 0;
    };

    const std::vector<qsizetype>& nameOrder() const;
    const std::vector<Recency>& recency() const;

    QList<ContactEntry> contacts_;
    RoomInfoList directRooms_;
    mutable std::optional<std::vector<qsizetype>> nameOrder_;
    mutable std::optional<std::vector<Recency>> recency_;
};

// The contacts whose search key holds the folded, trimmed query, in input order; a blank query keeps all.
QList<ContactEntry> filterContacts(const QList<ContactEntry>& contacts, const QString& query);

// A callback scheduled for later; cancel() stops it (after it ran, it does nothing).
class ContactListScheduledTask
{
public:
    virtual ~ContactListScheduledTask() = default;
    virtual void cancel() = 0;
};

// Where the online-first lists schedule their re-sort; tests hand their own clock.
class ContactListScheduler
{
public:
    virtual ~ContactListScheduler() = default;
    virtual std::unique_ptr<ContactListScheduledTask> schedule(std::chrono::milliseconds delay,
        std::function<void()> callback) = 0;
};

// A one-shot QTimer per task, on the calling thread's event loop.
class TimerContactListScheduler final : public ContactListScheduler
{
public:
    std::unique_ptr<ContactListScheduledTask> schedule(std::chrono::milliseconds delay,
        std::function<void()> callback) override;
};

// What both online-first lists share: the listed users' presence changes, each postponing one re-sort 500 ms
// later, so a burst gives one re-sort after it pauses. Changes of users who are not listed are ignored.
class OnlineFirstResorts
{
public:
    static constexpr std::chrono::milliseconds kResortDelay{500};

    OnlineFirstResorts(QObject* context, MatrixPresenceRepository* repository, QSet<QString> watched,
        std::shared_ptr<ContactListScheduler> scheduler, std::function<void()> resort);
    ~OnlineFirstResorts();
    OnlineFirstResorts(const OnlineFirstResorts&) = delete;
    OnlineFirstResorts& operator=(const OnlineFirstResorts&) = delete;

    // Drops the pending re-sort and stops listening.
    void cancel();
    // The repository's cached presence of every listed user that has one (nothing is fetched).
    PresenceByUserId snapshot() const;

private:
    void presenceChanged(const QString& userId);

    QPointer<MatrixPresenceRepository> repository_;
    QSet<QString> watched_;
    std::shared_ptr<ContactListScheduler> scheduler_;
    std::function<void()> resort_;
    std::unique_ptr<ContactListScheduledTask> pending_;
    QMetaObject::Connection changes_;
};

// A list kept in online-first order while the presence of its users changes: the first order is taken at once
// from the repository's cached values, then one re-sort follows each burst of changes (OnlineFirstResorts).
// cancel() (or destruction) drops the pending re-sort and stops listening. Without a repository the list stays
// in name order with every entry at rank 3.
class OnlineFirstContactsStream final : public platform::state::StateHolder<QList<ContactEntry>>
{
public:
    static constexpr std::chrono::milliseconds kResortDelay = OnlineFirstResorts::kResortDelay;

    OnlineFirstContactsStream(MatrixPresenceRepository* repository, QList<ContactEntry> contacts,
        std::shared_ptr<ContactListScheduler> scheduler = nullptr);

    void cancel() { resorts_.cancel(); }
    // How many times the list was sorted (the first order included).
    int sortCount() const { return sortCount_; }

private:
    void resort();

    QList<ContactEntry> contacts_;
    int sortCount_ = 0;
    OnlineFirstResorts resorts_;
};

// The same for direct-chat rooms, watching their peers.
class OnlineFirstDirectRoomsStream final : public platform::state::StateHolder<RoomInfoList>
{
public:
    static constexpr std::chrono::milliseconds kResortDelay = OnlineFirstResorts::kResortDelay;

    OnlineFirstDirectRoomsStream(MatrixPresenceRepository* repository, RoomInfoList rooms,
        std::shared_ptr<ContactListScheduler> scheduler = nullptr);

    void cancel() { resorts_.cancel(); }
    int sortCount() const { return sortCount_; }

private:
    void resort();

    RoomInfoList rooms_;
    int sortCount_ = 0;
    OnlineFirstResorts resorts_;
};

// The family keys: a list is the same key only as the very same list (its shared data), so a caller that keeps
// passing one list keeps one stream.
struct ContactListKey
{
    QList<ContactEntry> contacts;
    friend bool operator<(const ContactListKey& a, const ContactListKey& b)
    {
        return std::less<const ContactEntry*>()(a.contacts.constData(), b.contacts.constData());
    }
};
struct RoomListKey
{
    RoomInfoList rooms;
    friend bool operator<(const RoomListKey& a, const RoomListKey& b)
    {
        return std::less<const void*>()(&a.rooms.records(), &b.rooms.records());
    }
};

// Over the session's presence repository; rebuilt for a new repository, disposed when nobody watches.
extern const platform::state::Family<platform::state::NotifierProvider<OnlineFirstContactsStream>, ContactListKey>
    debouncedOnlineFirstContactsProvider;
extern const platform::state::Family<platform::state::NotifierProvider<OnlineFirstDirectRoomsStream>, RoomListKey>
    debouncedOnlineFirstDirectRoomsProvider;

} // namespace zv
