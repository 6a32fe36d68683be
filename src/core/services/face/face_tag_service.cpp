#include "core/services/face/face_tag_service.h"

#include "core/matrix/accounts/local_date_time_text.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/services/face/face_engine.h"
#include "core/storage/encrypted_json_vault.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const char* const kConsentKey = "consent";
const char* const kMineKey = "mine";
const char* const kDirectoryKey = "directory";
const char* const kSyncedKey = "synced";
const char* const kRoomKey = "room";
const char* const kWithdrawalKey = "withdrawal";

void note(const QString& text)
{
    qDebug().noquote() << text;
}

QString errorText(const std::exception& error)
{
    if (const auto* directory = dynamic_cast<const FaceDirectoryException*>(&error))
        return directory->message();
    if (const auto* engine = dynamic_cast<const FaceEngineException*>(&error))
        return engine->message();
    QString text = QString::fromUtf8(error.what());
    if (text.startsWith(u"Exception: "_s))
        text = text.mid(11);
    return text;
}

std::vector<FaceVector> decodeMine(const nlohmann::json& record)
{
    std::vector<FaceVector> vectors;
    const auto mine = record.find(kMineKey);
    if (mine == record.end() || !mine->is_array())
        return vectors;
    for (const nlohmann::json& element : *mine)
        if (std::optional<FaceVector> vector = decodeFaceVector(element))
            vectors.push_back(std::move(*vector));
    return vectors;
}

std::optional<FaceConsentRecord> consentOf(const nlohmann::json& record)
{
    const auto consent = record.find(kConsentKey);
    if (consent == record.end())
        return std::nullopt;
    return FaceConsentRecord::fromJson(*consent);
}

// The stored directory without the entries that fail to decode or are no longer valid at now.
FaceDirectory liveDirectory(const nlohmann::json& record, const QDateTime& now)
{
    FaceDirectory directory;
    const auto stored = record.find(kDirectoryKey);
    if (stored == record.end() || !stored->is_object())
        return directory;
    for (const auto& [userId, value] : stored->items()) {
        std::optional<FaceDirectoryEntry> entry = FaceDirectoryEntry::fromJson(value);
        if (entry && entry->expiresAt > now)
            directory.emplace(QString::fromStdString(userId), std::move(*entry));
    }
    return directory;
}

QString roomOf(const nlohmann::json& record)
{
    const auto room = record.find(kRoomKey);
    if (room == record.end() || !room->is_string())
        return {};
    return QString::fromStdString(room->get<std::string>());
}

bool hasWithdrawalPending(const nlohmann::json& record)
{
    return record.contains(kWithdrawalKey);
}

nlohmann::json encodeTemplates(const std::vector<FaceVector>& templates)
{
    nlohmann::json list = nlohmann::json::array();
    const std::size_t count = std::min<std::size_t>(templates.size(), kFaceTemplatesPerEvent);
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(encodeFaceVector(templates[i]).toStdString());
    return list;
}

