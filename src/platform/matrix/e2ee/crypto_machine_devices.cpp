// The device-list half of CryptoMachine: /keys/query and what its answers are checked against, and the
// trust of devices and master keys.
#include "platform/matrix/e2ee/crypto_machine.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/crypto_machine_detail.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/keys_api.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/store/crypto_store.h"

#include <algorithm>
#include <exception>
#include <string_view>

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;
using zv::platform::json::findMember;
using zv::platform::json::readString;
using zv::platform::json::toQString;

// ---- device lists

void CryptoMachine::deviceListsChanged(const QStringList& changed, const QStringList& left)
{
    QStringList outdated = changed;
    for (const QString& userId : changed)
        leftUsers_.remove(userId);
    // Users we share no encrypted room with any more: their lists are no longer kept up to date (maintenance
    // leaves them alone) and count as outdated, so whatever needs them again fetches them first. Their stored
    // keys stay for the history they wrote.
    for (const QString& userId : left) {
        if (changed.contains(userId) || userId == userId_ || !store_.isDeviceListOutdated(userId).has_value())
            continue;
        leftUsers_.insert(userId);
        lastQueried_.remove(userId);
        outdated.append(userId);
    }
    if (outdated.isEmpty())
        return;
    for (const QString& userId : outdated)
        ++listChanges_[userId];
    store_.markDeviceListsOutdated(outdated);
    ++deviceListGeneration_;
    // Outbound sessions of rooms shared with them are checked against the new lists at the next send.
    if (!changed.isEmpty())
        emit maintenanceNeeded();
}

bool CryptoMachine::isDeviceListTracked(const QString& userId) const
{
    return store_.isDeviceListOutdated(userId).has_value() && !leftUsers_.contains(userId);
}

QCoro::Task<void> CryptoMachine::updateDeviceLists(QStringList userIds)
{
    QStringList wanted;
    for (const QString& userId : userIds) {
        if (store_.isDeviceListOutdated(userId).value_or(true))
            wanted.append(userId);
    }
    if (!wanted.isEmpty())
        co_await queryDeviceLists(wanted);
}

