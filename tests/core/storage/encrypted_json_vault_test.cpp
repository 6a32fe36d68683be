#include "core/storage/encrypted_json_vault.h"

#include "tests/core/storage/store_test_support.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

class JsonVaultTest : public test::StoreTest
{
protected:
    QString envelopeKey(const EncryptedJsonVault& vault, const QString& entry) const
    {
        return u"vanu_vault_v1_"_s + vault.namespaceFor(entry);
    }
    QString aesKey(const EncryptedJsonVault& vault, const QString& entry) const
    {
        return u"vanu_vault_key_v1_"_s + vault.namespaceFor(entry);
    }

    nlohmann::json put(EncryptedJsonVault& vault, const QString& entry, nlohmann::json value)
    {
        return runTask(vault.update(entry, [value](const std::optional<nlohmann::json>&) { return value; }));
    }

    EncryptedJsonVault faceTags_{u"face_tag"_s, dataStorage(), keyStorage()};
};

TEST_F(JsonVaultTest, EntryNamespaceHashesVaultNameAndEntryKey)
{
    EXPECT_EQ(faceTags_.namespaceFor(u"k"_s), u"8e2138665dfe6023ca57d36c735a130bf0d7fd1f205061eaa3d062aa28fc9b9c"_s);
}

TEST_F(JsonVaultTest, ReadOfAnEntryNeverWrittenIsNothingAndCreatesNoKey)
{
    EXPECT_EQ(runTask(faceTags_.read(u"@alice:example.org"_s)), std::nullopt);
    EXPECT_TRUE(secrets_->keys().isEmpty());
}

TEST_F(JsonVaultTest, UpdateSealsTheTransformedValueAndAnswersIt)
{
    const nlohmann::json tags = {{"faces", {1, 2, 3}}, {"version", 2}};
    std::optional<nlohmann::json> seen = nlohmann::json("sentinel");
    EXPECT_EQ(runTask(faceTags_.update(u"entry"_s, [&](std::optional<nlohmann::json> current) {
        seen = current;
        return tags;
    })),
        tags);
    EXPECT_EQ(seen, std::nullopt);

    const auto added = runTask(faceTags_.update(u"entry"_s, [&](std::optional<nlohmann::json> current) {
        seen = current;
        auto next = current.value();
        next["faces"].push_back(4);
        return next;
    }));

    EXPECT_EQ(seen, tags);
    EXPECT_EQ(added["faces"].size(), 4u);
    EXPECT_EQ(runTask(faceTags_.read(u"entry"_s)), added);
    const std::string stored = *storedText(envelopeKey(faceTags_, u"entry"_s));
    EXPECT_EQ(stored.find("faces"), std::string::npos);
    EXPECT_EQ(openStored(envelopeKey(faceTags_, u"entry"_s), aesKey(faceTags_, u"entry"_s)),
        R"({"owner":")" + faceTags_.namespaceFor(u"entry"_s).toStdString() + R"(","value":)" + added.dump() + "}");
}

TEST_F(JsonVaultTest, NullResultIsStoredAsNullNotRemoved)
{
    put(faceTags_, u"entry"_s, {{"a", 1}});
    put(faceTags_, u"entry"_s, nullptr);

    EXPECT_EQ(openStored(envelopeKey(faceTags_, u"entry"_s), aesKey(faceTags_, u"entry"_s)),
        R"({"owner":")" + faceTags_.namespaceFor(u"entry"_s).toStdString() + R"(","value":null})");
    EXPECT_EQ(runTask(faceTags_.read(u"entry"_s)), nlohmann::json(nullptr));
}

