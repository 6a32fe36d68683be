#include "core/matrix/rooms/receipt_timestamp_persistence.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/preferences/read_receipt_privacy.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/storage/encrypted_draft_store.h"
#include "core/storage/encrypted_receipt_store.h"
#include "platform/matrix/client/client.h"

#include <QDebug>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace zv {

// The one-shot outcome of a load: completes once, true when the stored evidence was restored.
struct ReceiptTimestampPersistence::LoadOutcome
{
    std::optional<bool> value;
    std::vector<std::function<void(bool)>> waiters;

    void complete(bool outcome)
    {
        if (value)
            return;
        value = outcome;
        auto waiting = std::move(waiters);
        waiters.clear();
        for (auto& waiter : waiting)
            waiter(outcome);
    }
};

// What a load or flush captured when it started; the continuity check compares it with the present.
struct ReceiptTimestampPersistence::Continuity
{
    int generation = 0;
    std::shared_ptr<const DraftOwner> owner;
    QPointer<matrix::Client> client;
    qint64 signInGeneration = 0;
    QString userId;
    QUrl homeserver;
};

// Waits for a load's outcome for at most a given time on the clock; a time-out reads as false.
class ReceiptTimestampPersistence::LoadAwaiter
{
public:
    LoadAwaiter(std::shared_ptr<LoadOutcome> outcome, RoomServiceClock& clock, std::chrono::milliseconds limit)
        : outcome_(std::move(outcome))
        , clock_(clock)
        , limit_(limit)
        , state_(std::make_shared<State>())
    {
    }

    bool await_ready() const noexcept { return outcome_->value.has_value(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        state_->handle = awaiting;
        std::weak_ptr<State> weak = state_;
        outcome_->waiters.push_back([weak](bool value) {
            if (auto state = weak.lock())
                state->settle(value);
        });
        state_->timer = clock_.startTimer(limit_, [weak] {
            if (auto state = weak.lock())
                state->settle(false);
        });
    }

    bool await_resume() const
    {
        if (outcome_->value && !state_->settled)
            return *outcome_->value;
        return state_->result;
    }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        std::unique_ptr<RoomServiceTimer> timer;
        bool settled = false;
        bool result = false;

        void settle(bool value)
        {
            if (settled)
                return;
            settled = true;
            result = value;
            if (auto next = std::exchange(handle, {}))
                next.resume();
        }
    };

    std::shared_ptr<LoadOutcome> outcome_;
    RoomServiceClock& clock_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<State> state_;
};

ReceiptTimestampPersistence::ReceiptTimestampPersistence(MatrixRoomServiceImpl& service)
    : service_(service)
{
    RoomServiceHooks& hooks = service_.hooks();
    hooks.prepareReceipts = [this] {
        loadPersistedReceiptTimestamps();
        primeReadReceiptPrivacy();
    };
    hooks.onAccountReset.push_back([this] { reset(); });
}

void ReceiptTimestampPersistence::setStores(EncryptedReceiptStore* receipts, EncryptedDraftStore* drafts)
{
    receipts_ = receipts;
    drafts_ = drafts;
}

ReceiptTimestampPersistence::~ReceiptTimestampPersistence()
{
    unregisterFlusher();
    if (load_)
        load_->complete(false);
}

std::optional<bool> ReceiptTimestampPersistence::loadOutcome() const
{
    if (!load_)
        return std::nullopt;
    return load_->value;
}

void ReceiptTimestampPersistence::warnReceiptStorage()
{
    static bool warned = false;
    if (warned)
        return;
    warned = true;
    qDebug().noquote() << u"RECEIPT_DURABLE_UNAVAILABLE: session memory only"_s;
}

ReceiptTimestampPersistence::Continuity ReceiptTimestampPersistence::capture() const
{
    Continuity captured;
    captured.generation = generation_;
    captured.owner = owner_;
    matrix::Client* client = service_.matrix().currentClient();
    captured.client = client;
    captured.signInGeneration = service_.matrix().sessionGeneration();
    if (client) {
        captured.userId = client->userId();
        captured.homeserver = client->homeserver();
    }
    return captured;
}

bool ReceiptTimestampPersistence::holds(const Continuity& captured) const
{
    matrix::Client* client = service_.matrix().currentClient();
    return generation_ == captured.generation && owner_ == captured.owner && owner_ != nullptr
        && client != nullptr && captured.client == client
        && service_.matrix().sessionGeneration() == captured.signInGeneration && client->userId() == captured.userId
        && client->homeserver() == captured.homeserver;
}

