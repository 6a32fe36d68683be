#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
class Event;
class Room;
}

namespace zv {

// One found message.
struct MessageSearchHit
{
    QString roomId;
    QString eventId;                     // the base message's id, also when the text comes from an edit
    QString senderName;
    QString body;                        // the text that matched: the newest edit's when edited, trimmed
    qint64 timestamp = 0;                // origin_server_ts of the base message
    std::optional<QString> threadRootId; // when the base message is in a thread
    QString roomName;

    friend bool operator==(const MessageSearchHit&, const MessageSearchHit&) = default;
};

class MessageSearchService;
struct MessageSearchRoomScan;

// Where a room search stands between two searchRoom calls. Opaque to callers: they hand back the one a page
// gave them. Once released (the search ended, the caller released it or the service went) it is never used again.
class MessageSearchContinuation
{
public:
    ~MessageSearchContinuation();

private:
    friend class MessageSearchService;
    MessageSearchContinuation() = default;

    const MessageSearchService* owner = nullptr;
    std::unique_ptr<MessageSearchRoomScan> scan;
    std::optional<QString> token;
    bool released = false;
};

// One searchRoom answer.
struct MessageSearchPage
{
    std::shared_ptr<MessageSearchContinuation> continuation; // none when done or cancelled
    QList<MessageSearchHit> hits;                             // every hit so far, newest first
    std::optional<QString> nextToken;
    std::optional<qint64> oldestScanned;
    bool done = false;
    bool cancelled = false;
};

// One searchAllRooms answer.
struct MessageSearchResult
{
    QList<MessageSearchHit> hits; // newest first, at most the limit
    bool partial = false;         // a room was not read to its start, or hits were cut at the limit
    bool cancelled = false;
};

// Finds messages containing a query, accent- and case-insensitively, without any server-side search: in the
// events the client's store holds (encrypted ones opened only with keys already on the device, edits applied,
// redactions honoured) and, for one room, in the room's server history a page per call. Nothing it reads or
// decrypts is written anywhere; all of it lives in memory until the search ends.
//
// A search stops (cancelled, no hits) when the service is disposed, when the session test reports a change of
// session, or when the caller's cancellation test says so. The service disposes itself when the client leaves
// the logged-in state. Main thread only; the client must outlive the service or log out first.
class MessageSearchService : public QObject
{
    Q_OBJECT

public:
    using CancellationTest = std::function<bool()>;

    static constexpr int kServerPageSize = 200;
    static constexpr int kLocalPageSize = 200;
    static constexpr int kAllRoomsEventCap = 2000;
    // The longest the search of all rooms works on before it lets the event loop turn.
    static constexpr qint64 kAllRoomsSliceMs = 8;

    // sessionChanged: true once the session the service was made for is gone.
    MessageSearchService(matrix::Client& client, std::function<bool()> sessionChanged, QObject* parent = nullptr);
    ~MessageSearchService() override;

    // The trimmed query when it has at least 2 characters.
    static std::optional<QString> normalizeQuery(const QString& text);

    // Every joined room's local events (at most 2000 per room).
    QCoro::Task<MessageSearchResult> searchAllRooms(CancellationTest isCancelled, int limit, QString query);
    // One room: its local events on the first call, then a page of server history per call. Throws
    // std::invalid_argument for a continuation of another search and for a token without a continuation, and
    // what the history request threw (the continuation stays usable).
    QCoro::Task<MessageSearchPage> searchRoom(QString roomId, QString query,
        std::shared_ptr<MessageSearchContinuation> continuation = {}, std::optional<QString> fromToken = {},
        CancellationTest isCancelled = {});
    // Ends a room search early; a continuation of another service, or none, is ignored.
    void releaseContinuation(const std::shared_ptr<MessageSearchContinuation>& continuation);
    void dispose();
    bool isDisposed() const { return disposed_; }

private:
    enum class LocalScanEnd { complete, capped, incomplete, cancelled };

    bool isCancelled(const CancellationTest& callerTest) const;
    QCoro::Task<LocalScanEnd> scanLocal(MessageSearchRoomScan& scan, std::optional<int> cap,
        CancellationTest callerTest);
    // Adds an event to the scan, its edited base message first when the store holds it. False when cancelled.
    bool consider(MessageSearchRoomScan& scan, const matrix::Event& event, const CancellationTest& callerTest);
    matrix::Event decryptLocally(const matrix::Event& event) const;
    MessageSearchPage publish(const std::shared_ptr<MessageSearchContinuation>& continuation,
        std::optional<QString> newToken, bool done, bool cancelled, const CancellationTest& callerTest);
    void forget(const std::shared_ptr<MessageSearchContinuation>& continuation);

    QPointer<matrix::Client> client_;
    std::function<bool()> sessionChanged_;
    bool disposed_ = false;
    QMetaObject::Connection loginWatch_;
    std::vector<std::weak_ptr<MessageSearchContinuation>> live_;
};

} // namespace zv
