#include "features/sample_media/sample_media_screens.h"
#include "features/sample_media/sample_picture_view.h"
#include "features/sample_media/sample_pictures.h"

#include "tests/features/discover/shell_screen_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

const SampleMediaSettings kSettings{u"pictures.example.net"_s, u"example.com"_s};

class SampleMediaTest : public ::testing::Test
{
protected:
    // Pictures made here instead of fetched: a gradient of the requested size when the path names one.
    SamplePictureLoader loader()
    {
        return [this](QUrl url) -> QCoro::Task<std::optional<QImage>> {
            requested.append(url);
            const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
            const int w = parts.value(0).toInt();
            const int h = parts.size() > 1 ? parts[1].toInt() : w;
            QImage image(w / 4, h / 4, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, QColor(0x25, 0x63, 0xEB));
            gradient.setColorAt(1, QColor(0xF5, 0x9E, 0x0B));
            painter.fillRect(image.rect(), gradient);
            co_return image;
        };
    }

    WorkspaceEnvironment env;
    std::unique_ptr<platform::router::Router> router = test::screenRouter(u"/discover"_s);
    QList<QUrl> requested;
};

TEST(SampleMediaSettings, PicturesComeFromTheConfiguredHostOnly)
{
    EXPECT_EQ(kSettings.pictureUrl(u"/800/1200"_s), QUrl(u"https://pictures.example.net/800/1200"_s));
    const SampleMediaSettings noHost{QString(), u"example.com"_s};
    EXPECT_TRUE(noHost.pictureUrl(u"/50"_s).isEmpty());
    EXPECT_EQ(kSettings.sampleArticleUrl(), u"https://example.com/article/12345"_s);
}

TEST_F(SampleMediaTest, ViewerShowsThePictureAndShareOpensThePickerAboveIt)
{
    router->push(u"/media/view"_s);
    MediaViewerScreen viewer(router.get(), kSettings, loader());
    test::settle();
    EXPECT_EQ(requested, QList<QUrl>{QUrl(u"https://pictures.example.net/800/1200"_s)});
    EXPECT_TRUE(viewer.picture()->isLoaded());
    EXPECT_EQ(viewer.picture()->objectName(), u"media_hero"_s);
    EXPECT_EQ(viewer.captionLabel()->text(), MediaViewerScreen::caption());
    EXPECT_TRUE(viewer.captionLabel()->text().startsWith(u"Shared by "_s));
    EXPECT_TRUE(viewer.captionLabel()->text().endsWith(u" • Today 12:30 PM"_s));

    viewer.downloadButton()->click();
    viewer.moreButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, u"/media/view"_s}));
    viewer.shareButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, u"/media/view"_s, u"/media/share"_s}));
}

TEST_F(SampleMediaTest, PictureThatFailsToLoadKeepsTheSpinner)
{
    SamplePictureView view(kSettings.pictureUrl(u"/50"_s), SamplePictureView::Fit::circle,
                           [](QUrl) -> QCoro::Task<std::optional<QImage>> { co_return std::nullopt; }, Qt::white);
    test::settle();
    EXPECT_FALSE(view.isLoaded());
}

TEST_F(SampleMediaTest, ShareCountsSelectedRowsAndSendReturnsToTheViewer)
{
    router->push(u"/media/view"_s);
    router->push(u"/media/share"_s);
    MediaShareScreen share(router.get(), kSettings, loader());
    EXPECT_EQ(share.sendButton()->text(), u"Gửi (0)"_s);
    EXPECT_FALSE(share.sendButton()->isEnabled());
    EXPECT_EQ(share.row(0)->text(), u"Friend 1"_s);
    EXPECT_EQ(share.row(19)->text(), u"Friend 20"_s);
    EXPECT_EQ(share.row(20), nullptr);

    for (int row : {0, 2, 19})
        share.row(row)->click();
    EXPECT_EQ(share.sendButton()->text(), u"Gửi (3)"_s);
    EXPECT_TRUE(share.sendButton()->isEnabled());
    EXPECT_TRUE(share.rowShowsSelection(2));
    EXPECT_FALSE(share.rowShowsSelection(1));

    share.row(2)->click();
    EXPECT_EQ(share.sendButton()->text(), u"Gửi (2)"_s);
    EXPECT_EQ(share.selected(), (QList<int>{0, 19}));
    EXPECT_FALSE(share.rowShowsSelection(2));

    QTest::keyClicks(share.searchField(), u"Friend 3"_s);
    EXPECT_EQ(share.selected(), (QList<int>{0, 19})); // typing filters nothing

    share.sendButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router), (QStringList{u"/discover"_s, u"/media/view"_s}));
}

TEST_F(SampleMediaTest, DisabledSendDoesNotClose)
{
    router->push(u"/media/share"_s);
    MediaShareScreen share(router.get(), kSettings, loader());
    share.sendButton()->click();
    test::settle();
    EXPECT_EQ(test::stackOf(*router).size(), 2);
}

struct LinkCase
{
    const char* name;
    QString url;
    QString shown;
    bool elided;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkPreview : public SampleMediaTest, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(LinkPreview, ShowsTheAddressOnOneLine)
{
    LinkPreviewScreen preview(GetParam().url, kSettings, loader());
    preview.resize(400, 800);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    test::settle();
    EXPECT_EQ(preview.shownUrl(), GetParam().shown);
    EXPECT_EQ(preview.urlLabel()->text(), GetParam().shown);
    EXPECT_EQ(preview.urlLine().endsWith(u'…'), GetParam().elided) << preview.urlLine().toStdString();
    EXPECT_EQ(preview.openButton()->text(), u"Mở liên kết"_s);
    EXPECT_TRUE(requested.contains(QUrl(u"https://pictures.example.net/800/450"_s)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkPreview,
    ::testing::Values(LinkCase{"NoUrlShowsTheSampleArticle", QString(), u"https://example.com/article/12345"_s, false},
                      LinkCase{"ShortUrl", u"https://a.vn/x"_s, u"https://a.vn/x"_s, false},
                      LinkCase{"LongUrlIsCut", u"https://news.example.org/"_s + QString(200, u'a'),
                               u"https://news.example.org/"_s + QString(200, u'a'), true}),
    [](const auto& info) { return std::string(info.param.name); });

class SampleMediaScreenshot : public SampleMediaTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(SampleMediaScreenshot, ViewerShareAndLinkPreview)
{
    env.setThemeMode(GetParam());
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    router->push(u"/media/view"_s);
    MediaViewerScreen viewer(router.get(), kSettings, loader());
    viewer.resize(420, 760);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_TRUE(test::shoot(viewer, u"media_viewer_"_s + mode));

    MediaShareScreen share(router.get(), kSettings, loader());
    share.resize(420, 760);
    share.show();
    share.row(1)->click();
    share.row(3)->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&share));
    EXPECT_TRUE(test::shoot(share, u"media_share_"_s + mode));

    LinkPreviewScreen preview(QString(), kSettings, loader());
    preview.resize(420, 760);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_TRUE(test::shoot(preview, u"link_preview_"_s + mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, SampleMediaScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv
