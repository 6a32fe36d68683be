#pragma once

#include "platform/async/shared_task.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/member.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

namespace matrix {

class Api;
class MatrixStore;
class RoomList;
struct RoomContext;

// The event of that id in a room: the stored copy, else the server's (GET /rooms/{id}/event/{eventId}, not
// stored), decrypted in memory through `context` when it is encrypted. Nothing when the server does not know it
// or will not show it; other failures throw. api may be null (then only the store answers); store must outlive
// the call; context may be null (encrypted events stay encrypted).
QCoro::Task<std::optional<Event>> findEvent(MatrixStore* store, std::shared_ptr<Api> api, QString roomId,
    QString eventId, std::shared_ptr<const RoomContext> context = nullptr);

// Fetches from the server what a room's sync leaves out, stores it and updates the in-memory room: the members
// that lazy loading skipped, and the room's last event after a gap. Callers asking for a room while a fetch for
// it runs share that fetch. Use on one thread; store and rooms must outlive the loader.
class RoomLoader
{
public:
    // The whole of one last-event refresh, and how far back it pages.
    static constexpr std::chrono::seconds kLastEventTimeout{10};
    static constexpr int kLastEventPageSize = 20;
    static constexpr int kLastEventPages = 5;

    RoomLoader(MatrixStore& store, std::shared_ptr<Api> api, RoomList& rooms);
    ~RoomLoader();

    RoomLoader(const RoomLoader&) = delete;
    RoomLoader& operator=(const RoomLoader&) = delete;

    // Makes every member of the room known: when the room does not hold all of its m.room.member state yet,
    // GET /rooms/{id}/members, stored, and the type marked loaded. Throws std::invalid_argument for an unknown
    // room, and what the server or the network threw.
    QCoro::Task<void> loadMembers(QString roomId);
    // The room's joined, invited and knocking members, all of them (loadMembers first).
    QCoro::Task<std::vector<Member>> requestParticipants(QString roomId);

    // Whether an event of the room's last-event types may stand for the room all the same (a caller that shows
    // only some messages of a type passes its own test).
    using LastEventTest = std::function<bool(const Event&)>;

    // Replaces the refreshing placeholder of a room's last event (see Room::markLastEventRefreshing): pages
    // back through the history before the stored events, storing each page, until an event of the room's
    // last-event types that `accepts` (when given) takes turns up. Gives the room's last event afterwards; a
    // room that is not refreshing keeps its own. The placeholder stays when the server fails (the error is
    // thrown) or kLastEventTimeout passes; a room without such an event in its history, or in kLastEventPages
    // pages of it, ends with none. A refresh already running for the room is joined, with the test it was
    // started with.
    QCoro::Task<std::optional<Event>> refreshLastEvent(QString roomId, LastEventTest accepts = {});

private:
    struct Life {
        bool alive = true;
    };

    QCoro::Task<void> fetchMembers(QString roomId);
    QCoro::Task<void> fetchLastEvent(QString roomId, LastEventTest accepts);

    MatrixStore& store_;
    std::shared_ptr<Api> api_;
    RoomList& rooms_;
    QHash<QString, zv::platform::async::SharedTask<void>> memberFetches_;
    QHash<QString, zv::platform::async::SharedTask<void>> lastEventFetches_;
    std::shared_ptr<Life> life_;
};

} // namespace matrix
