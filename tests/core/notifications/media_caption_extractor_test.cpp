// Captions of media messages for bubbles, quotes and notifications.
#include "core/notifications/media_caption_extractor.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct CaptionCase
{
    const char* name;
    const char* content;
    const char* display; // null: none
    const char* line;    // null: none
};

void PrintTo(const CaptionCase& c, std::ostream* os)
{
    *os << c.name;
}

std::optional<QString> expectedOf(const char* text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

class MediaCaption : public ::testing::TestWithParam<CaptionCase>
{
};

TEST_P(MediaCaption, IsTheBodyUnlessItOnlyNamesTheFile)
{
    const nlohmann::json content = nlohmann::json::parse(GetParam().content);
    EXPECT_EQ(MediaCaptionExtractor::extractForDisplay(content), expectedOf(GetParam().display));
    EXPECT_EQ(MediaCaptionExtractor::extract(content), expectedOf(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Table, MediaCaption,
    ::testing::Values(
        CaptionCase{"fileNameBody", R"({"body":"IMG_2041.JPG"})", nullptr, nullptr},
        CaptionCase{"sameAsFileName", R"({"body":" IMG_2041.JPG ","filename":"IMG_2041.JPG"})", nullptr, nullptr},
        CaptionCase{"otherFileNameWithFile", R"({"body":"old.png","filename":"new.png"})", "old.png", "old.png"},
        CaptionCase{"movUpperCase", R"({"body":"CLIP.MOV"})", nullptr, nullptr},
        CaptionCase{"documentExtensions", R"({"body":"a.xls"})", nullptr, nullptr},
        CaptionCase{"unlistedExtension", R"({"body":"a.exe"})", "a.exe", "a.exe"},
        CaptionCase{"sentence", R"({"body":"  Ảnh buổi họp  "})", "Ảnh buổi họp", "Ảnh buổi họp"},
        CaptionCase{"lineBreaks", R"({"body":"hai\n    dòng \r\n ba"})", "hai\n    dòng \r\n ba", "hai dòng ba"},
        CaptionCase{"blankBody", R"({"body":"   "})", nullptr, nullptr},
        CaptionCase{"numberBody", R"({"body":5})", nullptr, nullptr},
        CaptionCase{"blankFileName", R"({"body":"x.png","filename":"  "})", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaCaptionLength, ALongCaptionIsCutAt120CharactersRightTrimmedWithAnEllipsis)
{
    const QString body = QString(119, u'a') + u" b"_s + QString(30, u'c');
    const nlohmann::json content = {{"body", body.toStdString()}};
    EXPECT_EQ(MediaCaptionExtractor::extract(content), QString(119, u'a') + u"…"_s);
    EXPECT_EQ(MediaCaptionExtractor::extractForDisplay(content), body);

    // A character outside the basic plane is not split at the cut.
    const QString emoji = QString(119, u'a') + u"😀"_s + u"tail"_s;
    EXPECT_EQ(MediaCaptionExtractor::extract({{"body", emoji.toStdString()}}), QString(119, u'a') + u"…"_s);
}

} // namespace
} // namespace zv
