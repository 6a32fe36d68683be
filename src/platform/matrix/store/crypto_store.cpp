#include "platform/matrix/store/crypto_store.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/store/secret_box.h"
#include "platform/matrix/store/store_json.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

using zv::platform::db::Statement;
using zv::platform::db::Transaction;
namespace json = zv::platform::json;

const auto kBackupVersionKey = u"backup_version"_s;

// Each kind of pickle is sealed for its own purpose, so that one cannot be read back as another.
constexpr QByteArrayView kOlmSessionPurpose = "zv.matrix.store/olm_session";
constexpr QByteArrayView kInboundPurpose = "zv.matrix.store/inbound_group_session";
constexpr QByteArrayView kOutboundPurpose = "zv.matrix.store/outbound_group_session";

// An empty pickle when the sealed value does not open (another store key, or altered): callers treat the
// row as absent.
QByteArray readPickle(const SecretBox& secrets, const Statement& statement, int column, QByteArrayView purpose)
{
    return secrets.open(statement.columnBlob(column), purpose).value_or(QByteArray());
}

const auto kInboundColumns = u"room_id, session_id, sender_key, signing_key, pickle, first_known_index, "
                             u"forwarding_chain, source, waiting_for_backup, backed_up"_s;

InboundGroupSessionRecord readInbound(const SecretBox& secrets, const Statement& statement)
{
    InboundGroupSessionRecord session;
    session.roomId = statement.columnText(0);
    session.sessionId = statement.columnText(1);
    session.senderKey = statement.columnText(2);
    session.signingKey = statement.columnText(3);
    session.pickle = readPickle(secrets, statement, 4, kInboundPurpose);
    session.firstKnownIndex = statement.columnInt64(5);
    session.forwardingChain =
        json::toQStringList(store_json::parse(statement.columnString(6), nlohmann::json::array()));
    // A source this code does not know is read as the least trusted one.
    session.source = roomKeySourceFromString(statement.columnText(7)).value_or(RoomKeySource::Backup);
    session.waitingForBackup = statement.columnInt64(8) != 0;
    session.backedUp = statement.columnInt64(9) != 0;
    return session;
}

// The marks read as set only for the Ed25519 key they were given for.
const auto kDeviceColumns = u"user_id, device_id, keys, last_active_ms, "
                            u"verified AND marked_ed25519 IS ed25519, blocked AND marked_ed25519 IS ed25519"_s;

StoredDevice readDevice(const Statement& statement)
{
    StoredDevice device;
    device.userId = statement.columnText(0);
    device.deviceId = statement.columnText(1);
    device.keys = store_json::parse(statement.columnString(2));
    if (!statement.isNull(3))
        device.lastActiveMs = statement.columnInt64(3);
    device.verified = statement.columnInt64(4) != 0;
    device.blocked = statement.columnInt64(5) != 0;
    return device;
}

const auto kCrossSigningColumns = u"user_id, key, verified, blocked"_s;

StoredCrossSigningKey readCrossSigningKey(const Statement& statement)
{
    StoredCrossSigningKey key;
    key.userId = statement.columnText(0);
    key.key = store_json::parse(statement.columnString(1));
    key.verified = statement.columnInt64(2) != 0;
    key.blocked = statement.columnInt64(3) != 0;
    return key;
}

const auto kRequestColumns = u"request_id, room_id, session_id, sender_key, state"_s;

std::vector<RoomKeyRequestRecord> readRequests(Statement& statement)
{
    std::vector<RoomKeyRequestRecord> requests;
    while (statement.step()) {
        const auto state = roomKeyRequestStateFromString(statement.columnText(4));
        requests.push_back({statement.columnText(0), statement.columnText(1), statement.columnText(2),
                            statement.columnText(3), state.value_or(RoomKeyRequestState::Unsent)});
    }
    return requests;
}

