#pragma once

#include "core/media/media_upload_cipher.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/preferences_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace zv {

// Sealed envelopes in the preferences store. Holds no state of its own: without a service it uses the
// preferences service of the platform registry at each call, so a missing service fails that call.
class PreferenceDraftStorage
{
public:
    PreferenceDraftStorage() = default;
    explicit PreferenceDraftStorage(std::shared_ptr<platform::PreferencesService> service);

    // Reads the store's file again first (the background context writes it too), then the text under the
    // key, as UTF-8, or nothing.
    std::optional<std::string> read(const QString& key) const;
    // Both throw DraftUnavailable when the store reports that the change did not reach the disk.
    void write(const QString& key, const std::string& utf8Text) const;
    void remove(const QString& key) const;

private:
    std::shared_ptr<platform::PreferencesService> service() const;

    std::shared_ptr<platform::PreferencesService> service_;
};

// The stores' AES keys (and the receipt generations) in the operating system's secure store, as text.
// Failures of the secure store pass through unchanged (SecureStoreError).
class SecureDraftKeys
{
public:
    SecureDraftKeys() = default;
    explicit SecureDraftKeys(platform::SecureStore store);

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString text) const;
    QCoro::Task<void> remove(QString key) const;

private:
    platform::SecureStore store_;
};

// The adapters of the receipt store and the JSON vault, over the registered services.
SecureDraftKeys receiptKeyStorage();
PreferenceDraftStorage receiptDataStorage();

// The stored form of a sealed value: {"v":1,"iv":"<base64>","cipher":"<base64>"}, in this order, compact.
std::string encodeEnvelope(const MediaUploadSealed& sealed);

} // namespace zv
