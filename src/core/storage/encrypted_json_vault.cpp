#include "core/storage/encrypted_json_vault.h"

#include "core/storage/draft_owner.h"
#include "core/storage/storage_text.h"
#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"

#include <QDebug>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace crypto = platform::crypto;
namespace json = platform::json;

namespace {

QString vaultEnvelopeKey(const QString& entryNamespace)
{
    return u"vanu_vault_v1_"_s + entryNamespace;
}

QString vaultAesKeyName(const QString& entryNamespace)
{
    return u"vanu_vault_key_v1_"_s + entryNamespace;
}

// Damage found while decoding an entry; its text names the part, never the data.
class DamagedEntry : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

EncryptedJsonVault::EncryptedJsonVault(QString name)
    : EncryptedJsonVault(std::move(name), receiptDataStorage(), receiptKeyStorage())
{
}

EncryptedJsonVault::EncryptedJsonVault(QString name, PreferenceDraftStorage data, SecureDraftKeys keys)
    : name_(std::move(name))
    , data_(std::move(data))
    , keys_(std::move(keys))
{
}

QString EncryptedJsonVault::namespaceFor(const QString& entryKey) const
{
    return hashOfJsonArray({name_, entryKey});
}

QCoro::Task<std::optional<nlohmann::json>> EncryptedJsonVault::read(QString entryKey)
{
    const QString entryNamespace = namespaceFor(entryKey);
    // Made before it is awaited: GCC 12 destroys a lambda written inside a co_await expression twice.
    auto reading = chain_.run<std::optional<nlohmann::json>>(entryNamespace,
        [this, entryNamespace]() { return readNow(entryNamespace); });
    co_return co_await std::move(reading);
}

QCoro::Task<nlohmann::json> EncryptedJsonVault::update(QString entryKey, Transform transform)
{
    const QString entryNamespace = namespaceFor(entryKey);
    auto updating = chain_.run<nlohmann::json>(entryNamespace,
        [this, entryNamespace, transform]() { return updateNow(entryNamespace, transform); });
    co_return co_await std::move(updating);
}

QCoro::Task<void> EncryptedJsonVault::remove(QString entryKey)
{
    const QString entryNamespace = namespaceFor(entryKey);
    auto removing = chain_.run<void>(entryNamespace, [this, entryNamespace]() { return removeNow(entryNamespace); });
    co_await std::move(removing);
}

QCoro::Task<std::optional<nlohmann::json>> EncryptedJsonVault::readNow(QString entryNamespace)
{
    try {
        co_return co_await openEntry(entryNamespace);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ EncryptedJsonVault(%1): không đọc được: %2"_s.arg(name_,
            exceptionTypeName(std::current_exception()) + u": "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        qWarning().noquote() << u"⚠️ EncryptedJsonVault(%1): không đọc được"_s.arg(name_);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<nlohmann::json>> EncryptedJsonVault::openEntry(QString entryNamespace)
{
    const auto text = data_.read(vaultEnvelopeKey(entryNamespace));
    if (!text)
        co_return std::nullopt;
    const auto envelope = json::parseJson(QByteArrayView(text->data(), qsizetype(text->size())));
    if (!envelope)
        throw DamagedEntry("the envelope is not JSON");
    if (!envelope->is_object())
        co_return std::nullopt;
    const nlohmann::json* version = json::findMember(*envelope, "v");
    if (!version || *version != 1)
        co_return std::nullopt;

    const auto cipher = co_await cipherFor(entryNamespace, false);
    if (!cipher)
        co_return std::nullopt;
    const auto ivText = json::optString(*envelope, "iv");
    const auto cipherText = json::optString(*envelope, "cipher");
    if (!ivText || !cipherText)
        throw DamagedEntry("the envelope lacks its nonce or ciphertext");
    const auto iv = crypto::decodeBase64(ivText->toLatin1());
    const auto sealed = crypto::decodeBase64(cipherText->toLatin1());
    if (!iv || !sealed)
        throw DamagedEntry("the nonce or ciphertext is not base64");
    const auto plaintext = cipher->open(MediaUploadSealed{*iv, *sealed});
    if (!plaintext)
        co_return std::nullopt;

    const auto opened = json::parseJson(*plaintext);
    if (!opened)
        throw DamagedEntry("the plaintext is not JSON");
    const auto owner = json::optString(*opened, "owner");
    if (!opened->is_object() || owner != entryNamespace)
        co_return std::nullopt;
    const nlohmann::json* value = json::findMember(*opened, "value");
    co_return value ? *value : nlohmann::json(nullptr);
}

QCoro::Task<nlohmann::json> EncryptedJsonVault::updateNow(QString entryNamespace, Transform transform)
{
    const auto current = co_await readNow(entryNamespace);
    nlohmann::json next = transform(current);

    const auto cipher = co_await cipherFor(entryNamespace, true);
    // The owner comes first; the value keeps its own form.
    const std::string plaintext = R"({"owner":)" + nlohmann::json(entryNamespace.toStdString()).dump()
        + R"(,"value":)" + next.dump() + "}";
    data_.write(vaultEnvelopeKey(entryNamespace), encodeEnvelope(cipher->seal(QByteArray::fromStdString(plaintext))));
    co_return next;
}

QCoro::Task<void> EncryptedJsonVault::removeNow(QString entryNamespace)
{
    std::exception_ptr entryFailure;
    try {
        data_.remove(vaultEnvelopeKey(entryNamespace));
    } catch (...) {
        entryFailure = std::current_exception();
    }
    co_await keys_.remove(vaultAesKeyName(entryNamespace));
    if (entryFailure)
        std::rethrow_exception(entryFailure);
}

QCoro::Task<std::optional<MediaUploadCipher>> EncryptedJsonVault::cipherFor(QString entryNamespace, bool mayCreate)
{
    const QString name = vaultAesKeyName(entryNamespace);
    auto keyText = co_await keys_.read(name);
    if (!keyText) {
        if (!mayCreate)
            co_return std::nullopt;
        keyText = QString::fromLatin1(crypto::encodeBase64(MediaUploadCipher::generateKeyBytes()));
        co_await keys_.write(name, *keyText);
    }
    const auto keyBytes = crypto::decodeBase64(keyText->toLatin1());
    if (!keyBytes)
        throw DamagedEntry("the entry key is not base64");
    co_return MediaUploadCipher::fromKeyBytes(*keyBytes);
}

} // namespace zv
