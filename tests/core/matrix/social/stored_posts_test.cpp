#include "core/matrix/social/stored_posts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv;

namespace {

const MicroDateTime kNow = *MicroDateTime::fromIso8601String(u"2026-12-28T10:00:00.000Z"_s);

TEST(StoredPostLists, SkipWhatDoesNotReadAndRenameTheOlderBrandWords)
{
    const json stored = json::parse(R"([
        {"id": "p1", "content": "Vanu Team chào VanuLife và Vanu Chat", "hashtags": ["VanuLife", "Vanu"],
         "author": {"id": "@t:x", "displayName": "Vanu Team"}},
        "not a post",
        {"id": "p2", "likesCount": "many"},
        {"id": "p3", "content": "Vanu Social · ZidiRera"}])");
    const std::vector<PostDto> posts = postsFromRawList(stored, kNow);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].content, u"Ban Quản Trị QVR chào QVRLife và i-Zentrivo"_s);
    EXPECT_EQ(posts[0].hashtags, (QStringList{u"QVRLife"_s, u"QVR"_s}));
    EXPECT_EQ(posts[0].author.displayName, u"Ban Quản Trị QVR"_s);
    EXPECT_EQ(posts[1].id, u"p3"_s);
    EXPECT_EQ(posts[1].content, u"i-Zentrivo@QVR · iZentrivo"_s);
    EXPECT_EQ(posts[1].createdAt, kNow);
    EXPECT_TRUE(postsFromRawList(json::object(), kNow).empty());
}

struct MediaCase
{
    const char* name;
    std::optional<QString> url;
    std::optional<QString> hint;
    bool video;
    bool document;
};

class MediaUrlTests : public ::testing::TestWithParam<MediaCase> {};

TEST_P(MediaUrlTests, TellVideosAndDocumentsFromPictures)
{
    const MediaCase& c = GetParam();
    EXPECT_EQ(isVideoMediaUrl(c.url, c.hint), c.video);
    EXPECT_EQ(isDocumentMediaUrl(c.url, c.hint), c.document);
}

INSTANTIATE_TEST_SUITE_P(Table, MediaUrlTests,
    ::testing::Values(MediaCase{"VideoExtension", u"https://x/clip.MP4"_s, std::nullopt, true, false},
        MediaCase{"ExtensionBeforeAQuery", u"https://x/clip.mp4?t=1"_s, std::nullopt, false, false},
        MediaCase{"VideoQueryMarker", u"mxc://x/abc?media_type=video"_s, std::nullopt, true, false},
        MediaCase{"VideoFragment", u"mxc://x/abc#video"_s, std::nullopt, true, false},
        MediaCase{"VideoHintWithoutUrl", std::nullopt, u"Video/MP4"_s, true, false},
        MediaCase{"Picture", u"mxc://x/photo.jpg"_s, u"image"_s, false, false},
        MediaCase{"DocumentHint", u"mxc://x/abc"_s, u"application/pdf"_s, false, true},
        MediaCase{"TextHint", u"mxc://x/abc"_s, u"text/plain"_s, false, true},
        MediaCase{"FileHint", u""_s, u"m.file"_s, false, true},
        MediaCase{"DocumentExtension", u"https://x/a.7z"_s, std::nullopt, false, true},
        MediaCase{"FileFragment", u"mxc://x/abc#file"_s, std::nullopt, false, true},
        MediaCase{"Empty", u""_s, std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