QString text(const nlohmann::json& meta, const char* key)
{
    const auto value = meta.find(key);
    if (value == meta.end() || !value->is_string())
        return {};
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

FaceTagService::FaceTagService(QString userId, EncryptedJsonVault& vault, FaceEngine& engine,
    BackendFactory backends, Clock clock)
    : userId_(std::move(userId)), vault_(vault), engine_(engine), backends_(std::move(backends)),
      clock_(std::move(clock))
{
}

std::shared_ptr<FaceDirectoryBackend> FaceTagService::currentBackend() const
{
    if (!backends_)
        return nullptr;
    return backends_();
}

EncryptedJsonVault& FaceTagService::sharedVault()
{
    return *MatrixSecureStore::instance().accountDataStores().faceTags;
}

QCoro::Task<nlohmann::json> FaceTagService::readRecord()
{
    const QString key = userId_;
    const std::optional<nlohmann::json> stored = co_await vault_.read(key);
    if (!stored || !stored->is_object())
        co_return nlohmann::json::object();
    co_return *stored;
}

QCoro::Task<void> FaceTagService::updateRecord(std::function<void(nlohmann::json&)> change)
{
    const QString key = userId_;
    EncryptedJsonVault::Transform transform = [change = std::move(change)](std::optional<nlohmann::json> current) {
        nlohmann::json record = current && current->is_object() ? *current : nlohmann::json::object();
        change(record);
        return record;
    };
    co_await vault_.update(key, std::move(transform));
}

QCoro::Task<std::vector<FaceVector>> FaceTagService::getMyTemplates()
{
    const nlohmann::json record = co_await readRecord();
    co_return decodeMine(record);
}

QCoro::Task<FaceTagState> FaceTagService::loadState()
{
    nlohmann::json record = co_await readRecord();
    std::optional<FaceConsentRecord> consent = consentOf(record);
    const QDateTime now = clock_();

    const std::shared_ptr<FaceDirectoryBackend> backend = currentBackend();
    if (backend) {
        try {
            const std::optional<nlohmann::json> meta = backend->getAccountConsentMeta();
            const QString status = text(meta.value_or(nlohmann::json::object()), "status");
            if (status == u"revoked"_s) {
                if (consent || record.contains(kMineKey)) {
                    const QString key = userId_;
                    co_await vault_.remove(key);
                    record = nlohmann::json::object();
                    consent.reset();
                }
            } else if (status == u"granted"_s && !consent && !hasWithdrawalPending(record)) {
                const std::optional<QDateTime> agreed = readLocalDateTime(text(*meta, "agreed_at"));
                const std::optional<QDateTime> expires = readLocalDateTime(text(*meta, "expires_at"));
                if (agreed && expires && *expires > now) {
                    QString version = QString::fromLatin1(kFaceAgreementVersion);
                    if (meta->contains("version"))
                        version = text(*meta, "version");
                    const FaceConsentRecord imported{version, *agreed, *expires};
                    const nlohmann::json stored = imported.toJson();
                    std::function<void(nlohmann::json&)> addConsent = [stored](nlohmann::json& current) {
                        current[kConsentKey] = stored;
                    };
                    co_await updateRecord(std::move(addConsent));
                    record[kConsentKey] = stored;
                    consent = imported;
                }
            }
        } catch (const std::exception& error) {
            note(u"ℹ️ loadState sync account consent note: "_s + errorText(error));
        }
    }

    FaceTagState state;
    state.consent = consent;
    if (consent)
        state.status = consent->statusAt(now);
    state.myTemplateCount = static_cast<int>(decodeMine(record).size());
    state.directorySize = static_cast<int>(liveDirectory(record, now).size());
    const auto synced = record.find(kSyncedKey);
    if (synced != record.end() && (synced->is_number_integer() || synced->is_number_unsigned()))
        state.lastSyncedAt = faceLocalTime(synced->get<qint64>());
    state.withdrawalPending = hasWithdrawalPending(record);
    co_return state;
}

QCoro::Task<FaceTagState> FaceTagService::maintain()
{
    const nlohmann::json record = co_await readRecord();
    const std::optional<FaceConsentRecord> consent = consentOf(record);
    const QDateTime now = clock_();
    if (hasWithdrawalPending(record) || (consent && consent->mustPurgeAt(now))) {
        try {
            co_await withdraw();
        } catch (const std::exception& error) {
            note(u"⚠️ FaceTagService.withdraw: "_s + errorText(error));
        }
        const FaceTagState after = co_await loadState();
        co_return after;
    }
    const FaceTagState state = co_await loadState();
    if (state.status == FaceConsentStatus::active || state.status == FaceConsentStatus::renewalDue) {
        try {
            co_await sync();
        } catch (const std::exception& error) {
            note(u"⚠️ FaceTagService.sync: "_s + errorText(error));
        }
    }
    const FaceTagState fresh = co_await loadState();
    co_return fresh;
}

QCoro::Task<void> FaceTagService::sync()
{
    const std::shared_ptr<FaceDirectoryBackend> backend = currentBackend();
    if (!backend)
        co_return;
    const std::optional<QString> joined = backend->joinedRoomId();
    if (!joined)
        co_return;
    const QString roomId = *joined;
    const std::vector<FaceDirectoryEvent> events = co_await backend->loadEvents(roomId);
    const std::set<QString> members = co_await backend->joinedMembers(roomId);
    const QDateTime now = clock_();
    FaceDirectory directory = buildFaceDirectory(events, members, now);
    directory.erase(userId_);

    const nlohmann::json record = co_await readRecord();
    const std::optional<FaceConsentRecord> consent = consentOf(record);
    const std::vector<FaceVector> mine = decodeMine(record);
    if (consent && consent->expiresAt > now && !mine.empty() && shouldRepublishFaceTemplate(events, userId_)) {
        const nlohmann::ordered_json content = buildFaceTemplateContent(consent->version, now, consent->expiresAt, mine);
        const QString type = QString::fromLatin1(kFaceTemplateEventType);
        co_await backend->send(roomId, type, content);
    }

    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [userId, entry] : directory)
        stored[userId.toStdString()] = entry.toJson();
    const qint64 syncedAt = faceEpochMs(now);
    std::function<void(nlohmann::json&)> storeDirectory = [stored, syncedAt](nlohmann::json& current) {
        current[kDirectoryKey] = stored;
        current[kSyncedKey] = syncedAt;
    };
    co_await updateRecord(std::move(storeDirectory));
}

