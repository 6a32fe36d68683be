// The media cache over the real Secret Service of the keyring fixture and real folders: loads of one key share
// one loader run whose failures are not kept, entries are scoped by user, memory keeps the recent items within
// its limits, files are sealed and survive a restart, a damaged file is a miss and goes, colliding user ids keep
// their folders apart, the folder is pruned above its cap, and a clear leaves nothing behind.
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/cache/media_cache_disk.h"
#include "core/media/cache/media_cache_keys.h"
#include "host/services/registrations.h"
#include "platform/crypto/sha256.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

using Bytes = std::optional<QByteArray>;

// A loader that waits a little (so that callers meet while it runs), counts its runs and gives `answer`, or
// throws when `fail` is set.
struct CountingLoader {
    int runs = 0;
    Bytes answer = QByteArray("bytes");
    bool fail = false;

    LocalMediaCacheService::Loader make()
    {
        return [this]() -> QCoro::Task<Bytes> { return load(this); };
    }
    static QCoro::Task<Bytes> load(CountingLoader* self)
    {
        ++self->runs;
        co_await QCoro::sleepFor(20ms);
        if (self->fail)
            throw std::runtime_error("download refused");
        co_return Bytes(self->answer);  // a copy: co_return moves from what it is given
    }
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A sparse file of `size` bytes last used `age` ago.
void plantFile(const QString& path, qint64 size, std::chrono::hours age)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-qint64(age.count()) * 3600),
        QFileDevice::FileModificationTime));
}

class MediaCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        service_ = registry_.require<platform::SecureStorageService>(platform::names::secureStorage);
    }

    void TearDown() override
    {
        MediaCacheKeys keys{platform::SecureStore(service_)};
        for (const QString& user : users_)
            runTask(keys.remove(user));
    }

    // A user of this test only: its key in the keyring is removed afterwards.
    QString user(const QString& id = QString())
    {
        const QString userId = id.isEmpty()
            ? u"@cache-%1:example.org"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces))
            : id;
        users_.append(userId);
        return userId;
    }

    // A cache over this test's folders, as a fresh start of the application makes it.
    std::unique_ptr<LocalMediaCacheService> start(qint64 memoryBytes = LocalMediaCacheService::kMemoryBytes,
        qint64 memoryItemBytes = LocalMediaCacheService::kMemoryItemBytes)
    {
        LocalMediaCacheService::Environment environment;
        environment.documentsFolder = [this] { return documents(); };
        environment.temporaryFolder = [this] { return temporary_.path(); };
        environment.keys = std::make_shared<MediaCacheKeys>(platform::SecureStore(service_));
        environment.memoryBytes = memoryBytes;
        environment.memoryItemBytes = memoryItemBytes;
        return std::make_unique<LocalMediaCacheService>(std::move(environment));
    }

    QString documents() const { return documentsOverride_.isEmpty() ? documents_.path() : documentsOverride_; }
    QString itemPath(LocalMediaCacheService& cache, const QString& userId, const QString& key)
    {
        const auto folder = runTask(cache.accountDirectory(userId));
        return folder ? QDir(*folder).filePath(MediaCacheDisk::itemFileName(key)) : QString();
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<platform::SecureStorageService> service_;
    QTemporaryDir documents_;
    QTemporaryDir temporary_;
    QString documentsOverride_;
    QStringList users_;
};

// Starts two loads of the same key at once and waits for both.
std::pair<Bytes, Bytes> loadTwiceAtOnce(LocalMediaCacheService& cache, const QString& key, const QString& user,
    CountingLoader& loader)
{
    auto first = cache.loadWithDeduplication(key, loader.make(), user);
    auto second = cache.loadWithDeduplication(key, loader.make(), user);
    Bytes a = runTask(std::move(first));
    Bytes b = runTask(std::move(second));
    return {a, b};
}