// Whether the stored copy of an inbound session (its first known index and source) should stay instead of
// the new one.
bool storedIsBetter(qint64 storedIndex, RoomKeySource storedSource, const InboundGroupSessionRecord& incoming)
{
    if (storedIndex != incoming.firstKnownIndex)
        return storedIndex < incoming.firstKnownIndex;
    return storedSource == RoomKeySource::RoomKey || !incoming.authenticated();
}

} // namespace

CryptoStore::CryptoStore(zv::platform::db::Database& db, const SecretBox& secrets)
    : db_(db)
    , secrets_(secrets)
{
}

QString CryptoStore::olmAccount() const
{
    auto statement = db_.prepare(u"SELECT olm_account FROM client WHERE id = 1"_s);
    return statement.step() ? statement.columnText(0) : QString();
}

void CryptoStore::setOlmAccount(const QString& pickledAccount)
{
    db_.prepare(u"INSERT INTO client (id, olm_account) VALUES (1, ?1) "
                u"ON CONFLICT (id) DO UPDATE SET olm_account = ?1"_s)
        .bind(1, pickledAccount)
        .step();
}

// ---- Olm sessions

bool CryptoStore::putOlmSession(const OlmSessionRecord& session)
{
    if (session.senderKey.isEmpty() || session.sessionId.isEmpty() || session.pickle.isEmpty())
        return false;
    db_.prepare(u"INSERT INTO olm_sessions (sender_key, session_id, pickle, last_used_ms) VALUES (?1, ?2, ?3, ?4) "
                u"ON CONFLICT (sender_key, session_id) DO UPDATE SET pickle = ?3, last_used_ms = ?4"_s)
        .bind(1, session.senderKey)
        .bind(2, session.sessionId)
        .bind(3, secrets_.seal(session.pickle, kOlmSessionPurpose))
        .bind(4, session.lastUsedMs)
        .step();
    return true;
}

std::vector<OlmSessionRecord> CryptoStore::olmSessions(const QString& senderKey) const
{
    auto statement = db_.prepare(u"SELECT sender_key, session_id, pickle, last_used_ms FROM olm_sessions "
                                 u"WHERE sender_key = ?1 ORDER BY last_used_ms DESC, session_id"_s);
    statement.bind(1, senderKey);
    std::vector<OlmSessionRecord> sessions;
    while (statement.step()) {
        OlmSessionRecord session{statement.columnText(0), statement.columnText(1),
                                 readPickle(secrets_, statement, 2, kOlmSessionPurpose), statement.columnInt64(3)};
        if (!session.pickle.isEmpty())
            sessions.push_back(std::move(session));
    }
    return sessions;
}

bool CryptoStore::hasOlmSession(const QString& senderKey) const
{
    auto statement = db_.prepare(u"SELECT 1 FROM olm_sessions WHERE sender_key = ?1 LIMIT 1"_s);
    statement.bind(1, senderKey);
    return statement.step();
}

// ---- Inbound Megolm sessions

CryptoStore::InboundWrite CryptoStore::putInboundGroupSession(const InboundGroupSessionRecord& session)
{
    Transaction transaction(db_);
    const InboundWrite outcome = writeInbound(session);
    transaction.commit();
    return outcome;
}

std::vector<CryptoStore::InboundWrite> CryptoStore::putInboundGroupSessions(
    const std::vector<InboundGroupSessionRecord>& sessions)
{
    std::vector<InboundWrite> outcomes;
    outcomes.reserve(sessions.size());
    Transaction transaction(db_);
    for (const auto& session : sessions)
        outcomes.push_back(writeInbound(session));
    transaction.commit();
    return outcomes;
}

