// Secret storage, cross-signing and key backup: set-up of a first device, reset, the backup upload, the
// recovery key in the vault and the existing-keys guard of the reset screens.
#include "core/matrix/crypto/matrix_crypto_service.h"

#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/crypto/setup/bootstrap_step_answers.h"
#include "core/matrix/crypto/setup/backup_summary.h"
#include "core/services/app_log_service.h"
#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/uia.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_access.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QPointer>

#include <limits>
#include <stdexcept>
#include <typeinfo>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {

enum class MatrixCryptoService::BootstrapFlow { setUp, reset };

namespace {

QString stagesText(const QStringList& stages)
{
    return u"{"_s + stages.join(u", "_s) + u"}"_s;
}

// The cancellation of a UIA round: the server call behind it, and the bootstrap with it, fail with this text.
class BootstrapUiaCancelled : public std::runtime_error
{
public:
    explicit BootstrapUiaCancelled(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// The per-run state of the UIA answers.
struct UiaRun
{
    QSet<QString> dummyTried;
    QSet<QString> passwordTried;
    std::optional<QString> userId;
    std::optional<QString> password;
};

QCoro::Task<std::optional<json>> answerUia(std::shared_ptr<UiaRun> run, matrix::UiaState state)
{
    const MatrixCryptoService::BootstrapUiaAnswer answer = MatrixCryptoService::handleBootstrapUiaEvent(
        run->dummyTried, run->passwordTried, state, run->userId, run->password);
    if (!answer.submit)
        throw BootstrapUiaCancelled(answer.cancelText);
    co_return answer.submit;
}

// The vault's owner id: none for an empty user id.
std::optional<QString> ownerOf(const QString& userId)
{
    if (userId.isEmpty())
        return std::nullopt;
    return userId;
}

QString userLabel(const QString& userId)
{
    return userId.isEmpty() ? u"default"_s : userId;
}

MatrixCryptoService::ServerSecretStorageState stateOfDefaultKey(const json& answer)
{
    return platform::json::readString(answer, "key").isEmpty() ? MatrixCryptoService::ServerSecretStorageState::absent
                                                               : MatrixCryptoService::ServerSecretStorageState::present;
}

BootstrapStepAnswers::DefaultKey defaultKeyOf(MatrixCryptoService::ServerSecretStorageState state)
{
    switch (state) {
    case MatrixCryptoService::ServerSecretStorageState::present:
        return BootstrapStepAnswers::DefaultKey::present;
    case MatrixCryptoService::ServerSecretStorageState::absent:
        return BootstrapStepAnswers::DefaultKey::absent;
    case MatrixCryptoService::ServerSecretStorageState::unknown:
        break;
    }
    return BootstrapStepAnswers::DefaultKey::unknown;
}

BootstrapStepAnswers::Flow flowOf(bool reset)
{
    return reset ? BootstrapStepAnswers::Flow::reset : BootstrapStepAnswers::Flow::setUp;
}

QString errorText(const std::exception& failure)
{
    if (const auto* service = dynamic_cast<const MatrixServiceError*>(&failure))
        return service->message();
    return QString::fromUtf8(failure.what());
}

QCoro::Task<json> getJson(std::shared_ptr<matrix::Api> api, QString path)
{
    const QByteArray method = "GET";
    auto request = api->request(method, path);
    json answer = co_await std::move(request);
    co_return answer;
}

} // namespace

MatrixCryptoService::BootstrapUiaAnswer MatrixCryptoService::handleBootstrapUiaEvent(QSet<QString>& dummyTried,
    QSet<QString>& passwordTried, const matrix::UiaState& request, const std::optional<QString>& userId,
    const std::optional<QString>& accountPassword)
{
    BootstrapUiaAnswer answer;
    const QStringList stages = request.nextStages();
    const QString id = request.session;
    if (stages.contains(u"m.login.dummy"_s) && !dummyTried.contains(id)) {
        dummyTried.insert(id);
        answer.submit = matrix::uiaDummyAuth(request.session);
        return answer;
    }
    if (stages.contains(u"m.login.password"_s)) {
        if (passwordTried.contains(id)) {
            answer.cancelText = u"UIA_INVALID_PASSWORD: Mật khẩu tài khoản không đúng (M_FORBIDDEN)"_s;
        } else if (accountPassword && !accountPassword->isEmpty() && userId && !userId->isEmpty()) {
            passwordTried.insert(id);
            answer.submit = matrix::uiaPasswordAuth(request.session, *userId, *accountPassword);
        } else {
            answer.cancelText = u"UIA_PASSWORD_REQUIRED: stages="_s + stagesText(stages);
        }
        return answer;
    }
    if (stages.contains(u"m.login.sso"_s) || stages.contains(u"org.matrix.login.sso"_s)) {
        answer.cancelText = u"UIA_SSO_REQUIRED: stages="_s + stagesText(stages);
        return answer;
    }
    answer.cancelText = u"UIA_UNSUPPORTED_STAGE: stages="_s + stagesText(stages);
    return answer;
}

matrix::Client* MatrixCryptoService::currentClientOrNull_() const
{
    return session_.currentClient ? session_.currentClient() : nullptr;
}

matrix::e2ee::ClientEncryption& MatrixCryptoService::requireEncryption_()
{
    matrix::Client& client = client_();
    if (!runsFor(&client) || !encryption_->machine().isReady())
        throw MatrixServiceError(u"Encryption not enabled"_s);
    return *encryption_;
}

QCoro::Task<bool> MatrixCryptoService::refreshOwnKeysQuietly_()
{
    try {
        co_await refreshOwnDeviceKeys();
        co_return true;
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"⚠️ [MatrixCrypto] Không làm mới được khoá thiết bị của tài khoản:"_s
                           << typeid(failure).name();
    }
    co_return false;
}

QCoro::Task<void> MatrixCryptoService::preflightKeys_()
{
    try {
        matrix::e2ee::ClientEncryption& encryption = requireEncryption_();
        auto uploading = encryption.machine().uploadKeys();
        co_await std::move(uploading);
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"⚠️ [MatrixCrypto] Tải khoá thiết bị lên trước bootstrap thất bại:"_s
                           << errorText(failure);
    }
    co_await refreshOwnKeysQuietly_();
}

QCoro::Task<MatrixCryptoService::ServerSecretStorageState> MatrixCryptoService::serverSecretStorageDefaultKeyState_()
{
    try {
        matrix::Client& client = client_();
        const QString path = matrix::Api::clientPath(
            {u"user"_s, client.userId(), u"account_data"_s, u"m.secret_storage.default_key"_s});
        auto asking = getJson(client.sharedApi(), path);
        json answer = co_await std::move(asking);
        co_return stateOfDefaultKey(answer);
    } catch (const matrix::MatrixException& failure) {
        if (failure.errcode() == u"M_NOT_FOUND"_s)
            co_return ServerSecretStorageState::absent;
        qDebug().noquote() << u"⚠️ [MatrixCrypto] Không hỏi được khoá mặc định của kho bí mật:"_s << failure.errcode();
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"⚠️ [MatrixCrypto] Không hỏi được khoá mặc định của kho bí mật:"_s
                           << typeid(failure).name();
    }
    co_return ServerSecretStorageState::unknown;
}

QCoro::Task<std::optional<QString>> MatrixCryptoService::runBootstrap_(BootstrapFlow flow, QString passphrase,
    std::optional<QString> accountPassword)
{
    const bool reset = flow == BootstrapFlow::reset;
    matrix::Client& client = client_();
    auto uia = std::make_shared<UiaRun>();
    uia->userId = client.userId();
    uia->password = accountPassword;
    const matrix::UiaResponder responder = [uia](const matrix::UiaState& state) { return answerUia(uia, state); };

    co_await preflightKeys_();
    matrix::e2ee::ClientEncryption& encryption = requireEncryption_();

    BootstrapStepAnswers::Hooks hooks;
    hooks.probeDefaultKey = [this]() -> QCoro::Task<BootstrapStepAnswers::DefaultKey> {
        ServerSecretStorageState state = co_await serverSecretStorageDefaultKeyState_();
        co_return defaultKeyOf(state);
    };
    hooks.storeRecoveryKey = [this](QString key) { return storeRecoveryKey(std::move(key)); };
    auto answers = std::make_shared<BootstrapStepAnswers>(flowOf(reset), passphrase, std::move(hooks));

    matrix::e2ee::SecretStorageBootstrap bootstrap(client.sharedApi(), encryption.machine(), *backup_,
        &encryption.secrets());
    std::exception_ptr failure;
    try {
        auto running = bootstrap.run(BootstrapStepAnswers::handler(answers), responder);
        co_await std::move(running);
    } catch (const matrix::e2ee::BootstrapAborted&) {
        // The handler stopped the run; its failure says why.
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (answers->failure()) {
        qDebug().noquote() << u"⚠️ [MatrixCrypto] Bootstrap dừng:"_s << *answers->failure();
        throw MatrixServiceError(*answers->failure());
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return answers->recoveryKey();
}

QCoro::Task<QString> MatrixCryptoService::bootstrapSecretStorage(std::optional<QString> accountPassword)
{
    requireEncryption_();
    auto running = runBootstrap_(BootstrapFlow::setUp, QString(), accountPassword);
    std::optional<QString> key = co_await std::move(running);
    if (!key) {
        // The library made no key: only a stored key that opens the account's default key is handed back.
        auto reading = getRecoveryKey();
        std::optional<QString> stored = co_await std::move(reading);
        bool opens = false;
        if (stored && !stored->isEmpty()) {
            try {
                matrix::Client& client = client_();
                matrix::e2ee::SecretStorageAccess storage(client.sharedApi(), client.userId());
                auto readingId = storage.defaultKeyId();
                std::optional<QString> keyId = co_await std::move(readingId);
                if (keyId) {
                    auto describing = storage.keyDescription(*keyId);
                    std::optional<matrix::e2ee::SecretStorageKeyDescription> description =
                        co_await std::move(describing);
                    if (description && description->hasKeyCheck())
                        opens = matrix::e2ee::SecretStorageAccess::unlockWithRecoveryKey(*keyId, *description, *stored)
                                    .isValid();
                }
            } catch (const std::exception& failure) {
                qDebug().noquote() << u"⚠️ [MatrixCrypto] Khoá phục hồi đã lưu không mở được khoá mặc định:"_s
                                   << typeid(failure).name();
            }
        }
        if (!opens)
            throw MatrixServiceError(u"Setup complete but Recovery Key not returned (already setup?)"_s);
        co_return *stored;
    }
    co_await storeRecoveryKey(*key);
    bool refreshed = co_await refreshOwnKeysQuietly_();
    if (refreshed)
        co_await ensureOwnCrossSigningTrustState();
    co_return *key;
}

QCoro::Task<std::optional<QString>> MatrixCryptoService::bootstrapCrossSigning(QString passphrase,
    std::optional<QString> accountPassword)
{
    matrix::Client& client = client_();
    if (!client.isLogged())
        throw MatrixServiceError(u"Matrix client not logged in"_s);
    if (!runsFor(&client)) {
        auto starting = initializeEncryption(&client);
        co_await std::move(starting);
        if (!runsFor(&client_()))
            throw MatrixServiceError(u"Encryption could not be enabled"_s);
    }
    auto running = runBootstrap_(BootstrapFlow::reset, passphrase, accountPassword);
    std::optional<QString> key = co_await std::move(running);
    co_await refreshOwnKeysQuietly_();
    co_await ensureOwnCrossSigningTrustState();
    co_return key;
}

QCoro::Task<void> MatrixCryptoService::setupKeyBackup()
{
    matrix::Client* client = currentClientOrNull_();
    if (!client || !runsFor(client))
        co_return;
    try {
        const QPointer<matrix::Client> guard(client);
        const QString backupSecret = u"m.megolm_backup.v1"_s;
        auto stored = client->store().accountData().get(backupSecret);
        bool held = stored && stored->contains("encrypted") && (*stored)["encrypted"].is_object()
            && !(*stored)["encrypted"].empty();
        if (!held) {
            // Just after a set-up the sync may not have brought the account data yet.
            try {
                const QString path = matrix::Api::clientPath(
                    {u"user"_s, client->userId(), u"account_data"_s, backupSecret});
                auto asking = getJson(client->sharedApi(), path);
                json answer = co_await std::move(asking);
                const json* encrypted = platform::json::findMember(answer, "encrypted");
                held = encrypted && encrypted->is_object() && !encrypted->empty();
            } catch (const matrix::MatrixException&) {
            }
        }
        if (!held) {
            AppLogService::WarnOptions options;
            options.tag = u"E2EE"_s;
            AppLogService::warn(u"Key backup chưa được bật trên tài khoản — bỏ qua bước tải khoá lên. Cần chạy "
                                u"bootstrap SSSS trước."_s,
                options);
            co_return;
        }
        if (!guard || !runsFor(guard.data()))
            throw MatrixServiceError(u"Encryption not enabled"_s);
        matrix::e2ee::BackupManager* backup = backup_.get();
        const std::size_t waiting = client->store()
                                        .crypto()
                                        .inboundGroupSessionsWaitingForBackup(std::numeric_limits<int>::max())
                                        .size();
        qDebug().noquote() << u"🔐 [MatrixCrypto] Phiên chờ sao lưu:"_s << waiting;
        if (!backup->isEnabled()) {
            std::optional<QByteArray> key = encryption_->secrets().secret(backupSecret);
            QByteArray raw;
            if (key) {
                raw = platform::crypto::decodeUnpaddedBase64(*key).value_or(QByteArray());
                key->fill('\0');
            }
            auto enabling = backup->enable(raw);
            raw.fill('\0');
            co_await std::move(enabling);
        }
        auto uploading = backup->uploadPendingKeys();
        co_await std::move(uploading);
        if (!guard || !runsFor(guard.data()))
            throw MatrixServiceError(u"Encryption not enabled"_s);
        auto reading = backup_->currentVersion();
        std::optional<matrix::e2ee::BackupVersion> version = co_await std::move(reading);
        AppLogService::info(u"Key backup sau khi tải lên: "_s + backupSummary(version) + u" (đã gửi "_s
                + QString::number(waiting) + u" phiên)"_s,
            u"E2EE"_s);
    } catch (const std::exception& failure) {
        AppLogService::ErrorOptions options;
        options.tag = u"E2EE"_s;
        options.error = errorText(failure);
        AppLogService::error(u"Thiết lập key backup thất bại"_s, options);
        throw;
    }
}

QCoro::Task<void> MatrixCryptoService::storeRecoveryKey(QString recoveryKey)
{
    const QString userId = client_().userId();
    qDebug().noquote() << u"🔐 [MatrixCrypto] Lưu khoá phục hồi cho"_s << userLabel(userId);
    const std::optional<QString> owner = ownerOf(userId);
    co_await vault().storeRecoveryKey(recoveryKey, owner);
}

QCoro::Task<std::optional<QString>> MatrixCryptoService::getRecoveryKey()
{
    const QString userId = client_().userId();
    const std::optional<QString> owner = ownerOf(userId);
    auto reading = vault().getRecoveryKey(owner);
    std::optional<QString> key = co_await std::move(reading);
    co_return key;
}

QCoro::Task<bool> MatrixCryptoService::accountMayHaveExistingKeys()
{
    try {
        matrix::Client& client = client_();
        const QString userId = client.userId();
        if (!client.isLogged() || userId.isEmpty())
            co_return true;
        if (auto synced = client.store().accountData().get(u"m.secret_storage.default_key"_s)) {
            if (!platform::json::readString(*synced, "key").isEmpty())
                co_return true;
        }
        if (client.store().crypto().crossSigningKey(userId, u"master"_s))
            co_return true;
        ServerSecretStorageState state = co_await serverSecretStorageDefaultKeyState_();
        if (state != ServerSecretStorageState::absent)
            co_return true;
        const std::shared_ptr<matrix::Api> api = client_().sharedApi();
        try {
            auto asking = getJson(api, matrix::Api::clientPath({u"room_keys"_s, u"version"_s}));
            json version = co_await std::move(asking);
            if (!platform::json::readString(version, "version").isEmpty())
                co_return true;
        } catch (const matrix::MatrixException& failure) {
            if (failure.errcode() != u"M_NOT_FOUND"_s)
                co_return true;
        }
        json body;
        body["device_keys"][userId.toStdString()] = json::array();
        const QByteArray method = "POST";
        auto querying = api->request(method, matrix::Api::clientPath({u"keys"_s, u"query"_s}), {}, body);
        json answer = co_await std::move(querying);
        const json* masters = platform::json::findMember(answer, "master_keys");
        co_return masters && masters->is_object() && masters->contains(userId.toStdString());
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"⚠️ [MatrixCrypto] Không xác định được khoá hiện có:"_s << typeid(failure).name();
    }
    co_return true;
}

} // namespace zv