QCoro::Task<void> FaceTagService::enable(std::vector<FaceVector> templates)
{
    const std::shared_ptr<FaceDirectoryBackend> backend = currentBackend();
    if (!backend)
        throw FaceDirectoryException(u"Chưa kết nối máy chủ."_s);
    const QDateTime now = clock_();
    const FaceConsentRecord consent = FaceConsentRecord::granted(now);
    const QString roomId = co_await backend->joinOrCreate();
    const nlohmann::ordered_json content =
        buildFaceTemplateContent(QString::fromLatin1(kFaceAgreementVersion), now, consent.expiresAt, templates);
    const QString type = QString::fromLatin1(kFaceTemplateEventType);
    const std::optional<QString> newEvent = co_await backend->send(roomId, type, content);

    try {
        const std::vector<FaceDirectoryEvent> events = co_await backend->loadEvents(roomId);
        for (const FaceDirectoryEvent& event : events) {
            if (event.sender != userId_ || event.redacted || event.type != QLatin1String(kFaceTemplateEventType)
                || (newEvent && event.eventId == *newEvent))
                continue;
            const QString eventId = event.eventId;
            co_await backend->redact(roomId, eventId);
        }
    } catch (const std::exception& error) {
        note(u"⚠️ FaceTagService: không thu hồi được mẫu cũ: "_s + errorText(error));
    }

    const nlohmann::json consentJson = consent.toJson();
    const nlohmann::json mine = encodeTemplates(templates);
    std::function<void(nlohmann::json&)> storeConsent = [consentJson, mine, roomId](nlohmann::json& record) {
        record[kConsentKey] = consentJson;
        record[kMineKey] = mine;
        record[kRoomKey] = roomId.toStdString();
        record.erase(kWithdrawalKey);
    };
    co_await updateRecord(std::move(storeConsent));

    try {
        nlohmann::ordered_json meta = nlohmann::ordered_json::object();
        meta["version"] = kFaceAgreementVersion;
        meta["status"] = "granted";
        meta["agreed_at"] = writeLocalDateTime(consent.agreedAt).toStdString();
        meta["expires_at"] = writeLocalDateTime(consent.expiresAt).toStdString();
        meta["updated_at"] = writeLocalDateTime(now).toStdString();
        co_await backend->setAccountConsentMeta(meta);
    } catch (const std::exception& error) {
        note(u"ℹ️ enable setAccountConsentMeta note: "_s + errorText(error));
    }

    co_await sync();
}

QCoro::Task<void> FaceTagService::renew()
{
    std::vector<FaceVector> mine = co_await getMyTemplates();
    if (mine.empty())
        throw FaceDirectoryException(u"Chưa có mẫu — hãy đăng ký lại."_s);
    co_await enable(std::move(mine));
}

QCoro::Task<void> FaceTagService::retract(std::shared_ptr<FaceDirectoryBackend> backend, QString roomId)
{
    const std::vector<FaceDirectoryEvent> events = co_await backend->loadEvents(roomId);
    for (const FaceDirectoryEvent& event : events) {
        if (event.sender != userId_ || event.redacted || event.type != QLatin1String(kFaceTemplateEventType))
            continue;
        const QString eventId = event.eventId;
        co_await backend->redact(roomId, eventId);
    }
    const QString type = QString::fromLatin1(kFaceWithdrawnEventType);
    const nlohmann::ordered_json content = buildFaceWithdrawnContent(clock_());
    co_await backend->send(roomId, type, content);
    co_await backend->leave(roomId);
}