CryptoStore::InboundWrite CryptoStore::writeInbound(const InboundGroupSessionRecord& session)
{
    if (session.roomId.isEmpty() || session.sessionId.isEmpty() || session.senderKey.isEmpty()
        || session.signingKey.isEmpty() || session.pickle.isEmpty() || session.firstKnownIndex < 0) {
        return InboundWrite::Refused;
    }
    {
        auto stored = db_.prepare(u"SELECT first_known_index, source, sender_key, signing_key "
                                  u"FROM inbound_group_sessions WHERE room_id = ?1 AND session_id = ?2"_s);
        stored.bind(1, session.roomId).bind(2, session.sessionId);
        if (stored.step()) {
            const auto storedSource = roomKeySourceFromString(stored.columnText(1)).value_or(RoomKeySource::Backup);
            // A copy that names another creator never replaces the stored one: who sent a room's messages is
            // not for a later key to change.
            const bool sameCreator =
                stored.columnText(2) == session.senderKey && stored.columnText(3) == session.signingKey;
            if (!sameCreator || storedIsBetter(stored.columnInt64(0), storedSource, session))
                return InboundWrite::KeptExisting;
        }
    }
    db_.prepare(u"INSERT OR REPLACE INTO inbound_group_sessions (%1) "
                u"VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"_s.arg(kInboundColumns))
        .bind(1, session.roomId)
        .bind(2, session.sessionId)
        .bind(3, session.senderKey)
        .bind(4, session.signingKey)
        .bind(5, secrets_.seal(session.pickle, kInboundPurpose))
        .bind(6, session.firstKnownIndex)
        .bind(7, store_json::dump(json::toJsonArray(session.forwardingChain)))
        .bind(8, toString(session.source))
        .bind(9, session.waitingForBackup)
        .bind(10, session.backedUp)
        .step();
    return InboundWrite::Stored;
}

std::optional<InboundGroupSessionRecord> CryptoStore::inboundGroupSession(const QString& roomId,
                                                                          const QString& sessionId) const
{
    auto statement = db_.prepare(
        u"SELECT %1 FROM inbound_group_sessions WHERE room_id = ?1 AND session_id = ?2"_s.arg(kInboundColumns));
    statement.bind(1, roomId).bind(2, sessionId);
    if (!statement.step())
        return std::nullopt;
    auto session = readInbound(secrets_, statement);
    if (session.pickle.isEmpty())
        return std::nullopt;
    return session;
}

std::vector<InboundGroupSessionRecord> CryptoStore::inboundGroupSessionsWaitingForBackup(int limit) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM inbound_group_sessions WHERE waiting_for_backup = 1 "
                                 u"ORDER BY id LIMIT ?1"_s.arg(kInboundColumns));
    statement.bind(1, limit);
    std::vector<InboundGroupSessionRecord> sessions;
    while (statement.step()) {
        auto session = readInbound(secrets_, statement);
        if (!session.pickle.isEmpty())
            sessions.push_back(std::move(session));
    }
    return sessions;
}

void CryptoStore::markInboundGroupSessionsBackedUp(const std::vector<std::pair<QString, QString>>& sessions)
{
    Transaction transaction(db_);
    for (const auto& [roomId, sessionId] : sessions) {
        db_.prepare(u"UPDATE inbound_group_sessions SET waiting_for_backup = 0, backed_up = 1 "
                    u"WHERE room_id = ?1 AND session_id = ?2"_s)
            .bind(1, roomId)
            .bind(2, sessionId)
            .step();
    }
    transaction.commit();
}

// ---- Outbound Megolm sessions

bool CryptoStore::putOutboundGroupSession(const OutboundGroupSessionRecord& session)
{
    if (session.roomId.isEmpty() || session.sessionId.isEmpty() || session.pickle.isEmpty())
        return false;
    Transaction transaction(db_);
    db_.prepare(u"DELETE FROM outbound_group_shares WHERE room_id = ?1 AND session_id <> ?2"_s)
        .bind(1, session.roomId)
        .bind(2, session.sessionId)
        .step();
    db_.prepare(u"INSERT OR REPLACE INTO outbound_group_sessions (room_id, session_id, pickle, created_at_ms, "
                u"message_count) VALUES (?1, ?2, ?3, ?4, ?5)"_s)
        .bind(1, session.roomId)
        .bind(2, session.sessionId)
        .bind(3, secrets_.seal(session.pickle, kOutboundPurpose))
        .bind(4, session.createdAtMs)
        .bind(5, session.messageCount)
        .step();
    transaction.commit();
    return true;
}

