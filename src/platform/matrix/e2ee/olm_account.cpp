#include "platform/matrix/e2ee/olm_account.h"

#include "platform/matrix/e2ee/olm_support.h"

#include <nlohmann/json.hpp>
#include <olm/olm.h>

namespace matrix::e2ee {

using detail::failed;

namespace {

::OlmAccount* accountOf(const std::unique_ptr<detail::OlmObject>& object)
{
    return object->as<::OlmAccount>();
}

// libolm writes its key lists as JSON: {"curve25519": {"<key id>": "<key>", ...}}.
std::vector<OneTimeKey> parseKeyList(const QByteArray& text, const char* operation)
{
    const auto document = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    const auto keys = document.is_object() ? document.find("curve25519") : document.end();
    if (document.is_discarded() || !document.is_object() || keys == document.end() || !keys->is_object())
        throw E2eeError(E2eeErrorCode::Library, std::string(operation) + ": unexpected key list");
    std::vector<OneTimeKey> result;
    for (const auto& [keyId, key] : keys->items()) {
        if (!key.is_string())
            throw E2eeError(E2eeErrorCode::Library, std::string(operation) + ": unexpected key list");
        result.push_back({QString::fromStdString(keyId), QString::fromStdString(key.get<std::string>())});
    }
    return result;
}

} // namespace

OlmAccount::OlmAccount()
    : object_(std::make_unique<detail::OlmObject>(olm_account_size(), &olm_account, &olm_clear_account))
{
}

OlmAccount::~OlmAccount() = default;
OlmAccount::OlmAccount(OlmAccount&&) noexcept = default;
OlmAccount& OlmAccount::operator=(OlmAccount&&) noexcept = default;

OlmAccount OlmAccount::create()
{
    OlmAccount account;
    auto* object = accountOf(account.object_);
    detail::RandomBuffer random(olm_create_account_random_length(object));
    if (failed(olm_create_account(object, random.data(), random.size())))
        detail::throwOlmError("olm_create_account", olm_account_last_error(object));
    account.readIdentityKeys();
    return account;
}

OlmAccount OlmAccount::unpickle(QByteArrayView pickle, QByteArrayView pickleKey)
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("OlmAccount::unpickle", "the pickle key is empty");
    OlmAccount account;
    auto* object = accountOf(account.object_);
    detail::ScratchCopy scratch(pickle);
    if (failed(olm_unpickle_account(object, pickleKey.data(), pickleKey.size(), scratch.data(), scratch.size())))
        detail::throwPickleError("olm_unpickle_account", olm_account_last_error(object));
    account.readIdentityKeys();
    return account;
}

QByteArray OlmAccount::pickle(QByteArrayView pickleKey) const
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("OlmAccount::pickle", "the pickle key is empty");
    auto* object = accountOf(object_);
    QByteArray pickled(static_cast<qsizetype>(olm_pickle_account_length(object)), Qt::Uninitialized);
    if (failed(olm_pickle_account(object, pickleKey.data(), pickleKey.size(), pickled.data(), pickled.size())))
        detail::throwOlmError("olm_pickle_account", olm_account_last_error(object));
    return pickled;
}

void OlmAccount::readIdentityKeys()
{
    auto* object = accountOf(object_);
    QByteArray text(static_cast<qsizetype>(olm_account_identity_keys_length(object)), Qt::Uninitialized);
    const std::size_t length = olm_account_identity_keys(object, text.data(), text.size());
    if (failed(length))
        detail::throwOlmError("olm_account_identity_keys", olm_account_last_error(object));
    text.truncate(static_cast<qsizetype>(length));
    const auto keys = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!keys.is_object() || !keys.contains("curve25519") || !keys["curve25519"].is_string()
        || !keys.contains("ed25519") || !keys["ed25519"].is_string())
        throw E2eeError(E2eeErrorCode::Library, "olm_account_identity_keys: unexpected output");
    identityKeys_.curve25519 = QString::fromStdString(keys["curve25519"].get<std::string>());
    identityKeys_.ed25519 = QString::fromStdString(keys["ed25519"].get<std::string>());
}

QString OlmAccount::sign(QByteArrayView message) const
{
    auto* object = accountOf(object_);
    QByteArray signature(static_cast<qsizetype>(olm_account_signature_length(object)), Qt::Uninitialized);
    if (failed(olm_account_sign(object, message.data(), message.size(), signature.data(), signature.size())))
        detail::throwOlmError("olm_account_sign", olm_account_last_error(object));
    return detail::asciiText(signature);
}

qsizetype OlmAccount::maxOneTimeKeys() const
{
    return static_cast<qsizetype>(olm_account_max_number_of_one_time_keys(accountOf(object_)));
}

void OlmAccount::generateOneTimeKeys(qsizetype count)
{
    if (count < 0)
        detail::throwInvalid("OlmAccount::generateOneTimeKeys", "negative count");
    if (count == 0)
        return;
    auto* object = accountOf(object_);
    const auto keyCount = static_cast<std::size_t>(count);
    detail::RandomBuffer random(olm_account_generate_one_time_keys_random_length(object, keyCount));
    if (failed(olm_account_generate_one_time_keys(object, keyCount, random.data(), random.size())))
        detail::throwOlmError("olm_account_generate_one_time_keys", olm_account_last_error(object));
}

std::vector<OneTimeKey> OlmAccount::unpublishedOneTimeKeys() const
{
    auto* object = accountOf(object_);
    QByteArray text(static_cast<qsizetype>(olm_account_one_time_keys_length(object)), Qt::Uninitialized);
    const std::size_t length = olm_account_one_time_keys(object, text.data(), text.size());
    if (failed(length))
        detail::throwOlmError("olm_account_one_time_keys", olm_account_last_error(object));
    text.truncate(static_cast<qsizetype>(length));
    return parseKeyList(text, "olm_account_one_time_keys");
}

void OlmAccount::generateFallbackKey()
{
    auto* object = accountOf(object_);
    detail::RandomBuffer random(olm_account_generate_fallback_key_random_length(object));
    if (failed(olm_account_generate_fallback_key(object, random.data(), random.size())))
        detail::throwOlmError("olm_account_generate_fallback_key", olm_account_last_error(object));
}

std::optional<OneTimeKey> OlmAccount::unpublishedFallbackKey() const
{
    auto* object = accountOf(object_);
    QByteArray text(static_cast<qsizetype>(olm_account_unpublished_fallback_key_length(object)), Qt::Uninitialized);
    const std::size_t length = olm_account_unpublished_fallback_key(object, text.data(), text.size());
    if (failed(length))
        detail::throwOlmError("olm_account_unpublished_fallback_key", olm_account_last_error(object));
    text.truncate(static_cast<qsizetype>(length));
    auto keys = parseKeyList(text, "olm_account_unpublished_fallback_key");
    if (keys.empty())
        return std::nullopt;
    return keys.front();
}

void OlmAccount::forgetOldFallbackKey()
{
    olm_account_forget_old_fallback_key(accountOf(object_));
}

void OlmAccount::markKeysAsPublished()
{
    olm_account_mark_keys_as_published(accountOf(object_));
}

} // namespace matrix::e2ee
