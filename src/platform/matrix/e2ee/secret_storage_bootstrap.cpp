#include "platform/matrix/e2ee/secret_storage_bootstrap.h"

#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_access.h"
#include "platform/matrix/e2ee/signing.h"

#include <QSet>

#include <array>
#include <map>

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;
namespace crypto = zv::platform::crypto;
namespace qtjson = zv::platform::json;

namespace {

constexpr std::array<std::string_view, 3> kCrossSigningSecrets{
    kSecretCrossSigningMaster, kSecretCrossSigningSelfSigning, kSecretCrossSigningUserSigning};

QString secretName(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QCoro::Task<json> uploadSigningKeys(std::shared_ptr<Api> api, json body, std::optional<json> auth)
{
    if (auth)
        body["auth"] = *auth;
    const QByteArray method = "POST";
    const QString path = Api::clientPath({u"keys"_s, u"device_signing"_s, u"upload"_s});
    const Query query;
    auto request = api->request(method, path, query, body);
    json answer = co_await request;
    co_return answer;
}

QCoro::Task<std::optional<json>> refuseUia(UiaState)
{
    co_return std::nullopt;
}

} // namespace

QString toString(BootstrapStep step)
{
    static const char* const names[] = {"loading",      "askWipeSecretStorage", "askUseExistingSecretStorage",
                                        "askUnlockSecretStorage", "askBadSecrets", "askNewKey", "openKey",
                                        "askWipeCrossSigning", "askSetUpCrossSigning", "askWipeBackup",
                                        "askSetUpBackup", "error", "done"};
    return u"BootstrapStep."_s + QLatin1String(names[int(step)]);
}

BootstrapAborted::BootstrapAborted(BootstrapStep step)
    : std::runtime_error(("the bootstrap was stopped at " + toString(step)).toStdString())
    , step_(step)
{
}

// The state of one run. Secrets held here are wiped when the run ends.
struct SecretStorageBootstrap::Run {
    BootstrapHandler handler;
    UiaResponder uia;
    std::unique_ptr<SecretStorageAccess> storage;
    std::optional<QString> existingKeyId;
    std::optional<SecretStorageKeyDescription> existingKey;
    SecretStorageKey oldKey;     // the existing key, when it was unlocked
    SecretStorageKey key;        // the key the secrets are written under at the end
    std::optional<NewSecretStorageKey> newKey; // made by this run; published once the keys are uploaded
    std::map<QString, QByteArray> secrets; // by name: the decrypted secrets of the old key, then the new ones
    QSet<QString> written;                 // secrets already written under key
    BootstrapResult result;

    ~Run()
    {
        for (auto& [name, value] : secrets)
            detail::wipe(value);
    }

