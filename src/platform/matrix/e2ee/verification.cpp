#include "platform/matrix/e2ee/verification.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/constant_time.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/sas.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;
using zv::platform::json::toStdString;

namespace matrix::e2ee {

namespace {

constexpr std::string_view kEventTypePrefix = "m.key.verification.";

QString text(std::string_view value)
{
    return QString::fromLatin1(value.data(), qsizetype(value.size()));
}

QString eventType(std::string_view step)
{
    return text(kEventTypePrefix) + text(step);
}

json stringArray(const QStringList& values)
{
    json array = json::array();
    for (const auto& value : values)
        array.push_back(toStdString(value));
    return array;
}

QStringList readStringArray(const json& object, std::string_view key)
{
    QStringList values;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return values;
    for (const auto& value : *found) {
        if (value.is_string())
            values.push_back(QString::fromStdString(value.get<std::string>()));
    }
    return values;
}

bool sameText(const QString& a, const QString& b)
{
    return zv::platform::crypto::constantTimeEquals(a.toUtf8(), b.toUtf8());
}

// A raw 32-byte key from its unpadded base64 text; empty when it is not one.
QByteArray rawKey(const QString& key)
{
    const auto raw = zv::platform::crypto::decodeUnpaddedBase64(key.toLatin1());
    if (!raw || raw->size() != kQrKeyLength)
        return {};
    return *raw;
}

QString keyText(const QByteArray& raw)
{
    return QString::fromLatin1(zv::platform::crypto::encodeUnpaddedBase64(raw));
}

// A bad event detected while handling it: cancel with this code.
struct Refusal
{
    std::string_view code;
    QString reason;
};

} // namespace

QString keyVerificationStateText(KeyVerificationState state)
{
    static const char* const names[] = {"askAccept", "askChoice",    "waitingAccept", "askSas",
                                        "showSas",   "waitingSas",   "askSSSS",       "confirmQRScan",
                                        "showQRSuccess", "done",      "error"};
    return u"KeyVerificationState."_s + QString::fromLatin1(names[static_cast<int>(state)]);
}

struct KeyVerification::SasRun
{
    Sas sas;
    json startContent;
    QString theirCommitment;
    QString theirKey;
    bool accepted = false; // their accept (we started) or ours (they started)
    bool keySent = false;
};

KeyVerification::KeyVerification(VerificationHost& host, QString transactionId, QString deviceId, bool weStarted)
    : host_(host)
    , transactionId_(std::move(transactionId))
    , userId_(host.userId())
    , deviceId_(std::move(deviceId))
    , requestingDevice_(weStarted ? host.deviceId() : deviceId_)
{
    createdAt_ = lastActivity_ = host_.now();
    possibleMethods = {text(kSasMethod)};
    if (host_.masterKey())
        possibleMethods << text(kQrShowMethod) << text(kQrScanMethod) << text(kReciprocateMethod);
}

KeyVerification::~KeyVerification() = default;

std::shared_ptr<KeyVerification> KeyVerification::outgoing(VerificationHost& host, QString deviceId)
{
    const QString transactionId = QString::fromLatin1(host.randomBytes(16).toHex());
    return std::shared_ptr<KeyVerification>(new KeyVerification(host, transactionId, std::move(deviceId), true));
}

std::shared_ptr<KeyVerification> KeyVerification::incoming(VerificationHost& host, const QString& sender,
                                                           const json& content)
{
    if (!content.is_object() || sender != host.userId())
        return nullptr; // only our own devices verify each other here
    const QString transactionId = readString(content, "transaction_id");
    const QString fromDevice = readString(content, "from_device");
    const auto timestamp = content.find("timestamp");
    if (transactionId.isEmpty() || fromDevice.isEmpty() || fromDevice == host.deviceId() || fromDevice == u"*"_s
        || timestamp == content.end() || !timestamp->is_number_integer())
        return nullptr;
    const qint64 now = host.now();
    const qint64 stamp = timestamp->get<qint64>();
    if (stamp < now - kTimeoutMs || stamp > now + kFutureToleranceMs)
        return nullptr;
    auto verification =
        std::shared_ptr<KeyVerification>(new KeyVerification(host, transactionId, fromDevice, false));
    verification->theirMethods_ = readStringArray(content, "methods");
    verification->lastStep_ = eventType("request");
    verification->state_ = KeyVerificationState::askAccept;
    return verification;
}

void KeyVerification::setState(KeyVerificationState state)
{
    if (state_ == KeyVerificationState::error)
        return; // a failed verification stays failed
    const bool finishing = state == KeyVerificationState::done && state_ != KeyVerificationState::done;
    state_ = state;
    if (finishing)
        host_.verificationDone(*this);
    if (onUpdate)
        onUpdate();
}

void KeyVerification::touch()
{
    lastActivity_ = host_.now();
}

void KeyVerification::fail(const QString& code, const QString& reason)
{
    canceled_ = true;
    cancelCode_ = code;
    cancelReason_ = reason;
    pendingQrTrust_ = nullptr;
    setState(KeyVerificationState::error);
}

QCoro::Task<void> KeyVerification::send(QString type, json content)
{
    content["transaction_id"] = toStdString(transactionId_);
    auto sending = host_.sendToDevice(type, std::move(content), userId_, deviceId_, requestContext);
    co_await sending;
    touch();
}

QCoro::Task<void> KeyVerification::cancelWith(QString code, QString reason)
{
    if (isFinished())
        co_return;
    Logs::instance().w(u"Key verification cancelled"_s, code + u": "_s + reason);
    fail(code, reason);
    json content{{"code", toStdString(code)}, {"reason", toStdString(reason)}};
    const QString type = eventType("cancel");
    try {
        co_await send(type, std::move(content));
    } catch (const std::exception& error) {
        Logs::instance().w(u"The cancellation of a key verification was not sent"_s, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> KeyVerification::cancel(QString code, bool quiet)
{
    if (isFinished())
        co_return;
    if (quiet) {
        fail(code, u"cancelled"_s);
        co_return;
    }
    const QString reason = u"cancelled by the user"_s;
    co_await cancelWith(code, reason);
}

bool KeyVerification::checkTimeout()
{
    if (isFinished() || host_.now() - lastActivity_ <= kTimeoutMs)
        return false;
    auto self = shared_from_this();
    [](std::shared_ptr<KeyVerification> verification) -> QCoro::Task<void> {
        const QString code = text(cancel_code::kTimeout);
        const QString reason = u"timed out"_s;
        co_await verification->cancelWith(code, reason);
    }(self);
    return true;
}

QStringList KeyVerification::commonMethods() const
{
    QStringList common;
    for (const auto& method : possibleMethods) {
        if (theirMethods_.contains(method))
            common << method;
    }
    return common;
}

void KeyVerification::prepareQrCode()
{
    qrCode_.clear();
    qrSecret_.clear();
    const QStringList common = commonMethods();
    if (deviceId_ == u"*"_s || !common.contains(text(kQrShowMethod)) || !common.contains(text(kReciprocateMethod))
        || !theirMethods_.contains(text(kQrScanMethod)))
        return;
    const auto master = host_.masterKey();
    if (!master)
        return;
    QrVerificationData data;
    data.transactionId = transactionId_;
    if (host_.masterKeyTrusted()) {
        const auto theirs = host_.deviceEd25519(userId_, deviceId_);
        if (!theirs)
            return;
        data.mode = QrVerificationMode::SelfVerifyingMasterKeyTrusted;
        data.firstKey = rawKey(*master);
        data.secondKey = rawKey(*theirs);
    } else {
        data.mode = QrVerificationMode::SelfVerifyingMasterKeyUntrusted;
        data.firstKey = rawKey(host_.ownEd25519());
        data.secondKey = rawKey(*master);
    }
    if (data.firstKey.isEmpty() || data.secondKey.isEmpty())
        return;
    data.sharedSecret = host_.randomBytes(16);
    qrCode_ = data.toBytes();
    qrSecret_ = data.sharedSecret;
}

QCoro::Task<void> KeyVerification::sendRequest()
{
    if (state_ != KeyVerificationState::waitingAccept || !lastStep_.isEmpty())
        throw std::logic_error("the request was sent already");
    json content{{"from_device", toStdString(host_.deviceId())},
                 {"methods", stringArray(possibleMethods)},
                 {"timestamp", host_.now()}};
    const QString type = eventType("request");
    lastStep_ = type;
    co_await send(type, std::move(content));
    setState(KeyVerificationState::waitingAccept);
}

QCoro::Task<void> KeyVerification::acceptVerification()
{
    if (state_ != KeyVerificationState::askAccept)
        throw std::logic_error("there is no request to accept");
    json content{{"from_device", toStdString(host_.deviceId())}, {"methods", stringArray(possibleMethods)}};
    const QString type = eventType("ready");
    co_await send(type, std::move(content));
    lastStep_ = type;
    prepareQrCode();
    setState(KeyVerificationState::askChoice);
}

QCoro::Task<void> KeyVerification::continueVerification(QString method, QByteArray qrRaw)
{
    if (state_ != KeyVerificationState::askChoice)
        throw std::logic_error("no method can be chosen now");
    if (method == text(kSasMethod)) {
        co_await sendStart();
        co_return;
    }
    if (method != text(kReciprocateMethod))
        throw std::invalid_argument("unknown verification method");

    // We scanned the other device's code: it must name our transaction and the exact keys we hold.
    const auto parsed = parseQrVerification(qrRaw);
    std::optional<Refusal> refusal;
    if (!parsed.data || parsed.data->transactionId != transactionId_) {
        refusal = Refusal{cancel_code::kKeyMismatch, u"the scanned code is not for this verification"_s};
    } else {
        const QrVerificationData& data = *parsed.data;
        const auto master = host_.masterKey();
        const QString first = keyText(data.firstKey);
        const QString second = keyText(data.secondKey);
        const QString peerUser = userId_;
        const QString peerDevice = deviceId_;
        VerificationHost* host = &host_;
        if (data.mode == QrVerificationMode::SelfVerifyingMasterKeyTrusted) {
            // The other device vouches for the master key and for our device key as it sees it.
            if (!master || !sameText(first, *master) || !sameText(second, host_.ownEd25519()))
                refusal = Refusal{cancel_code::kKeyMismatch, u"the scanned code does not match our keys"_s};
            else
                pendingQrTrust_ = [host, key = *master] { host->markMasterKeyVerified(key); };
        } else if (data.mode == QrVerificationMode::SelfVerifyingMasterKeyUntrusted) {
            // The other device does not trust the master key: we must, and its device key must be the one we hold.
            const auto theirs = host_.deviceEd25519(peerUser, peerDevice);
            if (!master || !host_.masterKeyTrusted() || !theirs || !sameText(first, *theirs)
                || !sameText(second, *master))
                refusal = Refusal{cancel_code::kKeyMismatch, u"the scanned code does not match our keys"_s};
            else
                pendingQrTrust_ = [host, peerUser, peerDevice, key = *theirs] {
                    host->markDeviceVerified(peerUser, peerDevice, key);
                };
        } else {
            refusal = Refusal{cancel_code::kUnknownMethod, u"the scanned code verifies another user"_s};
        }
    }
    if (refusal) {
        const QString code = text(refusal->code);
        co_await cancelWith(code, refusal->reason);
        co_return;
    }
    const QString secret = QString::fromLatin1(zv::platform::crypto::encodeUnpaddedBase64(parsed.data->sharedSecret));
    json content{{"from_device", toStdString(host_.deviceId())},
                 {"method", std::string(kReciprocateMethod)},
                 {"secret", toStdString(secret)}};
    const QString type = eventType("start");
    startedVerification = true;
    lastStep_ = type;
    co_await send(type, std::move(content));
    setState(KeyVerificationState::showQRSuccess);
}

QCoro::Task<void> KeyVerification::sendStart()
{
    json content{{"from_device", toStdString(host_.deviceId())},
                 {"method", std::string(kSasMethod)},
                 {"key_agreement_protocols", json::array({std::string(kSasKeyAgreementProtocol)})},
                 {"hashes", json::array({std::string(kSasHash)})},
                 {"message_authentication_codes", json::array({std::string(kSasMacMethod)})},
                 {"short_authentication_string",
                  json::array({std::string(kSasDecimalMethod), std::string(kSasEmojiMethod)})},
                 {"transaction_id", toStdString(transactionId_)}};
    sas_ = std::make_unique<SasRun>();
    sas_->startContent = content;
    startedVerification = true;
    const QString type = eventType("start");
    lastStep_ = type;
    co_await send(type, std::move(content));
    setState(KeyVerificationState::waitingAccept);
}

QCoro::Task<void> KeyVerification::acceptStart(json content)
{
    auto run = std::make_unique<SasRun>();
    run->startContent = content;
    run->accepted = true;
    const QString commitment = sasCommitment(run->sas.publicKey(), content);
    QStringList shortCodes;
    for (const auto& method : readStringArray(content, "short_authentication_string")) {
        if (method == text(kSasEmojiMethod) || method == text(kSasDecimalMethod))
            shortCodes << method;
    }
    sas_ = std::move(run);
    startedVerification = false;
    macMethod_ = text(kSasMacMethod);
    json accept{{"method", std::string(kSasMethod)},
                {"key_agreement_protocol", std::string(kSasKeyAgreementProtocol)},
                {"hash", std::string(kSasHash)},
                {"message_authentication_code", std::string(kSasMacMethod)},
                {"short_authentication_string", stringArray(shortCodes)},
                {"commitment", toStdString(commitment)}};
    const QString type = eventType("accept");
    co_await send(type, std::move(accept));
    setState(KeyVerificationState::waitingAccept);
}

QCoro::Task<void> KeyVerification::onReady(json content)
{
    const QString fromDevice = readString(content, "from_device");
    if (fromDevice.isEmpty() || fromDevice == host_.deviceId()) {
        const QString code = text(cancel_code::kInvalidMessage);
        co_await cancelWith(code, u"the ready names no other device"_s);
        co_return;
    }
    const bool toAll = deviceId_ == u"*"_s;
    if (!toAll && fromDevice != deviceId_)
        co_return; // another device than the one we asked
    deviceId_ = fromDevice;
    theirMethods_ = readStringArray(content, "methods");
    if (commonMethods().isEmpty()) {
        const QString code = text(cancel_code::kUnknownMethod);
        co_await cancelWith(code, u"no common method"_s);
        co_return;
    }
    prepareQrCode();
    setState(KeyVerificationState::askChoice);
    if (!toAll)
        co_return;
    // The request went to all our devices: tell the others that one of them answered.
    for (const QString& other : host_.ownOtherDevices()) {
        if (other == fromDevice)
            continue;
        json cancelContent{{"code", std::string(cancel_code::kAccepted)},
                           {"reason", "another device accepted the request"},
                           {"transaction_id", toStdString(transactionId_)}};
        const QString type = eventType("cancel");
        try {
            auto sending = host_.sendToDevice(type, std::move(cancelContent), userId_, other, requestContext);
            co_await sending;
        } catch (const std::exception& error) {
            Logs::instance().w(u"A verification request could not be withdrawn from a device"_s,
                               QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<void> KeyVerification::onStart(json content)
{
    const QString method = readString(content, "method");
    const QString fromDevice = readString(content, "from_device");
    if (fromDevice != deviceId_) {
        const QString code = text(cancel_code::kUnexpectedMessage);
        co_await cancelWith(code, u"the start comes from another device"_s);
        co_return;
    }
    if (method == text(kReciprocateMethod)) {
        // The other device scanned our code and sends back its secret.
        const auto secret = zv::platform::crypto::decodeUnpaddedBase64(readString(content, "secret").toLatin1());
        if (qrCode_.isEmpty() || state_ != KeyVerificationState::askChoice) {
            const QString code = text(cancel_code::kUnexpectedMessage);
            co_await cancelWith(code, u"we showed no code"_s);
            co_return;
        }
        if (!secret || !zv::platform::crypto::constantTimeEquals(*secret, qrSecret_)) {
            const QString code = text(cancel_code::kKeyMismatch);
            co_await cancelWith(code, u"the scanned code's secret does not match"_s);
            co_return;
        }
        startedVerification = false;
        setState(KeyVerificationState::confirmQRScan);
        co_return;
    }
    if (method != text(kSasMethod)) {
        const QString code = text(cancel_code::kUnknownMethod);
        co_await cancelWith(code, u"unknown method"_s);
        co_return;
    }
    if (sas_ && startedVerification) {
        // Both sides started: the device with the smaller id keeps its start.
        if (host_.deviceId() < deviceId_ || sas_->accepted)
            co_return;
    } else if (sas_ || state_ != KeyVerificationState::askChoice) {
        const QString code = text(cancel_code::kUnexpectedMessage);
        co_await cancelWith(code, u"a start in the wrong step"_s);
        co_return;
    }
    const QStringList agreements = readStringArray(content, "key_agreement_protocols");
    const QStringList hashes = readStringArray(content, "hashes");
    const QStringList macs = readStringArray(content, "message_authentication_codes");
    const QStringList shortCodes = readStringArray(content, "short_authentication_string");
    if (!agreements.contains(text(kSasKeyAgreementProtocol)) || !hashes.contains(text(kSasHash))
        || !macs.contains(text(kSasMacMethod))
        || !(shortCodes.contains(text(kSasEmojiMethod)) || shortCodes.contains(text(kSasDecimalMethod)))) {
        const QString code = text(cancel_code::kUnknownMethod);
        co_await cancelWith(code, u"no common SAS parameters"_s);
        co_return;
    }
    co_await acceptStart(std::move(content));
}

QCoro::Task<void> KeyVerification::onAccept(json content)
{
    if (!sas_ || !startedVerification || sas_->accepted) {
        const QString code = text(cancel_code::kUnexpectedMessage);
        co_await cancelWith(code, u"an accept in the wrong step"_s);
        co_return;
    }
    const QString commitment = readString(content, "commitment");
    if (readString(content, "key_agreement_protocol") != text(kSasKeyAgreementProtocol)
        || readString(content, "hash") != text(kSasHash)
        || readString(content, "message_authentication_code") != text(kSasMacMethod) || commitment.isEmpty()) {
        const QString code = text(cancel_code::kUnknownMethod);
        co_await cancelWith(code, u"the accept chose what we did not offer"_s);
        co_return;
    }
    sas_->accepted = true;
    sas_->theirCommitment = commitment;
    macMethod_ = text(kSasMacMethod);
    json key{{"key", toStdString(sas_->sas.publicKey())}};
    const QString type = eventType("key");
    sas_->keySent = true;
    co_await send(type, std::move(key));
}

QCoro::Task<void> KeyVerification::onKey(json content)
{
    const QString theirKey = readString(content, "key");
    std::optional<Refusal> refusal;
    if (!sas_ || !sas_->accepted || !sas_->theirKey.isEmpty() || (startedVerification && !sas_->keySent))
        refusal = Refusal{cancel_code::kUnexpectedMessage, u"a key in the wrong step"_s};
    else if (startedVerification
             && !sameText(sasCommitment(theirKey, sas_->startContent), sas_->theirCommitment))
        refusal = Refusal{cancel_code::kMismatchedCommitment, u"the key does not match the commitment"_s};
    if (!refusal) {
        try {
            sas_->sas.setTheirPublicKey(theirKey);
            sas_->theirKey = theirKey;
            computeSas();
        } catch (const E2eeError&) {
            refusal = Refusal{cancel_code::kInvalidMessage, u"the key cannot be used"_s};
        }
    }
    if (refusal) {
        const QString code = text(refusal->code);
        co_await cancelWith(code, refusal->reason);
        co_return;
    }
    if (!startedVerification) {
        json key{{"key", toStdString(sas_->sas.publicKey())}};
        const QString type = eventType("key");
        sas_->keySent = true;
        co_await send(type, std::move(key));
    }
    setState(KeyVerificationState::askSas);
}

SasParty KeyVerification::party(bool starter) const
{
    if (starter == startedVerification)
        return SasParty{host_.userId(), host_.deviceId(), sas_->sas.publicKey()};
    return SasParty{userId_, deviceId_, sas_->theirKey};
}

void KeyVerification::computeSas()
{
    const QByteArray info = sasBytesInfo(party(true), party(false), transactionId_);
    const QByteArray bytes = sas_->sas.generateBytes(info, kSasEmojiBytes);
    const auto emojis = e2ee::sasEmojis(bytes);
    const auto numbers = e2ee::sasDecimals(bytes);
    emojis_.assign(emojis.begin(), emojis.end());
    numbers_.assign(numbers.begin(), numbers.end());
}

QCoro::Task<void> KeyVerification::acceptSas()
{
    if (state_ != KeyVerificationState::askSas)
        throw std::logic_error("there is no short authentication string to confirm");
    co_await sendMac();
    setState(KeyVerificationState::waitingSas);
    if (theirMac_)
        co_await checkMacAndFinish();
}

QCoro::Task<void> KeyVerification::rejectSas()
{
    if (state_ != KeyVerificationState::askSas)
        throw std::logic_error("there is no short authentication string to reject");
    const QString code = text(cancel_code::kMismatchedSas);
    co_await cancelWith(code, u"the short authentication strings do not match"_s);
}

QCoro::Task<void> KeyVerification::sendMac()
{
    const QString ownUser = host_.userId();
    const QString ownDevice = host_.deviceId();
    json macs = json::object();
    QStringList keyIds;
    const QString deviceKeyId = u"ed25519:"_s + ownDevice;
    keyIds << deviceKeyId;
    macs[toStdString(deviceKeyId)] = toStdString(sas_->sas.calculateMac(
        host_.ownEd25519().toUtf8(), sasMacInfo(ownUser, ownDevice, userId_, deviceId_, transactionId_, deviceKeyId)));
    // We vouch for our master key only when we trust it ourselves.
    if (const auto master = host_.masterKey(); master && host_.masterKeyTrusted()) {
        const QString masterKeyId = u"ed25519:"_s + *master;
        keyIds << masterKeyId;
        macs[toStdString(masterKeyId)] = toStdString(sas_->sas.calculateMac(
            master->toUtf8(), sasMacInfo(ownUser, ownDevice, userId_, deviceId_, transactionId_, masterKeyId)));
    }
    const QString keysMac = sas_->sas.calculateMac(
        sasKeyIdList(keyIds),
        sasMacInfo(ownUser, ownDevice, userId_, deviceId_, transactionId_, text(kSasKeyIdsName)));
    json content{{"mac", macs}, {"keys", toStdString(keysMac)}};
    const QString type = eventType("mac");
    macSent_ = true;
    lastStep_ = type;
    co_await send(type, std::move(content));
}

QCoro::Task<void> KeyVerification::onMac(json content)
{
    if (!sas_ || sas_->theirKey.isEmpty() || theirMac_
        || (state_ != KeyVerificationState::askSas && state_ != KeyVerificationState::waitingSas)) {
        const QString code = text(cancel_code::kUnexpectedMessage);
        co_await cancelWith(code, u"a MAC in the wrong step"_s);
        co_return;
    }
    theirMac_ = std::move(content);
    if (macSent_)
        co_await checkMacAndFinish();
}

QCoro::Task<void> KeyVerification::checkMacAndFinish()
{
    const json content = *theirMac_;
    const QString ownUser = host_.userId();
    const QString ownDevice = host_.deviceId();
    const auto macsFound = content.find("mac");
    std::optional<Refusal> refusal;
    std::optional<QString> deviceKey;
    std::optional<QString> masterKey;
    if (macsFound == content.end() || !macsFound->is_object() || macsFound->empty()) {
        refusal = Refusal{cancel_code::kInvalidMessage, u"the MAC message holds no MACs"_s};
    } else {
        auto infoFor = [&](const QString& keyId) {
            return sasMacInfo(userId_, deviceId_, ownUser, ownDevice, transactionId_, keyId);
        };
        QStringList keyIds;
        for (auto it = macsFound->begin(); it != macsFound->end(); ++it)
            keyIds << QString::fromStdString(it.key());
        const QString expectedKeys = sas_->sas.calculateMac(sasKeyIdList(keyIds), infoFor(text(kSasKeyIdsName)));
        if (!sameText(expectedKeys, readString(content, "keys")))
            refusal = Refusal{cancel_code::kKeyMismatch, u"the MAC of the key list does not match"_s};
        const auto master = host_.masterKey();
        for (auto it = macsFound->begin(); !refusal && it != macsFound->end(); ++it) {
            const QString keyId = QString::fromStdString(it.key());
            QString mac;
            if (it->is_string())
                mac = QString::fromStdString(it->get<std::string>());
            if (!keyId.startsWith(u"ed25519:"_s))
                continue;
            const QString name = keyId.mid(8);
            // The key MAC-ed is the one we hold for that id, never one the message could name.
            std::optional<QString> key;
            if (name == deviceId_)
                key = host_.deviceEd25519(userId_, deviceId_);
            else if (master && name == *master)
                key = master;
            if (!key)
                continue; // a key we know nothing of gains nothing
            if (!sameText(sas_->sas.calculateMac(key->toUtf8(), infoFor(keyId)), mac)) {
                refusal = Refusal{cancel_code::kKeyMismatch, u"a key's MAC does not match"_s};
                break;
            }
            if (name == deviceId_)
                deviceKey = key;
            else
                masterKey = key;
        }
        if (!refusal && !deviceKey)
            refusal = Refusal{cancel_code::kKeyMismatch, u"the device key was not among the MACs"_s};
    }
    if (refusal) {
        const QString code = text(refusal->code);
        co_await cancelWith(code, refusal->reason);
        co_return;
    }
    host_.markDeviceVerified(userId_, deviceId_, *deviceKey);
    if (masterKey)
        host_.markMasterKeyVerified(*masterKey);
    macVerified_ = true;
    co_await sendDoneIfReady();
}

QCoro::Task<void> KeyVerification::sendDoneIfReady()
{
    if (!doneSent_) {
        doneSent_ = true;
        const QString type = eventType("done");
        co_await send(type, json::object());
    }
    if (doneReceived_)
        setState(KeyVerificationState::done);
    else
        setState(KeyVerificationState::waitingSas);
}

QCoro::Task<void> KeyVerification::acceptQRScanConfirmation()
{
    if (state_ != KeyVerificationState::confirmQRScan)
        throw std::logic_error("no scan to confirm");
    // Our code named the other device's key (we trust the master key) or the master key as we see it.
    const auto parsed = parseQrVerification(qrCode_);
    if (parsed.data) {
        const QString second = keyText(parsed.data->secondKey);
        if (parsed.data->mode == QrVerificationMode::SelfVerifyingMasterKeyTrusted)
            host_.markDeviceVerified(userId_, deviceId_, second);
        else
            host_.markMasterKeyVerified(second);
    }
    co_await sendDoneIfReady();
}

QCoro::Task<void> KeyVerification::onDone()
{
    doneReceived_ = true;
    if (state_ == KeyVerificationState::showQRSuccess && pendingQrTrust_) {
        // The other device confirmed that our scan matched: only now does the code count.
        auto trust = std::move(pendingQrTrust_);
        pendingQrTrust_ = nullptr;
        trust();
        co_await sendDoneIfReady();
        co_return;
    }
    if (doneSent_) {
        setState(KeyVerificationState::done);
        co_return;
    }
    if (!(sas_ && macSent_)) {
        const QString code = text(cancel_code::kUnexpectedMessage);
        co_await cancelWith(code, u"done before the verification was complete"_s);
    }
}

QCoro::Task<void> KeyVerification::handlePayload(QString type, json content, QString sender)
{
    if (isFinished() || !content.is_object())
        co_return;
    if (sender != userId_ || readString(content, "transaction_id") != transactionId_)
        co_return; // not ours: the manager routes by transaction, this is a second check
    if (!type.startsWith(text(kEventTypePrefix)))
        co_return;
    const QString step = type.mid(qsizetype(kEventTypePrefix.size()));
    touch();
    lastStep_ = type;
    if (step == u"cancel"_s) {
        canceled_ = true;
        cancelCode_ = readString(content, "code");
        cancelReason_ = readString(content, "reason");
        pendingQrTrust_ = nullptr;
        setState(KeyVerificationState::error);
        co_return;
    }
    bool malformed = false;
    try {
        if (step == u"ready"_s) {
            if (requestingDevice_ == host_.deviceId() && state_ == KeyVerificationState::waitingAccept && !sas_)
                co_await onReady(std::move(content));
            // else: a late ready of a device that was not chosen
        } else if (step == u"start"_s) {
            co_await onStart(std::move(content));
        } else if (step == u"accept"_s) {
            co_await onAccept(std::move(content));
        } else if (step == u"key"_s) {
            co_await onKey(std::move(content));
        } else if (step == u"mac"_s) {
            co_await onMac(std::move(content));
        } else if (step == u"done"_s) {
            co_await onDone();
        } else if (onUpdate) {
            onUpdate();
        }
    } catch (const E2eeError&) {
        malformed = true; // e.g. a start without a canonical form
    } catch (const nlohmann::json::exception&) {
        malformed = true;
    }
    if (malformed) {
        const QString code = text(cancel_code::kInvalidMessage);
        co_await cancelWith(code, u"a verification message that cannot be read"_s);
    }
}

} // namespace matrix::e2ee
