#include "core/services/chat_interaction_perf_probe.h"
#include "core/services/image_cache_config.h"
#include "core/services/web_memory_cleaner_service.h"

#include "tests/support/run_task.h"

#include <QCoro/QCoroTask>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using zv::ChatInteractionPerfProbe;

struct BackupCase {
    const char* name;
    const char* method;
    const char* path;
    std::optional<const char*> kind;
};

class BackupKind : public ::testing::TestWithParam<BackupCase> {};

TEST_P(BackupKind, ClassifiesKeyBackupReads)
{
    const auto& c = GetParam();
    const QUrl url(u"https://hs.example"_s + QString::fromUtf8(c.path));
    const auto kind = ChatInteractionPerfProbe::backupKind(QByteArray(c.method), url);
    EXPECT_EQ(kind, c.kind ? std::optional(QString::fromUtf8(*c.kind)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, BackupKind,
    ::testing::Values(BackupCase{"CurrentVersion", "GET", "/_matrix/client/v3/room_keys/version", "version"},
        BackupCase{"SpecificVersion", "GET", "/_matrix/client/v3/room_keys/version/3", std::nullopt},
        BackupCase{"AllKeys", "GET", "/_matrix/client/r0/room_keys/keys", "all"},
        BackupCase{"AllKeysWithVersionQuery", "GET", "/_matrix/client/unstable/room_keys/keys?version=2", "all"},
        BackupCase{"RoomKeys", "GET", "/_matrix/client/v3/room_keys/keys/%21room%3Ahs.example", "room"},
        BackupCase{"SessionKey", "GET", "/_matrix/client/v3/room_keys/keys/%21room%3Ahs.example/sess1on", "session"},
        BackupCase{"SessionIdHoldingASlash", "GET", "/_matrix/client/v3/room_keys/keys/%21room%3Ahs.example/ab%2Fcd",
                   "session"},
        BackupCase{"Upload", "PUT", "/_matrix/client/v3/room_keys/keys", std::nullopt},
        BackupCase{"LowerCaseMethod", "get", "/_matrix/client/v3/room_keys/version", std::nullopt},
        BackupCase{"OtherVersionSegment", "GET", "/_matrix/client/v1/room_keys/keys", std::nullopt},
        BackupCase{"TooDeep", "GET", "/_matrix/client/v3/room_keys/keys/a/b/c", std::nullopt},
        BackupCase{"OtherEndpoint", "GET", "/_matrix/client/v3/sync", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiptProcessing, HandsBackTheActionsResultOrError)
{
    int runs = 0;
    EXPECT_EQ(ChatInteractionPerfProbe::receiptProcessing([&] {
        ++runs;
        return u"sealed"_s;
    }),
        u"sealed"_s);
    EXPECT_EQ(runs, 1);

    EXPECT_THROW(ChatInteractionPerfProbe::receiptProcessing([]() -> int { throw std::runtime_error("bad"); }),
        std::runtime_error);

    auto pending = ChatInteractionPerfProbe::receiptProcessing([]() -> QCoro::Task<int> { co_return 42; });
    EXPECT_EQ(zv::test::runTask(std::move(pending)), 42);
}

TEST(WebMemoryCleanerService, SetsTheImageCacheLimitsOnce)
{
    auto& cleaner = zv::WebMemoryCleanerService::instance();
    cleaner.initialize();
    EXPECT_TRUE(cleaner.isInitialized());
    EXPECT_EQ(zv::ImageCacheConfig::maximumEntries(), 150);
    EXPECT_EQ(zv::ImageCacheConfig::maximumBytes(), 83'886'080);
    EXPECT_EQ(QPixmapCache::cacheLimit(), 81'920);

    zv::ImageCacheConfig::configure(10 * 1024 * 1024);
    cleaner.initialize();
    EXPECT_EQ(zv::ImageCacheConfig::maximumBytes(), 10 * 1024 * 1024);
}

} // namespace
