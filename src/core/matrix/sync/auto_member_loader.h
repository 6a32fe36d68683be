#pragma once

#include "core/matrix/room_members.h"
#include "core/matrix/rooms/room_service_clock.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>

namespace zv {

// Loads the full member lists of the rooms the user has open, at most two at a time, the latest request
// first. Requests made in one event-loop turn are queued before any starts, so a burst is served newest first.
// A room whose load failed is not loaded again by the same loader.
class QueuedAutoMemberLoader final : public AutoMemberLoader
{
public:
    static constexpr int kMaxRunning = 2;

    // The clock must outlive the loader.
    QueuedAutoMemberLoader(EnsureFullMembers ensure, RoomServiceClock& clock, QObject* parent = nullptr);
    ~QueuedAutoMemberLoader() override;

    void schedule(const QString& roomId, const std::optional<RoomMembersSnapshot>& snapshot) override;
    void cancel(const QString& roomId) override;
    std::optional<AutoMemberLoadState> stateFor(const QString& roomId) const override;
    // Drops every request and state; nothing runs or notifies afterwards.
    void dispose();

private:
    struct ScheduledLoad
    {
        QString roomId;
        bool cancelled = false;
    };

    void drainSoon();
    void drain();
    QCoro::Task<void> run(std::shared_ptr<ScheduledLoad> load);

    EnsureFullMembers ensure_;
    RoomServiceClock& clock_;
    std::deque<std::shared_ptr<ScheduledLoad>> queue_;
    QHash<QString, std::shared_ptr<ScheduledLoad>> registered_;
    QHash<QString, AutoMemberLoadState> states_;
    QSet<QString> failed_;
    int running_ = 0;
    bool disposed_ = false;
    std::unique_ptr<RoomServiceTimer> drainTimer_;
};

} // namespace zv
