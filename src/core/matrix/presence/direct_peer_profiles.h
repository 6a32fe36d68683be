#pragma once

#include "core/matrix/presence/next_turn_once.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/sync_services.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

// The usable names and pictures of direct-chat peers of one signed-in client: looked up when a peer's row
// becomes visible (newest first, 4 at once, from the next event-loop turn on), learnt from member state, and
// not asked again for 60 s after a lookup without a usable name.
class DirectPeerProfileRepositoryImpl final : public DirectPeerProfileRepository
{
    Q_OBJECT

public:
    using ProfileLoader = std::function<QCoro::Task<DirectPeerProfile>(QString userId)>;

    static constexpr int kLookupSlots = 4;
    static constexpr std::chrono::milliseconds kBlockFor{60'000};

    DirectPeerProfileRepositoryImpl(ProfileLoader loader, std::function<bool()> isOnline,
        std::shared_ptr<RoomServiceClock> clock);
    ~DirectPeerProfileRepositoryImpl() override;

    // The repository of a client: its profile lookup, the connectivity service as the online test.
    static std::unique_ptr<DirectPeerProfileRepositoryImpl> fromMatrixClient(matrix::Client& client,
        std::shared_ptr<RoomServiceClock> clock);

    std::optional<DirectPeerProfile> cached(const QString& userId) const override;
    QCoro::Task<DirectPeerProfile> requestVisible(QString userId) override;
    void ingestMemberIdentity(const QString& userId, const DirectPeerProfile& profile) override;
    void clear() override;

    int revision() const { return revision_; }

    // Starts with "@" and has at least one more character.
    static bool isUsableUserId(const QString& userId);

    // One user's lookup, shared by every caller until it completes.
    struct Request;

private:
    void drain();
    QCoro::Task<void> run(std::shared_ptr<Request> request);
    void bumpRevision();

    ProfileLoader loader_;
    std::function<bool()> isOnline_;
    std::shared_ptr<RoomServiceClock> clock_;
    QHash<QString, DirectPeerProfile> profiles_;
    QHash<QString, QDateTime> blocked_;
    QHash<QString, std::shared_ptr<Request>> pending_;
    QList<std::shared_ptr<Request>> queue_;
    int running_ = 0;
    NextTurnOnce drainNextTurn_{this, [this] { drain(); }};
    quint64 generation_ = 0;
    int revision_ = 0;
};

// Binds one direct-peer profile repository to the Matrix service's current client.
class DirectPeerProfileSessionImpl final : public DirectPeerProfileSession
{
    Q_OBJECT

public:
    explicit DirectPeerProfileSessionImpl(std::shared_ptr<RoomServiceClock> clock = nullptr);
    ~DirectPeerProfileSessionImpl() override;

    DirectPeerProfileRepository* repository() const override { return repository_.get(); }
    int revision() const override { return revision_; }
    void reset() override;
    DirectPeerProfileRepository* repositoryFor(matrix::Client* client) override;

private:
    void dropRepository();

    std::shared_ptr<RoomServiceClock> clock_;
    matrix::Client* client_ = nullptr;
    std::unique_ptr<DirectPeerProfileRepositoryImpl> repository_;
    int revision_ = 0;
};

} // namespace zv