std::optional<OutboundGroupSessionRecord> CryptoStore::outboundGroupSession(const QString& roomId) const
{
    auto statement = db_.prepare(u"SELECT room_id, session_id, pickle, created_at_ms, message_count "
                                 u"FROM outbound_group_sessions WHERE room_id = ?1"_s);
    statement.bind(1, roomId);
    if (!statement.step())
        return std::nullopt;
    OutboundGroupSessionRecord session{statement.columnText(0), statement.columnText(1),
                                       readPickle(secrets_, statement, 2, kOutboundPurpose), statement.columnInt64(3),
                                       statement.columnInt64(4)};
    if (session.pickle.isEmpty())
        return std::nullopt;
    return session;
}

void CryptoStore::removeOutboundGroupSession(const QString& roomId)
{
    Transaction transaction(db_);
    for (const char* table : {"outbound_group_shares", "outbound_group_sessions"})
        db_.prepare(u"DELETE FROM %1 WHERE room_id = ?1"_s.arg(QLatin1String(table))).bind(1, roomId).step();
    transaction.commit();
}

bool CryptoStore::addOutboundShares(const QString& roomId, const QString& sessionId,
                                    const std::vector<OutboundShare>& shares)
{
    Transaction transaction(db_);
    auto current = db_.prepare(u"SELECT 1 FROM outbound_group_sessions WHERE room_id = ?1 AND session_id = ?2"_s);
    current.bind(1, roomId).bind(2, sessionId);
    if (!current.step())
        return false;
    for (const auto& share : shares) {
        if (share.userId.isEmpty() || share.deviceId.isEmpty())
            continue;
        // Shared again later, a device still holds the key from the first index it got.
        db_.prepare(u"INSERT INTO outbound_group_shares (room_id, session_id, user_id, device_id, message_index) "
                    u"VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (room_id, session_id, user_id, device_id) "
                    u"DO UPDATE SET message_index = MIN(message_index, excluded.message_index)"_s)
            .bind(1, roomId)
            .bind(2, sessionId)
            .bind(3, share.userId)
            .bind(4, share.deviceId)
            .bind(5, share.messageIndex)
            .step();
    }
    transaction.commit();
    return true;
}

std::vector<OutboundShare> CryptoStore::outboundShares(const QString& roomId) const
{
    auto statement = db_.prepare(
        u"SELECT s.user_id, s.device_id, s.message_index FROM outbound_group_shares s "
        u"JOIN outbound_group_sessions o ON o.room_id = s.room_id AND o.session_id = s.session_id "
        u"WHERE s.room_id = ?1 ORDER BY s.user_id, s.device_id"_s);
    statement.bind(1, roomId);
    std::vector<OutboundShare> shares;
    while (statement.step())
        shares.push_back({statement.columnText(0), statement.columnText(1), statement.columnInt64(2)});
    return shares;
}

// ---- Device lists and cross-signing keys

int CryptoStore::writeDeviceLists(const std::vector<DeviceListUpdate>& updates)
{
    int refused = 0;
    Transaction transaction(db_);
    for (const auto& update : updates)
        writeDeviceList(update, refused);
    transaction.commit();
    return refused;
}