TEST_F(JsonVaultTest, LostKeyReadsAsNothingAndTheNextUpdateStartsOver)
{
    put(faceTags_, u"entry"_s, {{"old", true}});
    const auto oldEnvelope = storedText(envelopeKey(faceTags_, u"entry"_s));
    runTask(platform::SecureStore(secrets_).remove(aesKey(faceTags_, u"entry"_s)));

    EXPECT_EQ(runTask(faceTags_.read(u"entry"_s)), std::nullopt);
    EXPECT_EQ(storedText(envelopeKey(faceTags_, u"entry"_s)), oldEnvelope);

    std::optional<nlohmann::json> seen = nlohmann::json("sentinel");
    runTask(faceTags_.update(u"entry"_s, [&](std::optional<nlohmann::json> current) {
        seen = current;
        return nlohmann::json{{"new", true}};
    }));
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_TRUE(secrets_->value(aesKey(faceTags_, u"entry"_s)).has_value());
    EXPECT_EQ(runTask(faceTags_.read(u"entry"_s)), (nlohmann::json{{"new", true}}));
}

TEST_F(JsonVaultTest, SameEntryKeyInTwoVaultsIsTwoEntriesWithTwoKeys)
{
    EncryptedJsonVault summaries(u"ai_summary_history"_s, dataStorage(), keyStorage());
    put(faceTags_, u"@alice:example.org"_s, "faces");
    put(summaries, u"@alice:example.org"_s, "summaries");

    EXPECT_EQ(runTask(faceTags_.read(u"@alice:example.org"_s)), nlohmann::json("faces"));
    EXPECT_EQ(runTask(summaries.read(u"@alice:example.org"_s)), nlohmann::json("summaries"));
    EXPECT_NE(secrets_->value(aesKey(faceTags_, u"@alice:example.org"_s)),
        secrets_->value(aesKey(summaries, u"@alice:example.org"_s)));

    runTask(faceTags_.remove(u"@alice:example.org"_s));
    EXPECT_EQ(runTask(faceTags_.read(u"@alice:example.org"_s)), std::nullopt);
    EXPECT_EQ(runTask(summaries.read(u"@alice:example.org"_s)), nlohmann::json("summaries"));
}

TEST_F(JsonVaultTest, RemoveDeletesEntryAndKeyAndPassesARefusedRemovalOn)
{
    put(faceTags_, u"entry"_s, 1);
    preferences_->refuseRemovals = true;

    EXPECT_THROW(runTask(faceTags_.remove(u"entry"_s)), DraftUnavailable);
    EXPECT_FALSE(secrets_->value(aesKey(faceTags_, u"entry"_s)).has_value());

    preferences_->refuseRemovals = false;
    runTask(faceTags_.remove(u"entry"_s));
    EXPECT_EQ(storedText(envelopeKey(faceTags_, u"entry"_s)), std::nullopt);
}

TEST_F(JsonVaultTest, FailedUpdateLeavesTheEntryAndTheNextOperationRuns)
{
    put(faceTags_, u"entry"_s, "kept");
    preferences_->refuseWrites = true;
    auto refused = faceTags_.update(u"entry"_s, [](std::optional<nlohmann::json>) { return nlohmann::json("lost"); });
    auto failing = faceTags_.update(u"entry"_s, [](std::optional<nlohmann::json>) -> nlohmann::json {
        throw std::runtime_error("transform failed");
    });
    auto reading = faceTags_.read(u"entry"_s);

    EXPECT_THROW(runTask(std::move(refused)), DraftUnavailable);
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
    EXPECT_EQ(runTask(std::move(reading)), nlohmann::json("kept"));
}

TEST_F(JsonVaultTest, DamagedEnvelopeReadsAsNothing)
{
    put(faceTags_, u"entry"_s, 1);
    for (const char* damage : {"{not json", "[1,2]", R"({"v":1,"iv":"!!","cipher":"AAAA"})"}) {
        dataStorage().write(envelopeKey(faceTags_, u"entry"_s), damage);
        EXPECT_EQ(runTask(faceTags_.read(u"entry"_s)), std::nullopt) << damage;
    }
}

} // namespace
} // namespace zv
