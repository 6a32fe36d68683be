#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include "platform/async/shared_task.h"
#include "platform/matrix/model/event.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
class Room;
}

namespace zv {

class MatrixRoomServiceImpl;

// One page of a room's thread list: the thread roots as the server sent them (its order), and the token of
// the next page (none on the last page).
struct MatrixThreadsPage
{
    std::vector<nlohmann::json> threads;
    std::optional<QString> nextBatch;
};

// The threads of the room service: a room's thread list paged from the server (30 roots a page, optionally
// only the threads the user took part in), a thread's replies paged newest first (100 a page) with its root,
// and the replies and attachments sent into a thread.
//
// What the pages bring is kept in memory only, never written anywhere in the clear: the roots, the merged
// reply list of each thread, every thread message of a room (dropped with the room's timeline), the
// participated threads, the paging tokens and the threads whose root could not be read. An event is read from
// the store first, else taken as the server sent it, and an encrypted one decrypted in memory (a page's replies in
// one batch, a thread list's roots at most four at a time); only the server's copy of an event the store did not
// hold is kept, outside the room's timeline order, for later lookups. Each page re-emits the room's timeline so
// that summaries and thread panes follow.
//
// Every page captures the client, the Matrix session generation and the room service's generation when it
// starts and drops its result when any of them moved. The service owns it (MatrixRoomServiceImpl::threads());
// every account reset empties it. Main thread only.
class RoomThreads : public QObject
{
    Q_OBJECT

public:
    static constexpr int kThreadPageSize = 30;
    static constexpr int kReplyPageSize = 100;

    explicit RoomThreads(MatrixRoomServiceImpl& service);
    ~RoomThreads() override;

    // -- pages --
    // One page of the room's thread list from `from` (none: the first page). Identical calls while one is
    // pending share it. The empty page when the room is unknown or the session changed; throws
    // MatrixServiceError "Matrix client not initialized" without a client, and the server's failure.
    QCoro::Task<MatrixThreadsPage> fetchRoomThreadProjectionPage(QString roomId, std::optional<QString> from,
        bool participatedOnly = false);
    // The thread's root and its newest replies (with loadMore, the next older page after the stored token;
    // nothing is asked when there is none). True when the root or at least one shown reply was loaded; every
    // failure gives false and leaves the caches as they were.
    QCoro::Task<bool> fetchThreadRepliesPage(QString roomId, QString threadRootId, bool loadMore = false);

    // -- what the pages left --
    // The thread's replies in timeline order (oldest first, messages in flight last); empty when none.
    std::vector<TimelineMessage> getThreadReplies(const QString& threadRootId) const;
    std::optional<TimelineMessage> getThreadRoot(const QString& threadRootId) const;
    // The token of the thread's older replies; none also when there are no more pages.
    std::optional<QString> getThreadRepliesNextBatch(const QString& roomId, const QString& threadRootId) const;
    bool hasThreadRootFetchFailure(const QString& roomId, const QString& threadRootId) const;
    QSet<QString> getParticipatedThreadIds(const QString& roomId) const;
    // Every thread message of the room the pages brought: roots, their latest replies and loaded replies.
    std::vector<TimelineMessage> getCachedThreadMessages(const QString& roomId) const;

    // -- sends --
    // A text reply in the thread, through the echo-first send path (one send per room, 30 s, the echo callback).
    // Answers `replyTo` when given (checked as a reply target first), else the root. Throws
    // MessageSendException (PEER_INACTIVE, ROOM_NOT_FOUND, INVALID_REPLY, SEND_PENDING, SEND_TIMEOUT,
    // SEND_RETURNED_NULL, or a worded failure without code).
    QCoro::Task<QString> sendThreadReply(QString roomId, QString threadRootId, QString text,
        std::optional<QString> replyTo = std::nullopt, std::function<void()> onEcho = {});
    // An attachment in the thread, answering the root; its kind follows the MIME type (none: a PNG image). An
    // empty caption sends no body of its own. Throws MessageSendException ROOM_NOT_FOUND or SEND_RETURNED_NULL,
    // and the send's own failure unchanged.
    QCoro::Task<QString> sendThreadImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString roomId, QString threadRootId, std::optional<QString> mimeType = std::nullopt);
    // The m.relates_to of a thread event: the thread of the root, answering `replyTo` (falling back to the root
    // when it is none or the root itself).
    static nlohmann::ordered_json threadRelation(const QString& threadRootId, const std::optional<QString>& replyTo);

