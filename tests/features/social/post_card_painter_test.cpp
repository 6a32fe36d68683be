#include "features/social/widgets/feed_pictures.h"
#include "features/social/widgets/post_card_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

PostDto cardPost(const QString& content, int pictures = 0)
{
    PostDto value;
    value.id = u"$post"_s;
    value.content = content;
    value.author.id = u"@lan:example.org"_s;
    value.author.matrixId = u"@lan:example.org"_s;
    value.author.displayName = u"Lan Phạm"_s;
    for (int i = 0; i < pictures; ++i)
        value.mediaUrls << u"mxc://example.org/pic"_s + QString::number(i);
    value.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL);
    return value;
}

QByteArray solidJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3B, 0x82, 0xF6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

struct NameCase
{
    std::optional<QString> displayName;
    const char* matrixId;
    const char* shown;
};

class CardAuthorName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CardAuthorName, ShowsAShowableNameElseTheLocalPart)
{
    PostAuthorDto author;
    author.matrixId = QString::fromUtf8(GetParam().matrixId);
    author.displayName = GetParam().displayName;
    EXPECT_EQ(PlainPostCardPainter::authorName(author), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Table, CardAuthorName, ::testing::Values(
    NameCase{u"  Lan Phạm "_s, "@lan:example.org", "Lan Phạm"},
    NameCase{u"@lan:example.org"_s, "@lan:example.org", "lan"},
    NameCase{std::nullopt, "@minh:example.org", "minh"},
    NameCase{std::nullopt, "", "Thành viên"}));

TEST(PlainPostCard, CountsAndMorePictures)
{
    PostDto value = cardPost(u"x"_s, 3);
    EXPECT_EQ(PlainPostCardPainter::countsText(value), QString());
    EXPECT_EQ(PlainPostCardPainter::morePicturesText(value), u"+2"_s);
    value.likesCount = 12;
    value.commentsCount = 3;
    value.sharesCount = 1;
    value.isLiked = true;
    value.userReaction = u"LOVE"_s;
    EXPECT_EQ(PlainPostCardPainter::countsText(value), u"❤️ 12  ·  3 bình luận  ·  1 lượt chia sẻ"_s);
    EXPECT_EQ(PlainPostCardPainter::morePicturesText(cardPost(u"x"_s, 1)), QString());
}

TEST(PlainPostCard, HeightIsCachedPerRevisionAndLongTextIsCut)
{
    PlainPostCardPainter painter(nullptr, nullptr);
    const PostDto shortPost = cardPost(u"Chào cả nhà"_s);
    const int shortHeight = painter.heightFor(shortPost, 1, 600);
    EXPECT_EQ(painter.heightFor(shortPost, 1, 600), shortHeight);
    EXPECT_EQ(painter.layoutsBuilt(), 1) << "the same revision at the same width is not laid out again";

    QString many;
    for (int i = 0; i < 60; ++i)
        many += u"Dòng số "_s + QString::number(i) + u'\n';
    QString twenty;
    for (int i = 0; i < 20; ++i)
        twenty += u"Dòng số "_s + QString::number(i) + u'\n';
    const int cutHeight = painter.heightFor(cardPost(many), 2, 600);
    EXPECT_GT(cutHeight, shortHeight);
    EXPECT_EQ(painter.heightFor(cardPost(twenty), 3, 600), cutHeight) << "past the line limit the card stops growing";

    const int withPicture = painter.heightFor(cardPost(u"Chào cả nhà"_s, 2), 4, 600);
    EXPECT_GT(withPicture, shortHeight + 200);
    const QRect box = painter.pictureRect(QRect(0, 0, 600, withPicture), cardPost(u"Chào cả nhà"_s, 2), 4);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_LE(box.width(), PlainPostCardPainter::kMaxWidth);
}

TEST(PlainPostCard, PaintsWithoutPicturesOrAvatars)
{
    PlainPostCardPainter painter(nullptr, nullptr);
    PostDto value = cardPost(u"Xin chào"_s, 2);
    const int height = painter.heightFor(value, 1, 500);
    QImage canvas(500, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter on(&canvas);
    const AppThemeData theme = AppTheme::light();
    painter.paint(on, QRect(0, 0, 500, height), value, 1, {.theme = theme, .nowMs = 1'700'000'060'000LL});
    on.end();
    EXPECT_NE(canvas.pixel(250, 10), QColor(Qt::transparent).rgba()) << "the card's surface is drawn";
}

TEST(FeedPictures, OnlyMxcAndHttpUrlsAreFetched)
{
    int fetched = 0;
    FeedPictures pictures([&fetched](QString) -> QCoro::Task<std::optional<QByteArray>> {
        ++fetched;
        co_return std::nullopt;
    });
    for (const QString& url : {u"/etc/passwd"_s, u"file:///tmp/a.jpg"_s, u"mxc://"_s, u"javascript:alert(1)"_s,
                               u"C:\\pics\\a.jpg"_s}) {
        EXPECT_FALSE(FeedPictures::isFetchable(url)) << url.toStdString();
        EXPECT_FALSE(pictures.picture(url, QSize(100, 60)));
        EXPECT_TRUE(pictures.hasFailed(url, QSize(100, 60)));
    }
    EXPECT_EQ(fetched, 0);
    EXPECT_TRUE(FeedPictures::isFetchable(u"mxc://example.org/abc"_s));
    EXPECT_TRUE(FeedPictures::isFetchable(u"https://example.org/_matrix/media/v3/download/example.org/abc"_s));
}

TEST(FeedPictures, DecodesOnceAtTheBoxSizeAndRemembersFailures)
{
    const QByteArray bytes = solidJpeg(QSize(1600, 1200));
    int fetched = 0;
    FeedPictures pictures([&fetched, bytes](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        ++fetched;
        if (url.endsWith(u"broken"_s))
            co_return QByteArray("not a picture");
        co_return bytes;
    });
    QSignalSpy ready(&pictures, &FeedPictures::pictureReady);
    const QSize box(640, 400);
    EXPECT_FALSE(pictures.picture(u"mxc://example.org/a"_s, box));
    EXPECT_FALSE(pictures.picture(u"mxc://example.org/a"_s, box)) << "asked once while it loads";
    EXPECT_FALSE(pictures.picture(u"mxc://example.org/broken"_s, box));
    ASSERT_TRUE(QTest::qWaitFor([&ready] { return ready.count() == 2; }, 5000));
    const std::optional<QImage> image = pictures.picture(u"mxc://example.org/a"_s, box);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), box);
    EXPECT_TRUE(pictures.hasFailed(u"mxc://example.org/broken"_s, box));
    EXPECT_FALSE(pictures.picture(u"mxc://example.org/broken"_s, box));
    EXPECT_EQ(fetched, 2);
}

} // namespace
} // namespace zv
