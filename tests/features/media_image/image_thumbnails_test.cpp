// Gallery thumbnails from pictures sealed in a real media cache folder: each comes back with its shorter side at
// the cell size, a key without a picture gives none, and no more pictures are read and decoded at once than the
// loader allows, started in the order asked.
#include "features/media_image/image_thumbnails.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/cache/media_cache_keys.h"
#include "core/media/media_upload_cipher.h"
#include "tests/features/media_image/image_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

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

} // namespace
} // namespace zv::test