    // -- lifecycle --
    // The room's timeline was disposed: its thread messages go.
    void dropRoom(const QString& roomId);
    // Account reset: everything goes.
    void reset();

private:
    // What a page captured when it started.
    struct Scope
    {
        matrix::Client* client = nullptr;
        QPointer<matrix::Client> clientAlive;
        qint64 sessionGeneration = 0;
        quint64 roomGeneration = 0;
    };
    struct PageAccumulator;
    struct PageRequest
    {
        quint64 id = 0;
        platform::async::SharedTask<MatrixThreadsPage> result;
    };

    Scope captureScope() const;
    bool isCurrent(const Scope& scope) const;
    // The event as the account reads it: the store's copy, else the server's; decrypted in memory when it is
    // encrypted and the keys are here. The server's copy of an event the store lacked is kept detached (as sent).
    // None when the session changed or the event has no id.
    // The server's copies to keep are added to `toKeep`; keepServerCopies writes them in one go.
    std::optional<matrix::Event> hydrateThreadEvent(const Scope& scope, const QString& roomId,
        const nlohmann::json& serverEvent, std::vector<nlohmann::json>& toKeep) const;
    // The same for many events: the store read for each first, then one decryption of all that need it.
    std::vector<std::optional<matrix::Event>> hydrateThreadEvents(const Scope& scope, const QString& roomId,
        const std::vector<const nlohmann::json*>& serverEvents, std::vector<nlohmann::json>& toKeep) const;
    void keepServerCopies(const Scope& scope, const QString& roomId, const std::vector<nlohmann::json>& copies) const;
    TimelineMessage messageOf(const matrix::Event& event, const QString& roomId) const;
    QCoro::Task<MatrixThreadsPage> runPageRequest(QString roomId, std::optional<QString> from, bool participatedOnly,
        QString key, quint64 id);
    QCoro::Task<MatrixThreadsPage> loadThreadsPage(QString roomId, std::optional<QString> from, bool participatedOnly);
    QCoro::Task<std::optional<bool>> projectRoot(Scope scope, QString roomId, nlohmann::json root,
        bool participatedOnly, std::shared_ptr<PageAccumulator> page);
    QCoro::Task<bool> loadReplies(QString roomId, QString threadRootId, bool loadMore);
    // Merges the replies (each with its event's origin_server_ts) into the thread's list: one message per event
    // id (a later copy takes the earlier one's place), then in timeline order.
    void mergeReplies(const QString& roomId, const QString& threadRootId,
        std::vector<std::pair<TimelineMessage, qint64>> replies);

    // A thread's replies in timeline order, with the order key of each (read once: reading a local time is
    // costly) and their event ids.
    struct ThreadReplies
    {
        std::vector<TimelineMessage> messages;
        std::vector<std::pair<bool, qint64>> keys;
        QSet<QString> ids;
    };

    MatrixRoomServiceImpl& service_;
    QHash<QString, TimelineMessage> threadRootCache_;
    QHash<QString, ThreadReplies> threadReplyCache_;
    QHash<QString, QHash<QString, TimelineMessage>> roomThreadMessages_;
    QHash<QString, QSet<QString>> participatedThreadIds_;
    QHash<QString, std::optional<QString>> threadReplyNextBatch_;
    QHash<QString, QSet<QString>> threadReplyUsedTokens_;
    QSet<QString> threadRootFetchFailures_;
    QHash<QString, PageRequest> threadPageRequests_;
    quint64 nextPageRequest_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
