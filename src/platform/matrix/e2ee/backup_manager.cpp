#include "platform/matrix/e2ee/backup_manager.h"

#include "platform/async/background.h"
#include "platform/async/fault_point.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/backup_sealed_box.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/store/crypto_store.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;
namespace qtjson = zv::platform::json;

namespace {

QString versionPath()
{
    return Api::clientPath({u"room_keys"_s, u"version"_s});
}

// The sessions of one room's {sessions: {id: KeyBackupData}} object, in the answer's order.
void collectSessions(const QString& roomId, const json& room, std::vector<SealedBackupSession>& sealed)
{
    const json* sessions = qtjson::findMember(room, "sessions");
    if (!sessions || !sessions->is_object())
        return;
    for (const auto& [sessionId, data] : sessions->items()) {
        const json* sessionData = qtjson::findMember(data, "session_data");
        if (!sessionData || !sessionData->is_object())
            continue;
        sealed.push_back({roomId, qtjson::toQString(sessionId), *sessionData});
    }
}

void wipeKeys(std::vector<OpenedBackupSession>& opened, std::size_t from)
{
    for (std::size_t i = from; i < opened.size(); ++i) {
        if (opened[i].key)
            detail::wipe(opened[i].key->sessionKey);
    }
}

QString publicKeyOf(const QByteArray& privateKey)
{
    return PkDecryption::fromPrivateKey(privateKey).publicKey();
}

} // namespace

std::optional<BackupVersion> BackupVersion::fromJson(const json& object)
{
    const auto version = qtjson::optString(object, "version");
    const auto algorithm = qtjson::optString(object, "algorithm");
    const json* authData = qtjson::findMember(object, "auth_data");
    if (!version || !algorithm || !authData || !authData->is_object())
        return std::nullopt;
    BackupVersion result;
    result.version = *version;
    result.algorithm = *algorithm;
    result.authData = *authData;
    result.count = qtjson::optInt64(object, "count").value_or(0);
    result.etag = qtjson::readString(object, "etag");
    return result;
}

std::vector<OpenedBackupSession> openBackupSessions(QByteArray privateKey, std::vector<SealedBackupSession> sealed)
{
    std::vector<OpenedBackupSession> opened;
    opened.reserve(sealed.size());
    const BackupBoxOpener key(privateKey);
    detail::wipe(privateKey);
    for (auto& session : sealed) {
        OpenedBackupSession result{std::move(session.roomId), std::move(session.sessionId), std::nullopt};
        try {
            result.key = decryptBackupSession(key, session.sessionData);
        } catch (const E2eeError&) {
            // Counted by the caller; one damaged session does not stop the others.
        }
        opened.push_back(std::move(result));
    }
    return opened;
}

std::vector<OpenedBackupSession> openBackupAnswer(QByteArray privateKey, QByteArray body)
{
    std::vector<SealedBackupSession> sealed;
    if (body.trimmed().isEmpty())
        return {};
    {
        const auto answer = qtjson::parseJson(body);
        body.clear();
        if (!answer)
            throw MatrixException::malformedResponse(200, u"the key backup's answer is not JSON"_s);
        if (const json* rooms = qtjson::findMember(*answer, "rooms"); rooms && rooms->is_object()) {
            for (const auto& [roomId, room] : rooms->items())
                collectSessions(qtjson::toQString(roomId), room, sealed);
        }
    }
    return openBackupSessions(std::move(privateKey), std::move(sealed));
}

