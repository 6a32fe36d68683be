#pragma once

#include "platform/db/database.h"
#include "platform/matrix/store/account_data_store.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/outbound_queue.h"
#include "platform/matrix/store/receipt_store.h"
#include "platform/matrix/store/room_store.h"
#include "platform/matrix/store/sealed_cache_store.h"
#include "platform/matrix/store/secret_box.h"
#include "platform/matrix/store/store_types.h"
#include "platform/matrix/store/wal_checkpointer.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

template <class T>
class QPromise;

namespace zv::platform {
class DatabaseFactory;
}

namespace zv::platform::db {
class ReadTransaction;
class Transaction;
}

namespace matrix {

class MatrixStore;

// One transaction around the writes of one sync response: nothing of them is kept unless commit() is called,
// so a response that fails half-way (an exception leaving the scope) leaves the store as it was. Batches
// opened while another is open nest inside it. Move-only; end batches innermost first, and before the store
// is closed.
class SyncBatch
{
public:
    SyncBatch(SyncBatch&& other) noexcept;
    SyncBatch& operator=(SyncBatch&&) = delete;
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;
    ~SyncBatch();

    void commit();

private:
    friend class MatrixStore;
    explicit SyncBatch(MatrixStore& store);
    void end();

    MatrixStore* store_;
    std::unique_ptr<zv::platform::db::Transaction> transaction_;
};

// One read transaction around many reads of the store (the rooms' lazy reads while a room list is built):
// each read outside a transaction takes and drops SQLite's locks itself. Inside a sync batch it changes
// nothing. A write made meanwhile stays all or nothing on its own and is kept. End it before the store closes.
class ReadBatch
{
public:
    explicit ReadBatch(MatrixStore& store);
    ~ReadBatch();
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;

private:
    std::unique_ptr<zv::platform::db::ReadTransaction> transaction_;
};

// The SQLite store of one Matrix account, in a file the caller names: the client record, rooms with their
// state, account data, timeline events, receipts, the sync tokens, the outbound queue of local echoes and
// the end-to-end encryption state.
//
// Writes are synchronous and run on the caller's thread (one thread at a time, like Database). A write
// outside a SyncBatch commits on its own; a write inside one is kept only when the batch commits.
// barrier() settles once every earlier write is final, which means once no batch is open. The write-ahead log
// is copied back into the file on a thread of its own (WalCheckpointer), not inside the commits.
//
// The access and refresh tokens are sealed with AES-256-GCM under the 32-byte key given to open() (the
// caller keeps that key in the secure store); opened with another key they read as absent. The pickled Olm
// account is stored as given: its pickle key encrypts it already. The session pickles of the encryption
// state are sealed like the tokens, on top of their own pickle key (CryptoStore).
//
// Throws zv::platform::db::DatabaseError when SQLite fails, including for a file written by a newer schema
// than this code knows.
class MatrixStore
{
public:
    // Opens (creating when missing) the store at path, through the registered database factory, and brings
    // its schema up to date. A key that is not 32 bytes throws std::invalid_argument before the file is touched.
    static std::unique_ptr<MatrixStore> open(const QString& path, QByteArrayView secretKey);
    static std::unique_ptr<MatrixStore> open(zv::platform::DatabaseFactory& factory, const QString& path,
                                             QByteArrayView secretKey);
    // Deletes a store file with its -wal, -shm and -journal side files; close the store first. True when none
    // of them is left (also when there was nothing to delete).
    static bool deleteFiles(const QString& path);

    ~MatrixStore();
    MatrixStore(const MatrixStore&) = delete;
    MatrixStore& operator=(const MatrixStore&) = delete;

    QString path() const;

    // The client record; nothing when none was saved.
    std::optional<ClientRecord> clientRecord() const;
    void saveClientRecord(const ClientRecord& record);
    // After a token refresh. Creates the record when there is none.
    void updateTokens(const QString& accessToken, const std::optional<QString>& refreshToken,
                      std::optional<qint64> expiresAtMs);
    // The same column as CryptoStore::setOlmAccount.
    void setOlmAccount(const QString& pickledAccount);

    // The next_batch of the last stored sync response; empty before the first.
    QString syncToken() const;
    void setSyncToken(const QString& token);
    // The position of the simplified sliding sync connection; empty when none.
    QString slidingSyncPos() const;
    void setSlidingSyncPos(const QString& pos);

    // An event of an encrypted room the server has not encrypted yet (a local echo), in the form to store:
    // sealed under the store's key (local_seal::sealEvent). openLocalEvent gives the clear event back; nothing
    // for an event that is not sealed or does not open.
    nlohmann::json sealLocalEvent(const nlohmann::json& clear) const;
    std::optional<nlohmann::json> openLocalEvent(const nlohmann::json& sealed) const;

    RoomStore& rooms() { return rooms_; }
    EventStore& events() { return events_; }
    AccountDataStore& accountData() { return accountData_; }
    ReceiptStore& receipts() { return receipts_; }
    OutboundQueue& outbound() { return outbound_; }
    CryptoStore& crypto() { return crypto_; }
    SealedCacheStore& sealedCache() { return sealedCache_; }

    // Deletes the room and everything of it: state, invite state, events, receipts, room account data, queued
    // sends and sealed cache values, and records it as forgotten. Its Megolm keys stay: they still read its history if the
    // room is joined again.
    void forgetRoom(const QString& roomId);
    // The rooms forgotten and not joined, invited to or knocked on since (syncs ignore their leaves).
    QSet<QString> forgottenRooms() const;
    // The room is back (a join, invite or knock): it no longer counts as forgotten.
    void unforgetRoom(const QString& roomId);
    // Deletes everything, the client record and the crypto state included (sign-out).
    void clear();

    SyncBatch beginSyncBatch();
    // Settles after all earlier writes: at once when no batch is open, else when the open batches end
    // (committed or rolled back).
    QCoro::Task<void> barrier();

private:
    friend class SyncBatch;
    friend class ReadBatch;
    MatrixStore(zv::platform::db::Database db, zv::platform::db::Database checkpointer, QByteArrayView secretKey);

    QString syncValue(const QString& key) const;
    void setSyncValue(const QString& key, const QString& value);
    void batchEnded();

    mutable zv::platform::db::Database db_; // reads prepare statements too
    std::unique_ptr<WalCheckpointer> checkpointer_; // goes before db_ closes
    SecretBox secrets_;
    RoomStore rooms_;
    EventStore events_;
    AccountDataStore accountData_;
    ReceiptStore receipts_;
    OutboundQueue outbound_;
    CryptoStore crypto_;
    SealedCacheStore sealedCache_;
    int openBatches_ = 0;
    std::unique_ptr<QPromise<void>> batchesDone_; // while a batch is open
};

} // namespace matrix
