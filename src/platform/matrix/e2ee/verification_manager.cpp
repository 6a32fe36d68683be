#include "platform/matrix/e2ee/verification_manager.h"

#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/store/crypto_store.h"

#include <QDateTime>

#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;

namespace matrix::e2ee {

namespace {

// Runs one event's handling detached; the verification stays alive until it is done.
QCoro::Task<void> deliver(std::shared_ptr<KeyVerification> verification, QString type, json content, QString sender)
{
    try {
        co_await verification->handlePayload(type, std::move(content), sender);
    } catch (const std::exception& error) {
        Logs::instance().w(u"A key verification step failed"_s, type + u": "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace

VerificationManager::VerificationManager(CryptoMachine& machine, CryptoStore& store, QObject* parent)
    : QObject(parent)
    , machine_(machine)
    , store_(store)
{
    timeoutTimer_.setInterval(kTimeoutCheckMs);
    connect(&timeoutTimer_, &QTimer::timeout, this, &VerificationManager::checkTimeouts);
    timeoutTimer_.start();
}

VerificationManager::~VerificationManager() = default;

QCoro::Task<std::shared_ptr<KeyVerification>> VerificationManager::requestVerification(QString deviceId)
{
    if (deviceId.isEmpty() || deviceId == machine_.deviceId())
        throw std::invalid_argument("a verification needs another device of ours");
    QStringList users{machine_.userId()};
    ++starting_;
    try {
        co_await machine_.queryDeviceLists(users);
        // A device that signed in moments ago is missing from a list fetched just before it, until a sync
        // reports the change: the user picked it from the server's device list, so ask the server again.
        if (deviceId != u"*"_s && !deviceEd25519(machine_.userId(), deviceId))
            co_await machine_.queryDeviceLists(users, CryptoMachine::DeviceListAge::fetchAfresh);
    } catch (...) {
        --starting_;
        throw;
    }
    --starting_;
    if (deviceId != u"*"_s && !deviceEd25519(machine_.userId(), deviceId))
        throw std::invalid_argument("the device is not a known, unblocked device of ours");
    auto verification = KeyVerification::outgoing(*this, deviceId);
    addRequest(verification);
    co_await verification->sendRequest();
    auto copy = verification;
    co_return copy;
}

void VerificationManager::addRequest(const std::shared_ptr<KeyVerification>& verification)
{
    if (verification)
        verifications_.insert(verification->transactionId(), verification);
}

std::shared_ptr<KeyVerification> VerificationManager::verification(const QString& transactionId) const
{
    return verifications_.value(transactionId);
}

bool VerificationManager::hasActiveVerification() const
{
    if (starting_ > 0)
        return true;
    for (const auto& verification : verifications_) {
        if (verification && !verification->isFinished())
            return true;
    }
    return false;
}

void VerificationManager::handleToDeviceEvents(const json& events)
{
    if (!events.is_array())
        return;
    for (const auto& event : events) {
        if (!event.is_object())
            continue;
        const QString type = readString(event, "type");
        if (!type.startsWith(u"m.key.verification."_s))
            continue;
        const QString sender = readString(event, "sender");
        const json content = event.value("content", json::object());
        if (!content.is_object())
            continue;
        Logs::instance().i(u"Key verification step received: "_s + type);
        const QString transactionId = readString(content, "transaction_id");
        if (type == u"m.key.verification.request"_s) {
            if (verifications_.contains(transactionId))
                continue;
            auto request = KeyVerification::incoming(*this, sender, content);
            if (!request)
                continue;
            addRequest(request);
            latestRequest_ = request;
            const auto handlers = subscribers_;
            for (const auto& [handle, handler] : handlers)
                handler(request);
            continue;
        }
        auto found = verifications_.value(transactionId);
        if (!found)
            continue;
        // An Olm-encrypted step must come from the peer device's own session.
        const QString senderKey = readString(event, "sender_key");
        QString peer = found->deviceId();
        if (peer == u"*"_s)
            peer = readString(content, "from_device"); // the ready that picks the peer names it
        if (!senderKey.isEmpty() && !peer.isEmpty() && peer != u"*"_s) {
            const auto device = store_.device(sender, peer);
            if (!device || device->curve25519() != senderKey) {
                Logs::instance().w(u"A key verification step from another device was ignored"_s, type);
                continue;
            }
        }
        deliver(found, type, content, sender);
    }
}

int VerificationManager::subscribeRequests(RequestHandler handler)
{
    const int handle = nextHandle_++;
    subscribers_.emplace(handle, handler);
    if (auto latest = latestRequest_.lock(); latest && handler)
        handler(latest);
    return handle;
}

void VerificationManager::unsubscribeRequests(int handle)
{
    subscribers_.erase(handle);
}

void VerificationManager::checkTimeouts()
{
    for (auto it = verifications_.begin(); it != verifications_.end();) {
        it.value()->checkTimeout();
        if (it.value()->isFinished() && now() - it.value()->lastActivity() > KeyVerification::kTimeoutMs)
            it = verifications_.erase(it);
        else
            ++it;
    }
}

QString VerificationManager::userId() const
{
    return machine_.userId();
}

QString VerificationManager::deviceId() const
{
    return machine_.deviceId();
}

QString VerificationManager::ownEd25519() const
{
    return machine_.identityKeys().ed25519;
}

std::optional<QString> VerificationManager::deviceEd25519(const QString& userId, const QString& deviceId) const
{
    const auto device = store_.device(userId, deviceId);
    if (!device || device->blocked || !device->isValid())
        return std::nullopt;
    return device->ed25519();
}

QStringList VerificationManager::ownOtherDevices() const
{
    QStringList ids;
    for (const auto& device : machine_.devices(machine_.userId())) {
        if (device.deviceId != machine_.deviceId() && !device.blocked)
            ids << device.deviceId;
    }
    return ids;
}

std::optional<QString> VerificationManager::masterKey() const
{
    const auto master = store_.crossSigningKey(machine_.userId(), u"master"_s);
    if (!master || master->publicKey().isEmpty())
        return std::nullopt;
    return master->publicKey();
}

bool VerificationManager::masterKeyTrusted() const
{
    return machine_.isMasterKeyTrusted(machine_.userId());
}

QCoro::Task<void> VerificationManager::sendToDevice(QString type, json content, QString userId, QString deviceId,
                                                  QVariant requestContext)
{
    std::vector<StoredDevice> targets;
    for (const auto& device : machine_.devices(userId)) {
        if (device.blocked || device.deviceId == machine_.deviceId())
            continue;
        if (deviceId == u"*"_s || device.deviceId == deviceId)
            targets.push_back(device);
    }
    if (targets.empty())
        throw std::runtime_error("no device to send the verification message to");
    Logs::instance().i(u"Key verification step sent: "_s + type);
    const int sent = co_await machine_.sendEncryptedToDevices(type, std::move(content), std::move(targets),
                                                             std::move(requestContext));
    if (sent == 0)
        throw std::runtime_error("no Olm session with the verification's device");
}

void VerificationManager::markDeviceVerified(const QString& userId, const QString& deviceId, const QString& ed25519)
{
    // The mark holds for exactly this key: a device whose key changed since is not marked.
    if (!store_.setDeviceVerified(userId, deviceId, ed25519, true)) {
        Logs::instance().w(u"A verified device's key changed before it could be marked"_s, deviceId);
        return;
    }
    emit deviceVerified(userId, deviceId);
}

void VerificationManager::markMasterKeyVerified(const QString& publicKey)
{
    if (store_.setCrossSigningKeyVerified(machine_.userId(), publicKey, true))
        emit masterKeyVerified(machine_.userId(), publicKey);
}

void VerificationManager::verificationDone(const KeyVerification& verification)
{
    emit verificationFinished(verification.transactionId(), verification.userId(), verification.deviceId());
}

qint64 VerificationManager::now() const
{
    if (clock_)
        return clock_();
    return QDateTime::currentMSecsSinceEpoch();
}

QByteArray VerificationManager::randomBytes(int count) const
{
    return zv::platform::crypto::randomBytes(count);
}

} // namespace matrix::e2ee