    bool holds(std::string_view name) const { return secrets.count(secretName(name)) > 0; }
};

SecretStorageBootstrap::SecretStorageBootstrap(std::shared_ptr<Api> api, CryptoMachine& machine,
                                               BackupManager& backup, SecretSharing* cache)
    : api_(std::move(api))
    , machine_(machine)
    , backup_(backup)
    , cache_(cache)
{
}

QCoro::Task<BootstrapResult> SecretStorageBootstrap::run(BootstrapHandler handler, UiaResponder uia)
{
    auto state = std::make_shared<Run>();
    state->handler = std::move(handler);
    if (uia)
        state->uia = std::move(uia);
    else
        state->uia = UiaResponder(&refuseUia);
    state->storage = std::make_unique<SecretStorageAccess>(api_, machine_.userId());
    std::exception_ptr failure;
    QString failureText;
    try {
        auto steps = runSteps(state);
        co_await steps;
    } catch (const BootstrapAborted&) {
        throw;
    } catch (const std::exception& error) {
        failure = std::current_exception();
        failureText = QString::fromUtf8(error.what());
        Logs::instance().e(u"The encryption set-up failed"_s, failureText);
    }
    if (failure) {
        BootstrapStatus status;
        status.step = BootstrapStep::Error;
        status.lastError = failureText;
        auto telling = ask(state, status);
        co_await telling;
        std::rethrow_exception(failure);
    }
    BootstrapResult result = state->result;
    co_return result;
}

QCoro::Task<BootstrapAnswer> SecretStorageBootstrap::ask(std::shared_ptr<Run> run, BootstrapStatus status)
{
    Logs::instance().i(u"Encryption set-up: "_s + toString(status.step));
    const BootstrapStep step = status.step;
    auto asking = run->handler(status);
    BootstrapAnswer answer = co_await asking;
    if (answer.abort && step != BootstrapStep::Error && step != BootstrapStep::Done)
        throw BootstrapAborted(step);
    co_return answer;
}

QCoro::Task<void> SecretStorageBootstrap::runSteps(std::shared_ptr<Run> run)
{
    BootstrapStatus loading;
    loading.step = BootstrapStep::Loading;
    auto telling = ask(run, loading);
    co_await telling;

    auto opening = openSecretStorage(run);
    co_await opening;
    auto crossSigning = setUpCrossSigning(run);
    co_await crossSigning;
    auto backup = setUpBackup(run);
    co_await backup;

    // The new key becomes the default only now: a run that failed before (a refused password at the key
    // upload) leaves the account's secret storage as it was. Secrets kept from the old key go under it too.
    if (run->newKey) {
        const NewSecretStorageKey created = *run->newKey;
        auto publishing = run->storage->publishDefaultKey(created);
        co_await publishing;
        std::vector<QString> names;
        for (const auto& entry : run->secrets)
            names.push_back(entry.first);
        for (const QString& secret : names) {
            if (run->written.contains(secret))
                continue;
            const QByteArray plaintext = run->secrets[secret];
            const SecretStorageKey key = run->key;
            auto storing = run->storage->storeSecret(secret, key, plaintext);
            co_await storing;
        }
        run->result.recoveryKey = run->key.recoveryKey();
    }
    if (cache_) {
        for (const auto& [name, text] : run->secrets)
            cache_->cacheSecret(name, text);
    }
    BootstrapStatus done;
    done.step = BootstrapStep::Done;
    done.recoveryKey = run->result.recoveryKey;
    auto finishing = ask(run, done);
    co_await finishing;
}

QCoro::Task<void> SecretStorageBootstrap::openSecretStorage(std::shared_ptr<Run> run)
{
    auto readingDefault = run->storage->defaultKeyId();
    run->existingKeyId = co_await readingDefault;
    if (run->existingKeyId) {
        const QString keyId = *run->existingKeyId;
        auto readingKey = run->storage->keyDescription(keyId);
        run->existingKey = co_await readingKey;
    }

    bool useExisting = false;
    bool unlockOld = false;
    if (run->existingKey) {
        BootstrapStatus wipe;
        wipe.step = BootstrapStep::AskWipeSecretStorage;
        auto askingWipe = ask(run, wipe);
        const BootstrapAnswer wipeAnswer = co_await askingWipe;
        if (!wipeAnswer.yes) {
            BootstrapStatus use;
            use.step = BootstrapStep::AskUseExistingSecretStorage;
            auto askingUse = ask(run, use);
            const BootstrapAnswer useAnswer = co_await askingUse;
            useExisting = useAnswer.yes;
            unlockOld = true;
        }
    }

    if (unlockOld) {
        BootstrapStatus unlock;
        unlock.step = BootstrapStep::AskUnlockSecretStorage;
        unlock.key = run->existingKey;
        for (;;) {
            auto askingUnlock = ask(run, unlock);
            const BootstrapAnswer answer = co_await askingUnlock;
            if (answer.recoveryKey.isEmpty() && answer.passphrase.isEmpty())
                break;
            try {
                if (!answer.recoveryKey.isEmpty()) {
                    run->oldKey = SecretStorageAccess::unlockWithRecoveryKey(*run->existingKeyId, *run->existingKey,
                                                                            answer.recoveryKey);
                } else {
                    const QString keyId = *run->existingKeyId;
                    const SecretStorageKeyDescription description = *run->existingKey;
                    const QString passphrase = answer.passphrase;
                    auto unlocking = SecretStorageAccess::unlockWithPassphrase(keyId, description, passphrase);
                    run->oldKey = co_await unlocking;
                }
                break;
            } catch (const E2eeError& error) {
                Logs::instance().w(u"The secret storage key did not open"_s, QString::fromUtf8(error.what()));
                unlock.unlockFailed = true;
            }
        }
        if (useExisting && !run->oldKey.isValid())
            throw E2eeError(E2eeErrorCode::InvalidArgument, "the existing secret storage key was not unlocked");

        if (run->oldKey.isValid()) {
            QStringList bad;
            std::vector<std::string_view> names(kCrossSigningSecrets.begin(), kCrossSigningSecrets.end());
            names.push_back(kSecretMegolmBackup);
            for (const auto name : names) {
                const QString secret = secretName(name);
                const SecretStorageKey key = run->oldKey;
                try {
                    auto reading = run->storage->readSecret(secret, key);
                    auto value = co_await reading;
                    if (value)
                        run->secrets[secret] = *value;
                } catch (const E2eeError&) {
                    bad.append(secret);
                }
            }
            if (!bad.isEmpty()) {
                BootstrapStatus badSecrets;
                badSecrets.step = BootstrapStep::AskBadSecrets;
                badSecrets.badSecrets = bad;
                auto askingBad = ask(run, badSecrets);
                co_await askingBad;
            }
        }
    }

    if (useExisting) {
        run->key = run->oldKey;
    } else {
        BootstrapStatus newKey;
        newKey.step = BootstrapStep::AskNewKey;
        auto askingNew = ask(run, newKey);
        const BootstrapAnswer answer = co_await askingNew;
        const QString passphrase = answer.passphrase;
        auto creating = SecretStorageAccess::createKey(passphrase);
        run->newKey = co_await creating;
        run->key = run->newKey->key;
    }
    BootstrapStatus open;
    open.step = BootstrapStep::OpenKey;
    auto telling = ask(run, open);
    co_await telling;
}

QCoro::Task<void> SecretStorageBootstrap::setUpCrossSigning(std::shared_ptr<Run> run)
{
    const bool held = run->holds(kSecretCrossSigningMaster) && run->holds(kSecretCrossSigningSelfSigning)
        && run->holds(kSecretCrossSigningUserSigning);
    BootstrapStatus status;
    status.step = BootstrapStep::AskSetUpCrossSigning;
    if (held)
        status.step = BootstrapStep::AskWipeCrossSigning;
    auto asking = ask(run, status);
    const BootstrapAnswer answer = co_await asking;
    if (!answer.yes)
        co_return;

    const QString userId = machine_.userId();
    const QString deviceId = machine_.deviceId();
    auto master = PkSigning::generate();
    auto selfSigning = PkSigning::generate();
    auto userSigning = PkSigning::generate();
    PkSigningSigner masterSigner(master);
    const auto masterKey = CrossSigningKey::create(userId, CrossSigningUsage::Master, master.publicKey());
    const auto selfSigningKey = CrossSigningKey::create(userId, CrossSigningUsage::SelfSigning, selfSigning.publicKey())
                                    .signedBy(userId, master.publicKey(), masterSigner);
    const auto userSigningKey = CrossSigningKey::create(userId, CrossSigningUsage::UserSigning, userSigning.publicKey())
                                    .signedBy(userId, master.publicKey(), masterSigner);
    json body{{"master_key", masterKey.object},
              {"self_signing_key", selfSigningKey.object},
              {"user_signing_key", userSigningKey.object}};

    const auto api = api_;
    std::function<QCoro::Task<json>(std::optional<json>)> call = [api, body](std::optional<json> auth) {
        return uploadSigningKeys(api, body, std::move(auth));
    };
    auto uploading = withUia<json>(call, run->uia);
    co_await uploading;
    Logs::instance().i(u"New cross-signing keys were uploaded"_s);

    // The private keys go to secret storage right away: without them the uploaded keys are useless.
    const std::array<std::pair<std::string_view, PkSigning*>, 3> keys{
        {{kSecretCrossSigningMaster, &master},
         {kSecretCrossSigningSelfSigning, &selfSigning},
         {kSecretCrossSigningUserSigning, &userSigning}}};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view name = keys[i].first;
        QByteArray seed = keys[i].second->seed();
        QByteArray text = crypto::encodeUnpaddedBase64(seed);
        detail::wipe(seed);
        auto& slot = run->secrets[secretName(name)];
        detail::wipe(slot);
        slot = text;
        const QString secret = secretName(name);
        const SecretStorageKey storageKey = run->key;
        auto storing = run->storage->storeSecret(secret, storageKey, text);
        co_await storing;
        run->written.insert(secret);
        detail::wipe(text);
    }
    run->result.crossSigningCreated = true;