TEST_F(MediaCacheTest, ConcurrentLoadsOfOneKeyShareOneRunAndTheResultIsKept)
{
    auto cache = start();
    const QString alice = user();
    CountingLoader loader;
    const auto [a, b] = loadTwiceAtOnce(*cache, u"$event"_s, alice, loader);
    EXPECT_EQ(loader.runs, 1);
    EXPECT_EQ(a, QByteArray("bytes"));
    EXPECT_EQ(b, QByteArray("bytes"));
    // Kept: a third load runs nothing.
    EXPECT_EQ(runTask(cache->loadWithDeduplication(u"$event"_s, loader.make(), alice)), QByteArray("bytes"));
    EXPECT_EQ(loader.runs, 1);
    EXPECT_EQ(cache->getMemoryMedia(u"$event"_s, alice), QByteArray("bytes"));
}

TEST_F(MediaCacheTest, WhatIsNotKept)
{
    struct Case {
        const char* name;
        QString key;
        Bytes answer;
        bool fail;
        int expectedRuns;  // of two loads one after the other
    };
    const std::vector<Case> cases{
        {"empty key: nothing runs", QString(), QByteArray("x"), false, 0},
        {"empty bytes are not kept", u"$e"_s, QByteArray(), false, 2},
        {"no bytes are not kept", u"$e"_s, std::nullopt, false, 2},
        {"a failure is forgotten", u"$e"_s, QByteArray("x"), true, 2},
    };
    const QString alice = user();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = start();
        CountingLoader loader;
        loader.answer = c.answer;
        loader.fail = c.fail;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                const Bytes got = runTask(cache->loadWithDeduplication(c.key, loader.make(), alice));
                EXPECT_FALSE(c.fail);
                if (c.key.isEmpty())
                    EXPECT_FALSE(got.has_value());
                else
                    EXPECT_EQ(got, c.answer);
            } catch (const std::runtime_error& error) {
                EXPECT_TRUE(c.fail) << error.what();
            }
        }
        EXPECT_EQ(loader.runs, c.expectedRuns);
        EXPECT_EQ(cache->memoryEntryCount(), 0);
        EXPECT_EQ(runTask(cache->getMediaBytes(u"$e"_s, alice)), std::nullopt);
    }
}

TEST_F(MediaCacheTest, ALoaderFailureReachesEveryWaitingCaller)
{
    auto cache = start();
    const QString alice = user();
    CountingLoader loader;
    loader.fail = true;
    auto first = cache->loadWithDeduplication(u"$e"_s, loader.make(), alice);
    auto second = cache->loadWithDeduplication(u"$e"_s, loader.make(), alice);
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_THROW(runTask(std::move(second)), std::runtime_error);
    EXPECT_EQ(loader.runs, 1);
}

TEST_F(MediaCacheTest, UsersDoNotShareEntriesOrLoads)
{
    auto cache = start();
    const QString alice = user();
    const QString bob = user();
    CountingLoader loader;
    auto forA = cache->loadWithDeduplication(u"$e"_s, loader.make(), alice);
    auto forB = cache->loadWithDeduplication(u"$e"_s, loader.make(), bob);
    runTask(std::move(forA));
    runTask(std::move(forB));
    EXPECT_EQ(loader.runs, 2);
    runTask(cache->saveMediaBytes(u"$only-a"_s, QByteArray("a"), alice));
    EXPECT_EQ(runTask(cache->getMediaBytes(u"$only-a"_s, alice)), QByteArray("a"));
    EXPECT_FALSE(runTask(cache->getMediaBytes(u"$only-a"_s, bob)).has_value());
}

TEST_F(MediaCacheTest, AResetEmptiesMemoryAndForgetsRunningLoadsButTheDiskStays)
{
    auto cache = start();
    const QString alice = user();
    CountingLoader loader;
    runTask(cache->saveMediaBytes(u"$kept"_s, QByteArray("k"), alice));
    auto running = cache->loadWithDeduplication(u"$e"_s, loader.make(), alice);
    cache->resetMemoryCache();
    EXPECT_FALSE(cache->getMemoryMedia(u"$kept"_s, alice).has_value());
    // A load after the reset does not join the one from before it.
    auto after = cache->loadWithDeduplication(u"$e"_s, loader.make(), alice);
    EXPECT_EQ(runTask(std::move(running)), QByteArray("bytes"));
    EXPECT_EQ(runTask(std::move(after)), QByteArray("bytes"));
    EXPECT_EQ(loader.runs, 2);
    // The load from before the reset kept nothing; the one after it did. The saved item is still on disk.
    EXPECT_EQ(cache->memoryEntryCount(), 1);
    EXPECT_EQ(runTask(cache->getMediaBytes(u"$kept"_s, alice)), QByteArray("k"));
}

