// The same damage to the sealed envelope, against each of the three encrypted stores: the draft and receipt
// stores refuse with DraftUnavailable, the JSON vault reads nothing, and none of them changes what is stored
// or creates a key on the way.
#include "core/storage/encrypted_draft_store.h"
#include "core/storage/encrypted_json_vault.h"
#include "core/storage/encrypted_receipt_store.h"
#include "platform/crypto/aes.h"
#include "platform/crypto/base64.h"
#include "tests/core/storage/store_test_support.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

namespace crypto = platform::crypto;
using test::runTask;

enum class Store { drafts, vault, receipts };
enum class Outcome { value, nothing, unavailable };

void PrintTo(Outcome outcome, std::ostream* out)
{
    *out << (outcome == Outcome::value ? "value" : outcome == Outcome::nothing ? "nothing" : "unavailable");
}

// Twelve 0xff bytes: "////////////////" in the standard alphabet, so the URL-safe form differs.
const QByteArray kNonce(12, char(0xff));

class EnvelopeTamper;

struct TamperCase
{
    const char* name;
    // Replaces the stored envelope (or the key) of a store that holds valid data.
    std::function<void(EnvelopeTamper&)> damage;
    bool damaged = true;
};

void PrintTo(const TamperCase& tamper, std::ostream* out)
{
    *out << tamper.name;
}

class EnvelopeTamper : public test::StoreTest, public ::testing::WithParamInterface<std::tuple<Store, TamperCase>>
{
public:
    Store store() const { return std::get<0>(GetParam()); }

    QString envelopeKey() const
    {
        switch (store()) {
        case Store::drafts: return u"vanu_drafts_v1_"_s + owner_.storageNamespace();
        case Store::vault: return u"vanu_vault_v1_"_s + vault_.namespaceFor(kEntry);
        case Store::receipts: return u"vanu_receipts_v1_"_s + owner_.storageNamespace();
        }
        return {};
    }

    QString aesKey() const
    {
        switch (store()) {
        case Store::drafts: return u"vanu_drafts_key_v1_"_s + owner_.storageNamespace();
        case Store::vault: return u"vanu_vault_key_v1_"_s + vault_.namespaceFor(kEntry);
        case Store::receipts: return u"vanu_receipts_key_v1_"_s + owner_.storageNamespace();
        }
        return {};
    }

    // A plaintext as the store writes it, for the given owner namespace.
    std::string plaintext(const QString& ownerNamespace) const
    {
        const std::string owner = ownerNamespace.toStdString();
        switch (store()) {
        case Store::drafts:
            return R"({"owner":")" + owner + R"(","drafts":{")" + scope().id().toStdString()
                + R"(":{"text":"hi","replyEventId":null}}})";
        case Store::vault: return R"({"owner":")" + owner + R"(","value":"hi"})";
        case Store::receipts:
            return R"({"owner":")" + owner + R"(","generation":0,"receipts":[["!r","main","@u","$e",1,2]]})";
        }
        return {};
    }
    std::string plaintext() const
    {
        return plaintext(store() == Store::vault ? vault_.namespaceFor(kEntry) : owner_.storageNamespace());
    }

    // The plaintext sealed under the stored key with kNonce; JSON blanks appended until the ciphertext
    // needs base64 padding, so that an unpadded form exists.
    std::pair<QByteArray, QByteArray> seal(std::string text) const
    {
        const QByteArray key = *crypto::decodeBase64(*secrets_->value(aesKey()));
        while ((text.size() + 16) % 3 == 0)
            text += ' ';
        return {kNonce, crypto::aes256GcmEncrypt(key, kNonce, QByteArray::fromStdString(text))};
    }

    void storeEnvelope(const nlohmann::ordered_json& envelope) { dataStorage().write(envelopeKey(), envelope.dump()); }

    static nlohmann::ordered_json envelope(const nlohmann::ordered_json& version, const QByteArray& ivText,
        const QByteArray& cipherText)
    {
        nlohmann::ordered_json object;
        object["v"] = version;
        object["iv"] = ivText.toStdString();
        object["cipher"] = cipherText.toStdString();
        return object;
    }

    void storeValid()
    {
        const auto [iv, sealed] = seal(plaintext());
        storeEnvelope(envelope(1, crypto::encodeBase64(iv), crypto::encodeBase64(sealed)));
    }

    void removeKey() { runTask(platform::SecureStore(secrets_).remove(aesKey())); }

    // Valid data through the store itself, so that its key exists.
    void prepare()
    {
        switch (store()) {
        case Store::drafts: runTask(drafts_.save(scope(), {u"first"_s, std::nullopt}, 0)); break;
        case Store::vault:
            runTask(vault_.update(kEntry, [](std::optional<nlohmann::json>) { return nlohmann::json("first"); }));
            break;
        case Store::receipts:
            runTask(receipts_.openSession(owner_));
            runTask(receipts_.save(owner_, {}, 0, [] { return true; }));
            break;
        }
    }

    Outcome read()
    {
        try {
            switch (store()) {
            case Store::drafts: {
                // As the next start reads it: the running store keeps the key it already read.
                EncryptedDraftStore started{dataStorage(), keyStorage()};
                const auto draft = runTask(started.load(scope()));
                return draft && draft->text == u"hi"_s ? Outcome::value : Outcome::nothing;
            }
            case Store::vault: {
                const auto value = runTask(vault_.read(kEntry));
                return !value ? Outcome::nothing : *value == "hi" ? Outcome::value : Outcome::unavailable;
            }
            case Store::receipts:
                return runTask(receipts_.load(owner_, [] { return true; })).size() == 1 ? Outcome::value
                                                                                        : Outcome::nothing;
            }
        } catch (const DraftUnavailable&) {
            return Outcome::unavailable;
        }
        return Outcome::nothing;
    }

    DraftScope scope() const { return DraftScope{owner_, u"!room:example.org"_s, std::nullopt}; }

    const QString kEntry = u"@alice:example.org"_s;
    const DraftOwner owner_ = owner();
    EncryptedDraftStore drafts_{dataStorage(), keyStorage()};
    EncryptedJsonVault vault_{u"face_tag"_s, dataStorage(), keyStorage()};
    EncryptedReceiptStore receipts_{dataStorage(), keyStorage()};
};