    // Our device under the self-signing key, and the master key under our device: the chain that makes this
    // device and the master key trusted here and on our other devices.
    const QStringList ownUser{userId};
    machine_.deviceListsChanged(ownUser, {});
    auto refreshing = machine_.queryDeviceLists(ownUser);
    co_await refreshing;
    std::optional<StoredDevice> own;
    for (auto& device : machine_.devices(userId)) {
        if (device.deviceId == deviceId)
            own = std::move(device);
    }
    if (!own)
        throw E2eeError(E2eeErrorCode::Mismatch, "this device's keys are not on the server");
    json deviceKeys = own->keys;
    deviceKeys.erase("unsigned");
    PkSigningSigner selfSigner(selfSigning);
    deviceKeys = signJson(std::move(deviceKeys), userId, selfSigning.publicKey(), selfSigner);
    const json signedMaster = machine_.signWithDevice(masterKey.object);
    json signatures;
    signatures[userId.toStdString()][deviceId.toStdString()] = deviceKeys;
    signatures[userId.toStdString()][master.publicKey().toStdString()] = signedMaster;
    const QByteArray method = "POST";
    const QString path = Api::clientPath({u"keys"_s, u"signatures"_s, u"upload"_s});
    const Query query;
    auto signing = api_->request(method, path, query, signatures);
    const json answerBody = co_await signing;
    if (const json* failures = qtjson::findMember(answerBody, "failures"); failures && !failures->empty())
        throw E2eeError(E2eeErrorCode::BadMac, "the server refused a signature: " + failures->dump());