void CryptoStore::writeDeviceList(const DeviceListUpdate& update, int& refused)
{
    if (update.userId.isEmpty()) {
        refused += int(update.devices ? update.devices->size() : 0) + int(update.crossSigningKeys.size());
        return;
    }
    db_.prepare(u"INSERT INTO device_lists (user_id, outdated) VALUES (?1, ?2) "
                u"ON CONFLICT (user_id) DO UPDATE SET outdated = ?2"_s)
        .bind(1, update.userId)
        .bind(2, update.outdated)
        .step();

    if (update.devices) {
        QSet<QString> listed;
        for (const auto& device : *update.devices) {
            if (device.userId == update.userId && device.isValid())
                listed.insert(device.deviceId);
        }
        QStringList gone;
        {
            auto stored = db_.prepare(u"SELECT device_id FROM devices WHERE user_id = ?1"_s);
            stored.bind(1, update.userId);
            while (stored.step()) {
                if (auto id = stored.columnText(0); !listed.contains(id))
                    gone.append(id);
            }
        }
        for (const auto& deviceId : gone) {
            db_.prepare(u"DELETE FROM devices WHERE user_id = ?1 AND device_id = ?2"_s)
                .bind(1, update.userId)
                .bind(2, deviceId)
                .step();
        }
        for (const auto& device : *update.devices) {
            if (device.userId != update.userId || !device.isValid()) {
                ++refused;
                continue;
            }
            // Marks survive only when both identity keys are unchanged; in an upsert's SET the bare column
            // names are the stored row's values.
            auto statement = db_.prepare(
                u"INSERT INTO devices (user_id, device_id, ed25519, curve25519, keys, last_active_ms) "
                u"VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (user_id, device_id) DO UPDATE SET "
                u"verified = CASE WHEN ed25519 = ?3 AND curve25519 = ?4 THEN verified ELSE 0 END, "
                u"blocked = CASE WHEN ed25519 = ?3 AND curve25519 = ?4 THEN blocked ELSE 0 END, "
                u"marked_ed25519 = CASE WHEN ed25519 = ?3 AND curve25519 = ?4 THEN marked_ed25519 ELSE NULL END, "
                u"ed25519 = ?3, curve25519 = ?4, keys = ?5, last_active_ms = ?6"_s);
            statement.bind(1, device.userId)
                .bind(2, device.deviceId)
                .bind(3, device.ed25519())
                .bind(4, device.curve25519())
                .bind(5, store_json::dump(device.keys));
            if (device.lastActiveMs)
                statement.bind(6, *device.lastActiveMs);
            else
                statement.bind(6, nullptr);
            statement.step();
        }
    }

    for (const auto& publicKey : update.deletedCrossSigningKeys) {
        db_.prepare(u"DELETE FROM cross_signing_keys WHERE user_id = ?1 AND public_key = ?2"_s)
            .bind(1, update.userId)
            .bind(2, publicKey)
            .step();
    }
    for (const auto& key : update.crossSigningKeys) {
        if (key.userId != update.userId || !key.isValid()) {
            ++refused;
            continue;
        }
        db_.prepare(u"INSERT INTO cross_signing_keys (user_id, public_key, usage, key) VALUES (?1, ?2, ?3, ?4) "
                    u"ON CONFLICT (user_id, public_key) DO UPDATE SET usage = ?3, key = ?4"_s)
            .bind(1, key.userId)
            .bind(2, key.publicKey())
            .bind(3, store_json::dump(json::toJsonArray(key.usage())))
            .bind(4, store_json::dump(key.key))
            .step();
    }
}

void CryptoStore::markDeviceListsOutdated(const QStringList& userIds)
{
    Transaction transaction(db_);
    for (const auto& userId : userIds) {
        if (userId.isEmpty())
            continue;
        db_.prepare(u"INSERT INTO device_lists (user_id, outdated) VALUES (?1, 1) "
                    u"ON CONFLICT (user_id) DO UPDATE SET outdated = 1"_s)
            .bind(1, userId)
            .step();
    }
    transaction.commit();
}

std::optional<bool> CryptoStore::isDeviceListOutdated(const QString& userId) const
{
    auto statement = db_.prepare(u"SELECT outdated FROM device_lists WHERE user_id = ?1"_s);
    statement.bind(1, userId);
    if (!statement.step())
        return std::nullopt;
    return statement.columnInt64(0) != 0;
}

QStringList CryptoStore::outdatedUsers() const
{
    auto statement = db_.prepare(u"SELECT user_id FROM device_lists WHERE outdated = 1 ORDER BY user_id"_s);
    QStringList users;
    while (statement.step())
        users.append(statement.columnText(0));
    return users;
}