TEST_F(MediaCacheTest, AReadWithoutKeepingLeavesADiskHitOutOfMemory)
{
    auto cache = start();
    const QString alice = user();
    runTask(cache->saveMediaBytes(u"$photo"_s, QByteArray("photo"), alice));
    cache->resetMemoryCache();
    EXPECT_EQ(runTask(cache->readMediaBytes(u"$photo"_s, alice)), QByteArray("photo"));
    EXPECT_FALSE(cache->getMemoryMedia(u"$photo"_s, alice).has_value());
    // A read of what memory holds answers from memory.
    EXPECT_EQ(runTask(cache->getMediaBytes(u"$photo"_s, alice)), QByteArray("photo"));
    EXPECT_TRUE(cache->getMemoryMedia(u"$photo"_s, alice).has_value());
    EXPECT_EQ(runTask(cache->readMediaBytes(u"$photo"_s, alice)), QByteArray("photo"));
    EXPECT_FALSE(runTask(cache->readMediaBytes(QString(), alice)).has_value());
}

TEST_F(MediaCacheTest, MemoryKeepsTheRecentlyUsedWithinItsCountAndBytes)
{
    const QString alice = user();
    {
        auto cache = start();
        for (int i = 0; i < LocalMediaCacheService::kMemoryEntries; ++i)
            runTask(cache->saveMediaBytes(u"$%1"_s.arg(i), QByteArray::number(i), alice));
        // Reading the oldest makes it recent; the next new entry pushes out the second oldest.
        EXPECT_TRUE(cache->getMemoryMedia(u"$0"_s, alice).has_value());
        runTask(cache->saveMediaBytes(u"$new"_s, QByteArray("n"), alice));
        EXPECT_EQ(cache->memoryEntryCount(), LocalMediaCacheService::kMemoryEntries);
        EXPECT_TRUE(cache->getMemoryMedia(u"$0"_s, alice).has_value());
        EXPECT_FALSE(cache->getMemoryMedia(u"$1"_s, alice).has_value());
        EXPECT_TRUE(cache->getMemoryMedia(u"$new"_s, alice).has_value());
        // What memory let go is still on disk.
        EXPECT_EQ(runTask(cache->getMediaBytes(u"$1"_s, alice)), QByteArray("1"));
    }
    {
        // 1000 bytes of memory, items up to 300: four of 250 fill it, the fifth pushes out the oldest, and a larger
        // item lives on disk only.
        auto cache = start(1000, 300);
        for (int i = 0; i < 5; ++i)
            runTask(cache->saveMediaBytes(u"$b%1"_s.arg(i), QByteArray(250, char('a' + i)), alice));
        EXPECT_EQ(cache->memoryByteCount(), 1000);
        EXPECT_FALSE(cache->getMemoryMedia(u"$b0"_s, alice).has_value());
        EXPECT_TRUE(cache->getMemoryMedia(u"$b4"_s, alice).has_value());
        runTask(cache->saveMediaBytes(u"$large"_s, QByteArray(301, 'L'), alice));
        EXPECT_FALSE(cache->getMemoryMedia(u"$large"_s, alice).has_value());
        EXPECT_EQ(cache->memoryEntryCount(), 4);
        EXPECT_EQ(runTask(cache->getMediaBytes(u"$large"_s, alice)), QByteArray(301, 'L'));
        EXPECT_FALSE(cache->getMemoryMedia(u"$large"_s, alice).has_value());
    }
    {
        // The default limit: an item over 32 MiB is not held in memory.
        auto cache = start();
        const QByteArray video(LocalMediaCacheService::kMemoryItemBytes + 1, 'v');
        runTask(cache->saveMediaBytes(u"$video"_s, video, alice));
        EXPECT_FALSE(cache->getMemoryMedia(u"$video"_s, alice).has_value());
        EXPECT_EQ(runTask(cache->getMediaBytes(u"$video"_s, alice)), video);
    }
}

