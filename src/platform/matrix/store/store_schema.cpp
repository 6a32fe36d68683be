#include "platform/matrix/store/store_schema.h"

#include "platform/db/database.h"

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

} // namespace

const std::vector<zv::platform::db::MigrationStep>& storeMigrations()
{
    static const std::vector<zv::platform::db::MigrationStep> steps{createSchema};
    return steps;
}

} // namespace matrix
