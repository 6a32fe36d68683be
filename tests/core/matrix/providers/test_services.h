#pragma once

// The services of the sync and room subsystems as the tests script them.

#include "core/matrix/room_members.h"
#include "core/matrix/room_service.h"
#include "core/matrix/sliding_room_list.h"
#include "core/matrix/sync_services.h"

#include <QCoro/QCoroTimer>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <stdexcept>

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
    QCoro::Task<void> refreshWatched() override { co_return; }
    std::unique_ptr<PresenceWatch> watch(const QString&) override { return std::make_unique<PresenceWatch>(nullptr); }
    void ingest(const QString& userId, const PresencePresentation& presentation) override
    {
        publish(userId, presentation);
    }
    void clear() override
    {
        published.clear();
        fresh.clear();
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
    void reset() override { replace(nullptr); }
    void attachSync(matrix::Client*) override {}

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
    void scheduleMarkStale(const QString& roomId) override { staleMarks.append(roomId); }
    void clear() override
    {
        ++clears;
        snapshots.clear();
        emit changed();
    }

    QStringList staleMarks;
    QHash<QString, RoomMembersSnapshot> snapshots;
    QHash<QString, RoomMembersSnapshot> fullLists;
    int clears = 0;
};

class TestPeerRepository final : public DirectPeerProfileRepository
{
public:
    std::optional<DirectPeerProfile> cached(const QString&) const override { return std::nullopt; }
    QCoro::Task<DirectPeerProfile> requestVisible(QString) override { co_return DirectPeerProfile{}; }
    void clear() override {}
};

class TestPeerSession final : public DirectPeerProfileSession
{
public:
    DirectPeerProfileRepository* repository() const override { return current; }
    int revision() const override { return revision_; }
    void reset() override { replace(nullptr); }
    DirectPeerProfileRepository* repositoryFor(matrix::Client*) override { return current; }

    void replace(DirectPeerProfileRepository* next)
    {
        current = next;
        ++revision_;
        emit changed();
    }

    DirectPeerProfileRepository* current = nullptr;

private:
    int revision_ = 0;
};

// A room service whose lists the test sets; sorting puts the rooms in reverse order of their ids, so that
// a sorted list is told apart from the service's own.
class TestRoomService final : public MatrixRoomService
{
public:
    std::vector<RoomInfo> getRooms() const override { return rooms; }
    std::optional<RoomInfo> getRoomInfoById(const QString& roomId) const override
    {
        for (const RoomInfo& room : rooms)
            if (room.roomId == roomId)
                return room;
        return std::nullopt;
    }
    std::shared_ptr<matrix::Room> getRoomById(const QString& roomId) const override
    {
        if (throwOnRoom)
            throw std::runtime_error("room object unavailable");
        return roomObjects.value(roomId);
    }
    void ensureRoomListListening() override { ++listening; }
    std::vector<RoomInfo> sortRooms(std::vector<RoomInfo> list, const ChatRoomSortOptions& options) const override
    {
        lastSortMode = options.mode;
        std::sort(list.begin(), list.end(), [](const RoomInfo& a, const RoomInfo& b) { return a.roomId > b.roomId; });
        return list;
    }
    ChatRoomSortOptions sortOptions() const override { return options; }
    void setSortOptions(const ChatRoomSortOptions& next, bool) override { options = next; }
    std::vector<StarredMessage> starredMessages() const override { return starred; }
    std::vector<StarredMessage> getStarredMessagesInRoom(const QString& roomId) const override
    {
        std::vector<StarredMessage> inRoom;
        for (const StarredMessage& message : starred)
            if (message.roomId == roomId)
                inRoom.push_back(message);
        return inRoom;
    }
    QStringList pinnedEventIds(const QString& roomId) const override { return pinned.value(roomId); }
    void resetForNewAccount(bool) override {}
    QCoro::Task<QString> getOrCreateSelfChatRoom() override
    {
        if (selfChatRoomId.isEmpty())
            throw std::runtime_error("Matrix client not initialized");
        co_return selfChatRoomId;
    }

    void emitRooms(std::vector<RoomInfo> next)
    {
        rooms = std::move(next);
        emit roomListEmitted(rooms);
    }
    void pin(const QString& roomId, QStringList ids)
    {
        pinned.insert(roomId, ids);
        emit pinnedEventIdsChanged(roomId, ids);
    }
    void star(std::vector<StarredMessage> next)
    {
        starred = std::move(next);
        emit starredMessagesChanged(starred);
    }

    std::vector<RoomInfo> rooms;
    ChatRoomSortOptions options;
    std::vector<StarredMessage> starred;
    QHash<QString, QStringList> pinned;
    // The personal room the fake hands out; empty: it fails as when nobody is signed in.
    QString selfChatRoomId;
    QHash<QString, std::shared_ptr<matrix::Room>> roomObjects;
    bool throwOnRoom = false;
    int listening = 0;
    mutable std::optional<ChatRoomSortMode> lastSortMode;
};

class TestMemberLoader final : public AutoMemberLoader
{
public:
    explicit TestMemberLoader(EnsureFullMembers ensure) : ensure(std::move(ensure)) {}
    void schedule(const QString& roomId, const std::optional<RoomMembersSnapshot>&) override { scheduled.append(roomId); }
    void cancel(const QString& roomId) override { states.remove(roomId); }
    std::optional<AutoMemberLoadState> stateFor(const QString& roomId) const override
    {
        const auto it = states.find(roomId);
        if (it == states.end())
            return std::nullopt;
        return *it;
    }
    void mark(const QString& roomId, AutoMemberLoadState state)
    {
        states.insert(roomId, state);
        emit changed();
    }

    EnsureFullMembers ensure;
    QStringList scheduled;
    QHash<QString, AutoMemberLoadState> states;
};

// A fast room list that puts one placeholder row in front of the real rooms until it fails.
class TestSlidingController final : public SlidingRoomListController
{
public:
    explicit TestSlidingController(SlidingSyncFetch fetch) : fetch(std::move(fetch)) {}
    const SlidingRoomListState& state() const override { return current; }
    bool hasMore() const override { return false; }
    void loadNextPage() override {}
    void loadInitial() override
    {
        ++initialLoads;
        current.loading = true;
        emit changed();
    }
    std::vector<SlidingRoomListItem> mergeSdkRooms(const RoomInfoList& sorted,
        const std::function<bool(const QString&)>&, bool unreadFirst) const override
    {
        lastUnreadFirst = unreadFirst;
        std::vector<SlidingRoomListItem> rows{SlidingRoomListItem{u"!placeholder:x"_qs, nullptr}};
        for (const RoomInfo& room : sorted)
            rows.push_back(SlidingRoomListItem::fromRoomInfo(room));
        return rows;
    }
    void fail()
    {
        current.failed = true;
        emit changed();
    }

    SlidingSyncFetch fetch;
    SlidingRoomListState current;
    int initialLoads = 0;
    mutable std::optional<bool> lastUnreadFirst;
};

} // namespace zv::test
