#pragma once

#include "platform/async/shared_task.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/timeline/aggregations.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace matrix {

class Api;
class EventSender;
class MatrixStore;
class Room;
struct RoomContext;
class SyncProcessor;

// What a timeline reads and follows. store and processor must outlive the timeline; sender and room may be
// null (no local echoes; reactors known by id only); context may be null (encrypted events stay encrypted).
struct TimelineSources {
    MatrixStore* store = nullptr;
    std::shared_ptr<Api> api;
    SyncProcessor* processor = nullptr;
    EventSender* sender = nullptr;
    std::shared_ptr<Room> room;
    QString ownUserId;
    // The account's room context: encrypted events read from the store are decrypted through it.
    std::shared_ptr<RoomContext> context;
};

// The loaded events of one room, newest first: the newest stored events at first, then every event sync
// brings and every local echo as it comes (echoes stay in front of the synced events until the server
// confirms them), and older history on request (the store first, then the server's
// /messages, whose pages are stored). Edits, reactions and redactions stay in the list as events of their
// own; aggregations() sums them up per event.
//
// The store keeps encrypted events encrypted: those the timeline reads from it are decrypted in memory
// (RoomContext::readable), and the clear copies live only as long as the list holds them. One that did not
// decrypt is tried again by retryDecryption once its keys arrive.
//
// events() is one list object for the timeline's whole life, changed in place: an item keeps its index
// until newer events are put in front of it, a local echo is replaced in place by its sent and synced
// forms, a redacted event by its redacted form. A sync whose timeline of the room is limited (a gap: the
// store dropped what came before it) reloads the list from the store. revision() grows with every change; the update callback and
// the updated() signal follow each change.
class Timeline : public QObject
{
    Q_OBJECT

public:
    using UpdateCallback = std::function<void()>;
    static constexpr int kDefaultInitialEvents = 30;
    // Pages of /messages fetched by one requestHistory call at most (when the server sends events the store
    // has already).
    static constexpr int kMaxHistoryPages = 10;

    // Opens the room's timeline with its newest `initialEvents` stored events and follows the room from then
    // on. Resolves once they are loaded; no request is made.
    static QCoro::Task<std::unique_ptr<Timeline>> open(TimelineSources sources, QString roomId,
        UpdateCallback onUpdate = {}, int initialEvents = kDefaultInitialEvents);
    ~Timeline() override;

    const QString& roomId() const { return roomId_; }
    const std::vector<Event>& events() const { return events_; }
    quint64 revision() const { return revision_; }
    // The index of the event with this id (or of the local echo with this transaction id).
    std::optional<int> indexOf(const QString& eventIdOrTransactionId) const;

    // Stops following the room: no more updates, no callback.
    void cancelSubscriptions();
    // Cuts the timeline off its session (which is closing): the loaded events stay readable; history, lookups
    // and replacements throw std::logic_error from then on.
    void detach();
    bool isDetached() const { return sources_.store == nullptr; }

    // False once the start of the room's history has been loaded.
    bool canRequestHistory() const { return !historyExhausted_; }
    bool isRequestingHistory() const { return historyRequest_.isValid() && !historyRequest_.isFinished(); }
    // Loads up to `count` older events: from the store, then from the server (see storeHistoryPage; a page
    // from a token a limited sync replaced meanwhile is dropped and asked again from the new one). A second
    // call while one runs waits for the running one. Throws what the server or the network threw.
    QCoro::Task<void> requestHistory(int count = 50);

    // The event with this id: loaded, else as findEvent finds it (stored, or fetched from the server).
    // Nothing when the server does not know it (or will not show it); other failures throw.
    QCoro::Task<std::optional<Event>> eventById(QString eventId);

    // Replaces the event at `index` in the list and in the store. A decrypted event (Event::isDecrypted) replaces
    // it in the list only: the store keeps the encrypted event. Throws std::out_of_range for an index outside
    // the list.
    void replaceEventAt(int index, Event event);
    // Decrypts again the loaded events of the session `sessionId` (every session when empty) that are still
    // encrypted, in the list only; announces the change when one of them decrypted. Returns how many did.
    int retryDecryption(const QString& sessionId = {});

    // Reactions, the latest edit and the thread of each loaded event; rebuilt after a change when asked.
    const Aggregations& aggregations() const;
    // The aggregation of one event; empty when nothing relates to it.
    EventAggregation aggregationOf(const QString& eventId) const;
    // The display names of those who reacted with `key`, in the order the loaded events hold their reactions
    // (newest first).
    QStringList reactorNames(const QString& eventId, const QString& key) const;

signals:
    void updated();

private:
    Timeline(TimelineSources sources, QString roomId, UpdateCallback onUpdate);

    void loadFromStore(int count);
    int appendStored(int count);
    void changed();
    void putEvent(const Event& event, const QString& transactionId);
    void onTimelineEvent(const QString& roomId, const Event& event);
    void onRedacted(const QString& roomId, const Event& event);
    void onEchoUpdated(const QString& roomId, const QString& transactionId, const Event& event);
    void onEchoRemoved(const QString& roomId, const QString& transactionId);
    void onSyncUpdate(const nlohmann::json& response);
    QCoro::Task<void> fetchHistory(int count);
    // Every change of the list goes through these, which keep the ids it holds counted.
    void appendEvent(Event event);
    void insertEvent(std::size_t index, Event event);
    void setEventAt(std::size_t index, Event event);
    void eraseEventAt(std::size_t index);
    void clearEvents();
    void countIds(const Event& event, int delta);

    struct Life {
        bool alive = true;
    };

    TimelineSources sources_;
    QString roomId_;
    UpdateCallback onUpdate_;
    std::vector<Event> events_;
    // How many loaded events hold each event id or transaction id (UTF-8): an id none holds is answered
    // without a walk over the list, which holds thousands of events once a room's history is paged in.
    std::unordered_map<std::string, int> idCounts_;
    quint64 revision_ = 0;
    bool historyExhausted_ = false;
    zv::platform::async::SharedTask<void> historyRequest_;
    mutable std::optional<Aggregations> aggregations_;
    mutable quint64 aggregationsRevision_ = 0;
    std::shared_ptr<Life> life_;
};

} // namespace matrix
