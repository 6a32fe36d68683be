#include "core/storage/draft_storage.h"

#include "core/storage/draft_owner.h"
#include "platform/crypto/base64.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <nlohmann/json.hpp>

namespace zv {

namespace crypto = platform::crypto;

PreferenceDraftStorage::PreferenceDraftStorage(std::shared_ptr<platform::PreferencesService> service)
    : service_(std::move(service))
{
}

std::shared_ptr<platform::PreferencesService> PreferenceDraftStorage::service() const
{
    if (service_)
        return service_;
    return platform::registry().require<platform::PreferencesService>(platform::names::preferences);
}

std::optional<std::string> PreferenceDraftStorage::read(const QString& key) const
{
    const platform::prefs::Preferences prefs(service());
    if (!prefs.contains(key, platform::prefs::Preferences::Read::Fresh))
        return std::nullopt;
    return prefs.getRawString(key);
}

void PreferenceDraftStorage::write(const QString& key, const std::string& utf8Text) const
{
    platform::prefs::Preferences prefs(service());
    if (!prefs.setRawString(key, utf8Text))
        throw DraftUnavailable();
}

void PreferenceDraftStorage::remove(const QString& key) const
{
    platform::prefs::Preferences prefs(service());
    if (!prefs.remove(key))
        throw DraftUnavailable();
}

SecureDraftKeys::SecureDraftKeys(platform::SecureStore store)
    : store_(std::move(store))
{
}

QCoro::Task<std::optional<QString>> SecureDraftKeys::read(QString key) const
{
    const auto value = co_await store_.read(key);
    if (!value)
        co_return std::nullopt;
    co_return QString::fromUtf8(*value);
}

QCoro::Task<void> SecureDraftKeys::write(QString key, QString text) const
{
    co_await store_.write(key, text.toUtf8());
}

QCoro::Task<void> SecureDraftKeys::remove(QString key) const
{
    co_await store_.remove(key);
}

SecureDraftKeys receiptKeyStorage()
{
    return SecureDraftKeys();
}

PreferenceDraftStorage receiptDataStorage()
{
    return PreferenceDraftStorage();
}

std::string encodeEnvelope(const MediaUploadSealed& sealed)
{
    nlohmann::ordered_json envelope;
    envelope["v"] = 1;
    envelope["iv"] = crypto::encodeBase64(sealed.iv).toStdString();
    envelope["cipher"] = crypto::encodeBase64(sealed.cipherText).toStdString();
    return envelope.dump();
}

} // namespace zv