QCoro::Task<void> ReceiptTimestampPersistence::loadPersistedReceiptTimestamps()
{
    if (owner_)
        co_return;
    const auto evidence = service_.neighbours().readEvidence;
    if (!evidence)
        co_return;
    std::weak_ptr<int> alive = life_;
    const int generation = generation_;
    auto load = std::make_shared<LoadOutcome>();
    load_ = load;
    bool loaded = false;
    try {
        matrix::Client* client = service_.matrix().currentClient();
        if (!client)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        const QString userId = client->userId();
        const QUrl homeserver = client->homeserver();
        if (userId.isEmpty() || homeserver.isEmpty()) {
            load->complete(false);
            co_return;
        }
        owner_ = std::make_shared<const DraftOwner>(homeserver.toString(), userId);
        const Continuity captured = capture();
        const auto check = [this, alive, captured] { return !alive.expired() && holds(captured); };
        EncryptedReceiptStore& store = receiptStore();
        DraftOwner owner = *owner_;

        const qint64 epoch = co_await store.openSession(owner);
        if (alive.expired())
            co_return;
        if (!check()) {
            load->complete(false);
            co_return;
        }
        epoch_ = epoch;
        registerFlusher();

        DraftOwner loadOwner = *owner_;
        EncryptedReceiptStore::IsCurrent isCurrent = check;
        const QList<ReceiptRow> rows = co_await store.load(loadOwner, isCurrent);
        if (alive.expired())
            co_return;
        if (!check()) {
            load->complete(false);
            co_return;
        }
        evidence->restore(rows);
        loaded = true;
        emit receiptUpdate(QString());
        emitOpenTimelines();
    } catch (...) {
        if (alive.expired())
            co_return;
        if (generation == generation_)
            warnReceiptStorage();
    }
    load->complete(loaded);
    if (loaded && generation == generation_ && dirty_)
        schedulePersistReceiptTimestamps();
}

void ReceiptTimestampPersistence::schedulePersistReceiptTimestamps()
{
    if (!owner_)
        return;
    dirty_ = true;
    ++dirtyCount_;
    if (timer_)
        return;
    std::weak_ptr<int> alive = life_;
    timer_ = service_.clock().startTimer(kFlushDelay, [this, alive] {
        if (!alive.expired())
            flushReceiptHistory();
    });
}

QCoro::Task<void> ReceiptTimestampPersistence::flushReceiptHistory()
{
    timer_.reset();
    if (!owner_ || !dirty_)
        co_return;
    std::weak_ptr<int> alive = life_;
    const Continuity captured = capture();
    if (!captured.client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    std::shared_ptr<LoadOutcome> load = load_;
    if (!load)
        co_return;
    RoomServiceClock& clock = service_.clock();
    const bool loaded = co_await LoadAwaiter(load, clock, kLoadWait);
    if (alive.expired() || !loaded || !holds(captured))
        co_return;
    const auto evidence = service_.neighbours().readEvidence;
    if (!evidence)
        co_return;

    const qint64 epoch = epoch_;
    const int count = dirtyCount_;
    ReceiptRows rows = evidence->snapshot();
    DraftOwner owner = *owner_;
    EncryptedReceiptStore& store = receiptStore();
    EncryptedReceiptStore::IsCurrent isCurrent = [this, alive, captured] {
        return !alive.expired() && holds(captured);
    };
    bool ok = false;
    try {
        ok = co_await store.save(owner, rows, epoch, isCurrent);
    } catch (...) {
        if (!alive.expired() && holds(captured))
            warnReceiptStorage();
        co_return;
    }
    if (alive.expired())
        co_return;
    if (ok && holds(captured) && store.epoch(owner) == epoch && dirtyCount_ == count)
        dirty_ = false;
}

QCoro::Task<void> ReceiptTimestampPersistence::primeReadReceiptPrivacy()
{
    matrix::Client* client = service_.matrix().currentClient();
    if (!client || client->userId().isEmpty())
        co_return;
    std::weak_ptr<int> alive = life_;
    const QString userId = client->userId();
    const bool wasCached = ReadReceiptPrivacy::cachedValue(userId).has_value();
    std::optional<QString> user = userId;
    co_await ReadReceiptPrivacy::isEnabled(user);
    if (alive.expired() || wasCached)
        co_return;
    matrix::Client* now = service_.matrix().currentClient();
    if (now && now->userId() == userId)
        emitOpenTimelines();
}

void ReceiptTimestampPersistence::reset()
{
    ++generation_;
    if (load_) {
        auto load = std::move(load_);
        load_.reset();
        load->complete(false);
    }
    owner_.reset();
    dirty_ = false;
    unregisterFlusher();
    timer_.reset();
    if (auto evidence = service_.neighbours().readEvidence)
        evidence->clear();
}

void ReceiptTimestampPersistence::emitOpenTimelines()
{
    RoomTimelines& timelines = service_.timelines();
    for (const QString& roomId : timelines.openRoomIds())
        timelines.emitTimeline(roomId, true);
    emit openTimelinesEmitted();
}

EncryptedReceiptStore& ReceiptTimestampPersistence::receiptStore() const
{
    if (receipts_)
        return *receipts_;
    return EncryptedReceiptStore::instance();
}

EncryptedDraftStore& ReceiptTimestampPersistence::draftStore() const
{
    if (drafts_)
        return *drafts_;
    return EncryptedDraftStore::instance();
}

void ReceiptTimestampPersistence::registerFlusher()
{
    std::weak_ptr<int> alive = life_;
    draftStore().registerFlusher(this, [this, alive]() -> QCoro::Task<void> {
        if (alive.expired())
            return []() -> QCoro::Task<void> { co_return; }();
        return flushReceiptHistory();
    });
    flusherRegistered_ = true;
}

void ReceiptTimestampPersistence::unregisterFlusher()
{
    if (!flusherRegistered_)
        return;
    flusherRegistered_ = false;
    draftStore().unregisterFlusher(this);
}

} // namespace zv
