#include "platform/matrix/e2ee/sas_texts.h"

#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/sas.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace matrix::e2ee {
namespace {

using nlohmann::json;

std::vector<std::string> namesOf(const std::array<SasEmoji, 7>& emojis)
{
    std::vector<std::string> names;
    for (const auto& emoji : emojis)
        names.emplace_back(emoji.name);
    return names;
}

TEST(SasEmoji, TableMatchesTheSharedDefinition)
{
    const auto& table = sasEmojiTable();
    // Spot checks across the table against data-definitions/sas-emoji.json.
    EXPECT_EQ(table[0].symbol, "🐶");
    EXPECT_EQ(table[0].name, "Dog");
    EXPECT_EQ(table[27].symbol, "🍕");
    EXPECT_EQ(table[27].name, "Pizza");
    EXPECT_EQ(table[40].symbol, "🎁");
    EXPECT_EQ(table[40].name, "Gift");
    EXPECT_EQ(table[63].symbol, "📌");
    EXPECT_EQ(table[63].name, "Pin");
    std::set<std::string_view> names, symbols;
    for (const auto& entry : table) {
        names.insert(entry.name);
        symbols.insert(entry.symbol);
    }
    EXPECT_EQ(names.size(), 64u);
    EXPECT_EQ(symbols.size(), 64u);
}

TEST(SasEmoji, SplitsTheFirst42BitsIntoSixBitGroups)
{
    // Groups 0..6 in order, then six unused bits.
    EXPECT_EQ(namesOf(sasEmojis(QByteArray::fromHex("001083105180"))),
              (std::vector<std::string>{"Dog", "Cat", "Lion", "Horse", "Unicorn", "Pig", "Elephant"}));
    // The last six bits take no part.
    EXPECT_EQ(namesOf(sasEmojis(QByteArray::fromHex("0010831051bf"))),
              namesOf(sasEmojis(QByteArray::fromHex("001083105180"))));
    // Arbitrary bytes, expected names computed independently from the shared table.
    EXPECT_EQ(namesOf(sasEmojis(QByteArray::fromHex("a1b2c3d4e5f6"))),
              (std::vector<std::string>{"Gift", "Pizza", "Turtle", "Horse", "Aeroplane", "Butterfly", "Banana"}));
    EXPECT_EQ(namesOf(sasEmojis(QByteArray(6, '\xff'))), std::vector<std::string>(7, "Pin"));
}

TEST(SasDecimal, UsesThirteenBitGroupsPlusOneThousand)
{
    EXPECT_EQ(sasDecimals(QByteArray(5, '\0')), (std::array<int, 3>{1000, 1000, 1000}));
    EXPECT_EQ(sasDecimals(QByteArray(5, '\xff')), (std::array<int, 3>{9191, 9191, 9191}));
    EXPECT_EQ(sasDecimals(QByteArray::fromHex("a1b2c3d4e5")), (std::array<int, 3>{6174, 3831, 3674}));
    // The lowest bit of the fifth byte is unused.
    EXPECT_EQ(sasDecimals(QByteArray::fromHex("a1b2c3d4e4")), sasDecimals(QByteArray::fromHex("a1b2c3d4e5")));
}

TEST(SasTexts, RefuseTooFewBytes)
{
    EXPECT_THROW(sasEmojis(QByteArray(5, 'x')), E2eeError);
    EXPECT_THROW(sasDecimals(QByteArray(4, 'x')), E2eeError);
}

TEST(SasTexts, AgreementInfoIsTheProtocolString)
{
    const SasParty starter{"@alice:example.org", "ALICEDEV", "QUxJQ0VLRVk"};
    const SasParty accepter{"@bob:example.org", "BOBDEV", "Qk9CS0VZ"};
    EXPECT_EQ(sasBytesInfo(starter, accepter, "txn-1"),
              QByteArray("MATRIX_KEY_VERIFICATION_SAS|@alice:example.org|ALICEDEV|QUxJQ0VLRVk|"
                         "@bob:example.org|BOBDEV|Qk9CS0VZ|txn-1"));
}

TEST(SasTexts, MacInfoIsTheProtocolString)
{
    EXPECT_EQ(sasMacInfo("@alice:example.org", "ALICEDEV", "@alice:example.org", "OTHERDEV", "txn-1",
                         "ed25519:ALICEDEV"),
              QByteArray("MATRIX_KEY_VERIFICATION_MAC@alice:example.orgALICEDEV@alice:example.orgOTHERDEVtxn-1"
                         "ed25519:ALICEDEV"));
    EXPECT_EQ(sasMacInfo("@a:x", "D1", "@a:x", "D2", "t", QString::fromLatin1(kSasKeyIdsName)),
              QByteArray("MATRIX_KEY_VERIFICATION_MAC@a:xD1@a:xD2tKEY_IDS"));
}

TEST(SasTexts, KeyIdListIsSortedAndCommaSeparated)
{
    EXPECT_EQ(sasKeyIdList({"ed25519:DEVICEID", "ed25519:Cross+Signing+Key"}),
              QByteArray("ed25519:Cross+Signing+Key,ed25519:DEVICEID"));
    EXPECT_EQ(sasKeyIdList({"ed25519:b", "ed25519:B", "ed25519:a"}), QByteArray("ed25519:B,ed25519:a,ed25519:b"));
    EXPECT_EQ(sasKeyIdList({"ed25519:ONLY"}), QByteArray("ed25519:ONLY"));
}

TEST(SasTexts, CommitmentHashesKeyAndCanonicalStartContent)
{
    // The same content with its keys in another order: the commitment covers the canonical form.
    const json start = json::parse(R"({"transaction_id":"txn1","method":"m.sas.v1","from_device":"BOBDEVICE",
        "key_agreement_protocols":["curve25519-hkdf-sha256"],"hashes":["sha256"],
        "message_authentication_codes":["hkdf-hmac-sha256.v2"],"short_authentication_string":["decimal","emoji"],
        "extra":"ünï"})");
    // Python: base64(sha256(key + json.dumps(start, sort_keys, compact, ensure_ascii=False))) unpadded.
    EXPECT_EQ(sasCommitment("ZmFrZSBwdWJsaWMga2V5IGZvciB0ZXN0aW5nIGNvbW0", start),
              QStringLiteral("H/PeoAok+A4M9K+kvWOQ5WjftO9zGqNqgL/U3WO1QYg"));
    EXPECT_THROW(sasCommitment("key", json{{"bad", 0.5}}), E2eeError);
}

