#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

// The ticket of one device-list load: which client object it was loaded for, that client's user, device and
// homeserver at the time, and the load's generation. Client is the Matrix client type; it offers accessToken(),
// userId(), deviceId() and homeserver().
template <class Client>
struct SessionRemovalSnapshotOwner {
    const Client* client = nullptr;
    QString userId;
    QString deviceId;
    QUrl homeserver;
    quint64 generation = 0;

    // The very client object of the ticket, still holding an access token and still signed in as the same
    // user, device and homeserver (all three known).
    bool matches(const Client& current) const
    {
        return &current == client && !current.accessToken().isEmpty() && !userId.isEmpty() && !deviceId.isEmpty()
            && !homeserver.isEmpty() && current.userId() == userId && current.deviceId() == deviceId
            && current.homeserver() == homeserver;
    }

    friend bool operator==(const SessionRemovalSnapshotOwner&, const SessionRemovalSnapshotOwner&) = default;
};

// Keeps the session-management screen's device list tied to the session it was loaded for: a list loaded for
// another client object, user, device or homeserver, after a newer load began, or after the client lost its
// access token is never published or acted on. One per screen; main thread only.
template <class Device, class Client>
class SessionRemovalSnapshotStore
{
public:
    using Owner = SessionRemovalSnapshotOwner<Client>;

    // Before a device list is loaded: a new ticket; the published list, its owner and the selection are cleared.
    Owner begin(const Client& client)
    {
        devices_.reset();
        publishedOwner_.reset();
        selectedIds_.clear();
        ++generation_;
        return Owner{&client, client.userId(), client.deviceId(), client.homeserver(), generation_};
    }

    // Stores a copy of the list when the ticket is still accepted.
    bool publish(const Owner& owner, const Client& client, std::vector<Device> devices)
    {
        if (!accepts(owner, client))
            return false;
        devices_ = std::make_shared<const std::vector<Device>>(std::move(devices));
        publishedOwner_ = owner;
        return true;
    }

    // The ticket is of the latest load and still matches the client.
    bool accepts(const Owner& owner, const Client& client) const
    {
        return owner.generation == generation_ && owner.matches(client);
    }

    // The ticket is the one whose list is published, and is still accepted.
    bool isCurrent(const Owner& owner, const Client& client) const
    {
        return publishedOwner_ && *publishedOwner_ == owner && accepts(owner, client);
    }

    // The published list, or null.
    std::shared_ptr<const std::vector<Device>> devices() const { return devices_; }
    const std::optional<Owner>& publishedOwner() const { return publishedOwner_; }
    quint64 generation() const { return generation_; }

    QSet<QString>& selectedIds() { return selectedIds_; }
    const QSet<QString>& selectedIds() const { return selectedIds_; }

private:
    std::shared_ptr<const std::vector<Device>> devices_;
    QSet<QString> selectedIds_;
    quint64 generation_ = 0;
    std::optional<Owner> publishedOwner_;
};

} // namespace zv
