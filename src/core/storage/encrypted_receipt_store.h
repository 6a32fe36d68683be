#pragma once

#include "core/storage/draft_owner.h"
#include "core/storage/draft_storage.h"
#include "core/storage/operation_chain.h"
#include "core/storage/receipt_cipher.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace zv {

// One read receipt the client learned: who read which event of which room and thread, when the receipt says
// it was read and when this client learned it (both milliseconds since the epoch). Stored as the JSON array
// [room id, thread, user id, event id, receipt time, seen time].
struct ReceiptRow
{
    QString roomId;
    QString thread;
    QString userId;
    QString eventId;
    qint64 receiptTs = 0;
    qint64 seenTs = 0;

    nlohmann::json toJson() const;
    // Nothing unless the value is an array of four strings followed by two integers.
    static std::optional<ReceiptRow> fromJson(const nlohmann::json& value);
    bool operator==(const ReceiptRow&) const = default;
};

// Many receipt rows held compactly, as a snapshot of the whole read history is: each text once in a table and
// each row the table indices of its four texts with its two times (32 bytes a row), so that a list of several
// hundred thousand rows costs neither a text handle per field nor tens of megabytes. Copies share the data.
class ReceiptRows
{
public:
    ReceiptRows() = default;
    // The rows of a plain list, each text a table entry of its own.
    ReceiptRows(const QList<ReceiptRow>& rows); // NOLINT(google-explicit-constructor): a plain list is the same rows
    ReceiptRows(std::initializer_list<ReceiptRow> rows) : ReceiptRows(QList<ReceiptRow>(rows)) {}

    void reserveTexts(qsizetype texts) { texts_.reserve(texts); }
    void reserveRows(qsizetype rows) { rows_.reserve(rows); }
    // Adds a text to the table and answers its index for append.
    qint32 addText(const QString& text);
    void append(qint32 roomId, qint32 thread, qint32 userId, qint32 eventId, qint64 receiptTs, qint64 seenTs);

    qsizetype size() const { return rows_.size(); }
    bool isEmpty() const { return rows_.isEmpty(); }
    ReceiptRow at(qsizetype index) const;
    QList<ReceiptRow> toList() const;
    // Row by row, whatever the tables hold.
    bool operator==(const ReceiptRows& other) const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ReceiptRow;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = ReceiptRow;

        const_iterator() = default;
        const_iterator(const ReceiptRows* rows, qsizetype index) : rows_(rows), index_(index) {}
        ReceiptRow operator*() const { return rows_->at(index_); }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const ReceiptRows* rows_ = nullptr;
        qsizetype index_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Row
    {
        qint32 roomId;
        qint32 thread;
        qint32 userId;
        qint32 eventId;
        qint64 receiptTs;
        qint64 seenTs;
    };
    QList<QString> texts_;
    QList<Row> rows_;
};

// Runs the actions of one lock name one at a time in call order; a failed action releases the lock. The lock
// table is process-wide and keeps a name only while a holder or waiter exists.
template <class T>
QCoro::Task<T> withReceiptOwnerLock(QString name, std::function<QCoro::Task<T>()> action);
OperationChain& receiptOwnerLocks();

template <class T>
QCoro::Task<T> withReceiptOwnerLock(QString name, std::function<QCoro::Task<T>()> action)
{
    return receiptOwnerLocks().run<T>(std::move(name), std::move(action));
}

// The read receipts of each account, kept across restarts, sealed (AES-256-GCM, key in the secure store)
// in one preference entry per account. Each account has a generation in the secure store that a purge
// raises: a session opened before a purge can neither read nor write the history afterwards. Every step
// re-checks the caller's session test and the generation, so a late result never lands in another account's
// history or over a purge. Operations of one account run under its lock; sealing and opening run on
// background threads. Main thread only.
class EncryptedReceiptStore
{
public:
    using IsCurrent = std::function<bool()>;

    static constexpr qsizetype kMaxEnvelopeLength = 1600000;
    static constexpr qsizetype kMaxPlaintextBytes = 1048576;
    static constexpr qint64 kMaxRowAgeMs = 2592000LL * 1000;
    static constexpr int kMaxRowsPerGroup = 4;

    // The process-wide store over the registered preferences and secure storage services.
    static EncryptedReceiptStore& instance();

    EncryptedReceiptStore(PreferenceDraftStorage data, SecureDraftKeys keys);
    EncryptedReceiptStore(const EncryptedReceiptStore&) = delete;
    EncryptedReceiptStore& operator=(const EncryptedReceiptStore&) = delete;

    // The owner's current generation in memory (0 before any session).
    qint64 epoch(const DraftOwner& owner) const;

    // Makes the stored generation current and answers it. Throws DraftUnavailable.
    QCoro::Task<qint64> openSession(DraftOwner owner);
    // The stored rows; empty when nothing is stored or the session changed. Throws DraftUnavailable when
    // the history is damaged, foreign or its key is missing.
    QCoro::Task<QList<ReceiptRow>> load(DraftOwner owner, IsCurrent isCurrent);
    // Merges the rows into the stored history and writes it; false when the session changed on the way.
    // Throws DraftUnavailable.
    QCoro::Task<bool> save(DraftOwner owner, ReceiptRows rows, qint64 generation, IsCurrent isCurrent);
    // Voids every session of the owner at once, then deletes the history and its key under the lock.
    QCoro::Task<void> purge(DraftOwner owner);

private:
    template <class T>
    QCoro::Task<T> serial(const DraftOwner& owner, std::function<QCoro::Task<T>()> action);

    QCoro::Task<qint64> openSessionLocked(DraftOwner owner);
    QCoro::Task<QList<ReceiptRow>> readLocked(DraftOwner owner, qint64 generation, IsCurrent isCurrent);
    QCoro::Task<bool> saveLocked(DraftOwner owner, ReceiptRows rows, qint64 generation, IsCurrent isCurrent);
    QCoro::Task<void> purgeLocked(DraftOwner owner);

    QCoro::Task<qint64> storedGeneration(DraftOwner owner);
    bool shortTest(const QString& ownerNamespace, qint64 generation, const IsCurrent& isCurrent) const;
    QCoro::Task<bool> fullTest(DraftOwner owner, qint64 generation, IsCurrent isCurrent);
    QCoro::Task<NativeReceiptCipher> cipherFor(DraftOwner owner, qint64 generation, IsCurrent isCurrent,
        bool mayCreate);
    // The sealed envelope text, or nothing when the session changed while sealing.
    QCoro::Task<std::optional<std::string>> sealChecked(DraftOwner owner, qint64 generation, IsCurrent isCurrent,
        NativeReceiptCipher cipher, std::string plaintext);

    PreferenceDraftStorage data_;
    SecureDraftKeys keys_;
    QHash<QString, qint64> current_;
};

} // namespace zv