// Both sides of a real key agreement, with the info strings built from each side's own view.
TEST(SasTexts, BothSidesShowTheSameEmojiAndAgreeOnMacs)
{
    Sas alice;
    Sas bob;
    alice.setTheirPublicKey(bob.publicKey());
    bob.setTheirPublicKey(alice.publicKey());

    const SasParty aliceParty{"@alice:example.org", "ALICEDEV", alice.publicKey()};
    const SasParty bobParty{"@alice:example.org", "OTHERDEV", bob.publicKey()};
    const QByteArray info = sasBytesInfo(aliceParty, bobParty, "txn-1");
    const auto aliceEmojis = sasEmojis(alice.generateBytes(info, kSasEmojiBytes));
    const auto bobEmojis = sasEmojis(bob.generateBytes(info, kSasEmojiBytes));
    EXPECT_EQ(namesOf(aliceEmojis), namesOf(bobEmojis));
    EXPECT_EQ(sasDecimals(alice.generateBytes(info, kSasDecimalBytes)),
              sasDecimals(bob.generateBytes(info, kSasDecimalBytes)));

    // Alice MACs her device key for Bob; Bob recomputes it from his side: Alice sends, he receives.
    const QString keyId = "ed25519:ALICEDEV";
    const QByteArray sent =
        sasMacInfo("@alice:example.org", "ALICEDEV", "@alice:example.org", "OTHERDEV", "txn-1", keyId);
    const QByteArray recomputed = sasMacInfo(aliceParty.userId, aliceParty.deviceId, bobParty.userId,
                                             bobParty.deviceId, "txn-1", keyId);
    EXPECT_EQ(alice.calculateMac("QUxJQ0VLRVk", sent), bob.calculateMac("QUxJQ0VLRVk", recomputed));
    // A key id swapped on the way gives another MAC.
    EXPECT_NE(alice.calculateMac("QUxJQ0VLRVk", sent),
              bob.calculateMac("QUxJQ0VLRVk", sasMacInfo("@alice:example.org", "ALICEDEV", "@alice:example.org",
                                                          "OTHERDEV", "txn-1", "ed25519:OTHERDEV")));
}

} // namespace
} // namespace matrix::e2ee