TEST_P(EnvelopeTamper, RefusesDamageAndLeavesStorageAsItWas)
{
    const TamperCase& tamper = std::get<1>(GetParam());
    prepare();
    tamper.damage(*this);
    const auto storedBefore = storedText(envelopeKey());
    const auto keyBefore = secrets_->value(aesKey());

    const Outcome expected = !tamper.damaged ? Outcome::value
        : store() == Store::vault            ? Outcome::nothing
                                             : Outcome::unavailable;
    EXPECT_EQ(read(), expected);

    EXPECT_EQ(storedText(envelopeKey()), storedBefore);
    EXPECT_EQ(secrets_->value(aesKey()), keyBefore);
}

const TamperCase kTamperCases[] = {
    {"untampered", [](EnvelopeTamper& t) { t.storeValid(); }, false},
    {"version 2",
        [](EnvelopeTamper& t) {
            const auto [iv, sealed] = t.seal(t.plaintext());
            t.storeEnvelope(EnvelopeTamper::envelope(2, crypto::encodeBase64(iv), crypto::encodeBase64(sealed)));
        }},
    {"version as text",
        [](EnvelopeTamper& t) {
            const auto [iv, sealed] = t.seal(t.plaintext());
            t.storeEnvelope(EnvelopeTamper::envelope("1", crypto::encodeBase64(iv), crypto::encodeBase64(sealed)));
        }},
    {"11-byte nonce",
        [](EnvelopeTamper& t) {
            const auto [iv, sealed] = t.seal(t.plaintext());
            t.storeEnvelope(EnvelopeTamper::envelope(1, crypto::encodeBase64(iv.left(11)), crypto::encodeBase64(sealed)));
        }},
    {"nonce in the URL-safe alphabet",
        [](EnvelopeTamper& t) {
            const auto [iv, sealed] = t.seal(t.plaintext());
            t.storeEnvelope(EnvelopeTamper::envelope(1, crypto::encodeBase64Url(iv), crypto::encodeBase64(sealed)));
        }},
    {"ciphertext without padding",
        [](EnvelopeTamper& t) {
            const auto [iv, sealed] = t.seal(t.plaintext());
            t.storeEnvelope(EnvelopeTamper::envelope(1, crypto::encodeBase64(iv), crypto::encodeUnpaddedBase64(sealed)));
        }},
    {"altered ciphertext",
        [](EnvelopeTamper& t) {
            auto [iv, sealed] = t.seal(t.plaintext());
            sealed[3] = char(sealed[3] ^ 0x01);
            t.storeEnvelope(EnvelopeTamper::envelope(1, crypto::encodeBase64(iv), crypto::encodeBase64(sealed)));
        }},
    {"foreign owner",
        [](EnvelopeTamper& t) {
            const auto [iv, sealed] = t.seal(t.plaintext(test::StoreTest::owner("@mallory:example.org").storageNamespace()));
            t.storeEnvelope(EnvelopeTamper::envelope(1, crypto::encodeBase64(iv), crypto::encodeBase64(sealed)));
        }},
    {"missing key",
        [](EnvelopeTamper& t) {
            t.storeValid();
            t.removeKey();
        }},
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<Store, TamperCase>>& info)
{
    const char* store[] = {"drafts", "vault", "receipts"};
    std::string name = std::string(store[int(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, EnvelopeTamper,
    ::testing::Combine(::testing::Values(Store::drafts, Store::vault, Store::receipts), ::testing::ValuesIn(kTamperCases)),
    caseName);

} // namespace
} // namespace zv