QStringList CryptoStore::trackedUsers() const
{
    auto statement = db_.prepare(u"SELECT user_id FROM device_lists ORDER BY user_id"_s);
    QStringList users;
    while (statement.step())
        users.append(statement.columnText(0));
    return users;
}

std::vector<StoredDevice> CryptoStore::devices(const QString& userId) const
{
    auto statement =
        db_.prepare(u"SELECT %1 FROM devices WHERE user_id = ?1 ORDER BY device_id"_s.arg(kDeviceColumns));
    statement.bind(1, userId);
    std::vector<StoredDevice> devices;
    while (statement.step())
        devices.push_back(readDevice(statement));
    return devices;
}

std::optional<StoredDevice> CryptoStore::device(const QString& userId, const QString& deviceId) const
{
    auto statement =
        db_.prepare(u"SELECT %1 FROM devices WHERE user_id = ?1 AND device_id = ?2"_s.arg(kDeviceColumns));
    statement.bind(1, userId).bind(2, deviceId);
    if (!statement.step())
        return std::nullopt;
    return readDevice(statement);
}

bool CryptoStore::setDeviceMark(const char* column, const QString& userId, const QString& deviceId,
                                const QString& ed25519Key, bool on)
{
    if (ed25519Key.isEmpty())
        return false;
    // Writes clear both marks when a key changes, so the other mark, if set, was given for this key too.
    db_.prepare(u"UPDATE devices SET %1 = ?4, marked_ed25519 = ed25519 "
                u"WHERE user_id = ?1 AND device_id = ?2 AND ed25519 = ?3"_s.arg(QLatin1String(column)))
        .bind(1, userId)
        .bind(2, deviceId)
        .bind(3, ed25519Key)
        .bind(4, on)
        .step();
    return db_.changes() > 0;
}

bool CryptoStore::setDeviceVerified(const QString& userId, const QString& deviceId, const QString& ed25519Key,
                                    bool verified)
{
    return setDeviceMark("verified", userId, deviceId, ed25519Key, verified);
}

bool CryptoStore::setDeviceBlocked(const QString& userId, const QString& deviceId, const QString& ed25519Key,
                                   bool blocked)
{
    return setDeviceMark("blocked", userId, deviceId, ed25519Key, blocked);
}

std::vector<StoredCrossSigningKey> CryptoStore::crossSigningKeys(const QString& userId) const
{
    auto statement = db_.prepare(
        u"SELECT %1 FROM cross_signing_keys WHERE user_id = ?1 ORDER BY public_key"_s.arg(kCrossSigningColumns));
    statement.bind(1, userId);
    std::vector<StoredCrossSigningKey> keys;
    while (statement.step())
        keys.push_back(readCrossSigningKey(statement));
    return keys;
}

std::optional<StoredCrossSigningKey> CryptoStore::crossSigningKey(const QString& userId, const QString& usage) const
{
    // A user has a handful of keys at most: the usage is matched here, not in SQL.
    for (auto& key : crossSigningKeys(userId)) {
        if (key.usage().contains(usage))
            return std::move(key);
    }
    return std::nullopt;
}

bool CryptoStore::setCrossSigningMark(const char* column, const QString& userId, const QString& publicKey, bool on)
{
    db_.prepare(u"UPDATE cross_signing_keys SET %1 = ?3 WHERE user_id = ?1 AND public_key = ?2"_s.arg(
                    QLatin1String(column)))
        .bind(1, userId)
        .bind(2, publicKey)
        .bind(3, on)
        .step();
    return db_.changes() > 0;
}

bool CryptoStore::setCrossSigningKeyVerified(const QString& userId, const QString& publicKey, bool verified)
{
    return setCrossSigningMark("verified", userId, publicKey, verified);
}

bool CryptoStore::setCrossSigningKeyBlocked(const QString& userId, const QString& publicKey, bool blocked)
{
    return setCrossSigningMark("blocked", userId, publicKey, blocked);
}