TEST_F(MediaCacheTest, ARestartFindsTheSealedFileWithoutLoadingAgain)
{
    const QString alice = user(u"@restart-%1:example.org"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const QByteArray picture = QByteArray("zv-cache-needle: the picture's own bytes ").repeated(100);
    {
        auto cache = start();
        CountingLoader loader;
        loader.answer = picture;
        EXPECT_EQ(runTask(cache->loadWithDeduplication(u"$pic:example.org"_s, loader.make(), alice)), picture);
    }
    // The file sits where the layout says, and holds nothing of the picture in the clear.
    const QString folder = QDir(documents()).filePath(u"vanu_media_cache/"_s + MediaCacheDisk::userPrefix(alice));
    const QString path = QDir(folder).filePath(u"vanu_media__pic_example_org.bin"_s);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(readFile(path).contains("zv-cache-needle"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "the item and the owner record only";

    auto restarted = start();
    CountingLoader loader;
    EXPECT_EQ(runTask(restarted->loadWithDeduplication(u"$pic:example.org"_s, loader.make(), alice)), picture);
    EXPECT_EQ(loader.runs, 0);
    EXPECT_EQ(restarted->getMemoryMedia(u"$pic:example.org"_s, alice), picture);
}

TEST_F(MediaCacheTest, AFileThatDoesNotOpenIsAMissAndGoes)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path, const QString& otherPath)> damage;
        bool deleted;
    };
    const std::vector<Case> cases{
        {"a flipped byte", [](const QString& path, const QString&) {
            QByteArray bytes = readFile(path);
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            writeFile(path, bytes);
        }, true},
        {"cut short", [](const QString& path, const QString&) { writeFile(path, readFile(path).left(20)); }, true},
        {"another item's file under this name", [](const QString& path, const QString& otherPath) {
            writeFile(path, readFile(otherPath));
        }, true},
        {"an empty file", [](const QString& path, const QString&) { writeFile(path, QByteArray()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString alice = user();
        {
            auto cache = start();
            runTask(cache->saveMediaBytes(u"$item"_s, QByteArray("the item's bytes"), alice));
            runTask(cache->saveMediaBytes(u"$other"_s, QByteArray("another item's bytes"), alice));
            c.damage(itemPath(*cache, alice, u"$item"_s), itemPath(*cache, alice, u"$other"_s));
        }
        auto cache = start();
        const QString path = itemPath(*cache, alice, u"$item"_s);
        EXPECT_EQ(runTask(cache->getMediaBytes(u"$item"_s, alice)), std::nullopt);
        EXPECT_EQ(QFileInfo::exists(path), !c.deleted);
        // The next load fetches the item again and keeps it.
        CountingLoader loader;
        loader.answer = QByteArray("fetched again");
        EXPECT_EQ(runTask(cache->loadWithDeduplication(u"$item"_s, loader.make(), alice)), QByteArray("fetched again"));
        EXPECT_EQ(loader.runs, 1);
        EXPECT_EQ(runTask(start()->getMediaBytes(u"$item"_s, alice)), QByteArray("fetched again"));
    }
}

TEST_F(MediaCacheTest, AReplacedKeyTurnsTheOldFilesIntoMisses)
{
    const QString alice = user();
    {
        auto cache = start();
        runTask(cache->saveMediaBytes(u"$item"_s, QByteArray("sealed under the first key"), alice));
    }
    runTask(MediaCacheKeys(platform::SecureStore(service_)).remove(alice));
    auto cache = start();
    const QString path = itemPath(*cache, alice, u"$item"_s);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(runTask(cache->getMediaBytes(u"$item"_s, alice)), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(MediaCacheTest, UserIdsThatShareAPrefixKeepTheirOwnFolders)
{
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128);
    const QString first = user(u"@alice%1:example.com"_s.arg(suffix));
    const QString second = user(u"@alice%1.example:com"_s.arg(suffix));
    ASSERT_EQ(MediaCacheDisk::userPrefix(first), MediaCacheDisk::userPrefix(second));
    {
        auto cache = start();
        runTask(cache->saveMediaBytes(u"$e"_s, QByteArray("first's"), first));
        runTask(cache->saveMediaBytes(u"$e"_s, QByteArray("second's"), second));
        EXPECT_EQ(cache->getMemoryMedia(u"$e"_s, first), QByteArray("first's"));
        EXPECT_EQ(cache->getMemoryMedia(u"$e"_s, second), QByteArray("second's"));
    }
    const QString root = QDir(documents()).filePath(u"vanu_media_cache"_s);
    const QString prefix = MediaCacheDisk::userPrefix(first);
    const QString hashed = prefix + u'_' + QString::fromLatin1(platform::crypto::sha256(second.toUtf8()).toHex().left(8));
    EXPECT_EQ(readFile(QDir(root).filePath(prefix + u"/.owner"_s)), first.toUtf8());
    EXPECT_EQ(readFile(QDir(root).filePath(hashed + u"/.owner"_s)), second.toUtf8());

    auto cache = start();
    EXPECT_EQ(runTask(cache->getMediaBytes(u"$e"_s, first)), QByteArray("first's"));
    EXPECT_EQ(runTask(cache->getMediaBytes(u"$e"_s, second)), QByteArray("second's"));
    // Clearing one leaves the other's folder and bytes.
    runTask(cache->clearUserCache(second));
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(hashed)));
    EXPECT_EQ(runTask(start()->getMediaBytes(u"$e"_s, first)), QByteArray("first's"));
    EXPECT_EQ(runTask(start()->getMediaBytes(u"$e"_s, second)), std::nullopt);
}

TEST_F(MediaCacheTest, AFolderAboveItsCapIsPrunedOldestFirst)
{
    struct Case {
        const char* name;
        qint64 overCap;
        int removed;  // of the ten planted files, oldest first
    };
    constexpr qint64 kFiller = 52428800;  // ten of them make the cap
    const QByteArray item(100, 'i');
    const qint64 sealedItem = item.size() + 28;
    for (const Case& c : {Case{"exactly the cap", 0, 0}, Case{"one byte over", 1, 3}}) {
        SCOPED_TRACE(c.name);
        const QString alice = user();
        auto cache = start();
        const auto folder = runTask(cache->accountDirectory(alice));
        ASSERT_TRUE(folder);
        for (int i = 0; i < 10; ++i) {
            qint64 size = kFiller;
            if (i == 9)
                size += c.overCap - sealedItem;
            plantFile(QDir(*folder).filePath(u"vanu_media_filler%1.bin"_s.arg(i)), size, std::chrono::hours(48 - i));
        }
        // The save that reaches the cap starts the check; waiting for a prune joins the one running.
        runTask(cache->saveMediaBytes(u"$new"_s, item, alice));
        runTask(cache->pruneDiskCacheIfNeeded(alice));
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(QFileInfo::exists(QDir(*folder).filePath(u"vanu_media_filler%1.bin"_s.arg(i))), i >= c.removed) << i;
        EXPECT_EQ(runTask(cache->getMediaBytes(u"$new"_s, alice)), item);
        const MediaCacheStats stats = [&] {
            LocalMediaCacheService::setUserIdResolver([alice] { return alice; });
            const MediaCacheStats read = runTask(cache->getCacheStats());
            LocalMediaCacheService::setUserIdResolver({});
            return read;
        }();
        const qint64 expected = LocalMediaCacheService::kDiskCapBytes + c.overCap - c.removed * kFiller;
        EXPECT_EQ(stats, MediaCacheStats::of(expected, 11 - c.removed));
        EXPECT_LE(stats.totalBytes, c.removed ? LocalMediaCacheService::kDiskPruneTargetBytes : LocalMediaCacheService::kDiskCapBytes);
    }
}

TEST_F(MediaCacheTest, StatsShareTheTotalInFixedParts)
{
    EXPECT_EQ(MediaCacheStats::of(1000, 3), (MediaCacheStats{1000, 3, 650, 250, 100}));
    EXPECT_EQ(MediaCacheStats::of(3, 1), (MediaCacheStats{3, 1, 2, 1, 0}));
    EXPECT_EQ(MediaCacheStats::of(0, 0), MediaCacheStats{});
}

TEST_F(MediaCacheTest, ClearingAnAccountLeavesNothingAndALateWriteKeepsNothing)
{
    const QString alice = user();
    auto cache = start();
    runTask(cache->saveMediaBytes(u"$before"_s, QByteArray("before"), alice));
    const auto folder = runTask(cache->accountDirectory(alice));
    ASSERT_TRUE(folder);
    // A save still running when the account is cleared writes nothing.
    auto late = cache->saveMediaBytes(u"$late"_s, QByteArray("late"), alice);
    runTask(cache->clearUserCache(alice));
    runTask(std::move(late));
    EXPECT_FALSE(QFileInfo::exists(*folder));
    EXPECT_FALSE(cache->getMemoryMedia(u"$before"_s, alice).has_value());
    EXPECT_EQ(runTask(platform::SecureStore(service_).read(MediaCacheKeys::entryName(alice))), std::nullopt);
    EXPECT_EQ(runTask(start()->getMediaBytes(u"$before"_s, alice)), std::nullopt);
}

// An account's clear and the second pass of a write it overtook may remove one folder at the same moment; each
// finds files the other just removed. The folder must go all the same.
TEST(MediaCacheDiskRemoval, TwoRemovalsOfOneFolderAtOnceLeaveNoFolder)
{
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    const MediaCacheDisk::Places places{documents.path(), QString()};
    const QString alice = u"@alice:hs"_s;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const auto folder = MediaCacheDisk::accountFolder(places, alice, true);
        ASSERT_TRUE(folder);
        for (int i = 0; i < 400; ++i) {
            QFile file(QDir(*folder).filePath(MediaCacheDisk::itemFileName(u"$%1"_s.arg(i))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("sealed");
        }
        std::latch start(2);
        const auto remove = [&] {
            start.arrive_and_wait();
            MediaCacheDisk::removeAccount(places, alice);
        };
        std::thread first(remove);
        std::thread second(remove);
        first.join();
        second.join();
        EXPECT_FALSE(QFileInfo::exists(*folder));
    }
}

TEST_F(MediaCacheTest, WhereTheDiskTierLivesOrWhyItIsOff)
{
    const QString alice = user();
    {
        // The application data folder cannot hold folders: the temporary folder serves.
        documentsOverride_ = QDir(documents_.path()).filePath(u"a-file"_s);
        writeFile(documentsOverride_, "not a folder");
        auto cache = start();
        runTask(cache->saveMediaBytes(u"$t"_s, QByteArray("in temp"), alice));
        EXPECT_TRUE(QFileInfo::exists(QDir(temporary_.path()).filePath(
            u"vanu_media_cache/"_s + MediaCacheDisk::userPrefix(alice) + u"/vanu_media__t.bin"_s)));
        EXPECT_EQ(runTask(start()->getMediaBytes(u"$t"_s, alice)), QByteArray("in temp"));
        documentsOverride_.clear();
    }
    {
        // No secure store answers: memory only, nothing on disk.
        LocalMediaCacheService::Environment environment;
        environment.documentsFolder = [this] { return documents(); };
        environment.temporaryFolder = [this] { return temporary_.path(); };
        LocalMediaCacheService cache(std::move(environment));
        runTask(cache.saveMediaBytes(u"$m"_s, QByteArray("memory"), alice));
        EXPECT_EQ(cache.getMemoryMedia(u"$m"_s, alice), QByteArray("memory"));
        EXPECT_FALSE(QFileInfo::exists(QDir(documents()).filePath(u"vanu_media_cache"_s)));
    }
    {
        // Nobody signed in: the "global" folder.
        LocalMediaCacheService::setUserIdResolver({});
        users_.append(QString());
        auto cache = start();
        runTask(cache->saveMediaBytes(u"$g"_s, QByteArray("nobody's")));
        EXPECT_TRUE(QFileInfo::exists(QDir(documents()).filePath(u"vanu_media_cache/global/vanu_media__g.bin"_s)));
        runTask(cache->clearUserCache());
        EXPECT_FALSE(QFileInfo::exists(QDir(documents()).filePath(u"vanu_media_cache/global"_s)));
    }
}

} // namespace
} // namespace zv::test
