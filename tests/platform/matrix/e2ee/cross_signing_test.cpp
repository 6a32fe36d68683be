#include "platform/matrix/e2ee/cross_signing.h"

#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/signing.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>

namespace matrix::e2ee {
namespace {

using nlohmann::json;

const QString kAlice = QStringLiteral("@alice:example.org");
const QString kDevice = QStringLiteral("ALICEDEVICE");

// The private halves of a user's keys, and the public objects they sign into a chain:
// own device -> master -> self-signing -> device keys, and master -> user-signing.
struct Chain
{
    PkSigning masterSecret = PkSigning::generate();
    PkSigning selfSigningSecret = PkSigning::generate();
    PkSigning userSigningSecret = PkSigning::generate();
    PkSigning strangerSecret = PkSigning::generate();
    OlmAccount device = OlmAccount::create();

    CrossSigningKey master;
    CrossSigningKey selfSigning;
    CrossSigningKey userSigning;
    json deviceKeys;

    Chain()
    {
        master = CrossSigningKey::create(kAlice, CrossSigningUsage::Master, masterSecret.publicKey());
        master = signByDevice(master);
        selfSigning = signByMaster(
            CrossSigningKey::create(kAlice, CrossSigningUsage::SelfSigning, selfSigningSecret.publicKey()));
        userSigning = signByMaster(
            CrossSigningKey::create(kAlice, CrossSigningUsage::UserSigning, userSigningSecret.publicKey()));
        deviceKeys = makeDeviceKeys(kAlice);
    }

    CrossSigningKey signByMaster(const CrossSigningKey& key)
    {
        PkSigningSigner signer(masterSecret);
        return key.signedBy(kAlice, masterSecret.publicKey(), signer);
    }
    CrossSigningKey signByDevice(const CrossSigningKey& key)
    {
        OlmAccountSigner signer(device);
        return key.signedBy(kAlice, kDevice, signer);
    }
    json makeDeviceKeys(const QString& userId)
    {
        json keys{{"user_id", userId.toStdString()},
                  {"device_id", kDevice.toStdString()},
                  {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
                  {"keys",
                   {{"curve25519:" + kDevice.toStdString(), device.identityKeys().curve25519.toStdString()},
                    {"ed25519:" + kDevice.toStdString(), device.identityKeys().ed25519.toStdString()}}}};
        OlmAccountSigner self(device);
        keys = signJson(keys, userId, kDevice, self);
        PkSigningSigner selfSigningSigner(selfSigningSecret);
        return signJson(keys, userId, selfSigningSecret.publicKey(), selfSigningSigner);
    }
};

TEST(CrossSigningKey, BuildsTheUploadShape)
{
    const auto key = CrossSigningKey::create(kAlice, CrossSigningUsage::SelfSigning, "cHVibGlj");
    EXPECT_EQ(key.object, json::parse(R"({"user_id":"@alice:example.org","usage":["self_signing"],
                                          "keys":{"ed25519:cHVibGlj":"cHVibGlj"}})"));
}

TEST(CrossSigningKey, ParsedKeyKeepsUnknownMembersUnderItsSignature)
{
    Chain chain;
    json withExtra = CrossSigningKey::create(kAlice, CrossSigningUsage::SelfSigning,
                                             chain.selfSigningSecret.publicKey()).object;
    withExtra["future_member"] = {{"x", 1}};
    PkSigningSigner signer(chain.masterSecret);
    withExtra = signJson(withExtra, kAlice, chain.masterSecret.publicKey(), signer);

    const auto parsed = CrossSigningKey::fromJson(json::parse(withExtra.dump()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->publicKey, chain.selfSigningSecret.publicKey());
    EXPECT_EQ(parsed->userId, kAlice);
    EXPECT_TRUE(parsed->hasUsage(CrossSigningUsage::SelfSigning));
    EXPECT_FALSE(parsed->hasUsage(CrossSigningUsage::Master));
    EXPECT_TRUE(isSelfSigningKeyValid(*parsed, chain.master));
}

struct ParseCase
{
    const char* name;
    const char* text;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CrossSigningKeyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CrossSigningKeyParse, RefusesMalformedKeys)
{
    EXPECT_FALSE(CrossSigningKey::fromJson(json::parse(GetParam().text)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrossSigningKeyParse,
    ::testing::Values(
        ParseCase{"NoUserId", R"({"usage":["master"],"keys":{"ed25519:K":"K"}})"},
        ParseCase{"UserIdNotString", R"({"user_id":1,"usage":["master"],"keys":{"ed25519:K":"K"}})"},
        ParseCase{"NoUsage", R"({"user_id":"@a:x","keys":{"ed25519:K":"K"}})"},
        ParseCase{"EmptyUsage", R"({"user_id":"@a:x","usage":[],"keys":{"ed25519:K":"K"}})"},
        ParseCase{"UsageNotStrings", R"({"user_id":"@a:x","usage":[1],"keys":{"ed25519:K":"K"}})"},
        ParseCase{"NoKeys", R"({"user_id":"@a:x","usage":["master"]})"},
        ParseCase{"TwoKeys", R"({"user_id":"@a:x","usage":["master"],"keys":{"ed25519:K":"K","ed25519:L":"L"}})"},
        ParseCase{"KeyIdNamesOtherKey", R"({"user_id":"@a:x","usage":["master"],"keys":{"ed25519:K":"L"}})"},
        ParseCase{"OtherAlgorithm", R"({"user_id":"@a:x","usage":["master"],"keys":{"curve25519:K":"K"}})"},
        ParseCase{"KeyNotString", R"({"user_id":"@a:x","usage":["master"],"keys":{"ed25519:K":5}})"},
        ParseCase{"NotAnObject", R"(["master"])"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs the fuzzing of /keys/query answers found faults with (fuzz/keys_query/regressions): the key's one
// member is read where it lives (it was read through a proxy already gone), so the key it names is the key
// taken, and a mismatched id is still refused.
struct ReadCase
{
    const char* name;
    const char* text;
    const char* publicKey; // empty: refused
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CrossSigningKeyRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CrossSigningKeyRead, ReadsTheOneKeyMember)
{
    const auto parsed = CrossSigningKey::fromJson(json::parse(GetParam().text));
    if (std::string_view(GetParam().publicKey).empty()) {
        EXPECT_FALSE(parsed);
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->publicKey, QLatin1String(GetParam().publicKey));
}

INSTANTIATE_TEST_SUITE_P(
    FuzzRegressions, CrossSigningKeyRead,
    ::testing::Values(
        ReadCase{"ShortKey", R"({"user_id":"@bob:fuzz.example","usage":["master"],"keys":{"ed25519:eA":"eA"}})", "eA"},
        ReadCase{"LongKeyId",
                 R"({"user_id":"@b:x","usage":["master"],"keys":{
        "ed25519:TWFzdGVyS2V5T2ZPdXJVc2VyX19fX19fX19fX19fX18":"TWFzdGVyS2V5T2ZPdXJVc2VyX19fX19fX19fX19fX18"}})",
                 "TWFzdGVyS2V5T2ZPdXJVc2VyX19fX19fX19fX19fX18"},
        ReadCase{"IdOfAnotherKey", R"({"user_id":"@b:x","usage":["master"],"keys":{"ed25519:eB":"eA"}})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Chain checks

struct ChainCase
{
    const char* name;
    std::function<void(Chain&)> change;
    bool deviceCrossSigned;
    bool userSigningValid;
    bool masterSignedByDevice;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class CrossSigningChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(CrossSigningChain, ChecksRolesOwnersAndSignatures)
{
    Chain chain;
    GetParam().change(chain);
    EXPECT_EQ(isDeviceCrossSigned(chain.deviceKeys, chain.selfSigning, chain.master), GetParam().deviceCrossSigned);
    EXPECT_EQ(isUserSigningKeyValid(chain.userSigning, chain.master), GetParam().userSigningValid);
    EXPECT_EQ(isMasterKeySignedByDevice(chain.master, kDevice, chain.device.identityKeys().ed25519),
              GetParam().masterSignedByDevice);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrossSigningChain,
    ::testing::Values(
        ChainCase{"IntactChain", [](Chain&) {}, true, true, true},
        ChainCase{"SelfSigningKeySignedByStranger",
                  [](Chain& c) {
                      PkSigningSigner stranger(c.strangerSecret);
                      c.selfSigning = CrossSigningKey::create(kAlice, CrossSigningUsage::SelfSigning,
                                                              c.selfSigningSecret.publicKey())
                                          .signedBy(kAlice, c.masterSecret.publicKey(), stranger);
                  },
                  false, true, true},
        ChainCase{"SelfSigningKeyUnsigned",
                  [](Chain& c) {
                      c.selfSigning = CrossSigningKey::create(kAlice, CrossSigningUsage::SelfSigning,
                                                              c.selfSigningSecret.publicKey());
                  },
                  false, true, true},
        ChainCase{"SelfSigningKeyOfAnotherUser",
                  [](Chain& c) {
                      auto key = CrossSigningKey::create("@mallory:example.org", CrossSigningUsage::SelfSigning,
                                                         c.selfSigningSecret.publicKey());
                      c.selfSigning = c.signByMaster(key);
                  },
                  false, true, true},
        ChainCase{"UserSigningKeyUsedAsSelfSigning",
                  [](Chain& c) {
                      c.selfSigning = c.userSigning;
                      PkSigningSigner usk(c.userSigningSecret);
                      c.deviceKeys = signJson(c.deviceKeys, kAlice, c.userSigningSecret.publicKey(), usk);
                  },
                  false, true, true},
        ChainCase{"SelfSigningKeyAlteredAfterSigning",
                  [](Chain& c) { c.selfSigning.object["usage"].push_back("user_signing"); }, false, true, true},
        ChainCase{"MasterWithoutMasterUsage",
                  [](Chain& c) {
                      auto key = CrossSigningKey::create(kAlice, CrossSigningUsage::SelfSigning,
                                                         c.masterSecret.publicKey());
                      c.master = c.signByDevice(key);
                  },
                  false, false, false},
        ChainCase{"DeviceSignedByStranger",
                  [](Chain& c) {
                      c.deviceKeys.erase("signatures");
                      PkSigningSigner stranger(c.strangerSecret);
                      c.deviceKeys = signJson(c.deviceKeys, kAlice, c.selfSigningSecret.publicKey(), stranger);
                  },
                  false, true, true},
        ChainCase{"DeviceOfAnotherUser", [](Chain& c) { c.deviceKeys = c.makeDeviceKeys("@mallory:example.org"); },
                  false, true, true},
        ChainCase{"DeviceKeysAlteredAfterSigning",
                  [](Chain& c) { c.deviceKeys["keys"]["ed25519:" + kDevice.toStdString()] = "c3dhcHBlZA"; },
                  false, true, true},
        ChainCase{"UnsignedDeviceDataIgnored",
                  [](Chain& c) { c.deviceKeys["unsigned"] = {{"device_display_name", "Laptop"}}; }, true, true,
                  true},
        ChainCase{"UserSigningKeySignedByDeviceOnly",
                  [](Chain& c) {
                      c.userSigning = c.signByDevice(CrossSigningKey::create(kAlice, CrossSigningUsage::UserSigning,
                                                                             c.userSigningSecret.publicKey()));
                  },
                  true, false, true},
        ChainCase{"MasterSignedByAnotherDevice",
                  [](Chain& c) {
                      OlmAccount other = OlmAccount::create();
                      OlmAccountSigner signer(other);
                      c.master = CrossSigningKey::create(kAlice, CrossSigningUsage::Master, c.masterSecret.publicKey())
                                     .signedBy(kAlice, kDevice, signer);
                  },
                  true, true, false},
        ChainCase{"MasterSignedByDeviceUnderAnotherUser",
                  [](Chain& c) {
                      OlmAccountSigner signer(c.device);
                      c.master = CrossSigningKey::create(kAlice, CrossSigningUsage::Master, c.masterSecret.publicKey())
                                     .signedBy("@mallory:example.org", kDevice, signer);
                  },
                  true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrossSigningChain, DeviceIdEqualToTheMasterKeyIsNotADevice)
{
    Chain chain;
    // The master key "signs itself" under the key id a device named after it would use.
    PkSigningSigner self(chain.masterSecret);
    const auto selfSigned = chain.master.signedBy(kAlice, chain.masterSecret.publicKey(), self);
    EXPECT_FALSE(isMasterKeySignedByDevice(selfSigned, chain.masterSecret.publicKey(), chain.masterSecret.publicKey()));
}

TEST(CrossSigningChain, ReadsTheDeviceEd25519Key)
{
    Chain chain;
    EXPECT_EQ(deviceEd25519Key(chain.deviceKeys), chain.device.identityKeys().ed25519);
    json noId = chain.deviceKeys;
    noId.erase("device_id");
    EXPECT_EQ(deviceEd25519Key(noId), std::nullopt);
    json otherId = chain.deviceKeys;
    otherId["device_id"] = "OTHER";
    EXPECT_EQ(deviceEd25519Key(otherId), std::nullopt) << "the key must be listed under the device's own id";
}

} // namespace
} // namespace matrix::e2ee
