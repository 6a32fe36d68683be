// Gallery thumbnails from pictures sealed in a real media cache folder: each comes back with its shorter side at
// the cell size, a key without a picture gives none, and no more pictures are read and decoded at once than the
// loader allows, started in the order asked; a cell comes from a cached thumbnail first, then the message's own,
// then the whole picture, whose decoded cell is kept so that the next opening decodes no photo; a thumbnail beyond
// the limits is passed over.
#include "features/media_image/image_thumbnails.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/cache/media_cache_keys.h"
#include "core/media/media_upload_cipher.h"
#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "tests/features/media_image/image_test_support.h"
#include "tests/support/jpeg_header.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class HeldKeys final : public MediaCacheKeys
{
public:
    QCoro::Task<QByteArray> keyFor(QString) override
    {
        QByteArray key = key_;
        co_return key;
    }
    QCoro::Task<void> remove(QString) override { co_return; }
    QCoro::Task<void> removeAll() override { co_return; }

private:
    QByteArray key_ = MediaUploadCipher::generateKeyBytes();
};

TEST(GalleryThumbnails, ComeAtTheCellSizeInOrderAFewAtATime)
{
    QTemporaryDir folder;
    LocalMediaCacheService::Environment environment;
    environment.documentsFolder = [&folder] { return folder.filePath(u"documents"_s); };
    environment.temporaryFolder = [&folder] { return folder.filePath(u"temporary"_s); };
    environment.keys = std::make_shared<HeldKeys>();
    LocalMediaCacheService cache(std::move(environment));
    const QString user = u"@gallery:hs.example"_s;
    for (int i = 0; i < 6; ++i)
        runTask(cache.saveMediaBytes(u"$p%1"_s.arg(i), encodedPicture({1200 + 100 * i, 900}, Qt::darkYellow, "JPEG"), user));
    cache.resetMemoryCache();
    const LocalMediaCacheService::UserIdResolver previous = LocalMediaCacheService::userIdResolver();
    LocalMediaCacheService::setUserIdResolver([user] { return user; });

    ImageThumbnails thumbnails(cache, 360, 2);
    std::vector<QImage> images(7);
    std::vector<int> finished;
    int mostAtOnce = 0;
    std::vector<QCoro::Task<void>> cells;
    for (int i = 0; i < 7; ++i) {
        cells.push_back([](ImageThumbnails& loader, int index, std::vector<QImage>& out, std::vector<int>& order)
                            -> QCoro::Task<void> {
            auto loading = loader.thumbnail(u"$p%1"_s.arg(index));
            QImage image = co_await std::move(loading);
            out[size_t(index)] = image;
            order.push_back(index);
        }(thumbnails, i, images, finished));
        mostAtOnce = std::max(mostAtOnce, thumbnails.running());
    }
    ASSERT_TRUE(waitUntil([&] {
        mostAtOnce = std::max(mostAtOnce, thumbnails.running());
        return finished.size() == 7;
    }, 20s));
    LocalMediaCacheService::setUserIdResolver(previous);

    EXPECT_EQ(mostAtOnce, 2);
    // Two at a time in the order asked: the fourth cannot start before two have finished, so the first two to
    // finish are among the first three asked.
    EXPECT_LT(finished[0], 3);
    EXPECT_LT(finished[1], 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(images[size_t(i)].height(), 360) << i;
    EXPECT_EQ(images[0].width(), 480);
    EXPECT_TRUE(images[6].isNull());
    EXPECT_EQ(thumbnails.running(), 0);
}


// A media cache in a folder of its own, read as one signed-in account.
class SealedCache
{
public:
    SealedCache()
    {
        LocalMediaCacheService::Environment environment;
        environment.documentsFolder = [this] { return folder_.filePath(u"documents"_s); };
        environment.temporaryFolder = [this] { return folder_.filePath(u"temporary"_s); };
        environment.keys = std::make_shared<HeldKeys>();
        cache_ = std::make_unique<LocalMediaCacheService>(std::move(environment));
        previous_ = LocalMediaCacheService::userIdResolver();
        LocalMediaCacheService::setUserIdResolver([] { return kUser; });
    }
    ~SealedCache() { LocalMediaCacheService::setUserIdResolver(previous_); }

    LocalMediaCacheService& cache() { return *cache_; }
    static constexpr const char* kUser = "@cells:hs.example";

private:
    QTemporaryDir folder_;
    std::unique_ptr<LocalMediaCacheService> cache_;
    LocalMediaCacheService::UserIdResolver previous_;
};

QImage cellOf(ImageThumbnails& thumbnails, const QString& eventId)
{
    return runTask(thumbnails.thumbnail(eventId), 20s);
}

TEST(GalleryThumbnails, ASecondOpeningDecodesNoPhoto)
{
    SealedCache sealed;
    LocalMediaCacheService& cache = sealed.cache();
    for (int i = 0; i < 3; ++i)
        runTask(cache.saveMediaBytes(u"$photo%1"_s.arg(i), encodedPicture({1600, 1200}, Qt::darkGreen, "JPEG")));
    cache.resetMemoryCache();
    {
        ImageThumbnails first(cache, 360, 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cellOf(first, u"$photo%1"_s.arg(i)).size(), QSize(480, 360));
    }
    // The photos are gone from the cache; the cells decoded the first time are not.
    for (int i = 0; i < 3; ++i)
        runTask(cache.saveMediaBytes(u"$photo%1"_s.arg(i), QByteArray("no longer a photo")));
    cache.resetMemoryCache();
    ImageThumbnails second(cache, 360, 2);
    for (int i = 0; i < 3; ++i) {
        const QImage cell = cellOf(second, u"$photo%1"_s.arg(i));
        EXPECT_EQ(cell.size(), QSize(480, 360)) << i;
        EXPECT_LT(qGreen(cell.pixel(10, 10)) - QColor(Qt::darkGreen).green(), 8);
    }
    const auto kept = runTask(cache.readMediaBytes(MediaThumbnailRules::cacheKeyOf(u"$photo0"_s)));
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(MediaThumbnailRules::isAcceptable(*kept));
}

struct SourceCase {
    const char* name;
    std::optional<QByteArray> own;  // what the message's own thumbnail gives
    QColor expected;                // the cell's colour: the thumbnail's, or the whole photo's
};

void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

class GalleryThumbnailSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(GalleryThumbnailSources, TakeTheMessagesOwnThumbnailOnlyWithinTheLimits)
{
    const SourceCase& c = GetParam();
    SealedCache sealed;
    LocalMediaCacheService& cache = sealed.cache();
    runTask(cache.saveMediaBytes(u"$photo"_s, encodedPicture({1600, 1200}, Qt::darkBlue, "JPEG")));
    int asked = 0;
    ImageThumbnails thumbnails(cache, 360, 2, [&asked, own = c.own](QString) -> QCoro::Task<std::optional<QByteArray>> {
        ++asked;
        co_return own;
    });

    const QImage cell = cellOf(thumbnails, u"$photo"_s);

    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(cell.isNull());
    EXPECT_EQ(cell.height(), 360);
    const QColor seen = cell.pixelColor(5, 5);
    EXPECT_NEAR(seen.red(), c.expected.red(), 10);
    EXPECT_NEAR(seen.green(), c.expected.green(), 10);
    EXPECT_NEAR(seen.blue(), c.expected.blue(), 10);
}

INSTANTIATE_TEST_SUITE_P(Table, GalleryThumbnailSources, ::testing::Values(
    SourceCase{"its own thumbnail", encodedPicture({800, 600}, Qt::darkRed, "JPEG"), Qt::darkRed},
    SourceCase{"none: the whole photo", std::nullopt, Qt::darkBlue},
    SourceCase{"not a picture: the whole photo", QByteArray("garbage"), Qt::darkBlue},
    SourceCase{"a header claiming 20000 x 20000: the whole photo",
        withClaimedJpegSize(encodedPicture({80, 60}, Qt::darkRed, "JPEG"), 20000, 20000), Qt::darkBlue},
    SourceCase{"wider than 2000 px: the whole photo", encodedPicture({2400, 300}, Qt::darkRed, "JPEG"), Qt::darkBlue},
    SourceCase{"over 1 MiB: the whole photo", encodedPicture({1000, 1000}, Qt::darkRed, "BMP"), Qt::darkBlue}));

} // namespace
} // namespace zv::test
