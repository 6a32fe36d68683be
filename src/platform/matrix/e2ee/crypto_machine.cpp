#include "platform/matrix/e2ee/crypto_machine.h"

#include "platform/async/fault_point.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/transaction_id.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/crypto_machine_detail.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/keys_api.h"
#include "platform/matrix/e2ee/olm_payload.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/room_key_content.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/store/crypto_store.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;
using zv::platform::json::findMember;
using zv::platform::json::readString;
using zv::platform::json::toQString;

namespace {

constexpr int kToDeviceBatch = 100;  // recipients per to-device request

QString keyName(const char* algorithm, const QString& deviceId)
{
    return QLatin1String(algorithm) + u':' + deviceId;
}

} // namespace

// ---- construction and account

CryptoMachine::CryptoMachine(std::shared_ptr<Api> api, CryptoStore& store, QString userId, QString deviceId,
                             QByteArray pickleKey, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
    , store_(store)
    , userId_(std::move(userId))
    , deviceId_(std::move(deviceId))
    , pickleKey_(std::move(pickleKey))
    , alive_(std::make_shared<bool>(true))
{
    if (pickleKey_.isEmpty())
        throw E2eeError(E2eeErrorCode::InvalidArgument, "the pickle key must not be empty");
}

CryptoMachine::~CryptoMachine()
{
    *alive_ = false;
    detail::wipe(pickleKey_);
}

qint64 CryptoMachine::now() const
{
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

void CryptoMachine::requireAccount() const
{
    if (!account_)
        throw EncryptionNotReady();
}

void CryptoMachine::initialize(const QString& importedPickle)
{
    const QString stored = store_.olmAccount();
    if (!stored.isEmpty()) {
        account_ = std::make_unique<OlmAccount>(OlmAccount::unpickle(stored.toUtf8(), pickleKey_));
        return;
    }
    if (!importedPickle.isEmpty())
        account_ = std::make_unique<OlmAccount>(OlmAccount::unpickle(importedPickle.toUtf8(), pickleKey_));
    else
        account_ = std::make_unique<OlmAccount>(OlmAccount::create());
    saveAccount();
}

IdentityKeys CryptoMachine::identityKeys() const
{
    requireAccount();
    return account_->identityKeys();
}

QString CryptoMachine::exportAccount() const
{
    requireAccount();
    return QString::fromLatin1(account_->pickle(pickleKey_));
}

void CryptoMachine::saveAccount()
{
    // The database first: the copy kept elsewhere only ever rebuilds a wiped database.
    const QString pickle = QString::fromLatin1(account_->pickle(pickleKey_));
    store_.setOlmAccount(pickle);
    emit olmAccountChanged(pickle);
}

QCoro::Task<void> CryptoMachine::uploadKeys()
{
    requireAccount();
    if (now() < uploadCooldownUntil_) {
        Logs::instance().w(u"[KEY-UPLOAD-COOLDOWN] key upload answered locally: a one-time key the server "
                           u"already held is unresolved"_s);
        throw MatrixException(429, u"M_LIMIT_EXCEEDED"_s, u"Local key-upload cooldown: duplicateOtk; root unresolved"_s);
    }
    const auto alive = alive_;
    const IdentityKeys identity = account_->identityKeys();
    OlmAccountSigner signer(*account_);

    json deviceKeys = nullptr;
    if (!deviceKeysUploaded_) {
        json keys{{"user_id", userId_.toStdString()},
                  {"device_id", deviceId_.toStdString()},
                  {"algorithms", {kOlmAlgorithm, kMegolmAlgorithm}},
                  {"keys",
                   {{keyName("curve25519", deviceId_).toStdString(), identity.curve25519.toStdString()},
                    {keyName("ed25519", deviceId_).toStdString(), identity.ed25519.toStdString()}}}};
        deviceKeys = signJson(std::move(keys), userId_, deviceId_, signer);
    }

    if (!serverOneTimeKeys_) {
        // Until a sync tells it, the server's count is unknown (after a restart, say): an upload without
        // one-time keys answers it, so that keys already there are not topped up twice.
        auto probe = e2ee::uploadKeys(*api_, deviceKeys, nullptr, nullptr);
        const json known = co_await probe;
        if (!*alive)
            co_return;
        serverOneTimeKeys_ = zv::platform::json::optInt64(known, "signed_curve25519").value_or(0);
        if (!deviceKeys.is_null()) {
            deviceKeysUploaded_ = true;
            deviceKeys = nullptr;
        }
    }

    bool changed = false;
    const qsizetype target = account_->maxOneTimeKeys() / 2;
    const qsizetype onServer = serverOneTimeKeys_.value_or(0);
    const qsizetype missing =
        target - onServer - static_cast<qsizetype>(account_->unpublishedOneTimeKeys().size());
    if (missing > 0) {
        account_->generateOneTimeKeys(missing);
        changed = true;
    }
    if ((fallbackKeyWanted_ || !fallbackKeyUploaded_) && !account_->unpublishedFallbackKey()) {
        account_->generateFallbackKey();
        changed = true;
    }
    if (changed)
        saveAccount();

    json oneTimeKeys = nullptr;
    for (const auto& key : account_->unpublishedOneTimeKeys()) {
        json object{{"key", key.publicKey.toStdString()}};
        oneTimeKeys[(u"signed_curve25519:"_s + key.keyId).toStdString()] =
            signJson(std::move(object), userId_, deviceId_, signer);
    }
    json fallbackKeys = nullptr;
    if (const auto fallback = account_->unpublishedFallbackKey()) {
        json object{{"key", fallback->publicKey.toStdString()}, {"fallback", true}};
        fallbackKeys[(u"signed_curve25519:"_s + fallback->keyId).toStdString()] =
            signJson(std::move(object), userId_, deviceId_, signer);
    }
    if (deviceKeys.is_null() && oneTimeKeys.is_null() && fallbackKeys.is_null())
        co_return;

    json counts;
    try {
        auto upload = e2ee::uploadKeys(*api_, deviceKeys, oneTimeKeys, fallbackKeys);
        counts = co_await upload;
        zv::platform::async::faultPoint("keys.upload");
    } catch (const MatrixException& error) {
        if (!*alive)
            throw;
        if (error.status() == 400 && error.error().contains(u"already exists"_s)) {
            // The server holds keys this account thinks unpublished: the account is older than the server's
            // view (a restored copy). Those keys are spent; new ones go up after the cooldown.
            account_->markKeysAsPublished();
            saveAccount();
            uploadCooldownUntil_ = now() + kKeyUploadCooldownMs;
            Logs::instance().w(u"[KEY-UPLOAD-COOLDOWN] the server already holds one of our one-time keys: "
                               u"they are marked published; uploads pause for 60 s"_s);
        }
        throw;
    }
    if (!*alive)
        co_return;
    account_->markKeysAsPublished();
    saveAccount();
    deviceKeysUploaded_ = true;
    if (!fallbackKeys.is_null())
        fallbackKeyUploaded_ = true;
    fallbackKeyWanted_ = false;
    if (const auto count = zv::platform::json::optInt64(counts, "signed_curve25519"))
        serverOneTimeKeys_ = *count;
    else
        serverOneTimeKeys_ = 0;
}

void CryptoMachine::oneTimeKeysCounts(const json& counts, const json& unusedFallbackKeyTypes)
{
    if (counts.is_object())
        serverOneTimeKeys_ = zv::platform::json::optInt64(counts, "signed_curve25519").value_or(0);
    if (unusedFallbackKeyTypes.is_array()) {
        const bool unused = std::any_of(unusedFallbackKeyTypes.begin(), unusedFallbackKeyTypes.end(),
                                        [](const json& type) { return type == "signed_curve25519"; });
        fallbackKeyWanted_ = !unused;
    }
    if (!account_)
        return;
    const bool fewKeys = serverOneTimeKeys_ && *serverOneTimeKeys_ < account_->maxOneTimeKeys() / 2;
    if (fewKeys || fallbackKeyWanted_ || !deviceKeysUploaded_)
        emit maintenanceNeeded();
}

QCoro::Task<void> CryptoMachine::runMaintenance()
{
    if (!account_)
        co_return;
    const auto alive = alive_;
    const bool fewKeys = !serverOneTimeKeys_ || *serverOneTimeKeys_ < account_->maxOneTimeKeys() / 2;
    if ((fewKeys || fallbackKeyWanted_ || !deviceKeysUploaded_) && now() >= uploadCooldownUntil_) {
        try {
            co_await uploadKeys();
        } catch (const std::exception& error) {
            Logs::instance().w(u"Key upload failed"_s, QString::fromUtf8(error.what()));
        }
        if (!*alive)
            co_return;
    }
    QStringList outdated = store_.outdatedUsers();
    outdated.erase(std::remove_if(outdated.begin(), outdated.end(),
                                  [this](const QString& userId) { return leftUsers_.contains(userId); }),
                   outdated.end());
    if (!outdated.isEmpty()) {
        try {
            co_await queryDeviceLists(outdated);
        } catch (const std::exception& error) {
            Logs::instance().w(u"Device list update failed"_s, QString::fromUtf8(error.what()));
        }
        if (!*alive)
            co_return;
    }
    for (const auto& request : store_.roomKeyRequests(RoomKeyRequestState::CancellationPending)) {
        json content{{"action", "request_cancellation"},
                     {"request_id", request.requestId.toStdString()},
                     {"requesting_device_id", deviceId_.toStdString()}};
        json messages{{userId_.toStdString(), {{"*", std::move(content)}}}};
        try {
            const QString type = u"m.room_key_request"_s;
            const QString transactionId = newTransactionId();
            auto sending = sendToDevice(*api_, type, transactionId, messages);
            co_await sending;
        } catch (const std::exception& error) {
            Logs::instance().w(u"Room key request cancellation failed"_s, QString::fromUtf8(error.what()));
            co_return;
        }
        if (!*alive)
            co_return;
        store_.removeRoomKeyRequest(request.requestId);
    }
}

// ---- Olm sessions

std::vector<OlmSession>& CryptoMachine::olmSessionsFor(const QString& curve25519)
{
    auto found = olmSessions_.find(curve25519);
    if (found != olmSessions_.end())
        return found->second;
    std::vector<OlmSession> sessions;
    for (const auto& record : store_.olmSessions(curve25519)) {
        try {
            sessions.push_back(OlmSession::unpickle(record.pickle, pickleKey_));
        } catch (const E2eeError& error) {
            Logs::instance().w(u"A stored Olm session could not be opened"_s, QString::fromUtf8(error.what()));
        }
    }
    return olmSessions_.emplace(curve25519, std::move(sessions)).first->second;
}

bool CryptoMachine::hasOlmSession(const QString& curve25519)
{
    return !olmSessionsFor(curve25519).empty();
}

void CryptoMachine::saveOlmSession(const QString& curve25519, const OlmSession& session)
{
    store_.putOlmSession({curve25519, session.sessionId(), session.pickle(pickleKey_), now()});
}

QCoro::Task<void> CryptoMachine::ensureOlmSessions(std::vector<StoredDevice> devices, QVariant requestContext)
{
    requireAccount();
    json wanted = json::object();
    std::vector<StoredDevice> missing;
    for (auto& device : devices) {
        if (device.curve25519().isEmpty() || (device.userId == userId_ && device.deviceId == deviceId_))
            continue;
        if (hasOlmSession(device.curve25519()))
            continue;
        wanted[device.userId.toStdString()].push_back(device.deviceId.toStdString());
        missing.push_back(std::move(device));
    }
    if (missing.empty())
        co_return;
    const auto alive = alive_;
    RequestOptions claimOptions;
    claimOptions.context = std::move(requestContext);
    auto claim = claimKeys(*api_, wanted, 10000, std::move(claimOptions));
    const json answer = co_await claim;
    if (!*alive || !account_)
        co_return;
    const json* claimed = findMember(answer, "one_time_keys");
    for (const auto& device : missing) {
        const json* user = claimed ? findMember(*claimed, device.userId.toStdString()) : nullptr;
        const json* keys = user ? findMember(*user, device.deviceId.toStdString()) : nullptr;
        if (!keys || !keys->is_object())
            continue;
        for (const auto& [keyId, object] : keys->items()) {
            if (!QString::fromStdString(keyId).startsWith(u"signed_curve25519:"_s) || !object.is_object())
                continue;
            // A one-time key counts only when the device's own Ed25519 key signed it.
            if (!verifyJsonSignature(object, device.userId, device.deviceId, device.ed25519())) {
                Logs::instance().w(u"A claimed one-time key without a valid signature was left out"_s,
                                   device.deviceId);
                continue;
            }
            try {
                auto session = OlmSession::createOutbound(*account_, device.curve25519(), readString(object, "key"));
                saveOlmSession(device.curve25519(), session);
                auto& sessions = olmSessionsFor(device.curve25519());
                sessions.insert(sessions.begin(), std::move(session));
            } catch (const E2eeError& error) {
                Logs::instance().w(u"An Olm session could not be started"_s, QString::fromUtf8(error.what()));
            }
            break;
        }
    }
}

json CryptoMachine::encryptOlmFor(const StoredDevice& device, const QString& type, const json& content)
{
    auto& sessions = olmSessionsFor(device.curve25519());
    if (sessions.empty())
        throw E2eeError(E2eeErrorCode::InvalidArgument, "no Olm session with the device");
    const IdentityKeys identity = account_->identityKeys();
    std::string plaintext =
        olmPlaintext(type, content, userId_, identity.ed25519, device.userId, device.ed25519()).dump();
    auto& session = sessions.front();
    OlmMessage message = session.encrypt(QByteArray::fromStdString(plaintext));
    detail::wipe(plaintext);
    saveOlmSession(device.curve25519(), session);
    std::vector<OlmCiphertext> ciphertexts{{device.curve25519(), std::move(message)}};
    return olmEncryptedContent(identity.curve25519, ciphertexts);
}

QCoro::Task<int> CryptoMachine::sendEncryptedToDevices(QString type, json content, std::vector<StoredDevice> devices,
                                                      QVariant requestContext)
{
    requireAccount();
    const auto alive = alive_;
    co_await ensureOlmSessions(devices, requestContext);
    if (!*alive || !account_)
        co_return 0;
    json messages = json::object();
    int inBatch = 0;
    int sent = 0;
    for (const auto& device : devices) {
        if (device.userId == userId_ && device.deviceId == deviceId_)
            continue;
        if (!hasOlmSession(device.curve25519()))
            continue;
        messages[device.userId.toStdString()][device.deviceId.toStdString()] = encryptOlmFor(device, type, content);
        ++inBatch;
        if (inBatch == kToDeviceBatch) {
            const QString eventType = u"m.room.encrypted"_s;
            const QString transactionId = newTransactionId();
            json batch = std::move(messages);
            messages = json::object();
            RequestOptions sendOptions;
            sendOptions.context = requestContext;
            auto sending = sendToDevice(*api_, eventType, transactionId, batch, std::move(sendOptions));
            co_await sending;
            if (!*alive)
                co_return sent;
            sent += inBatch;
            inBatch = 0;
        }
    }
    if (inBatch > 0) {
        const QString eventType = u"m.room.encrypted"_s;
        const QString transactionId = newTransactionId();
        RequestOptions sendOptions;
        sendOptions.context = requestContext;
        auto sending = sendToDevice(*api_, eventType, transactionId, messages, std::move(sendOptions));
        co_await sending;
        sent += inBatch;
    }
    co_return sent;
}

// ---- to-device

CryptoMachine::OlmDecrypted CryptoMachine::decryptOlm(const json& event)
{
    OlmDecrypted result;
    result.sender = readString(event, "sender");
    const json* content = findMember(event, "content");
    const IdentityKeys identity = account_->identityKeys();
    const OlmEnvelope envelope = parseOlmEncryptedContent(content ? *content : json(), identity.curve25519);
    result.senderKey = envelope.senderKey;

    QByteArray plaintext;
    bool decrypted = false;
    auto& sessions = olmSessionsFor(envelope.senderKey);
    // Anyone can send messages under sender keys of their own making: a key none of whose messages opened a
    // session is not kept, or every such message would stay in memory for as long as the app runs.
    const auto forgetUnknownSender = qScopeGuard([this, senderKey = envelope.senderKey] {
        if (const auto found = olmSessions_.find(senderKey); found != olmSessions_.end() && found->second.empty())
            olmSessions_.erase(found);
    });
    for (std::size_t i = 0; i < sessions.size() && !decrypted; ++i) {
        auto& session = sessions[i];
        const bool preKey = envelope.message.type == OlmMessageType::PreKey;
        if (preKey && !session.matchesInbound(envelope.senderKey, envelope.message))
            continue;
        try {
            plaintext = session.decrypt(envelope.message);
        } catch (const E2eeError&) {
            if (preKey)
                throw;  // the session this pre-key message belongs to refuses it
            continue;
        }
        decrypted = true;
        saveOlmSession(envelope.senderKey, session);
        // The session that last decrypted is the one to answer on.
        std::rotate(sessions.begin(), sessions.begin() + static_cast<std::ptrdiff_t>(i),
                    sessions.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    if (!decrypted) {
        if (envelope.message.type != OlmMessageType::PreKey)
            throw E2eeError(E2eeErrorCode::BadMac, "no Olm session with the sender decrypts the message");
        auto inbound = OlmSession::createInbound(*account_, envelope.senderKey, envelope.message);
        plaintext = std::move(inbound.plaintext);
        saveOlmSession(envelope.senderKey, inbound.session);
        sessions.insert(sessions.begin(), std::move(inbound.session));
        saveAccount();  // the one-time key it used is gone
    }

    OlmPayloadExpectations expected;
    expected.sender = result.sender;
    expected.senderKey = envelope.senderKey;
    expected.ourUserId = userId_;
    expected.ourEd25519 = identity.ed25519;
    if (const auto device = deviceByCurveKey(result.sender, envelope.senderKey))
        expected.knownSenderEd25519 = device->ed25519();
    result.payload = parseOlmPlaintext(plaintext, expected);
    detail::wipe(plaintext);
    if (!result.payload.checks.passed())
        throw E2eeError(E2eeErrorCode::Mismatch, "the Olm payload does not match its sender or recipient");
    return result;
}

json CryptoMachine::processToDevice(const json& events)
{
    json announce = json::array();
    if (!events.is_array())
        return announce;
    for (const auto& event : events) {
        if (!event.is_object())
            continue;
        const QString type = readString(event, "type");
        const QString sender = readString(event, "sender");
        if (type == u"m.room.encrypted"_s) {
            if (!account_) {
                emit toDeviceDecryptionFailed(sender, {}, u"the Olm account is not loaded"_s);
                continue;
            }
            OlmDecrypted decrypted;
            try {
                decrypted = decryptOlm(event);
                zv::platform::async::faultPoint("todevice.decrypted");
            } catch (const E2eeError& error) {
                const json* content = findMember(event, "content");
                const QString senderKey = content ? readString(*content, "sender_key") : QString();
                Logs::instance().w(u"A to-device message could not be decrypted"_s, QString::fromUtf8(error.what()));
                emit toDeviceDecryptionFailed(sender, senderKey, QString::fromUtf8(error.what()));
                continue;
            }
            handleDecryptedToDevice(decrypted, announce);
            continue;
        }
        if (type == u"m.room_key"_s || type == u"m.forwarded_room_key"_s || type == u"m.secret.send"_s) {
            // Keys and secrets travel only inside Olm: in the clear, anyone (the server included) could send them.
            Logs::instance().w(u"A key or secret sent without Olm encryption was refused"_s, type);
            continue;
        }
        if (type == u"m.room_key_request"_s)
            emit roomKeyRequestReceived(event);
        announce.push_back(event);
    }
    return announce;
}

void CryptoMachine::handleDecryptedToDevice(const OlmDecrypted& decrypted, json& announce)
{
    const QString& type = decrypted.payload.type;
    try {
        if (type == u"m.room_key"_s) {
            acceptRoomKey(decrypted);
            return;
        }
        if (type == u"m.forwarded_room_key"_s) {
            acceptForwardedRoomKey(decrypted);
            return;
        }
        if (type == u"m.secret.send"_s) {
            acceptSecret(decrypted);
            return;
        }
    } catch (const E2eeError& error) {
        Logs::instance().w(u"A to-device key could not be used"_s, QString::fromUtf8(error.what()));
        emit toDeviceDecryptionFailed(decrypted.sender, decrypted.senderKey, QString::fromUtf8(error.what()));
        return;
    }
    json event{{"type", type.toStdString()},
               {"sender", decrypted.sender.toStdString()},
               {"content", decrypted.payload.content},
               {"sender_key", decrypted.senderKey.toStdString()},
               {"keys", {{"ed25519", decrypted.payload.senderEd25519.toStdString()}}}};
    if (type == u"m.room_key_request"_s)
        emit roomKeyRequestReceived(event);
    emit toDeviceDecrypted(event);
    announce.push_back(std::move(event));
}

void CryptoMachine::acceptRoomKey(const OlmDecrypted& decrypted)
{
    RoomKey key = parseRoomKeyContent(decrypted.payload.content);
    auto session = MegolmInboundSession::fromSessionKey(key.sessionKey);
    detail::wipe(key.sessionKey);
    if (session.sessionId() != key.sessionId)
        throw E2eeError(E2eeErrorCode::Mismatch, "the room key names another session than it holds");
    InboundGroupSessionRecord record;
    record.roomId = key.roomId;
    record.sessionId = key.sessionId;
    record.senderKey = decrypted.senderKey;
    record.signingKey = decrypted.payload.senderEd25519;
    record.firstKnownIndex = session.firstKnownIndex();
    record.source = RoomKeySource::RoomKey;
    record.waitingForBackup = true;
    storeInbound(std::move(record), std::move(session));
}

void CryptoMachine::acceptForwardedRoomKey(const OlmDecrypted& decrypted)
{
    if (decrypted.sender != userId_)
        throw E2eeError(E2eeErrorCode::Mismatch, "a forwarded room key from another user was refused");
    ForwardedRoomKey key = parseForwardedRoomKeyContent(decrypted.payload.content);
    const auto requests = store_.roomKeyRequestsForSession(key.roomId, key.sessionId);
    const bool asked = std::any_of(requests.begin(), requests.end(), [](const RoomKeyRequestRecord& request) {
        return request.state == RoomKeyRequestState::Sent;
    });
    if (!asked) {
        detail::wipe(key.sessionKey);
        throw E2eeError(E2eeErrorCode::Mismatch, "a forwarded room key nobody asked for was refused");
    }
    if (!deviceByCurveKey(userId_, decrypted.senderKey)) {
        detail::wipe(key.sessionKey);
        throw E2eeError(E2eeErrorCode::Mismatch, "a forwarded room key from an unknown device was refused");
    }
    auto session = MegolmInboundSession::fromExportedKey(key.sessionKey);
    detail::wipe(key.sessionKey);
    if (session.sessionId() != key.sessionId)
        throw E2eeError(E2eeErrorCode::Mismatch, "the forwarded key names another session than it holds");
    InboundGroupSessionRecord record;
    record.roomId = key.roomId;
    record.sessionId = key.sessionId;
    record.senderKey = key.senderKey;
    record.signingKey = key.senderClaimedEd25519;
    record.firstKnownIndex = session.firstKnownIndex();
    record.forwardingChain = key.forwardingChain;
    record.forwardingChain.append(decrypted.senderKey);
    record.source = RoomKeySource::Forwarded;
    record.waitingForBackup = true;
    storeInbound(std::move(record), std::move(session));
    // Answered: the other devices are told to stop looking (runMaintenance sends the cancellation).
    for (const auto& request : requests)
        store_.setRoomKeyRequestState(request.requestId, RoomKeyRequestState::CancellationPending);
    emit maintenanceNeeded();
}

void CryptoMachine::acceptSecret(const OlmDecrypted& decrypted)
{
    const json& content = decrypted.payload.content;
    const QString requestId = readString(content, "request_id");
    const QString name = secretRequests_.value(requestId);
    if (decrypted.sender != userId_ || name.isEmpty())
        throw E2eeError(E2eeErrorCode::Mismatch, "a secret nobody asked for was refused");
    const auto device = deviceByCurveKey(userId_, decrypted.senderKey);
    if (!device || !isDeviceVerified(*device))
        throw E2eeError(E2eeErrorCode::Mismatch, "a secret from a device that is not verified was refused");
    const json* secret = findMember(content, "secret");
    if (!secret || !secret->is_string())
        throw E2eeError(E2eeErrorCode::BadMessage, "the secret is missing");
    secretRequests_.remove(requestId);
    emit secretReceived(name, toQString(secret->get<std::string>()));
}

// ---- requests

QCoro::Task<void> CryptoMachine::requestRoomKey(QString roomId, QString sessionId, QString senderKey)
{
    RoomKeyRequestRecord request{newTransactionId(), roomId, sessionId, senderKey, RoomKeyRequestState::Unsent};
    store_.putRoomKeyRequest(request);
    json content{{"action", "request"},
                 {"body",
                  {{"algorithm", kMegolmAlgorithm},
                   {"room_id", roomId.toStdString()},
                   {"session_id", sessionId.toStdString()},
                   {"sender_key", senderKey.toStdString()}}},
                 {"request_id", request.requestId.toStdString()},
                 {"requesting_device_id", deviceId_.toStdString()}};
    json messages{{userId_.toStdString(), {{"*", std::move(content)}}}};
    const auto alive = alive_;
    const QString type = u"m.room_key_request"_s;
    const QString transactionId = newTransactionId();
    auto sending = sendToDevice(*api_, type, transactionId, messages);
    co_await sending;
    if (*alive)
        store_.setRoomKeyRequestState(request.requestId, RoomKeyRequestState::Sent);
}

QCoro::Task<void> CryptoMachine::cancelRoomKeyRequest(QString roomId, QString sessionId)
{
    for (const auto& request : store_.roomKeyRequestsForSession(roomId, sessionId))
        store_.setRoomKeyRequestState(request.requestId, RoomKeyRequestState::CancellationPending);
    co_await runMaintenance();
}

QCoro::Task<QString> CryptoMachine::requestSecret(QString name, QString deviceId)
{
    const QString requestId = newTransactionId();
    secretRequests_.insert(requestId, name);
    json content{{"name", name.toStdString()},
                 {"action", "request"},
                 {"requesting_device_id", deviceId_.toStdString()},
                 {"request_id", requestId.toStdString()}};
    json messages{{userId_.toStdString(), {{deviceId.toStdString(), std::move(content)}}}};
    const QString type = u"m.secret.request"_s;
    const QString transactionId = newTransactionId();
    auto sending = sendToDevice(*api_, type, transactionId, messages);
    co_await sending;
    co_return requestId;
}

} // namespace matrix::e2ee
