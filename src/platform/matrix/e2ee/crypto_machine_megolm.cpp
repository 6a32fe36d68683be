// The Megolm half of CryptoMachine: outbound sessions of rooms and their sharing, inbound sessions and the
// decryption of room events.
#include "platform/matrix/e2ee/crypto_machine.h"

#include "platform/async/fault_point.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/crypto_machine_detail.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/room_key_content.h"
#include "platform/matrix/store/crypto_store.h"

#include <QDateTime>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;
using zv::platform::json::findMember;
using zv::platform::json::readString;

namespace {

QString inboundKey(const QString& roomId, const QString& sessionId)
{
    return roomId + u'|' + sessionId;
}

QString deviceKey(const QString& userId, const QString& deviceId)
{
    return userId + u'|' + deviceId;
}

// The threads that open the messages of a batch of events: a pool of their own, so that long background work
// elsewhere in the process never holds up a sync or a timeline.
QThreadPool& openingPool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

RoomEncryptionSettings RoomEncryptionSettings::fromContent(const json& content)
{
    RoomEncryptionSettings settings;
    // Values the room cannot mean (zero, negative, not integers) keep the defaults rather than rotating on
    // every message or never.
    if (const auto ms = zv::platform::json::optInt64(content, "rotation_period_ms"); ms && *ms > 0)
        settings.rotationPeriodMs = *ms;
    if (const auto msgs = zv::platform::json::optInt64(content, "rotation_period_msgs"); msgs && *msgs > 0)
        settings.rotationPeriodMsgs = *msgs;
    return settings;
}

json RoomDecryption::badEncryptedEvent(const json& encryptedEvent) const
{
    json event = encryptedEvent;
    const json* content = findMember(encryptedEvent, "content");
    event["type"] = "m.room.message";
    event["content"] = badEncryptedContent(failure.value_or(DecryptionFailure::bad), content ? *content : json::object(),
                                           reason);
    return event;
}

// ---- inbound sessions

CryptoMachine::Inbound* CryptoMachine::inboundSession(const QString& roomId, const QString& sessionId)
{
    const QString key = inboundKey(roomId, sessionId);
    if (const auto found = inbound_.find(key); found != inbound_.end())
        return found->get();
    auto record = store_.inboundGroupSession(roomId, sessionId);
    if (!record)
        return nullptr;
    try {
        auto session = MegolmInboundSession::unpickle(record->pickle, pickleKey_);
        auto inbound = std::make_shared<Inbound>(Inbound{std::move(session), std::move(*record), {}, {}});
        return inbound_.insert(key, std::move(inbound))->get();
    } catch (const E2eeError& error) {
        Logs::instance().w(u"A stored inbound group session could not be opened"_s, QString::fromUtf8(error.what()));
        return nullptr;
    }
}

bool CryptoMachine::hasInboundSession(const QString& roomId, const QString& sessionId)
{
    return inboundSession(roomId, sessionId) != nullptr;
}

void CryptoMachine::clearInboundCache()
{
    inbound_.clear();
}

// ---- online key backup

std::optional<BackedUpRoomKey> CryptoMachine::exportForBackup(const InboundGroupSessionRecord& record) const
{
    try {
        const auto session = MegolmInboundSession::unpickle(record.pickle, pickleKey_);
        QByteArray exported = session.exportAt(session.firstKnownIndex());
        BackedUpRoomKey key;
        key.forwardingCurve25519KeyChain = record.forwardingChain;
        key.senderKey = record.senderKey;
        key.senderClaimedEd25519Key = record.signingKey;
        key.sessionKey = QString::fromLatin1(exported);
        detail::wipe(exported);
        return key;
    } catch (const E2eeError& error) {
        Logs::instance().w(u"An inbound group session could not be exported for the backup"_s,
                           QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

bool CryptoMachine::importBackedUpKey(const QString& roomId, const QString& sessionId, const BackedUpRoomKey& key)
{
    std::vector<RestoredRoomKey> one;
    one.push_back({roomId, sessionId, key});
    const bool stored = importBackedUpKeys(one).front();
    detail::wipe(one.front().key.sessionKey);
    return stored;
}

std::vector<bool> CryptoMachine::importBackedUpKeys(const std::vector<RestoredRoomKey>& keys)
{
    std::vector<bool> stored(keys.size(), false);
    std::vector<std::size_t> positions;
    std::vector<InboundGroupSessionRecord> records;
    std::vector<MegolmInboundSession> sessions;
    positions.reserve(keys.size());
    records.reserve(keys.size());
    sessions.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const RestoredRoomKey& restored = keys[i];
        const BackedUpRoomKey& key = restored.key;
        if (key.algorithm != QLatin1String(kMegolmAlgorithm) || key.senderKey.isEmpty())
            continue;
        QByteArray exported = key.sessionKey.toLatin1();
        std::optional<MegolmInboundSession> session;
        try {
            session.emplace(MegolmInboundSession::fromExportedKey(exported));
        } catch (const E2eeError& error) {
            detail::wipe(exported);
            Logs::instance().w(u"A room key from the backup could not be read"_s, QString::fromUtf8(error.what()));
            continue;
        }
        detail::wipe(exported);
        // The server chooses under which ids it files a session: the key itself says which session it is.
        if (session->sessionId() != restored.sessionId) {
            Logs::instance().w(u"A room key from the backup was filed under another session id"_s, restored.sessionId);
            continue;
        }
        InboundGroupSessionRecord record;
        record.roomId = restored.roomId;
        record.sessionId = restored.sessionId;
        record.senderKey = key.senderKey;
        record.signingKey = key.senderClaimedEd25519Key;
        record.firstKnownIndex = session->firstKnownIndex();
        record.forwardingChain = key.forwardingCurve25519KeyChain;
        record.source = RoomKeySource::Backup;
        record.waitingForBackup = false;
        record.backedUp = true;
        record.pickle = session->pickle(pickleKey_);
        positions.push_back(i);
        records.push_back(std::move(record));
        sessions.push_back(std::move(*session));
    }
    if (records.empty())
        return stored;
    // One transaction for the whole page: a commit per key would cost more than opening the key.
    const std::vector<CryptoStore::InboundWrite> outcomes = store_.putInboundGroupSessions(records);
    std::vector<std::pair<QString, QString>> arrived;
    arrived.reserve(records.size());
    for (std::size_t j = 0; j < records.size(); ++j) {
        const QString id = inboundKey(records[j].roomId, records[j].sessionId);
        // A copy in memory may be older than the stored one: the next decryption reads the store again.
        inbound_.remove(id);
        if (outcomes[j] != CryptoStore::InboundWrite::Stored) {
            if (outcomes[j] == CryptoStore::InboundWrite::Refused)
                Logs::instance().w(u"An inbound group session with missing fields was refused"_s);
            continue;
        }
        stored[positions[j]] = true;
        arrived.emplace_back(records[j].roomId, records[j].sessionId);
        inbound_.insert(id, std::make_shared<Inbound>(Inbound{std::move(sessions[j]), std::move(records[j]), {}, {}}));
    }
    // Told once the whole page is stored, so that what listens reads the store with all of it.
    for (const auto& [roomId, sessionId] : arrived)
        emit roomKeyArrived(roomId, sessionId);
    return stored;
}

bool CryptoMachine::storeInbound(InboundGroupSessionRecord record, MegolmInboundSession session)
{
    record.pickle = session.pickle(pickleKey_);
    const auto outcome = store_.putInboundGroupSession(record);
    if (outcome != CryptoStore::InboundWrite::Stored) {
        if (outcome == CryptoStore::InboundWrite::Refused)
            Logs::instance().w(u"An inbound group session with missing fields was refused"_s);
        return false;
    }
    const QString roomId = record.roomId;
    const QString sessionId = record.sessionId;
    inbound_.insert(inboundKey(roomId, sessionId),
                    std::make_shared<Inbound>(Inbound{std::move(session), std::move(record), {}, {}}));
    emit roomKeyArrived(roomId, sessionId);
    return true;
}

// ---- decryption

RoomDecryption CryptoMachine::decryptRoomEvent(const QString& roomId, const json& event)
{
    return decryptRoomEvent(roomId, event, nullptr);
}

std::vector<RoomDecryption> CryptoMachine::decryptRoomEvents(const std::vector<std::pair<QString, const json*>>& events,
                                                             const std::function<void()>& meanwhile)
{
    // Below this many, handing the work to other threads costs more than it saves.
    constexpr std::size_t kSideBySide = 8;
    std::vector<std::optional<Opened>> opened(events.size());
    if (events.size() >= kSideBySide) {
        // The events of each known session, a few at a time, with a copy of its ratchets: one task per group opens
        // its messages (signature, ratchet, MAC, cipher, payload) in their order, each moving the ratchet on from
        // the last; a group's first message moves it on from the session's furthest (or first) ratchet. Groups
        // are small enough for every thread of the pool to get two.
        QThreadPool& pool = openingPool();
        const std::size_t threads = std::size_t(std::max(1, pool.maxThreadCount()));
        const std::size_t groupSize = std::clamp<std::size_t>(events.size() / (2 * threads), 1, 64);
        struct Group {
            MegolmInboundSession::RatchetSnapshot snapshot;
            QString roomId;
            std::vector<std::pair<std::size_t, QByteArray>> messages; // event, ciphertext
        };
        std::vector<Group> groups;
        QHash<Inbound*, qsizetype> groupOf; // -1: the session keeps no ratchet copy
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto& [roomId, event] = events[i];
            const json* content = findMember(*event, "content");
            MegolmEnvelope envelope;
            try {
                envelope = parseMegolmEncryptedContent(content ? *content : json());
            } catch (const E2eeError&) {
                continue; // decryptRoomEvent reports it
            }
            Inbound* inbound = inboundSession(roomId, envelope.sessionId);
            if (!inbound)
                continue;
            auto group = groupOf.find(inbound);
            if (group == groupOf.end() || (*group >= 0 && groups[std::size_t(*group)].messages.size() >= groupSize)) {
                std::optional<MegolmInboundSession::RatchetSnapshot> snapshot;
                if (group == groupOf.end())
                    snapshot = inbound->session.ratchetSnapshot();
                else
                    snapshot = groups[std::size_t(*group)].snapshot;
                qsizetype index = -1;
                if (snapshot) {
                    index = qsizetype(groups.size());
                    groups.push_back(Group{std::move(*snapshot), roomId, {}});
                }
                group = groupOf.insert(inbound, index);
            }
            if (*group >= 0)
                groups[std::size_t(*group)].messages.emplace_back(i, std::move(envelope.ciphertext));
        }
        QFuture<void> opening = QtConcurrent::map(&pool, groups, [&events, &opened](Group& group) {
            // Whatever fails here is left to decryptRoomEvent, which decrypts the event again and reports it.
            // In index order, whatever order the events came in (history is read newest first): each message
            // then moves the ratchet on from the one before instead of from the session's start.
            std::vector<std::pair<quint32, std::size_t>> inOrder; // message index, place in the group
            inOrder.reserve(group.messages.size());
            for (std::size_t k = 0; k < group.messages.size(); ++k) {
                const auto index = MegolmInboundSession::messageIndexOf(group.messages[k].second);
                inOrder.emplace_back(index.value_or(std::numeric_limits<quint32>::max()), k);
            }
            std::stable_sort(inOrder.begin(), inOrder.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::optional<MegolmRatchet> cursor;
            for (const auto& [messageIndex, k] : inOrder) {
                const auto& [i, ciphertext] = group.messages[k];
                std::optional<MegolmPlaintext> plaintext;
                try {
                    plaintext = MegolmInboundSession::open(group.snapshot, cursor, ciphertext);
                    if (plaintext) {
                        const MegolmEvent clear = parseMegolmPlaintext(plaintext->plaintext, group.roomId);
                        opened[i] = Opened{plaintext->messageIndex, decryptedRoomEvent(*events[i].second, clear)};
                    }
                } catch (...) {
                    opened[i].reset();
                }
                if (plaintext)
                    detail::wipe(plaintext->plaintext);
            }
        });
        // The tasks hold on to the groups and the events: they end before anything leaves this scope.
        try {
            if (meanwhile)
                meanwhile();
        } catch (...) {
            opening.waitForFinished();
            throw;
        }
        opening.waitForFinished();
    } else if (meanwhile) {
        meanwhile();
    }
    std::vector<RoomDecryption> results;
    results.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        Opened* ready = opened[i] ? &*opened[i] : nullptr;
        results.push_back(decryptRoomEvent(events[i].first, *events[i].second, ready));
    }
    return results;
}

RoomDecryption CryptoMachine::decryptRoomEvent(const QString& roomId, const json& event, Opened* opened)
{
    RoomDecryption result;
    const json* content = findMember(event, "content");
    MegolmEnvelope envelope;
    try {
        envelope = parseMegolmEncryptedContent(content ? *content : json());
    } catch (const E2eeError& error) {
        result.failure = DecryptionFailure::bad;
        result.reason = QString::fromUtf8(error.what());
        return result;
    }
    result.info.sessionId = envelope.sessionId;
    result.info.senderKey = envelope.senderKey;
    Inbound* inbound = inboundSession(roomId, envelope.sessionId);
    if (!inbound) {
        result.failure = DecryptionFailure::missingKey;
        return result;
    }
    result.info.senderKey = inbound->record.senderKey;
    result.info.authenticated = inbound->record.authenticated();

    const QString eventId = readString(event, "event_id");
    try {
        // Opened elsewhere already (decryptRoomEvents), or decrypted here.
        std::optional<MegolmPlaintext> plaintext;
        if (!opened)
            plaintext = inbound->session.decrypt(envelope.ciphertext);
        const quint32 messageIndex = opened ? opened->messageIndex : plaintext->messageIndex;
        result.info.messageIndex = messageIndex;
        const QString seenIn = inbound->seen.value(messageIndex);
        if (!seenIn.isEmpty() && seenIn != eventId) {
            if (plaintext)
                detail::wipe(plaintext->plaintext);
            throw E2eeError(E2eeErrorCode::BadMac, "a message index already used by another event (replay)");
        }
        if (!eventId.isEmpty())
            inbound->seen.insert(messageIndex, eventId);
        if (opened) {
            result.event = std::move(opened->event);
        } else {
            const MegolmEvent clear = parseMegolmPlaintext(plaintext->plaintext, roomId);
            detail::wipe(plaintext->plaintext);
            result.event = decryptedRoomEvent(event, clear);
        }
    } catch (const E2eeError& error) {
        result.failure = decryptionFailureFor(error.code());
        result.reason = QString::fromUtf8(error.what());
        return result;
    }

    // The session must belong to a device of the event's sender, under the keys that device has. The answer
    // holds for the session's other events until the device lists change.
    const QString sender = readString(event, "sender");
    const auto& cached = inbound->senderCheck;
    if (cached && cached->sender == sender && cached->deviceLists == deviceListGeneration_) {
        result.info.senderDevice = cached->deviceId;
        result.info.senderKeyMismatch = cached->mismatch;
    } else {
        checkSenderDevice(*inbound, sender, result.info);
    }
    if (!eventId.isEmpty())
        decryptionInfo_.insert(eventId, result.info);
    return result;
}

void CryptoMachine::checkSenderDevice(Inbound& inbound, const QString& sender, DecryptionInfo& info)
{
    if (const auto device = deviceByCurveKey(sender, inbound.record.senderKey)) {
        info.senderDevice = device->deviceId;
        info.senderKeyMismatch = device->ed25519() != inbound.record.signingKey;
    } else {
        const auto outdated = store_.isDeviceListOutdated(sender);
        info.senderKeyMismatch = outdated == false;
        if (!outdated && !sender.isEmpty()) {
            // A sender whose devices we never fetched: fetch them, so the next decryption can tell.
            store_.markDeviceListsOutdated({sender});
            ++deviceListGeneration_;
            emit maintenanceNeeded();
        }
    }
    inbound.senderCheck = Inbound::SenderCheck{sender, deviceListGeneration_, info.senderDevice, info.senderKeyMismatch};
}

std::optional<json> CryptoMachine::decryptForSync(const QString& roomId, const json& event)
{
    RoomDecryption result = decryptRoomEvent(roomId, event);
    if (!result.decrypted() && result.failure != DecryptionFailure::missingKey) {
        Logs::instance().w(u"A room event could not be decrypted"_s,
                           u"%1 %2"_s.arg(readString(event, "event_id"), result.reason));
    }
    return std::move(result.event);
}

std::optional<DecryptionInfo> CryptoMachine::decryptionInfo(const QString& eventId) const
{
    if (const auto found = decryptionInfo_.find(eventId); found != decryptionInfo_.end())
        return *found;
    return std::nullopt;
}

// ---- outbound sessions

CryptoMachine::Outbound* CryptoMachine::outboundSession(const QString& roomId)
{
    if (const auto found = outbound_.find(roomId); found != outbound_.end())
        return found->get();
    const auto record = store_.outboundGroupSession(roomId);
    if (!record)
        return nullptr;
    try {
        const auto createdAt = QDateTime::fromMSecsSinceEpoch(record->createdAtMs);
        auto session = MegolmOutboundSession::unpickle(record->pickle, pickleKey_, createdAt);
        return outbound_.insert(roomId, std::make_shared<Outbound>(Outbound{std::move(session), record->createdAtMs}))
            ->get();
    } catch (const E2eeError& error) {
        Logs::instance().w(u"A stored outbound group session could not be opened"_s, QString::fromUtf8(error.what()));
        return nullptr;
    }
}

void CryptoMachine::saveOutbound(const QString& roomId, const Outbound& outbound)
{
    store_.putOutboundGroupSession({roomId, outbound.session.sessionId(), outbound.session.pickle(pickleKey_),
                                    outbound.createdAtMs, outbound.session.messageCount()});
}

bool CryptoMachine::hasOutboundSession(const QString& roomId) const
{
    return outbound_.contains(roomId) || store_.outboundGroupSession(roomId).has_value();
}

QString CryptoMachine::outboundSessionId(const QString& roomId) const
{
    if (const auto found = outbound_.find(roomId); found != outbound_.end())
        return (*found)->session.sessionId();
    const auto record = store_.outboundGroupSession(roomId);
    return record ? record->sessionId : QString();
}

std::vector<OutboundShare> CryptoMachine::sharedWith(const QString& roomId) const
{
    return store_.outboundShares(roomId);
}

void CryptoMachine::discardOutboundSession(const QString& roomId)
{
    outbound_.remove(roomId);
    store_.removeOutboundGroupSession(roomId);
}

void CryptoMachine::discardSessionsSharedWith(const std::vector<std::pair<QString, QString>>& devices)
{
    QStringList rooms = roomList_ ? roomList_() : QStringList();
    for (auto it = outbound_.cbegin(); it != outbound_.cend(); ++it)
        rooms.append(it.key());
    rooms.removeDuplicates();
    for (const QString& roomId : rooms) {
        const auto shares = store_.outboundShares(roomId);
        const bool shared = std::any_of(shares.begin(), shares.end(), [&](const OutboundShare& share) {
            return std::any_of(devices.begin(), devices.end(), [&](const auto& device) {
                return share.userId == device.first && share.deviceId == device.second;
            });
        });
        if (!shared)
            continue;
        // The key went to the device's former keys: the session is not carried on with its new keys.
        discardOutboundSession(roomId);
        Logs::instance().w(u"A room's outbound session was discarded: a device it was shared with changed keys"_s,
                           roomId);
    }
}

void CryptoMachine::roomMembersChanged(const QString& roomId)
{
    members_.remove(roomId);
}

RoomEncryptionSettings CryptoMachine::settingsFor(const QString& roomId) const
{
    if (!roomEncryption_)
        return {};
    const auto content = roomEncryption_(roomId);
    return content ? RoomEncryptionSettings::fromContent(*content) : RoomEncryptionSettings{};
}

QCoro::Task<QStringList> CryptoMachine::joinedMembers(QString roomId)
{
    if (const auto found = members_.find(roomId); found != members_.end()) {
        // A copy: co_return moves from what it is given, and the cache must keep its list.
        QStringList cached = *found;
        co_return cached;
    }
    const auto alive = alive_;
    auto fetching = getJoinedMembers(*api_, roomId);
    const auto members = co_await fetching;
    QStringList userIds;
    for (const auto& member : members)
        userIds.append(member.userId);
    if (*alive)
        members_.insert(roomId, userIds);
    co_return userIds;
}

QCoro::Task<void> CryptoMachine::prepareRoomKeys(QString roomId)
{
    requireAccount();
    const auto alive = alive_;
    // One preparation per room at a time: two sends must not each start a session.
    while (preparing_.contains(roomId)) {
        const auto running = preparing_.value(roomId);
        try {
            co_await running;
        } catch (...) {
            // its own caller hears of it
        }
        if (!*alive)
            co_return;
    }
    zv::platform::async::SharedTask<void> task(doPrepareRoomKeys(roomId));
    preparing_.insert(roomId, task);
    try {
        co_await task;
    } catch (...) {
        if (*alive)
            preparing_.remove(roomId);
        throw;
    }
    if (*alive)
        preparing_.remove(roomId);
}

QCoro::Task<void> CryptoMachine::doPrepareRoomKeys(QString roomId)
{
    const auto alive = alive_;
    const QStringList members = co_await joinedMembers(roomId);
    if (!*alive)
        co_return;
    co_await updateDeviceLists(members);
    if (!*alive)
        co_return;

    std::vector<StoredDevice> targets;
    QSet<QString> targetKeys;
    for (const QString& userId : members) {
        for (auto& device : store_.devices(userId)) {
            if (device.blocked || (userId == userId_ && device.deviceId == deviceId_))
                continue;
            if (keySharing_ == KeySharing::VerifiedDevices && !isDeviceVerified(device))
                continue;
            targetKeys.insert(deviceKey(device.userId, device.deviceId));
            targets.push_back(std::move(device));
        }
    }

    const RoomEncryptionSettings settings = settingsFor(roomId);
    Outbound* outbound = outboundSession(roomId);
    std::vector<OutboundShare> shares = outbound ? store_.outboundShares(roomId) : std::vector<OutboundShare>{};
    QSet<QString> sharedKeys;
    for (const auto& share : shares)
        sharedKeys.insert(deviceKey(share.userId, share.deviceId));
    bool rotate = outbound == nullptr;
    if (outbound) {
        const qint64 messages = outbound->session.messageCount();
        if (now() - outbound->createdAtMs >= settings.rotationPeriodMs || messages >= settings.rotationPeriodMsgs)
            rotate = true;
        // Someone who held the key is no longer to hold it: a member who left, a removed or blocked device.
        for (const auto& key : sharedKeys) {
            if (!targetKeys.contains(key))
                rotate = true;
        }
        // A device that came after messages were sent starts on a new session.
        if (messages > 0) {
            for (const auto& key : targetKeys) {
                if (!sharedKeys.contains(key))
                    rotate = true;
            }
        }
    }
    if (rotate) {
        discardOutboundSession(roomId);
        auto created = std::make_shared<Outbound>(Outbound{MegolmOutboundSession::create(), now()});
        // Our own copy, so that this device reads what it sent. It is stored before the session: a session
        // kept without it (the process died in between) would go on encrypting what this device cannot read.
        QByteArray sessionKey = created->session.sessionKey();
        auto ownInbound = MegolmInboundSession::fromSessionKey(sessionKey);
        detail::wipe(sessionKey);
        const IdentityKeys identity = account_->identityKeys();
        InboundGroupSessionRecord record;
        record.roomId = roomId;
        record.sessionId = created->session.sessionId();
        record.senderKey = identity.curve25519;
        record.signingKey = identity.ed25519;
        record.firstKnownIndex = ownInbound.firstKnownIndex();
        record.source = RoomKeySource::RoomKey;
        record.waitingForBackup = true;
        storeInbound(std::move(record), std::move(ownInbound));
        zv::platform::async::faultPoint("megolm.created");
        saveOutbound(roomId, *created);
        outbound = outbound_.insert(roomId, std::move(created))->get();
        sharedKeys.clear();
    }

    std::vector<StoredDevice> toShare;
    for (auto& device : targets) {
        if (!sharedKeys.contains(deviceKey(device.userId, device.deviceId)))
            toShare.push_back(std::move(device));
    }
    if (toShare.empty())
        co_return;

    const QString sessionId = outbound->session.sessionId();
    const quint32 index = outbound->session.messageIndex();
    RoomKey key{QLatin1String(kMegolmAlgorithm), roomId, sessionId, outbound->session.sessionKey(), true};
    json content = roomKeyContent(key);
    detail::wipe(key.sessionKey);

    co_await ensureOlmSessions(toShare);
    if (!*alive)
        co_return;
    // The session may have been discarded while the claim ran: its key must not go out any more.
    if (outboundSessionId(roomId) != sessionId)
        co_return;
    std::vector<StoredDevice> reachable;
    std::vector<OutboundShare> newShares;
    for (auto& device : toShare) {
        if (!hasOlmSession(device.curve25519())) {
            Logs::instance().w(u"No Olm session with a device of the room: it gets the key at a later send"_s,
                               device.deviceId);
            continue;
        }
        newShares.push_back({device.userId, device.deviceId, index});
        reachable.push_back(std::move(device));
    }
    if (!reachable.empty()) {
        const QString type = u"m.room_key"_s;
        co_await sendEncryptedToDevices(type, content, reachable);
        if (!*alive)
            co_return;
        store_.addOutboundShares(roomId, sessionId, newShares);
    }
    if (auto* text = content.find("session_key") != content.end() ? &content["session_key"] : nullptr)
        detail::wipe(text->get_ref<std::string&>());
}

QCoro::Task<json> CryptoMachine::encryptRoomEvent(QString roomId, QString type, json content)
{
    requireAccount();
    const auto alive = alive_;
    co_await prepareRoomKeys(roomId);
    if (!*alive)
        throw EncryptionNotReady();
    Outbound* outbound = outboundSession(roomId);
    if (!outbound)
        throw E2eeError(E2eeErrorCode::InvalidArgument, "the room has no outbound session");
    std::string plaintext = megolmPlaintext(roomId, type, content).dump();
    const QByteArray ciphertext = outbound->session.encrypt(QByteArray::fromStdString(plaintext));
    detail::wipe(plaintext);
    saveOutbound(roomId, *outbound);
    co_return megolmEncryptedContent(ciphertext, account_->identityKeys().curve25519, deviceId_,
                                     outbound->session.sessionId(), content);
}

} // namespace matrix::e2ee
