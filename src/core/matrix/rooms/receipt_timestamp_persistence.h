#pragma once

#include "core/storage/draft_owner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
}

namespace zv {

class EncryptedDraftStore;
class EncryptedReceiptStore;
class MatrixRoomServiceImpl;
class RoomServiceTimer;

// Keeps the room service's read evidence (MessageReadEvidence, a neighbour of the service) across restarts:
// restored from the encrypted receipt store once per sign-in when the service sets up its listeners, and
// written back at most once every 10 seconds after it changes, and whenever the draft store flushes (before
// an account switch). Every step re-checks that the account it started for is still the signed-in one in the
// same sign-in (the continuity check), so nothing of one account lands in another's history. Without read
// evidence it does nothing. Main thread only.
class ReceiptTimestampPersistence : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFlushDelay{10000};
    // How long a flush waits for the load before it gives up.
    static constexpr std::chrono::milliseconds kLoadWait{10000};

    // Fills the service's receipt hooks (listener set-up, account reset).
    explicit ReceiptTimestampPersistence(MatrixRoomServiceImpl& service);

    // The stores it reads and writes; the process-wide ones unless replaced (tests, before any load).
    void setStores(EncryptedReceiptStore* receipts, EncryptedDraftStore* drafts);
    ~ReceiptTimestampPersistence() override;

    // Restores the stored evidence of the signed-in account, once per sign-in; never fails outward. Started
    // by the listener set-up without waiting.
    QCoro::Task<void> loadPersistedReceiptTimestamps();
    // The evidence changed: write it within 10 seconds. Ignored until a load has begun.
    void schedulePersistReceiptTimestamps();
    // Writes the evidence now when it changed and the load restored what was stored.
    QCoro::Task<void> flushReceiptHistory();
    // Loads the user's read-receipt privacy setting; the first time it becomes known open timelines redraw.
    QCoro::Task<void> primeReadReceiptPrivacy();
    // The account changed: drops the owner, the pending load (completed false), the dirty flag, the flusher,
    // the timer and the evidence.
    void reset();

    bool isDirty() const { return dirty_; }
    int dirtyCount() const { return dirtyCount_; }
    bool hasPendingFlush() const { return timer_ != nullptr; }
    bool hasOwner() const { return owner_ != nullptr; }
    // The outcome of the load of this sign-in: none while it runs or before it began.
    std::optional<bool> loadOutcome() const;

    // Printed once per process: "RECEIPT_DURABLE_UNAVAILABLE: session memory only".
    static void warnReceiptStorage();

signals:
    // Read markers changed for the room; an empty id means every room.
    void receiptUpdate(const QString& roomId);
    // Every open timeline was rebuilt at once (restored evidence, the privacy setting became known).
    void openTimelinesEmitted();

private:
    struct LoadOutcome;
    struct Continuity;
    class LoadAwaiter;

    Continuity capture() const;
    bool holds(const Continuity& captured) const;
    void emitOpenTimelines();
    EncryptedReceiptStore& receiptStore() const;
    EncryptedDraftStore& draftStore() const;
    void registerFlusher();
    void unregisterFlusher();

    MatrixRoomServiceImpl& service_;
    EncryptedReceiptStore* receipts_ = nullptr;
    EncryptedDraftStore* drafts_ = nullptr;
    std::shared_ptr<const DraftOwner> owner_;
    int generation_ = 0;
    qint64 epoch_ = 0;
    std::shared_ptr<LoadOutcome> load_;
    bool dirty_ = false;
    int dirtyCount_ = 0;
    std::unique_ptr<RoomServiceTimer> timer_;
    bool flusherRegistered_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