QCoro::Task<void> FaceTagService::withdraw()
{
    const std::shared_ptr<FaceDirectoryBackend> backend = currentBackend();
    const nlohmann::json record = co_await readRecord();
    const QString key = userId_;
    if (!backend) {
        // A withdrawal the server has not had yet waits for a connection; anything else goes at once.
        if (!hasWithdrawalPending(record))
            co_await vault_.remove(key);
        co_return;
    }

    // The other devices learn of the withdrawal before anything else, so none of them re-imports the consent
    // whatever happens on the server next.
    const QDateTime now = clock_();
    nlohmann::ordered_json meta = nlohmann::ordered_json::object();
    meta["version"] = kFaceAgreementVersion;
    meta["status"] = "revoked";
    meta["revoked_at"] = writeLocalDateTime(now).toStdString();
    co_await backend->setAccountConsentMeta(meta);

    // The room the templates went into; else the joined directory room of the own server.
    QString roomId = roomOf(record);
    if (roomId.isEmpty())
        roomId = backend->joinedRoomId().value_or(QString());
    std::optional<QString> failure;
    if (!roomId.isEmpty()) {
        try {
            co_await retract(backend, roomId);
        } catch (const std::exception& error) {
            failure = errorText(error);
            note(u"⚠️ FaceTagService.withdraw: "_s + *failure);
        }
    }

    if (!failure) {
        co_await vault_.remove(key);
        co_return;
    }
    const nlohmann::json tombstone = {{kRoomKey, roomId.toStdString()}, {kWithdrawalKey, {{"since", faceEpochMs(now)}}}};
    EncryptedJsonVault::Transform keepTombstone = [tombstone](std::optional<nlohmann::json>) { return tombstone; };
    co_await vault_.update(key, std::move(keepTombstone));
    throw FaceDirectoryException(u"Đã xoá dữ liệu trên máy, nhưng chưa thu hồi xong trên máy chủ ("_s + *failure
        + u"). Mẫu đã hết hiệu lực với bạn; hãy thử \"Rút lại\" lần nữa khi có mạng."_s);
}

QCoro::Task<std::vector<FaceSuggestion>> FaceTagService::suggest(QImage image)
{
    const nlohmann::json record = co_await readRecord();
    const std::optional<FaceConsentRecord> consent = consentOf(record);
    const QDateTime now = clock_();
    if (!consent || !(consent->expiresAt > now))
        throw FaceDirectoryException(u"Bạn chưa bật hoặc đồng ý đã hết hạn."_s);
    FaceDirectory directory = liveDirectory(record, now);
    std::vector<FaceVector> mine = decodeMine(record);
    if (!mine.empty())
        directory.insert_or_assign(userId_,
            FaceDirectoryEntry{userId_, std::move(mine), consent->agreedAt, consent->expiresAt, QString()});

    const QList<FaceEmbedding> faces = co_await engine_.analyze(image);
    std::vector<FaceSuggestion> suggestions;
    suggestions.reserve(static_cast<std::size_t>(faces.size()));
    for (const FaceEmbedding& face : faces)
        suggestions.push_back(FaceSuggestion{face.face, bestFaceMatch(face.vector, directory)});
    co_return suggestions;
}

QCoro::Task<std::vector<FaceVector>> FaceTagService::computeEnrollment(QList<QImage> images)
{
    std::vector<FaceVector> templates;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage image = images[i];
        const QList<DetectedFace> faces = co_await engine_.detect(image);
        const QString number = QString::number(i + 1);
        if (faces.isEmpty())
            throw FaceDirectoryException(u"Ảnh "_s + number + u": không thấy khuôn mặt. Hãy chụp chính diện, đủ sáng."_s);
        if (faces.size() > 1)
            throw FaceDirectoryException(u"Ảnh "_s + number + u": có "_s + QString::number(faces.size())
                + u" khuôn mặt. Ảnh đăng ký chỉ được có mình bạn."_s);
        const DetectedFace face = faces.front();
        std::vector<float> vector = co_await engine_.embed(image, face);
        templates.push_back(std::move(vector));
    }
    if (!faceTemplatesConsistent(templates))
        throw FaceDirectoryException(u"Các ảnh không giống cùng một người. Hãy dùng ảnh của chính bạn."_s);
    co_return templates;
}

} // namespace zv