// ---- Room-key requests

bool CryptoStore::putRoomKeyRequest(const RoomKeyRequestRecord& request)
{
    if (request.requestId.isEmpty() || request.roomId.isEmpty() || request.sessionId.isEmpty()
        || request.senderKey.isEmpty()) {
        return false;
    }
    db_.prepare(u"INSERT OR REPLACE INTO room_key_requests (%1) VALUES (?1, ?2, ?3, ?4, ?5)"_s.arg(kRequestColumns))
        .bind(1, request.requestId)
        .bind(2, request.roomId)
        .bind(3, request.sessionId)
        .bind(4, request.senderKey)
        .bind(5, toString(request.state))
        .step();
    return true;
}

std::optional<RoomKeyRequestRecord> CryptoStore::roomKeyRequest(const QString& requestId) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM room_key_requests WHERE request_id = ?1"_s.arg(kRequestColumns));
    statement.bind(1, requestId);
    auto requests = readRequests(statement);
    if (requests.empty())
        return std::nullopt;
    return std::move(requests.front());
}

std::vector<RoomKeyRequestRecord> CryptoStore::roomKeyRequestsForSession(const QString& roomId,
                                                                         const QString& sessionId) const
{
    auto statement = db_.prepare(
        u"SELECT %1 FROM room_key_requests WHERE room_id = ?1 AND session_id = ?2 ORDER BY request_id"_s.arg(
            kRequestColumns));
    statement.bind(1, roomId).bind(2, sessionId);
    return readRequests(statement);
}

std::vector<RoomKeyRequestRecord> CryptoStore::roomKeyRequests(RoomKeyRequestState state) const
{
    auto statement = db_.prepare(
        u"SELECT %1 FROM room_key_requests WHERE state = ?1 ORDER BY request_id"_s.arg(kRequestColumns));
    statement.bind(1, toString(state));
    return readRequests(statement);
}

bool CryptoStore::setRoomKeyRequestState(const QString& requestId, RoomKeyRequestState state)
{
    db_.prepare(u"UPDATE room_key_requests SET state = ?2 WHERE request_id = ?1"_s)
        .bind(1, requestId)
        .bind(2, toString(state))
        .step();
    return db_.changes() > 0;
}

void CryptoStore::removeRoomKeyRequest(const QString& requestId)
{
    db_.prepare(u"DELETE FROM room_key_requests WHERE request_id = ?1"_s).bind(1, requestId).step();
}

// ---- Online key backup

QString CryptoStore::backupVersion() const
{
    auto statement = db_.prepare(u"SELECT value FROM crypto_values WHERE key = ?1"_s);
    statement.bind(1, kBackupVersionKey);
    return statement.step() ? statement.columnText(0) : QString();
}

void CryptoStore::setBackupVersion(const QString& version)
{
    Transaction transaction(db_);
    if (backupVersion() == version)
        return;
    db_.execute(u"UPDATE inbound_group_sessions SET waiting_for_backup = 1, backed_up = 0"_s);
    if (version.isEmpty()) {
        db_.prepare(u"DELETE FROM crypto_values WHERE key = ?1"_s).bind(1, kBackupVersionKey).step();
    } else {
        db_.prepare(u"INSERT OR REPLACE INTO crypto_values (key, value) VALUES (?1, ?2)"_s)
            .bind(1, kBackupVersionKey)
            .bind(2, version)
            .step();
    }
    transaction.commit();
}

void CryptoStore::clear()
{
    Transaction transaction(db_);
    for (const char* table : {"crypto_values", "olm_sessions", "inbound_group_sessions", "outbound_group_sessions",
                              "outbound_group_shares", "device_lists", "devices", "cross_signing_keys",
                              "room_key_requests"}) {
        db_.execute(u"DELETE FROM %1"_s.arg(QLatin1String(table)));
    }
    transaction.commit();
}

} // namespace matrix