BackupManager::BackupManager(std::shared_ptr<Api> api, CryptoStore& store, CryptoMachine& machine, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
    , store_(store)
    , machine_(machine)
    , alive_(std::make_shared<bool>(true))
{
    uploadTimer_.setSingleShot(true);
    uploadTimer_.setInterval(kUploadDelayMs);
    connect(&uploadTimer_, &QTimer::timeout, this, [this] { automaticUpload(); });
    connect(&machine_, &CryptoMachine::roomKeyArrived, this, [this] { scheduleUpload(); });
}

BackupManager::~BackupManager()
{
    *alive_ = false;
    detail::wipe(privateKey_);
    // Callers waiting for the running upload end with it rather than wait for ever.
    if (uploading_)
        emit uploadSettled();
}

// ---- versions

QCoro::Task<std::optional<BackupVersion>> BackupManager::currentVersion()
{
    std::optional<BackupVersion> result;
    try {
        const QByteArray method = "GET";
        const QString path = versionPath();
        auto request = api_->request(method, path);
        const json answer = co_await request;
        result = BackupVersion::fromJson(answer);
        if (!result)
            throw MatrixException::malformedResponse(200, u"the backup version lacks a member"_s);
    } catch (const MatrixException& error) {
        if (!error.isNotFound())
            throw;
    }
    co_return result;
}

QCoro::Task<QString> BackupManager::createVersion(QByteArray privateKey, QByteArray masterKeySeed)
{
    BackupAuthData authData = BackupAuthData::create(publicKeyOf(privateKey));
    detail::wipe(privateKey);
    authData.object = machine_.signWithDevice(authData.object);
    if (!masterKeySeed.isEmpty()) {
        auto master = PkSigning::fromSeed(masterKeySeed);
        detail::wipe(masterKeySeed);
        PkSigningSigner signer(master);
        authData = authData.signedBy(machine_.userId(), master.publicKey(), signer);
    }
    json body{{"algorithm", std::string(kMegolmBackupAlgorithm)}, {"auth_data", authData.object}};
    const QByteArray method = "POST";
    const QString path = versionPath();
    const Query query;
    auto request = api_->request(method, path, query, body);
    const json answer = co_await request;
    const auto version = qtjson::optString(answer, "version");
    if (!version)
        throw MatrixException::malformedResponse(200, u"the new backup version has no id"_s);
    Logs::instance().i(u"A new key backup version was created: "_s + *version);
    co_return *version;
}

QCoro::Task<void> BackupManager::deleteVersion(QString version)
{
    if (version == version_)
        disable();
    const QByteArray method = "DELETE";
    const QString path = Api::clientPath({u"room_keys"_s, u"version"_s, version});
    auto request = api_->request(method, path);
    co_await request;
}

BackupTrust BackupManager::trustOf(const BackupVersion& version, const QByteArray& privateKey) const
{
    BackupTrustInputs inputs;
    inputs.userId = machine_.userId();
    inputs.algorithm = version.algorithm;
    inputs.authData = version.authData;
    if (machine_.isMasterKeyTrusted(inputs.userId)) {
        if (const auto master = store_.crossSigningKey(inputs.userId, u"master"_s))
            inputs.trustedMasterKey = master->publicKey();
    }
    for (const auto& device : machine_.verifiedOwnDevices())
        inputs.verifiedOwnDevices.push_back({device.deviceId, device.ed25519()});
    if (privateKey.size() == PkDecryption::privateKeyLength())
        inputs.heldPrivateKeyPublicKey = publicKeyOf(privateKey);
    else if (!privateKey_.isEmpty())
        inputs.heldPrivateKeyPublicKey = publicKey_;
    return backupTrust(inputs);
}

QCoro::Task<BackupVersion> BackupManager::enable(QByteArray privateKey)
{
    const auto alive = alive_;
    auto reading = currentVersion();
    const auto current = co_await reading;
    if (!*alive)
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup went away");
    if (!current)
        throw E2eeError(E2eeErrorCode::Mismatch, "the server holds no key backup");
    const auto authData = BackupAuthData::fromJson(current->authData);
    // Enabled again for the version whose key we hold: the key stays.
    if (privateKey.isEmpty() && !privateKey_.isEmpty() && authData && publicKey_ == authData->publicKey)
        privateKey = QByteArray(privateKey_.constData(), privateKey_.size());
    if (!privateKey.isEmpty()) {
        if (privateKey.size() != PkDecryption::privateKeyLength() || !authData
            || publicKeyOf(privateKey) != authData->publicKey) {
            detail::wipe(privateKey);
            throw E2eeError(E2eeErrorCode::BadKey, "the key does not belong to the server's key backup");
        }
    }
    const BackupTrust trust = trustOf(*current, privateKey);
    if (trust == BackupTrust::Untrusted) {
        detail::wipe(privateKey);
        Logs::instance().w(u"The server's key backup version is not trusted: it gets no room keys"_s,
                           current->version);
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup version is not trusted");
    }
    detail::wipe(privateKey_);
    privateKey_ = privateKey;
    publicKey_ = authData->publicKey;
    version_ = current->version;
    store_.setBackupVersion(version_);
    Logs::instance().i(u"Key backup enabled: version "_s + version_);
    if (automatic_)
        scheduleUpload();
    auto result = *current;
    co_return result;
}

void BackupManager::disable()
{
    version_.clear();
    publicKey_.clear();
    detail::wipe(privateKey_);
    privateKey_.clear();
    uploadTimer_.stop();
}

// ---- upload

void BackupManager::setAutomaticUpload(bool on)
{
    automatic_ = on;
    if (on)
        scheduleUpload();
    else
        uploadTimer_.stop();
}

void BackupManager::scheduleUpload()
{
    if (automatic_ && isEnabled() && !uploadTimer_.isActive())
        uploadTimer_.start();
}

QCoro::Task<void> BackupManager::automaticUpload()
{
    try {
        auto uploading = uploadPendingKeys();
        co_await uploading;
    } catch (const std::exception& error) {
        Logs::instance().w(u"Uploading room keys to the backup failed"_s, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<int> BackupManager::uploadPendingKeys()
{
    if (!isEnabled())
        co_return 0;
    const auto alive = alive_;
    // One upload at a time. A caller that comes while one runs (the automatic one, say) waits for its end, then
    // uploads what it left: when the call returns, what was waiting when it was made is on the server.
    while (uploading_) {
        uploadAgain_ = true;
        co_await qCoro(this, &BackupManager::uploadSettled);
        if (!*alive)
            co_return 0;
    }
    if (!isEnabled())
        co_return 0;
    uploading_ = true;
    int uploaded = 0;
    try {
        auto running = runUploads();
        uploaded = co_await running;
    } catch (const std::exception& error) {
        if (*alive) {
            uploading_ = false;
            emit uploadFailed(QString::fromUtf8(error.what()));
            emit uploadSettled();
        }
        throw;
    }
    if (*alive) {
        uploading_ = false;
        if (uploaded > 0)
            emit keysUploaded(uploaded);
        emit uploadSettled();
    }
    co_return uploaded;
}

QCoro::Task<int> BackupManager::runUploads()
{
    const auto alive = alive_;
    int total = 0;
    for (;;) {
        uploadAgain_ = false;
        auto batch = store_.inboundGroupSessionsWaitingForBackup(kUploadBatchSize);
        if (batch.empty())
            break;
        auto uploading = uploadBatch(std::move(batch));
        const int uploaded = co_await uploading;
        if (!*alive || !isEnabled())
            break;
        total += uploaded;
        // Sessions that could not be sealed stay waiting: without progress another round would not help.
        if (uploaded == 0 && !uploadAgain_)
            break;
    }
    co_return total;
}

QCoro::Task<int> BackupManager::uploadBatch(std::vector<InboundGroupSessionRecord> sessions)
{
    const QString version = version_;
    json rooms = json::object();
    std::vector<std::pair<QString, QString>> sent;
    for (const auto& record : sessions) {
        auto key = machine_.exportForBackup(record);
        if (!key)
            continue;
        KeyBackupData data;
        data.firstMessageIndex = record.firstKnownIndex;
        data.forwardedCount = record.forwardingChain.size();
        data.isVerified = record.authenticated();
        data.sessionData = encryptBackupSession(publicKey_, *key);
        detail::wipe(key->sessionKey);
        rooms[record.roomId.toStdString()]["sessions"][record.sessionId.toStdString()] = data.toJson();
        sent.emplace_back(record.roomId, record.sessionId);
    }
    if (sent.empty())
        co_return 0;

    const json body{{"rooms", std::move(rooms)}};
    const QByteArray method = "PUT";
    const QString path = Api::clientPath({u"room_keys"_s, u"keys"_s});
    const Query query{{u"version"_s, version}};
    const auto alive = alive_;
    std::shared_ptr<void> admission;
    if (gate_) {
        auto admitting = gate_();
        admission = co_await admitting;
        if (!*alive || version_ != version)
            co_return 0;
    }
    try {
        auto request = api_->request(method, path, query, body);
        co_await request;
        zv::platform::async::faultPoint("backup.upload");
    } catch (const MatrixException& error) {
        // Another device replaced the version: ours is gone, and our keys must not go to one we did not check.
        if (*alive && error.is("M_WRONG_ROOM_KEYS_VERSION")) {
            Logs::instance().w(u"The key backup version changed on the server: backup disabled"_s, version);
            disable();
        }
        throw;
    }
    if (!*alive || version_ != version)
        co_return 0;
    store_.markInboundGroupSessionsBackedUp(sent);
    co_return int(sent.size());
}

// ---- restore

QCoro::Task<json> BackupManager::fetchKeys(QStringList segments, QVariant requestContext)
{
    segments.prepend(u"keys"_s);
    segments.prepend(u"room_keys"_s);
    const QByteArray method = "GET";
    const QString path = Api::clientPath(PathSegments(segments));
    const Query query{{u"version"_s, version_}};
    RequestOptions options;
    options.context = std::move(requestContext);
    auto request = api_->request(method, path, query, std::nullopt, options);
    json answer = co_await request;
    co_return answer;
}

QCoro::Task<BackupManager::RestoreResult> BackupManager::restoreAll()
{
    if (!canRestore())
        throw E2eeError(E2eeErrorCode::InvalidArgument, "the key backup is not enabled with its private key");
    const auto alive = alive_;
    const QString version = version_;
    // The answer of a large backup is megabytes of JSON: it is parsed on the worker that opens the sessions,
    // not on this thread.
    ApiRequest request;
    request.method = "GET";
    request.path = Api::clientPath({u"room_keys"_s, u"keys"_s});
    request.query = {{u"version"_s, version}};
    const QByteArray method = request.method;
    const QString path = request.path;
    auto fetching = api_->send(std::move(request));
    RawResponse response = co_await fetching;
    if (!*alive)
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup went away");
    Api::throwIfError(response, method, path);
    if (version_ != version)
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup changed during the restore");
    auto restoring = openAndImport([body = std::move(response.body)](QByteArray privateKey) mutable {
        return openBackupAnswer(std::move(privateKey), std::move(body));
    });
    const RestoreResult result = co_await restoring;
    co_return result;
}

QCoro::Task<BackupManager::RestoreResult> BackupManager::restoreRoom(QString roomId)
{
    if (!canRestore())
        throw E2eeError(E2eeErrorCode::InvalidArgument, "the key backup is not enabled with its private key");
    const QStringList segments{roomId};
    const auto alive = alive_;
    auto fetching = fetchKeys(segments);
    const json answer = co_await fetching;
    if (!*alive)
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup went away");
    std::vector<SealedBackupSession> sealed;
    collectSessions(roomId, answer, sealed);
    auto restoring = restore(std::move(sealed));
    const RestoreResult result = co_await restoring;
    co_return result;
}

QCoro::Task<BackupManager::RestoreResult> BackupManager::restoreSession(QString roomId, QString sessionId,
                                                                        QVariant requestContext)
{
    if (!canRestore())
        throw E2eeError(E2eeErrorCode::InvalidArgument, "the key backup is not enabled with its private key");
    const QStringList segments{roomId, sessionId};
    const auto alive = alive_;
    std::optional<json> answer;
    try {
        auto fetching = fetchKeys(segments, requestContext);
        answer = co_await fetching;
    } catch (const MatrixException& error) {
        if (!error.isNotFound())
            throw;
    }
    if (!*alive)
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup went away");
    std::vector<SealedBackupSession> sealed;
    if (answer) {
        const json* sessionData = qtjson::findMember(*answer, "session_data");
        if (sessionData && sessionData->is_object())
            sealed.push_back({roomId, sessionId, *sessionData});
    }
    auto restoring = restore(std::move(sealed));
    const RestoreResult result = co_await restoring;
    co_return result;
}

QCoro::Task<BackupManager::RestoreResult> BackupManager::restore(std::vector<SealedBackupSession> sealed)
{
    if (sealed.empty())
        co_return RestoreResult{};
    auto restoring = openAndImport([sealed = std::move(sealed)](QByteArray privateKey) mutable {
        return openBackupSessions(std::move(privateKey), std::move(sealed));
    });
    const RestoreResult result = co_await restoring;
    co_return result;
}

QCoro::Task<BackupManager::RestoreResult> BackupManager::openAndImport(Opening open)
{
    const auto alive = alive_;
    const QString version = version_;
    // The worker gets its own copy of the key, not a shared buffer.
    QByteArray keyCopy(privateKey_.constData(), privateKey_.size());
    auto opening = zv::platform::async::runInBackground(std::move(open), std::move(keyCopy));
    auto opened = co_await opening;
    if (!*alive) {
        wipeKeys(opened, 0);
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup went away");
    }
    auto importing = importOpened(std::move(opened), version);
    const RestoreResult result = co_await importing;
    co_return result;
}

QCoro::Task<BackupManager::RestoreResult> BackupManager::importOpened(std::vector<OpenedBackupSession> opened)
{
    return importOpened(std::move(opened), version_);
}

QCoro::Task<BackupManager::RestoreResult> BackupManager::importOpened(std::vector<OpenedBackupSession> opened,
                                                                      QString version)
{
    RestoreResult result;
    result.total = int(opened.size());
    const auto alive = alive_;
    if (!isEnabled() || version_ != version) {
        wipeKeys(opened, 0);
        throw E2eeError(E2eeErrorCode::Mismatch, "the key backup changed during the restore");
    }
    // Stored a page at a time, each page in one transaction, with a turn of the event loop once a slice of
    // kImportSliceMs is used up: a backup of thousands of sessions would otherwise hold the UI thread for
    // seconds.
    QElapsedTimer slice;
    slice.start();
    std::vector<CryptoMachine::RestoredRoomKey> page;
    page.reserve(kImportPageSize);
    for (std::size_t first = 0; first < opened.size(); first += kImportPageSize) {
        if (slice.elapsed() >= kImportSliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!*alive || version_ != version) {
                wipeKeys(opened, first);
                throw E2eeError(E2eeErrorCode::Mismatch, "the key backup changed during the restore");
            }
            slice.restart();
        }
        const std::size_t end = std::min(opened.size(), first + std::size_t(kImportPageSize));
        page.clear();
        for (std::size_t i = first; i < end; ++i) {
            if (opened[i].key)
                page.push_back({opened[i].roomId, opened[i].sessionId, std::move(*opened[i].key)});
            else
                ++result.failed;
        }
        const std::vector<bool> stored = machine_.importBackedUpKeys(page);
        for (std::size_t j = 0; j < page.size(); ++j) {
            if (stored[j])
                ++result.imported;
            else if (!machine_.hasInboundSession(page[j].roomId, page[j].sessionId))
                ++result.failed;
            detail::wipe(page[j].key.sessionKey);
        }
    }
    if (result.failed > 0)
        Logs::instance().w(u"Some room keys of the backup could not be restored"_s, QString::number(result.failed));
    co_return result;
}

} // namespace matrix::e2ee
