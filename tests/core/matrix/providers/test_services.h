#pragma once

// Presence and member-snapshot services of the sync subsystem as the tests script them.

#include "core/matrix/providers/session_services.h"

#include <QCoro/QCoroTimer>

#include <QHash>
#include <QSet>

#include <chrono>

namespace zv::test {

class TestPresenceRepository final : public MatrixPresenceRepository
{
public:
    std::optional<PresencePresentation> cached(const QString& userId) const override
    {
        const auto it = published.find(userId);
        if (it == published.end())
            return std::nullopt;
        return *it;
    }
    bool isFresh(const QString& userId) const override { return fresh.contains(userId); }
    void prefetch(const QString& userId) override { prefetched.append(userId); }
    QCoro::Task<PresencePresentation> refresh(QString userId, bool) override
    {
        co_await QCoro::sleepFor(refreshDelay);
        const PresencePresentation answer = fetchAnswer;
        publish(userId, answer);
        co_return answer;
    }

    void publish(const QString& userId, const PresencePresentation& presentation)
    {
        published.insert(userId, presentation);
        fresh.insert(userId);
        emit changed(userId);
    }

    QHash<QString, PresencePresentation> published;
    QSet<QString> fresh;
    QStringList prefetched;
    PresencePresentation fetchAnswer = PresencePresentation::online();
    std::chrono::milliseconds refreshDelay{0};
};

class TestPresenceSession final : public MatrixPresenceSession
{
public:
    MatrixPresenceRepository* repository() const override { return current; }
    int revision() const override { return revision_; }

    void replace(MatrixPresenceRepository* next)
    {
        current = next;
        ++revision_;
        emit changed();
    }

    MatrixPresenceRepository* current = nullptr;

private:
    int revision_ = 0;
};

class TestSnapshotStore final : public RoomMembersSnapshotStore
{
public:
    std::optional<RoomMembersSnapshot> peek(const QString& roomId) const override
    {
        const auto it = snapshots.find(roomId);
        if (it == snapshots.end())
            return std::nullopt;
        return *it;
    }
    QCoro::Task<RoomMembersSnapshot> ensureFullMembers(QString roomId) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        RoomMembersSnapshot full = fullLists.value(roomId);
        full.complete = true;
        snapshots.insert(roomId, full);
        emit changed();
        co_return full;
    }

    QHash<QString, RoomMembersSnapshot> snapshots;
    QHash<QString, RoomMembersSnapshot> fullLists;
};

} // namespace zv::test
