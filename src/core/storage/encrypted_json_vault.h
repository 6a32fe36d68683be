#pragma once

#include "core/media/media_upload_cipher.h"
#include "core/storage/draft_storage.h"
#include "core/storage/operation_chain.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zv {

// A named store of JSON values sealed at rest: each entry (vault name and entry key) is its own envelope in
// the preferences store with its own AES key in the secure store; neither name appears in storage in the
// clear. No account takes part: a caller that wants per-account entries puts the account into the entry key.
// Reads never fail; writes and removals pass failures on. Operations of one entry through one vault object
// run one after another in call order. Main thread only.
class EncryptedJsonVault
{
public:
    using Transform = std::function<nlohmann::json(std::optional<nlohmann::json> current)>;

    // Over the registered preferences and secure storage services. Nothing is read or written here.
    explicit EncryptedJsonVault(QString name);
    EncryptedJsonVault(QString name, PreferenceDraftStorage data, SecureDraftKeys keys);
    EncryptedJsonVault(const EncryptedJsonVault&) = delete;
    EncryptedJsonVault& operator=(const EncryptedJsonVault&) = delete;

    const QString& name() const { return name_; }
    // The lower-case hex SHA-256 of the compact JSON array [vault name, entry key].
    QString namespaceFor(const QString& entryKey) const;

    // The stored value (null included), or nothing when the entry is missing, its key is missing, or it is
    // damaged or sealed for another entry. Never throws.
    QCoro::Task<std::optional<nlohmann::json>> read(QString entryKey);
    // Seals and stores transform(current value) and answers it; a null result is stored as null. Throws what
    // the transform, the key handling or a storage write throws; the entry then stays as it was.
    QCoro::Task<nlohmann::json> update(QString entryKey, Transform transform);
    // Removes the entry and its key (the key also when the entry removal failed, whose failure is then
    // rethrown).
    QCoro::Task<void> remove(QString entryKey);

private:
    QCoro::Task<std::optional<nlohmann::json>> readNow(QString entryNamespace);
    QCoro::Task<std::optional<nlohmann::json>> openEntry(QString entryNamespace);
    QCoro::Task<nlohmann::json> updateNow(QString entryNamespace, Transform transform);
    QCoro::Task<void> removeNow(QString entryNamespace);
    QCoro::Task<std::optional<MediaUploadCipher>> cipherFor(QString entryNamespace, bool mayCreate);

    QString name_;
    PreferenceDraftStorage data_;
    SecureDraftKeys keys_;
    OperationChain chain_;
};

} // namespace zv