QCoro::Task<void> CryptoMachine::queryDeviceLists(QStringList userIds, DeviceListAge age)
{
    userIds.removeDuplicates();
    userIds.removeAll(QString());
    const auto alive = alive_;
    // A list fetched moments ago and not reported changed since is as good as a new one.
    QStringList wanted;
    for (const QString& userId : userIds) {
        const auto answered = lastQueried_.find(userId);
        const bool fresh = age == DeviceListAge::recentWillDo && answered != lastQueried_.end()
            && now() - *answered < kDeviceListReuseMs && store_.isDeviceListOutdated(userId) == false;
        if (!fresh)
            wanted.append(userId);
    }
    // Users a running query already asks for are waited for, not asked for again, unless their list was
    // reported changed after that query left: its answer may predate the change.
    std::vector<zv::platform::async::SharedTask<void>> joined;
    for (const auto& run : queryRuns_) {
        const auto before = wanted.size();
        wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                                    [&](const QString& userId) {
                                        return run.users.contains(userId)
                                            && run.changesAtStart.value(userId) == listChanges_.value(userId);
                                    }),
                     wanted.end());
        if (wanted.size() != before)
            joined.push_back(run.task);
    }
    if (!wanted.isEmpty()) {
        const quint64 id = ++lastQueryRun_;
        QHash<QString, quint64> changesAtStart;
        for (const QString& userId : wanted)
            changesAtStart.insert(userId, listChanges_.value(userId));
        zv::platform::async::SharedTask<void> task(runKeyQuery(wanted, id, changesAtStart));
        if (!task.isFinished())  // a run that ended at once has nothing left to share
            queryRuns_.push_back({id, QSet<QString>(wanted.begin(), wanted.end()), task, std::move(changesAtStart)});
        joined.push_back(task);
    }
    std::exception_ptr failure;
    for (const auto& task : joined) {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive)
            co_return;
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CryptoMachine::runKeyQuery(QStringList userIds, quint64 id, QHash<QString, quint64> changesAtStart)
{
    const auto alive = alive_;
    std::exception_ptr failure;
    try {
        auto query = queryKeys(*api_, userIds);
        const json answer = co_await query;
        if (*alive)
            applyKeyQuery(userIds, answer, changesAtStart);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        queryRuns_.erase(std::remove_if(queryRuns_.begin(), queryRuns_.end(),
                                        [id](const QueryRun& run) { return run.id == id; }),
                         queryRuns_.end());
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CryptoMachine::applyKeyQuery(const QStringList& userIds, const json& answer,
                                  const QHash<QString, quint64>& changesAtStart)
{
    const json* deviceKeys = findMember(answer, "device_keys");
    const IdentityKeys identity = account_ ? account_->identityKeys() : IdentityKeys{};
    std::vector<DeviceListUpdate> updates;
    std::vector<std::pair<QString, QString>> changedKeys;  // (user, device) whose keys changed under its id
    for (const QString& userId : userIds) {
        const std::string user = userId.toStdString();
        const json* listed = deviceKeys ? findMember(*deviceKeys, user) : nullptr;
        if (!listed || !listed->is_object())
            continue;  // not answered (a failure of the user's server): stays outdated
        DeviceListUpdate update;
        update.userId = userId;
        // A change reported while the query was out leaves the list outdated: the answer is kept (it is no
        // older than what was stored), and the next query fetches the list the change announced.
        update.outdated = changesAtStart.value(userId) != listChanges_.value(userId);
        std::vector<DeviceKeysRecord> devices;
        for (const auto& [deviceIdText, object] : listed->items()) {
            const QString deviceId = toQString(deviceIdText);
            DeviceKeysRecord record{userId, deviceId, object, std::nullopt};
            if (!object.is_object() || readString(object, "user_id") != userId
                || readString(object, "device_id") != deviceId || !record.isValid()) {
                continue;
            }
            if (!verifyJsonSignature(object, userId, deviceId, record.ed25519())) {
                Logs::instance().w(u"Device keys without a valid self-signature were left out"_s, deviceId);
                continue;
            }
            if (userId == userId_ && deviceId == deviceId_
                && (record.ed25519() != identity.ed25519 || record.curve25519() != identity.curve25519)) {
                Logs::instance().w(u"The server lists other keys for this device; they were left out"_s);
                continue;
            }
            devices.push_back(std::move(record));
        }
        // The same device id with other keys is another device as far as trust and room keys go.
        for (const auto& before : store_.devices(userId)) {
            for (const auto& record : devices) {
                if (record.deviceId == before.deviceId
                    && (record.ed25519() != before.ed25519() || record.curve25519() != before.curve25519()))
                    changedKeys.emplace_back(userId, record.deviceId);
            }
        }
        update.devices = std::move(devices);

        // Cross-signing keys: the master key as given, the others only when the master key signed them.
        std::optional<CrossSigningKey> master;
        if (const json* object = findMember(answer, "master_keys")) {
            if (const json* key = findMember(*object, user)) {
                master = CrossSigningKey::fromJson(*key);
                if (master && (master->userId != userId || !master->hasUsage(CrossSigningUsage::Master)))
                    master.reset();
            }
        }
        QSet<QString> accepted;
        if (master) {
            update.crossSigningKeys.push_back({userId, master->object});
            accepted.insert(master->publicKey);
            for (const char* member : {"self_signing_keys", "user_signing_keys"}) {
                const json* object = findMember(answer, member);
                const json* key = object ? findMember(*object, user) : nullptr;
                if (!key)
                    continue;
                const auto parsed = CrossSigningKey::fromJson(*key);
                const bool selfSigning = std::string_view(member) == "self_signing_keys";
                const bool valid = parsed
                    && (selfSigning ? isSelfSigningKeyValid(*parsed, *master)
                                    : isUserSigningKeyValid(*parsed, *master));
                if (!valid) {
                    Logs::instance().w(u"A cross-signing key not signed by its master key was left out"_s, userId);
                    continue;
                }
                update.crossSigningKeys.push_back({userId, parsed->object});
                accepted.insert(parsed->publicKey);
            }
        }
        for (const auto& stored : store_.crossSigningKeys(userId)) {
            if (!accepted.contains(stored.publicKey()))
                update.deletedCrossSigningKeys.append(stored.publicKey());
        }
        updates.push_back(std::move(update));
    }
    if (updates.empty())
        return;
    store_.writeDeviceLists(updates);
    ++deviceListGeneration_;
    for (const auto& update : updates) {
        lastQueried_.insert(update.userId, now());
        leftUsers_.remove(update.userId);
    }
    if (!changedKeys.empty()) {
        discardSessionsSharedWith(changedKeys);
        for (const auto& [userId, deviceId] : changedKeys) {
            Logs::instance().w(u"A device's keys changed under the same device id: it is no longer trusted"_s,
                               userId + u' ' + deviceId);
            emit deviceKeysChanged(userId, deviceId);
        }
    }

    // Our own device is verified by definition, but only under our own keys.
    if (account_) {
        if (const auto own = store_.device(userId_, deviceId_);
            own && !own->verified && own->ed25519() == identity.ed25519 && own->curve25519() == identity.curve25519) {
            store_.setDeviceVerified(userId_, deviceId_, identity.ed25519, true);
        }
    }
}

std::vector<StoredDevice> CryptoMachine::devices(const QString& userId) const
{
    return store_.devices(userId);
}

std::optional<StoredDevice> CryptoMachine::deviceByCurveKey(const QString& userId, const QString& curve25519) const
{
    if (curve25519.isEmpty())
        return std::nullopt;
    for (auto& device : store_.devices(userId)) {
        if (device.curve25519() == curve25519)
            return std::move(device);
    }
    return std::nullopt;
}

// ---- trust

namespace {

std::optional<CrossSigningKey> storedKey(const CryptoStore& store, const QString& userId, const QString& usage)
{
    const auto stored = store.crossSigningKey(userId, usage);
    return stored ? CrossSigningKey::fromJson(stored->key) : std::nullopt;
}

} // namespace

bool CryptoMachine::isMasterKeyTrusted(const QString& userId) const
{
    if (!account_)
        return false;
    const auto master = storedKey(store_, userId, u"master"_s);
    if (!master || !master->hasUsage(CrossSigningUsage::Master))
        return false;
    if (userId == userId_)
        return isMasterKeySignedByDevice(*master, deviceId_, account_->identityKeys().ed25519);
    if (const auto stored = store_.crossSigningKey(userId, u"master"_s); stored && stored->verified && !stored->blocked)
        return true;
    const auto ownMaster = storedKey(store_, userId_, u"master"_s);
    const auto userSigning = storedKey(store_, userId_, u"user_signing"_s);
    return ownMaster && userSigning && isMasterKeyTrusted(userId_) && isUserSigningKeyValid(*userSigning, *ownMaster)
        && verifyJsonSignature(master->object, userId_, userSigning->publicKey, userSigning->publicKey);
}

bool CryptoMachine::isDeviceVerified(const StoredDevice& device) const
{
    if (device.blocked)
        return false;
    if (device.verified)
        return true;
    const auto master = storedKey(store_, device.userId, u"master"_s);
    const auto selfSigning = storedKey(store_, device.userId, u"self_signing"_s);
    return master && selfSigning && isDeviceCrossSigned(device.keys, *selfSigning, *master)
        && isMasterKeyTrusted(device.userId);
}

std::vector<StoredDevice> CryptoMachine::verifiedOwnDevices() const
{
    std::vector<StoredDevice> verified;
    for (auto& device : store_.devices(userId_)) {
        if (isDeviceVerified(device))
            verified.push_back(std::move(device));
    }
    return verified;
}

json CryptoMachine::signWithDevice(json object) const
{
    requireAccount();
    OlmAccountSigner signer(*account_);
    return signJson(std::move(object), userId_, deviceId_, signer);
}

} // namespace matrix::e2ee
