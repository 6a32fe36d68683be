#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_library.h"

#include "ed25519_check.h"
#include "error_code.h"

#include "platform/crypto/random.h"
#include "platform/json/canonical_json.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

using namespace matrix::e2ee;
using matrix::e2ee::test::errorOf;

namespace {

const QByteArray kAccountPickleKey = "0123456789abcdef0123456789abcdef";

} // namespace

TEST(OlmLibrary, ReportsVersionThree)
{
    const QString version = olmLibraryVersion();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3\\.\\d+\\.\\d+$")).match(version).hasMatch()) << version.toStdString();
}

TEST(OlmAccount, CreatesDistinctIdentityKeys)
{
    const auto first = OlmAccount::create();
    const auto second = OlmAccount::create();
    EXPECT_EQ(first.identityKeys().curve25519.size(), 43);
    EXPECT_EQ(first.identityKeys().ed25519.size(), 43);
    EXPECT_NE(first.identityKeys().curve25519, second.identityKeys().curve25519);
    EXPECT_NE(first.identityKeys().ed25519, second.identityKeys().ed25519);
}

// Device keys are signed over their canonical JSON without "signatures" and "unsigned"; any other client checks
// the signature with a plain Ed25519 verifier.
TEST(OlmAccount, SignatureOverCanonicalJsonVerifiesWithOpenSsl)
{
    const auto account = OlmAccount::create();
    const auto keys = account.identityKeys();
    nlohmann::json deviceKeys = {
        {"user_id", "@alice:example.org"},
        {"device_id", "ALICEDEV"},
        {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
        {"keys", {{"curve25519:ALICEDEV", keys.curve25519.toStdString()},
                  {"ed25519:ALICEDEV", keys.ed25519.toStdString()}}},
    };
    const std::string canonical = zv::platform::json::canonicalJson(deviceKeys);
    const QString signature = account.sign(QByteArray::fromStdString(canonical));

    EXPECT_TRUE(test::ed25519Verifies(keys.ed25519, QByteArray::fromStdString(canonical), signature));

    deviceKeys["device_id"] = "MALLORY";
    const std::string tampered = zv::platform::json::canonicalJson(deviceKeys);
    EXPECT_FALSE(test::ed25519Verifies(keys.ed25519, QByteArray::fromStdString(tampered), signature));
    EXPECT_FALSE(test::ed25519Verifies(OlmAccount::create().identityKeys().ed25519,
                                       QByteArray::fromStdString(canonical), signature));
}

TEST(OlmAccount, OneTimeKeysStayUnpublishedUntilMarked)
{
    auto account = OlmAccount::create();
    EXPECT_TRUE(account.unpublishedOneTimeKeys().empty());
    ASSERT_GT(account.maxOneTimeKeys(), 10);

    account.generateOneTimeKeys(5);
    const auto keys = account.unpublishedOneTimeKeys();
    ASSERT_EQ(keys.size(), 5u);
    std::set<QString> ids;
    std::set<QString> publicKeys;
    for (const auto& key : keys) {
        ids.insert(key.keyId);
        publicKeys.insert(key.publicKey);
        EXPECT_EQ(key.publicKey.size(), 43);
    }
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(publicKeys.size(), 5u);

    account.markKeysAsPublished();
    EXPECT_TRUE(account.unpublishedOneTimeKeys().empty());

    account.generateOneTimeKeys(account.maxOneTimeKeys() + 10);
    EXPECT_LE(static_cast<qsizetype>(account.unpublishedOneTimeKeys().size()), account.maxOneTimeKeys());
    EXPECT_EQ(errorOf([&] { account.generateOneTimeKeys(-1); }), E2eeErrorCode::InvalidArgument);
}

TEST(OlmAccount, FallbackKeyIsUnpublishedUntilMarked)
{
    auto account = OlmAccount::create();
    EXPECT_FALSE(account.unpublishedFallbackKey().has_value());

    account.generateFallbackKey();
    const auto fallback = account.unpublishedFallbackKey();
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->publicKey.size(), 43);

    account.markKeysAsPublished();
    EXPECT_FALSE(account.unpublishedFallbackKey().has_value());

    account.generateFallbackKey();
    const auto next = account.unpublishedFallbackKey();
    ASSERT_TRUE(next.has_value());
    EXPECT_NE(next->publicKey, fallback->publicKey);
}

TEST(OlmAccount, PickleRoundTripsKeysAndRefusesWrongKey)
{
    auto account = OlmAccount::create();
    account.generateOneTimeKeys(3);
    const QByteArray pickle = account.pickle(kAccountPickleKey);

    const auto restored = OlmAccount::unpickle(pickle, kAccountPickleKey);
    EXPECT_EQ(restored.identityKeys().curve25519, account.identityKeys().curve25519);
    EXPECT_EQ(restored.identityKeys().ed25519, account.identityKeys().ed25519);
    ASSERT_EQ(restored.unpublishedOneTimeKeys().size(), 3u);
    EXPECT_EQ(restored.unpublishedOneTimeKeys()[0].publicKey, account.unpublishedOneTimeKeys()[0].publicKey);
    EXPECT_EQ(restored.sign("m"), account.sign("m"));

    EXPECT_EQ(errorOf([&] { OlmAccount::unpickle(pickle, QByteArray(32, 'x')); }), E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { OlmAccount::unpickle(pickle.left(pickle.size() / 2), kAccountPickleKey); }),
              E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { OlmAccount::unpickle(pickle, QByteArray()); }), E2eeErrorCode::InvalidArgument);
    EXPECT_EQ(errorOf([&] { account.pickle(QByteArray()); }), E2eeErrorCode::InvalidArgument);
}

TEST(OlmAccount, ErrorTextCarriesNoKeyMaterial)
{
    const auto account = OlmAccount::create();
    const QByteArray pickle = account.pickle(kAccountPickleKey);
    try {
        OlmAccount::unpickle(pickle, "wrong key");
        FAIL() << "a wrong pickle key was accepted";
    } catch (const E2eeError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.find("wrong key"), std::string::npos);
        EXPECT_EQ(text.find(pickle.left(16).toStdString()), std::string::npos);
        EXPECT_NE(text.find("olm_unpickle_account"), std::string::npos);
    }
}