    machine_.deviceListsChanged(ownUser, {});
    auto refreshingAgain = machine_.queryDeviceLists(ownUser);
    co_await refreshingAgain;
}

QCoro::Task<void> SecretStorageBootstrap::setUpBackup(std::shared_ptr<Run> run)
{
    const QString backupSecret = secretName(kSecretMegolmBackup);
    const bool held = run->holds(kSecretMegolmBackup);
    BootstrapStatus status;
    status.step = BootstrapStep::AskSetUpBackup;
    if (held)
        status.step = BootstrapStep::AskWipeBackup;
    auto asking = ask(run, status);
    const BootstrapAnswer answer = co_await asking;

    if (!answer.yes) {
        if (!held)
            co_return;
        // Keep the backup: take it into use with the key secret storage holds.
        auto privateKey = decodeKeySecret(run->secrets[backupSecret], PkDecryption::privateKeyLength());
        if (!privateKey) {
            Logs::instance().w(u"The stored backup key is malformed: the backup is left as it is"_s);
            co_return;
        }
        try {
            const QByteArray key = *privateKey;
            detail::wipe(*privateKey);
            auto enabling = backup_.enable(key);
            const BackupVersion version = co_await enabling;
            run->result.backupVersion = version.version;
        } catch (const E2eeError& error) {
            Logs::instance().w(u"The kept backup could not be enabled"_s, QString::fromUtf8(error.what()));
        }
        co_return;
    }

    if (held) {
        auto reading = backup_.currentVersion();
        const auto current = co_await reading;
        if (current) {
            const QString old = current->version;
            auto deleting = backup_.deleteVersion(old);
            co_await deleting;
        }
    }

    auto pair = PkDecryption::generate();
    QByteArray privateKey = pair.privateKey();
    QByteArray masterSeed;
    if (auto text = run->secrets.find(secretName(kSecretCrossSigningMaster)); text != run->secrets.end()) {
        if (auto seed = decodeKeySecret(text->second, PkSigning::seedLength()))
            masterSeed = *seed;
    }
    const QByteArray keyForVersion = privateKey;
    auto creating = backup_.createVersion(keyForVersion, masterSeed);
    co_await creating;
    detail::wipe(masterSeed);

    QByteArray text = crypto::encodeUnpaddedBase64(privateKey);
    auto& slot = run->secrets[backupSecret];
    detail::wipe(slot);
    slot = text;
    const SecretStorageKey storageKey = run->key;
    auto storing = run->storage->storeSecret(backupSecret, storageKey, text);
    co_await storing;
    run->written.insert(backupSecret);
    detail::wipe(text);

    auto enabling = backup_.enable(privateKey);
    const BackupVersion version = co_await enabling;
    detail::wipe(privateKey);
    run->result.backupVersion = version.version;
}

} // namespace matrix::e2ee
