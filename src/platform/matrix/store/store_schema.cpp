#include "platform/matrix/store/store_schema.h"

#include "platform/db/database.h"
#include "platform/matrix/store/local_seal.h"
#include "platform/matrix/store/store_json.h"

#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// Version 1. Every table is keyed or indexed for the lookups the store offers; events keep their place in the
// room's timeline in `position` (larger is newer; history gets negative numbers below everything stored).
void createSchema(zv::platform::db::Database& db)
{
    db.execute(uR"sql(
CREATE TABLE client (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    user_id TEXT NOT NULL DEFAULT '',
    device_id TEXT NOT NULL DEFAULT '',
    homeserver_url TEXT NOT NULL DEFAULT '',
    access_token BLOB,
    refresh_token BLOB,
    expires_at_ms INTEGER,
    olm_account TEXT NOT NULL DEFAULT ''
);

CREATE TABLE sync_state (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE rooms (
    position INTEGER PRIMARY KEY,
    room_id TEXT NOT NULL UNIQUE,
    membership TEXT NOT NULL,
    joined_member_count INTEGER,
    invited_member_count INTEGER,
    heroes TEXT NOT NULL DEFAULT '[]',
    notification_count INTEGER NOT NULL DEFAULT 0,
    highlight_count INTEGER NOT NULL DEFAULT 0,
    prev_batch TEXT NOT NULL DEFAULT ''
);

CREATE TABLE room_state (
    room_id TEXT NOT NULL,
    type TEXT NOT NULL,
    state_key TEXT NOT NULL,
    json TEXT NOT NULL,
    PRIMARY KEY (room_id, type, state_key)
) WITHOUT ROWID;
CREATE INDEX room_state_by_type ON room_state (type, room_id);

CREATE TABLE invite_state (
    room_id TEXT NOT NULL,
    type TEXT NOT NULL,
    state_key TEXT NOT NULL,
    json TEXT NOT NULL,
    PRIMARY KEY (room_id, type, state_key)
) WITHOUT ROWID;

CREATE TABLE loaded_state_types (
    room_id TEXT NOT NULL,
    type TEXT NOT NULL,
    PRIMARY KEY (room_id, type)
) WITHOUT ROWID;

CREATE TABLE account_data (
    type TEXT PRIMARY KEY,
    content TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE room_account_data (
    room_id TEXT NOT NULL,
    type TEXT NOT NULL,
    content TEXT NOT NULL,
    PRIMARY KEY (room_id, type)
) WITHOUT ROWID;

CREATE TABLE events (
    position INTEGER PRIMARY KEY,
    room_id TEXT NOT NULL,
    event_id TEXT NOT NULL,
    type TEXT NOT NULL,
    sender TEXT NOT NULL,
    origin_server_ts INTEGER NOT NULL,
    state_key TEXT,
    rel_type TEXT,
    rel_target TEXT,
    thread_root TEXT,
    txn_id TEXT,
    status INTEGER NOT NULL,
    json TEXT NOT NULL
);
CREATE UNIQUE INDEX events_by_id ON events (room_id, event_id);
CREATE INDEX events_by_position ON events (room_id, position);
CREATE INDEX events_by_relation ON events (room_id, rel_target, rel_type) WHERE rel_target IS NOT NULL;
CREATE INDEX events_by_thread ON events (room_id, thread_root, position) WHERE thread_root IS NOT NULL;
CREATE INDEX events_by_transaction ON events (room_id, txn_id) WHERE txn_id IS NOT NULL;

CREATE TABLE receipts (
    room_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    type TEXT NOT NULL,
    thread_id TEXT NOT NULL,
    event_id TEXT NOT NULL,
    ts INTEGER NOT NULL,
    PRIMARY KEY (room_id, user_id, type, thread_id)
) WITHOUT ROWID;

CREATE TABLE outbound (
    position INTEGER PRIMARY KEY,
    txn_id TEXT NOT NULL UNIQUE,
    room_id TEXT NOT NULL,
    type TEXT NOT NULL,
    content TEXT NOT NULL,
    status TEXT NOT NULL,
    event_id TEXT NOT NULL DEFAULT ''
);
CREATE INDEX outbound_by_room ON outbound (room_id, position);
)sql"_s);
}

// Version 2: the end-to-end encryption state (CryptoStore). The Olm account stays in client.olm_account.
// Tables holding pickles keep a rowid: their rows are too large for a WITHOUT ROWID b-tree.
void addCryptoState(zv::platform::db::Database& db)
{
    db.execute(uR"sql(
CREATE TABLE crypto_values (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE olm_sessions (
    id INTEGER PRIMARY KEY,
    sender_key TEXT NOT NULL,
    session_id TEXT NOT NULL,
    pickle TEXT NOT NULL,
    last_used_ms INTEGER NOT NULL,
    UNIQUE (sender_key, session_id)
);
CREATE INDEX olm_sessions_by_use ON olm_sessions (sender_key, last_used_ms DESC, session_id);

CREATE TABLE inbound_group_sessions (
    id INTEGER PRIMARY KEY,
    room_id TEXT NOT NULL,
    session_id TEXT NOT NULL,
    sender_key TEXT NOT NULL,
    signing_key TEXT NOT NULL,
    pickle TEXT NOT NULL,
    first_known_index INTEGER NOT NULL,
    forwarding_chain TEXT NOT NULL,
    source TEXT NOT NULL,
    waiting_for_backup INTEGER NOT NULL,
    backed_up INTEGER NOT NULL,
    UNIQUE (room_id, session_id)
);
CREATE INDEX inbound_group_sessions_waiting ON inbound_group_sessions (id) WHERE waiting_for_backup = 1;

CREATE TABLE outbound_group_sessions (
    room_id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    pickle TEXT NOT NULL,
    created_at_ms INTEGER NOT NULL,
    message_count INTEGER NOT NULL
);

CREATE TABLE outbound_group_shares (
    room_id TEXT NOT NULL,
    session_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    message_index INTEGER NOT NULL,
    PRIMARY KEY (room_id, session_id, user_id, device_id)
) WITHOUT ROWID;

CREATE TABLE device_lists (
    user_id TEXT PRIMARY KEY,
    outdated INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX device_lists_outdated ON device_lists (user_id) WHERE outdated = 1;

CREATE TABLE devices (
    id INTEGER PRIMARY KEY,
    user_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    ed25519 TEXT NOT NULL,
    curve25519 TEXT NOT NULL,
    keys TEXT NOT NULL,
    last_active_ms INTEGER,
    verified INTEGER NOT NULL DEFAULT 0,
    blocked INTEGER NOT NULL DEFAULT 0,
    marked_ed25519 TEXT,
    UNIQUE (user_id, device_id)
);

CREATE TABLE cross_signing_keys (
    id INTEGER PRIMARY KEY,
    user_id TEXT NOT NULL,
    public_key TEXT NOT NULL,
    usage TEXT NOT NULL,
    key TEXT NOT NULL,
    verified INTEGER NOT NULL DEFAULT 0,
    blocked INTEGER NOT NULL DEFAULT 0,
    UNIQUE (user_id, public_key)
);

CREATE TABLE room_key_requests (
    request_id TEXT PRIMARY KEY,
    room_id TEXT NOT NULL,
    session_id TEXT NOT NULL,
    sender_key TEXT NOT NULL,
    state TEXT NOT NULL
) WITHOUT ROWID;
CREATE INDEX room_key_requests_by_session ON room_key_requests (room_id, session_id);
CREATE INDEX room_key_requests_by_state ON room_key_requests (state);
)sql"_s);
}

// Version 3: the rooms the user forgot. Syncs may carry a forgotten room's leave for a while after it was
// forgotten, also after a restart; the room is ignored until it is joined, or the user invited or knocking, again.
void addForgottenRooms(zv::platform::db::Database& db)
{
    db.execute(uR"sql(
CREATE TABLE forgotten_rooms (
    room_id TEXT PRIMARY KEY
) WITHOUT ROWID;
)sql"_s);
}

// Version 4: nothing of an encrypted room in the clear. Earlier versions kept the decrypted copy of an encrypted
// timeline event in place of its ciphertext, and the local echoes and queued sends of encrypted rooms as written.
// - A room (with m.room.encryption state) that holds synced events other than encrypted ones, redactions and state
//   loses its synced events, as after a gap: the ciphertext of the decrypted copies is gone, and what stays could
//   not be ordered against the history paged in again. Its back-pagination starts again from the newest event
//   (an empty prev_batch), and a joined room is listed in last_event_refreshes with the time of its newest
//   dropped event, so that its last event is fetched again.
// - Local echoes and queued sends of encrypted rooms are sealed under the store's key (local_seal).
// The rooms' state, receipts, account data and the encryption state stay as they are.
void sealEncryptedRooms(zv::platform::db::Database& db, const SecretBox& secrets)
{
    db.execute(uR"sql(
CREATE TABLE last_event_refreshes (
    room_id TEXT PRIMARY KEY,
    since_ts INTEGER NOT NULL
) WITHOUT ROWID;
)sql"_s);

    QStringList encryptedRooms;
    {
        auto rooms = db.prepare(u"SELECT DISTINCT room_id FROM room_state WHERE type = 'm.room.encryption'"_s);
        while (rooms.step())
            encryptedRooms.append(rooms.columnText(0));
    }
    constexpr int kSynced = 2;
    for (const QString& roomId : std::as_const(encryptedRooms)) {
        std::optional<qint64> since; // the time of the newest synced event, when the room holds clear ones
        {
            auto synced = db.prepare(uR"sql(
SELECT max(origin_server_ts),
       max(state_key IS NULL AND type NOT IN ('m.room.encrypted', 'm.room.redaction'))
FROM events WHERE room_id = ?1 AND status = ?2
)sql"_s);
            synced.bind(1, roomId).bind(2, kSynced);
            if (synced.step() && !synced.isNull(1) && synced.columnInt64(1) != 0)
                since = synced.columnInt64(0);
        }
        if (since) {
            db.prepare(u"DELETE FROM events WHERE room_id = ?1 AND status = ?2"_s)
                .bind(1, roomId)
                .bind(2, kSynced)
                .step();
            db.prepare(u"UPDATE rooms SET prev_batch = '' WHERE room_id = ?1"_s).bind(1, roomId).step();
            db.prepare(uR"sql(
INSERT OR REPLACE INTO last_event_refreshes (room_id, since_ts)
SELECT room_id, ?2 FROM rooms WHERE room_id = ?1 AND membership = 'join'
)sql"_s).bind(1, roomId).bind(2, *since).step();
        }

        // Local echoes: each sealed in its row; the relation columns stay, the relation being kept in the clear.
        std::vector<std::pair<qint64, nlohmann::json>> echoes;
        {
            auto rows = db.prepare(u"SELECT position, json FROM events "
                                   u"WHERE room_id = ?1 AND status <> ?2 AND type <> 'm.room.encrypted'"_s);
            rows.bind(1, roomId).bind(2, kSynced);
            while (rows.step())
                echoes.emplace_back(rows.columnInt64(0), store_json::parse(rows.columnString(1)));
        }
        for (auto& [position, event] : echoes) {
            db.prepare(u"UPDATE events SET type = 'm.room.encrypted', json = ?2 WHERE position = ?1"_s)
                .bind(1, position)
                .bind(2, store_json::dump(local_seal::sealEvent(secrets, event)))
                .step();
        }

        std::vector<std::tuple<qint64, std::string, nlohmann::json>> queued;
        {
            auto rows = db.prepare(
                u"SELECT position, type, content FROM outbound WHERE room_id = ?1 AND type <> 'm.room.encrypted'"_s);
            rows.bind(1, roomId);
            while (rows.step())
                queued.emplace_back(rows.columnInt64(0), rows.columnString(1), store_json::parse(rows.columnString(2)));
        }
        for (auto& [position, type, content] : queued) {
            const auto sealed = local_seal::sealContent(secrets, local_seal::kOutboundPurpose, type, content);
            db.prepare(u"UPDATE outbound SET type = 'm.room.encrypted', content = ?2 WHERE position = ?1"_s)
                .bind(1, position)
                .bind(2, store_json::dump(sealed))
                .step();
        }
    }
}

// Version 5: events read outside a room's timeline (thread roots and replies paged on their own), kept as the
// server sent them for lookups by id, with the columns of `events` but no place in any timeline order.
void addDetachedEvents(zv::platform::db::Database& db)
{
    db.execute(uR"sql(
CREATE TABLE detached_events (
    room_id TEXT NOT NULL,
    event_id TEXT NOT NULL,
    type TEXT NOT NULL,
    sender TEXT NOT NULL,
    origin_server_ts INTEGER NOT NULL,
    state_key TEXT,
    rel_type TEXT,
    rel_target TEXT,
    thread_root TEXT,
    txn_id TEXT,
    status INTEGER NOT NULL,
    json TEXT NOT NULL,
    PRIMARY KEY (room_id, event_id)
) WITHOUT ROWID;
)sql"_s);
}

// Version 6: values a client derives from a room's events and keeps between runs, sealed under the store's key
// (SealedCacheStore).
void addSealedCache(zv::platform::db::Database& db)
{
    db.execute(uR"sql(
CREATE TABLE sealed_cache (
    room_id TEXT NOT NULL,
    name TEXT NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY (room_id, name)
) WITHOUT ROWID;
)sql"_s);
}

} // namespace

std::vector<zv::platform::db::MigrationStep> storeMigrations(const SecretBox& secrets)
{
    return {createSchema, addCryptoState, addForgottenRooms,
            [&secrets](zv::platform::db::Database& db) { sealEncryptedRooms(db, secrets); }, addDetachedEvents,
            addSealedCache};
}

} // namespace matrix
