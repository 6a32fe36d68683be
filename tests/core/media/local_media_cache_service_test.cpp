// The in-memory media cache: loads of one key by one user share a single loader run, failures are not kept
// and reach every waiting caller, entries are scoped by user, and a reset forgets memory and running loads.
#include "core/media/local_media_cache_service.h"

#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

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

// Starts two loads of the same key at once and waits for both.
std::pair<Bytes, Bytes> loadTwiceAtOnce(LocalMediaCacheService& cache, const QString& key, const QString& user,
    CountingLoader& loader)
{
    auto first = cache.loadWithDeduplication(key, user, loader.make());
    auto second = cache.loadWithDeduplication(key, user, loader.make());
    Bytes a = runTask(std::move(first));
    Bytes b = runTask(std::move(second));
    return {a, b};
}

TEST(LocalMediaCacheService, ConcurrentLoadsOfOneKeyShareOneRunAndTheResultIsKept)
{
    LocalMediaCacheService cache;
    CountingLoader loader;
    const auto [a, b] = loadTwiceAtOnce(cache, u"$event"_s, u"@a:x"_s, loader);
    EXPECT_EQ(loader.runs, 1);
    EXPECT_EQ(a, QByteArray("bytes"));
    EXPECT_EQ(b, QByteArray("bytes"));
    // Kept: a third load runs nothing.
    EXPECT_EQ(runTask(cache.loadWithDeduplication(u"$event"_s, u"@a:x"_s, loader.make())), QByteArray("bytes"));
    EXPECT_EQ(loader.runs, 1);
    EXPECT_EQ(cache.getMemoryMedia(u"$event"_s, u"@a:x"_s), QByteArray("bytes"));
}

TEST(LocalMediaCacheService, WhatIsNotKept)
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalMediaCacheService cache;
        CountingLoader loader;
        loader.answer = c.answer;
        loader.fail = c.fail;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                const Bytes got = runTask(cache.loadWithDeduplication(c.key, u"@a:x"_s, loader.make()));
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
        EXPECT_EQ(cache.memoryEntryCount(), 0);
    }
}

TEST(LocalMediaCacheService, AFailureReachesEveryWaitingCaller)
{
    LocalMediaCacheService cache;
    CountingLoader loader;
    loader.fail = true;
    auto first = cache.loadWithDeduplication(u"$e"_s, u"@a:x"_s, loader.make());
    auto second = cache.loadWithDeduplication(u"$e"_s, u"@a:x"_s, loader.make());
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_THROW(runTask(std::move(second)), std::runtime_error);
    EXPECT_EQ(loader.runs, 1);
}

TEST(LocalMediaCacheService, UsersDoNotShareEntriesOrLoads)
{
    LocalMediaCacheService cache;
    CountingLoader loader;
    auto forA = cache.loadWithDeduplication(u"$e"_s, u"@a:x"_s, loader.make());
    auto forB = cache.loadWithDeduplication(u"$e"_s, u"@b:x"_s, loader.make());
    runTask(std::move(forA));
    runTask(std::move(forB));
    EXPECT_EQ(loader.runs, 2);
    cache.saveMediaBytes(u"$only-a"_s, QByteArray("a"), u"@a:x"_s);
    EXPECT_EQ(cache.getMediaBytes(u"$only-a"_s, u"@a:x"_s), QByteArray("a"));
    EXPECT_FALSE(cache.getMediaBytes(u"$only-a"_s, u"@b:x"_s).has_value());
}

TEST(LocalMediaCacheService, AResetForgetsMemoryAndRunningLoadsWhoseLateResultIsNotKept)
{
    LocalMediaCacheService cache;
    CountingLoader loader;
    cache.saveMediaBytes(u"$kept"_s, QByteArray("k"), u"@a:x"_s);
    auto running = cache.loadWithDeduplication(u"$e"_s, u"@a:x"_s, loader.make());
    cache.resetMemoryCache();
    EXPECT_FALSE(cache.getMediaBytes(u"$kept"_s, u"@a:x"_s).has_value());
    // A load after the reset does not join the one from before it.
    auto after = cache.loadWithDeduplication(u"$e"_s, u"@a:x"_s, loader.make());
    EXPECT_EQ(loader.runs, 2);
    EXPECT_EQ(runTask(std::move(running)), QByteArray("bytes"));
    EXPECT_EQ(runTask(std::move(after)), QByteArray("bytes"));
    // The load from before the reset kept nothing; the one after it did.
    EXPECT_EQ(cache.memoryEntryCount(), 1);
}

TEST(LocalMediaCacheService, TheLeastRecentlyUsedEntryGoesFirst)
{
    LocalMediaCacheService cache;
    const QString user = u"@a:x"_s;
    for (int i = 0; i < LocalMediaCacheService::kMemoryEntries; ++i)
        cache.saveMediaBytes(u"$%1"_s.arg(i), QByteArray::number(i), user);
    // Reading the oldest makes it recent; the next new entry pushes out the second oldest.
    EXPECT_TRUE(cache.getMediaBytes(u"$0"_s, user).has_value());
    cache.saveMediaBytes(u"$new"_s, QByteArray("n"), user);
    EXPECT_EQ(cache.memoryEntryCount(), LocalMediaCacheService::kMemoryEntries);
    EXPECT_TRUE(cache.getMediaBytes(u"$0"_s, user).has_value());
    EXPECT_FALSE(cache.getMediaBytes(u"$1"_s, user).has_value());
    EXPECT_TRUE(cache.getMediaBytes(u"$new"_s, user).has_value());
}

} // namespace
} // namespace zv::test
