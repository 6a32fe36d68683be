#include "tests/core/storage/store_test_support.h"

#include "core/media/media_upload_cipher.h"
#include "platform/crypto/base64.h"
#include "platform/prefs/preferences.h"

namespace zv::test {

namespace crypto = platform::crypto;

RefusingPreferences::RefusingPreferences(const QString& filePath)
    : file_(filePath)
{
}

bool RefusingPreferences::setValue(const QString& key, const QVariant& value)
{
    if (refuseWrites || (maxValueLength && value.toString().size() > *maxValueLength))
        return false;
    writtenKeys.append(key);
    return file_.setValue(key, value);
}

bool RefusingPreferences::remove(const QString& key)
{
    if (refuseRemovals)
        return false;
    return file_.remove(key);
}

StoreTest::StoreTest()
    : preferences_(std::make_shared<RefusingPreferences>(folder_.filePath(QStringLiteral("preferences.ini"))))
{
}

DraftOwner StoreTest::owner(const char* userId)
{
    return DraftOwner(QStringLiteral("https://matrix.example.org"), QString::fromUtf8(userId));
}

SecureDraftKeys StoreTest::keyStorage() const
{
    return SecureDraftKeys(platform::SecureStore(secrets_));
}

std::optional<std::string> StoreTest::storedText(const QString& preferenceKey) const
{
    return dataStorage().read(preferenceKey);
}

std::string StoreTest::openStored(const QString& preferenceKey, const QString& secureKey) const
{
    const auto text = storedText(preferenceKey);
    const auto key = secrets_->value(secureKey);
    if (!text || !key)
        throw std::runtime_error("nothing stored to open");
    const auto envelope = nlohmann::json::parse(*text);
    const auto iv = crypto::decodeBase64(QByteArray::fromStdString(envelope.at("iv").get<std::string>()));
    const auto sealed = crypto::decodeBase64(QByteArray::fromStdString(envelope.at("cipher").get<std::string>()));
    const auto plaintext = MediaUploadCipher::fromKeyBytes(*crypto::decodeBase64(*key)).open({*iv, *sealed});
    if (!plaintext)
        throw std::runtime_error("the stored envelope does not open");
    return plaintext->toStdString();
}

std::string StoreTest::sealWithStoredKey(const QString& secureKey, const std::string& plaintext) const
{
    const auto key = secrets_->value(secureKey);
    if (!key)
        throw std::runtime_error("no key to seal with");
    return encodeEnvelope(MediaUploadCipher::fromKeyBytes(*crypto::decodeBase64(*key)).seal(QByteArray::fromStdString(plaintext)));
}

} // namespace zv::test
