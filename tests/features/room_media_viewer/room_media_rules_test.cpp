// What the room media viewer reads from a message and how it keeps its place when the room's media change.
#include "features/room_media_viewer/room_media_rules.h"

#include "tests/features/room_media_viewer/room_media_viewer_test_support.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

struct UnsupportedCase
{
    const char* name;
    MessageType type;
    std::optional<const char*> mimeType;
    std::optional<const char*> fileName;
    const char* body;
    bool unsupported;
};

class RoomMediaUnsupported : public ::testing::TestWithParam<UnsupportedCase> {};

TEST_P(RoomMediaUnsupported, FollowsTheTypeAndTheName)
{
    const UnsupportedCase& c = GetParam();
    TimelineMessage message;
    message.type = c.type;
    message.body = QString::fromUtf8(c.body);
    if (c.mimeType)
        message.mimetype = QString::fromUtf8(*c.mimeType);
    if (c.fileName)
        message.filename = QString::fromUtf8(*c.fileName);
    EXPECT_EQ(RoomMediaRules::isUnsupported(message), c.unsupported);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomMediaUnsupported, ::testing::Values(
    UnsupportedCase{"RawImageType", MessageType::image, "image/x-RAW", "DSC_0001.jpg", "DSC_0001.jpg", true},
    UnsupportedCase{"UnknownType", MessageType::video, "application/Unknown", "clip.mp4", "clip.mp4", true},
    UnsupportedCase{"BinInCapitals", MessageType::image, "image/png", "firmware.BIN", "firmware.BIN", true},
    UnsupportedCase{"RawBodyWithoutNameOrType", MessageType::file, std::nullopt, std::nullopt, "scan.raw", true},
    UnsupportedCase{"NameWinsOverBody", MessageType::image, std::nullopt, "photo.jpg", "scan.raw", false},
    UnsupportedCase{"PlainJpeg", MessageType::image, "image/jpeg", "raw_photo.jpg", "raw_photo.jpg", false},
    UnsupportedCase{"Mp4Video", MessageType::video, "video/mp4", "clip.mp4", "clip.mp4", false},
    UnsupportedCase{"BinInsideTheName", MessageType::image, "image/png", "notes.bin.png", "notes.bin.png", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase { const char* what; std::optional<qint64> bytes; const char* text; };
class RoomMediaSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RoomMediaSize, ReadsInKilobytesUpToOneMegabyte)
{
    EXPECT_EQ(RoomMediaRules::sizeText(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, RoomMediaSize, ::testing::Values(
    SizeCase{"OneMebibyte", 1048576, "1024.0 KB"}, SizeCase{"JustAbove", 1048577, "1.00 MB"},
    SizeCase{"OneAndAHalfKibibytes", 1536, "1.5 KB"}, SizeCase{"Zero", 0, "Không rõ"}, SizeCase{"Negative", -5, "Không rõ"},
    SizeCase{"Absent", std::nullopt, "Không rõ"}, SizeCase{"FiveGibibytes", 5LL * 1024 * 1024 * 1024, "5120.00 MB"}),
    CaseName());

std::vector<TimelineMessage> listOf(const QStringList& ids)
{
    std::vector<TimelineMessage> items;
    for (const QString& id : ids)
        items.push_back(picture(id));
    return items;
}

struct FollowCase
{
    const char* name;
    QStringList items;
    const char* shown;
    int previousIndex;
    int expected;
};

class RoomMediaFollow : public ::testing::TestWithParam<FollowCase> {};

TEST_P(RoomMediaFollow, KeepsTheShownItemAndClampsOnlyWhenItLeft)
{
    const FollowCase& c = GetParam();
    EXPECT_EQ(RoomMediaRules::followShownItem(listOf(c.items), QString::fromUtf8(c.shown), c.previousIndex), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomMediaFollow, ::testing::Values(
    FollowCase{"Unchanged", {u"$a"_s, u"$b"_s, u"$c"_s}, "$b", 1, 1},
    FollowCase{"TwoArrivedInFront", {u"$n1"_s, u"$n2"_s, u"$a"_s, u"$b"_s, u"$c"_s}, "$b", 1, 3},
    FollowCase{"OneLeftInFront", {u"$b"_s, u"$c"_s}, "$b", 1, 0},
    FollowCase{"OlderPageAppendedBehind", {u"$a"_s, u"$b"_s, u"$c"_s, u"$d"_s}, "$c", 2, 2},
    FollowCase{"ShownLeftKeepsThePosition", {u"$a"_s, u"$c"_s, u"$d"_s}, "$b", 1, 1},
    FollowCase{"ShownLeftFromTheEnd", {u"$a"_s, u"$b"_s}, "$c", 2, 1},
    FollowCase{"EmptyList", {}, "$a", 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct RunnableCase { const char* what; std::optional<const char*> mimeType; bool runnable; };
class RoomMediaRunnable : public ::testing::TestWithParam<RunnableCase> {};

TEST_P(RoomMediaRunnable, ProgramsScriptsAndDesktopEntriesAreNotOpened)
{
    std::optional<QString> mime;
    if (GetParam().mimeType)
        mime = QString::fromUtf8(*GetParam().mimeType);
    EXPECT_EQ(RoomMediaRules::isRunnable(QString::fromUtf8(GetParam().what), mime), GetParam().runnable);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomMediaRunnable, ::testing::Values(
    RunnableCase{"launcher.desktop", "image/x-raw", true}, RunnableCase{"setup.EXE", std::nullopt, true},
    RunnableCase{"install.sh", "application/octet-stream", true}, RunnableCase{"run", std::nullopt, true},
    RunnableCase{"photo.", std::nullopt, true}, RunnableCase{"firmware.bin", std::nullopt, true},
    RunnableCase{"scan.raw", "application/x-executable", true}, RunnableCase{"scan.raw", std::nullopt, false}, RunnableCase{"photo.raw", "image/x-raw", false},
    RunnableCase{"DSC_0001.CR2", "image/x-canon-cr2", false}),
    [](const auto& info) { return CaseName()(info) + (info.param.mimeType ? "_typed" : ""); });

TEST(RoomMediaStrip, CentresTheThumbnailWithinTheStripsExtent)
{
    EXPECT_EQ(RoomMediaRules::stripOffsetFor(0, 800, 5000), 0);
    EXPECT_EQ(RoomMediaRules::stripOffsetFor(20, 400, 5000), 20 * 56 - 200 + 28);
    EXPECT_EQ(RoomMediaRules::stripOffsetFor(1999, 800, 1000), 1000);
    EXPECT_EQ(RoomMediaRules::stripOffsetFor(3, 800, 0), 0);
}

TEST(RoomMediaNames, ActionsNameAFileWithoutNameByItsKind)
{
    TimelineMessage video = mediaMessage(u"$v"_s, MessageType::video, {}, std::nullopt);
    video.filename.reset();
    TimelineMessage image = mediaMessage(u"$i"_s, MessageType::image, {}, std::nullopt);
    image.filename.reset();
    EXPECT_EQ(RoomMediaRules::shareFileName(video), u"video.mp4"_s);
    EXPECT_EQ(RoomMediaRules::shareMimeType(video), u"video/mp4"_s);
    EXPECT_EQ(RoomMediaRules::downloadFileName(video), u"video_$v.mp4"_s);
    EXPECT_EQ(RoomMediaRules::shareFileName(image), u"image.jpg"_s);
    EXPECT_EQ(RoomMediaRules::shareMimeType(image), u"image/jpeg"_s);
    EXPECT_EQ(RoomMediaRules::downloadFileName(image), u"image_$i.jpg"_s);
    EXPECT_EQ(RoomMediaRules::mediaKindText(video), u"Video"_s);
    EXPECT_EQ(RoomMediaRules::mediaKindText(image), u"Hình ảnh"_s);
    image.mediaWidth.reset();
    EXPECT_EQ(RoomMediaRules::dimensionsText(image), u"Không rõ"_s);
    EXPECT_EQ(RoomMediaRules::dimensionsText(video), u"1600 × 1067"_s);
}

} // namespace
} // namespace zv::test
