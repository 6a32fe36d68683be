// The upload preflight on real pictures: which jobs are re-encoded (camera pictures unless the mode is original),
// the JPEG they become (quality 85, shorter side at most 1920 and never enlarged, orientation applied, no
// metadata kept), and the jobs and failures that keep the bytes as handed in.
#include "core/media/upload_transport/media_upload_preflight.h"

#include "tests/core/media/upload_transport/test_pictures.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

MediaUploadJob pictureJob(const QString& fileName, const QString& mimeType, const QByteArray& bytes,
    MediaUploadMode mode = MediaUploadMode::autoOptimize, MediaUploadKind kind = MediaUploadKind::image)
{
    return MediaUploadJob::queued(u"job-"_s + fileName, u"!room:localhost"_s, kind, fileName, mimeType,
        bytes.size(), QDateTime::currentDateTimeUtc(), 4032, 3024, std::nullopt, std::nullopt, mode);
}

struct ReencodeCase {
    const char* name;
    std::function<QByteArray()> bytes;
    const char* mimeType;
    MediaUploadMode mode;
    QSize stored;         // pixel size of the JPEG made
    bool redAtTopLeft;    // false: the red quarter was turned to the top right
    const char* fileName;
    const char* jpegName;
};

void PrintTo(const ReencodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreflightReencodes : public ::testing::TestWithParam<ReencodeCase> {};

TEST_P(PreflightReencodes, ToAJpegOfBoundedSizeWithoutMetadata)
{
    const ReencodeCase& c = GetParam();
    const QByteArray original = c.bytes();
    const MediaUploadJob job = pictureJob(QString::fromUtf8(c.fileName), QString::fromUtf8(c.mimeType), original,
        c.mode);
    ASSERT_TRUE(MediaUploadPreflight::recompresses(job));

    const MediaPreflightResult result = runTask(MediaUploadPreflight().prepare(job, original), std::chrono::seconds(60));

    ASSERT_TRUE(result.bytes.startsWith("\xff\xd8")) << "not a JPEG";
    EXPECT_NE(result.bytes, original);
    // The job's own sizes stay: they are the display size the sender chose.
    EXPECT_EQ(result.metadata, (MediaPreflightMetadata{u"image/jpeg"_s, result.bytes.size(), 4032, 3024,
        QString::fromUtf8(c.jpegName)}));
    const QImage stored = decodeStored(result.bytes);
    EXPECT_EQ(stored.size(), c.stored);
    const int margin = 8;
    EXPECT_EQ(isReddish(stored.pixel(margin, margin)), c.redAtTopLeft);
    EXPECT_EQ(isReddish(stored.pixel(stored.width() - margin, margin)), !c.redAtTopLeft);
    // Nothing of the source's metadata: no EXIF segment, no comment.
    EXPECT_FALSE(result.bytes.contains("Exif"));
    EXPECT_FALSE(result.bytes.contains("taken at home"));
}

INSTANTIATE_TEST_SUITE_P(Table, PreflightReencodes, ::testing::Values(
    ReencodeCase{"landscape JPEG: shorter side down to 1920",
        [] { return encodeWithQt(markedPicture(4000, 3000), "jpeg", 90, u"taken at home"_s); }, "image/jpeg",
        MediaUploadMode::autoOptimize, QSize(2560, 1920), true, "IMG_1.jpeg", "IMG_1.jpg"},
    ReencodeCase{"portrait JPEG under image/jpg, always optimise",
        [] { return encodeWithQt(markedPicture(2400, 3200), "jpeg", 90); }, "image/jpg",
        MediaUploadMode::alwaysOptimize, QSize(1920, 2560), true, "portrait.JPG", "portrait.JPG"},
    ReencodeCase{"small JPEG is never enlarged",
        [] { return encodeWithQt(markedPicture(640, 480), "jpeg", 95); }, "IMAGE/JPEG",
        MediaUploadMode::autoOptimize, QSize(640, 480), true, "small", "small.jpg"},
    ReencodeCase{"JPEG turned by its orientation tag (rotate 90° clockwise), the tag dropped",
        [] { return withExifOrientation(encodeWithQt(markedPicture(400, 300), "jpeg", 95, u"taken at home"_s), 6); },
        "image/jpeg", MediaUploadMode::autoOptimize, QSize(300, 400), false, "turned.jpg", "turned.jpg"},
    ReencodeCase{"a tiny JPEG at low quality grows and is still used",
        [] { return encodeWithQt(markedPicture(64, 48), "jpeg", 5); }, "image/jpeg",
        MediaUploadMode::autoOptimize, QSize(64, 48), true, "tiny.jpg", "tiny.jpg"},
    ReencodeCase{"HEIC decoded with libheif and brought down",
        [] { return encodeHeic(markedPicture(3200, 2400)); }, "image/heic",
        MediaUploadMode::autoOptimize, QSize(2560, 1920), true, "IMG_0001.HEIC", "IMG_0001.jpg"},
    ReencodeCase{"HEIC turned by its rotation box (rotate 90° clockwise)",
        [] { return encodeHeic(markedPicture(400, 300), heif_orientation_rotate_90_cw); }, "image/heic",
        MediaUploadMode::autoOptimize, QSize(300, 400), false, "turned.heic", "turned.jpg"},
    ReencodeCase{"HEIF in capitals, portrait",
        [] { return encodeHeic(markedPicture(600, 800)); }, "Image/HEIF",
        MediaUploadMode::alwaysOptimize, QSize(600, 800), true, "shot.heif", "shot.jpg"}));

struct KeepCase {
    const char* name;
    std::function<MediaUploadJob(const QByteArray&)> job;
    std::function<QByteArray()> bytes;
    MediaUploadPreflight preflight;
};

void PrintTo(const KeepCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreflightKeeps : public ::testing::TestWithParam<KeepCase> {};

TEST_P(PreflightKeeps, TheBytesAndTheJobsDescription)
{
    const KeepCase& c = GetParam();
    const QByteArray original = c.bytes();
    const MediaUploadJob job = c.job(original);

    const MediaPreflightResult result = runTask(c.preflight.prepare(job, original), std::chrono::seconds(60));

    EXPECT_EQ(result.bytes, original);
    EXPECT_EQ(result.metadata, (MediaPreflightMetadata{job.mimeType, original.size(), job.width, job.height, {}}));
}

const auto jpegBytes = [] { return encodeWithQt(markedPicture(3000, 2000), "jpeg", 90); };

INSTANTIATE_TEST_SUITE_P(Table, PreflightKeeps, ::testing::Values(
    KeepCase{"HEIC in original mode",
        [](const QByteArray& b) { return pictureJob(u"IMG.HEIC"_s, u"image/heic"_s, b, MediaUploadMode::original); },
        [] { return encodeHeic(markedPicture(2400, 2000)); }, MediaUploadPreflight()},
    KeepCase{"JPEG in original mode",
        [](const QByteArray& b) { return pictureJob(u"a.jpg"_s, u"image/jpeg"_s, b, MediaUploadMode::original); },
        jpegBytes, MediaUploadPreflight()},
    KeepCase{"PNG is never re-encoded",
        [](const QByteArray& b) { return pictureJob(u"a.png"_s, u"image/png"_s, b); },
        [] { return encodeWithQt(markedPicture(3000, 2000), "png"); }, MediaUploadPreflight()},
    KeepCase{"a JPEG sent as a file",
        [](const QByteArray& b) {
            return pictureJob(u"a.jpg"_s, u"image/jpeg"_s, b, MediaUploadMode::autoOptimize, MediaUploadKind::file);
        },
        jpegBytes, MediaUploadPreflight()},
    KeepCase{"bytes that are no picture under a JPEG type",
        [](const QByteArray& b) { return pictureJob(u"broken.jpg"_s, u"image/jpeg"_s, b); },
        [] { return QByteArray("\xff\xd8 not really a picture", 24); }, MediaUploadPreflight()},
    KeepCase{"a JPEG claiming 20000 × 20000 pixels is not decoded (over the allocation limit)",
        [](const QByteArray& b) { return pictureJob(u"huge.jpg"_s, u"image/jpeg"_s, b); },
        [] { return withClaimedSize(encodeWithQt(markedPicture(64, 64), "jpeg", 90), 20000, 20000); },
        MediaUploadPreflight()},
    KeepCase{"a HEIC type on JPEG bytes",
        [](const QByteArray& b) { return pictureJob(u"odd.heic"_s, u"image/heic"_s, b); },
        jpegBytes, MediaUploadPreflight()},
    KeepCase{"a recompression that gives nothing",
        [](const QByteArray& b) { return pictureJob(u"a.jpg"_s, u"image/jpeg"_s, b); }, jpegBytes,
        MediaUploadPreflight([](QByteArray, QString) { return MediaImageOptimization::skipped(u"encoderReturnedEmpty"_s); })},
    KeepCase{"a recompression that gives empty bytes",
        [](const QByteArray& b) { return pictureJob(u"a.jpg"_s, u"image/jpeg"_s, b); }, jpegBytes,
        MediaUploadPreflight([](QByteArray, QString) { return MediaImageOptimization::optimized({}); })},
    KeepCase{"a recompression that throws",
        [](const QByteArray& b) { return pictureJob(u"a.jpg"_s, u"image/jpeg"_s, b); }, jpegBytes,
        MediaUploadPreflight([](QByteArray, QString) -> MediaImageOptimization {
            throw std::logic_error("no image compression on this platform");
        })}));

struct NameCase {
    const char* name;
    const char* jpeg;
};

class JpegFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(JpegFileName, EndsInJpg)
{
    EXPECT_EQ(MediaUploadPreflight::jpegFileName(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().jpeg));
}

INSTANTIATE_TEST_SUITE_P(Table, JpegFileName, ::testing::Values(NameCase{"IMG_0001.HEIC", "IMG_0001.jpg"},
    NameCase{"photo.jpeg", "photo.jpg"}, NameCase{"Photo.JPG", "Photo.JPG"}, NameCase{"ảnh.bãi.biển.heif", "ảnh.bãi.biển.jpg"},
    NameCase{"noextension", "noextension.jpg"}, NameCase{".hidden", ".hidden.jpg"}, NameCase{"", ".jpg"}));

} // namespace
} // namespace zv::test
