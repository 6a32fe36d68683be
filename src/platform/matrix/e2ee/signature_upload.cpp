#include "platform/matrix/e2ee/signature_upload.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/store/crypto_store.h"

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;

namespace {

// The stored public key of one of our cross-signing roles, which the seed must be the private half of.
PkSigning keyForRole(const CryptoStore& store, const QString& userId, const QString& usage, const QByteArray& seed)
{
    const auto stored = store.crossSigningKey(userId, usage);
    if (!stored || stored->publicKey().isEmpty())
        throw E2eeError(E2eeErrorCode::Mismatch, "no public key of that cross-signing role is known");
    auto key = PkSigning::fromSeed(seed);
    if (key.publicKey() != stored->publicKey())
        throw E2eeError(E2eeErrorCode::Mismatch, "the private key is not the one of the account's public key");
    return key;
}

// The key object as the server holds it, to be signed anew: /keys/signatures/upload takes the object with only
// the signatures it adds. The server checks every signature of the uploader's own user on an object it is sent,
// so one already there by a device since signed out would make it refuse the whole object; what it holds stays.
json toSignAnew(json object)
{
    object.erase("unsigned");
    object.erase("signatures");
    return object;
}

} // namespace

SignatureUpload::SignatureUpload(std::shared_ptr<Api> api, CryptoMachine& machine, CryptoStore& store)
    : api_(std::move(api))
    , machine_(machine)
    , store_(store)
    , alive_(std::make_shared<bool>(true))
{
}

SignatureUpload::~SignatureUpload()
{
    *alive_ = false;
}

QCoro::Task<void> SignatureUpload::signOwnMasterKey()
{
    const QString userId = machine_.userId();
    const auto stored = store_.crossSigningKey(userId, u"master"_s);
    const auto master = stored ? CrossSigningKey::fromJson(stored->key) : std::nullopt;
    if (!master || !stored->verified || stored->blocked)
        throw E2eeError(E2eeErrorCode::Mismatch, "our master key is not known as verified");
    if (machine_.isMasterKeyTrusted(userId))
        co_return;  // this device signed it already
    const json signedMaster = machine_.signWithDevice(toSignAnew(master->object));
    const QString keyId = master->publicKey;
    auto uploading = upload(userId, keyId, signedMaster);
    co_await uploading;
}

QCoro::Task<void> SignatureUpload::signOwnDevice(QString deviceId, QByteArray selfSigningSeed)
{
    const QString userId = machine_.userId();
    auto selfSigning = keyForRole(store_, userId, u"self_signing"_s, selfSigningSeed);
    detail::wipe(selfSigningSeed);
    const auto device = store_.device(userId, deviceId);
    if (!device || device->blocked)
        throw E2eeError(E2eeErrorCode::Mismatch, "the device is not a known device of ours");
    // Our signature vouches for the device to everyone: only this device's own keys, or keys a verification
    // checked, are signed.
    const IdentityKeys own = machine_.identityKeys();
    const bool ours = deviceId == machine_.deviceId() && device->ed25519() == own.ed25519
        && device->curve25519() == own.curve25519;
    if (!ours && !device->verified)
        throw E2eeError(E2eeErrorCode::Mismatch, "the device was not verified");
    PkSigningSigner signer(selfSigning);
    json signedKeys = signJson(toSignAnew(device->keys), userId, selfSigning.publicKey(), signer);
    auto uploading = upload(userId, deviceId, std::move(signedKeys));
    co_await uploading;
}

QCoro::Task<void> SignatureUpload::signUserMasterKey(QString userId, QByteArray userSigningSeed)
{
    const QString ownUser = machine_.userId();
    if (userId == ownUser)
        throw E2eeError(E2eeErrorCode::InvalidArgument, "the user-signing key signs other users' keys");
    auto userSigning = keyForRole(store_, ownUser, u"user_signing"_s, userSigningSeed);
    detail::wipe(userSigningSeed);
    const auto stored = store_.crossSigningKey(userId, u"master"_s);
    const auto master = stored ? CrossSigningKey::fromJson(stored->key) : std::nullopt;
    if (!master || !stored->verified || stored->blocked)
        throw E2eeError(E2eeErrorCode::Mismatch, "the user's master key is not known as verified");
    PkSigningSigner signer(userSigning);
    json signedMaster = signJson(toSignAnew(master->object), ownUser, userSigning.publicKey(), signer);
    const QString keyId = master->publicKey;
    auto uploading = upload(userId, keyId, std::move(signedMaster));
    co_await uploading;
}

QCoro::Task<void> SignatureUpload::upload(QString userId, QString keyId, json signedObject)
{
    json body;
    body[userId.toStdString()][keyId.toStdString()] = std::move(signedObject);
    const auto alive = alive_;
    const QByteArray method = "POST";
    const QString path = Api::clientPath({u"keys"_s, u"signatures"_s, u"upload"_s});
    const Query query;
    auto sending = api_->request(method, path, query, body);
    const json answer = co_await sending;
    if (const json* failures = zv::platform::json::findMember(answer, "failures"); failures && !failures->empty())
        throw E2eeError(E2eeErrorCode::BadMac, "the server refused a signature: " + failures->dump());
    if (!*alive)
        co_return;
    Logs::instance().i(u"A cross-signing signature was uploaded"_s);
    const QStringList users{userId};
    machine_.deviceListsChanged(users, {});
    auto refreshing = machine_.queryDeviceLists(users);
    co_await refreshing;
}

} // namespace matrix::e2ee
