#include "core/ui_logic/avatar_image_cache.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QSignalSpy>

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zv::AvatarImageCache;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(AvatarDecode, LimitsTheShorterSideAndRejectsNonImages)
{
    EXPECT_EQ(AvatarImageCache::decode(pngOf(QSize(400, 200)), 50).size(), QSize(100, 50));
    EXPECT_EQ(AvatarImageCache::decode(pngOf(QSize(30, 60)), 50).size(), QSize(30, 60));
    EXPECT_TRUE(AvatarImageCache::decode("<html>not an image</html>", 50).isNull());
}

class AvatarCacheFaults : public ::testing::Test
{
protected:
    FaultServer server_;
    AvatarImageCache cache_;
};

TEST_F(AvatarCacheFaults, ErrorStatusAndGarbageBodyGiveNoImage)
{
    server_.on("/missing", FaultReply::body(404, "{\"errcode\":\"M_NOT_FOUND\"}", "application/json"));
    server_.on("/garbage", FaultReply::body(200, "definitely not a picture", "image/png"));
    QSignalSpy failed(&cache_, &AvatarImageCache::imageFailed);

    EXPECT_FALSE(runTask(cache_.load(server_.url(u"/missing"_s).toString(), 40, std::nullopt)));
    EXPECT_FALSE(runTask(cache_.load(server_.url(u"/garbage"_s).toString(), 40, std::nullopt)));
    EXPECT_EQ(failed.count(), 2);
    EXPECT_FALSE(cache_.cached(server_.url(u"/garbage"_s).toString(), 40));
}

TEST_F(AvatarCacheFaults, FailureIsNotRememberedSoALaterRequestRetries)
{
    server_.on("/flaky", FaultReply::body(503, "busy"));
    const QString url = server_.url(u"/flaky"_s).toString();
    EXPECT_FALSE(runTask(cache_.load(url, 40, std::nullopt)));
    EXPECT_FALSE(runTask(cache_.load(url, 40, std::nullopt)));
    EXPECT_EQ(server_.requests().size(), 2);
}

TEST_F(AvatarCacheFaults, ConcurrentRequestsShareOneSlowFetchAndCarryTheHeaders)
{
    FaultReply slow = FaultReply::body(200, pngOf(QSize(64, 64)), "image/png");
    slow.headerDelay = 300ms;
    server_.on("/slow.png", slow);
    const QString url = server_.url(u"/slow.png"_s).toString();
    QSignalSpy loaded(&cache_, &AvatarImageCache::imageLoaded);

    const zv::platform::http::HttpHeaders headers{{"Authorization", "Bearer tok"}};
    cache_.request(url, 32, headers);
    cache_.request(url, 32, headers);
    const auto image = runTask(cache_.load(url, 32, headers));

    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(32, 32));
    EXPECT_EQ(server_.requests().size(), 1);
    EXPECT_EQ(server_.requests().first().header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(loaded.count(), 1);
    ASSERT_TRUE(cache_.cached(url, 32));
    // Another decode size is another picture.
    EXPECT_FALSE(cache_.cached(url, 64));
}

} // namespace
