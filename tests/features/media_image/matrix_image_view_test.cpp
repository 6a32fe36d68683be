// The picture view of an image message: a picture met before paints in the view's first frame, a late answer for
// an earlier event never replaces the newer picture, bytes found only in the media cache's memory, where the
// picture comes from when the room service has none (only the homeserver's own media is fetched), what a tap
// does, and the picture bubbles of a conversation drawn through the view (saved in both themes).
#include "features/media_image/image_bubble_view.h"
#include "features/media_image/image_bytes_cache.h"
#include "core/media/image_decoding.h"
#include "features/media_image/matrix_image_view.h"
#include "features/media_image/room_media_viewer.h"
#include "features/media_image/vanu_image_viewer_dialog.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "tests/features/media_image/image_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

const QColor kRed(0xE5, 0x39, 0x35);
const QColor kBlue(0x1E, 0x88, 0xE5);

QString shotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + u'/' + name + u".png"_s;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// The colour at the middle of the view's box when it paints now.
QColor paintedMiddle(const MatrixImageView& view)
{
    const QSizeF box = view.displaySize();
    QImage canvas(box.toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    view.paint(painter, QRectF(QPointF(0, 0), box), AppTheme::light());
    painter.end();
    return canvas.pixelColor(canvas.width() / 2, canvas.height() / 2);
}

class PictureView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
    }

    void SetUp() override
    {
        source = std::make_shared<ScriptedImageSource>();
        ImageMediaSource::install(source);
        ImageBytesCache::instance().clear();
        DecodedImageCache::instance().clear();
        LocalMediaCacheService::instance().resetMemoryCache();
        previousOpener = RoomMediaViewer::setOpener({});
    }

    void TearDown() override
    {
        ImageMediaSource::install(nullptr);
        RoomMediaViewer::setOpener(previousOpener);
    }

    static bool showsPicture(const MatrixImageView& view)
    {
        return waitUntil([&] { return !view.picture().isNull(); }, 10s);
    }

    std::shared_ptr<ScriptedImageSource> source;
    RoomMediaViewer::Opener previousOpener;
};

TEST_F(PictureView, APictureMetBeforePaintsInTheFirstFrameOfANewView)
{
    source->ready[u"$a"_s] = encodedPicture({400, 300}, kRed, "JPEG");
    {
        MatrixImageView first(u"!room:hs"_s, pictureMessage(u"$a"_s));
        ASSERT_TRUE(showsPicture(first));
    }
    MatrixImageView again(u"!room:hs"_s, pictureMessage(u"$a"_s));
    EXPECT_EQ(again.shown(), MatrixImageView::Shown::picture);
    EXPECT_FALSE(again.picture().isNull());
    EXPECT_TRUE(near(paintedMiddle(again), kRed));
    EXPECT_EQ(source->requested, QStringList{u"$a"_s});
}

TEST_F(PictureView, ALateAnswerForAnEarlierEventNeverReplacesTheNewerPicture)
{
    MatrixImageView view(u"!room:hs"_s, pictureMessage(u"$old"_s));
    EXPECT_EQ(view.shown(), MatrixImageView::Shown::loading);
    source->ready[u"$new"_s] = encodedPicture({400, 300}, kBlue);
    view.setMessage(pictureMessage(u"$new"_s));
    ASSERT_TRUE(showsPicture(view));

    const QByteArray late = encodedPicture({400, 300}, kRed);
    ASSERT_TRUE(source->answer(u"$old"_s, late));
    QTest::qWait(200);
    EXPECT_TRUE(near(paintedMiddle(view), kBlue));
    EXPECT_EQ(view.message().eventId, u"$new"_s);
    // The late bytes still went into the picture cache, under the event they were asked for.
    EXPECT_EQ(ImageBytesCache::instance().get(ImageBytesCache::staticKey(u"$old"_s)), std::optional<QByteArray>(late));
}

TEST_F(PictureView, TheMessagesThumbnailPaintsFirstAndTheWholePictureReplacesIt)
{
    source->thumbnails[u"$big"_s] = encodedPicture({400, 300}, kBlue, "JPEG");
    MatrixImageView view(u"!room:hs"_s, pictureMessage(u"$big"_s));
    ASSERT_TRUE(showsPicture(view));
    // The whole picture is still asked for, and has not come yet.
    EXPECT_EQ(source->requested, QStringList{u"$big"_s});
    EXPECT_EQ(view.shown(), MatrixImageView::Shown::loading);
    EXPECT_TRUE(near(paintedMiddle(view), kBlue));

    ASSERT_TRUE(source->answer(u"$big"_s, encodedPicture({1600, 1200}, kRed, "JPEG")));
    ASSERT_TRUE(waitUntil([&] { return near(paintedMiddle(view), kRed); }, 10s));
    EXPECT_EQ(view.shown(), MatrixImageView::Shown::picture);
    EXPECT_GT(view.picture().width(), 400);
}

TEST_F(PictureView, BytesOnlyInTheMediaCacheMemoryShowAtOnceAndAreKeptOnceALoadRuns)
{
    const QByteArray bytes = encodedPicture({300, 300}, kBlue);
    runTask(LocalMediaCacheService::instance().saveMediaBytes(u"$mem"_s, bytes), 20s);
    ASSERT_TRUE(LocalMediaCacheService::instance().getMemoryMedia(u"$mem"_s));

    MatrixImageView view(u"!room:hs"_s, pictureMessage(u"$mem"_s, 300, 300));
    EXPECT_EQ(view.shown(), MatrixImageView::Shown::picture);
    EXPECT_EQ(view.bytes(), std::optional<QByteArray>(bytes));
    EXPECT_TRUE(source->requested.isEmpty());
    EXPECT_FALSE(ImageBytesCache::instance().get(ImageBytesCache::staticKey(u"$mem"_s)));

    view.loadImage();
    EXPECT_EQ(ImageBytesCache::instance().get(ImageBytesCache::staticKey(u"$mem"_s)), std::optional<QByteArray>(bytes));
    EXPECT_TRUE(source->requested.isEmpty());
}

struct FallbackCase
{
    const char* name;
    bool roomService;
    QString mediaUrl;
    bool homeserverHasIt;
    MatrixImageView::Shown shown;
    bool drawsPicture;
    bool failed;
    QStringList fetched;
};

class WhenTheRoomServiceHasNoBytes : public PictureView, public ::testing::WithParamInterface<FallbackCase>
{
};

TEST_P(WhenTheRoomServiceHasNoBytes, OnlyTheHomeserversOwnMediaIsFetched)
{
    const FallbackCase& c = GetParam();
    source->roomService = c.roomService;
    source->ready[u"$f"_s] = std::nullopt;
    if (c.homeserverHasIt)
        source->homeserverMedia[u"mxc://hs.example/abc"_s] = encodedPicture({400, 300}, kBlue);

    MatrixImageView view({}, pictureMessage(u"$f"_s, 400, 300, c.mediaUrl));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }, 10s));
    if (c.drawsPicture)
        ASSERT_TRUE(showsPicture(view));
    else
        QTest::qWait(100);
    EXPECT_EQ(view.shown(), c.shown);
    EXPECT_EQ(view.networkFailed(), c.failed);
    EXPECT_EQ(source->fetched, c.fetched);
    if (c.drawsPicture)
        EXPECT_TRUE(near(paintedMiddle(view), kBlue));
}

INSTANTIATE_TEST_SUITE_P(Table, WhenTheRoomServiceHasNoBytes, ::testing::Values(
    FallbackCase{"mxcWithoutRoomService", false, u"mxc://hs.example/abc"_s, true, MatrixImageView::Shown::reload, false,
                 false, {}},
    FallbackCase{"mxcThroughTheRoomService", true, u"mxc://hs.example/abc"_s, true, MatrixImageView::Shown::network,
                 true, false, {u"mxc://hs.example/abc"_s}},
    FallbackCase{"homeserverAddress", true, u"https://hs.example/_matrix/media/r0/download/hs.example/abc"_s, true,
                 MatrixImageView::Shown::network, true, false, {u"mxc://hs.example/abc"_s}},
    FallbackCase{"homeserverAddressThatFails", true, u"https://hs.example/_matrix/media/r0/download/hs.example/abc"_s,
                 false, MatrixImageView::Shown::network, false, true, {u"mxc://hs.example/abc"_s}},
    FallbackCase{"someoneElsesWebAddress", true, u"https://elsewhere.example/cat.jpg"_s, true,
                 MatrixImageView::Shown::reload, false, false, {}},
    FallbackCase{"anotherScheme", true, u"file:///etc/passwd"_s, true, MatrixImageView::Shown::reload, false, false, {}},
    FallbackCase{"noAddress", true, QString(), true, MatrixImageView::Shown::reload, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureView, ATapOpensTheRoomViewerOrTheImageViewerAndRetriesOnAPrompt)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QStringList opened;
    RoomMediaViewer::setOpener([&](QWidget*, const QString& eventId, const QString& roomId) {
        opened << eventId + u" in "_s + roomId;
    });

    // A view with a room id hands the tap to the room's viewer, whatever the picture's source.
    source->ready[u"$r"_s] = encodedPicture({400, 300}, kRed);
    MatrixImageView inRoom(u"!room:hs"_s, pictureMessage(u"$r"_s));
    ASSERT_TRUE(showsPicture(inRoom));
    inRoom.handleTap(&window);
    EXPECT_EQ(opened, QStringList{u"$r in !room:hs"_s});

    // Without a room id the bytes open the image viewer.
    MatrixImageView alone({}, pictureMessage(u"$r"_s));
    alone.handleTap(&window);
    auto* dialog = window.findChild<VanuImageViewerDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->dismiss();
    waitUntilDeleted(QPointer<VanuImageViewerDialog>(dialog));

    // A prompt loads again; while loading a tap does nothing; with nothing at all a tap opens nothing.
    source->ready[u"$x"_s] = std::nullopt;
    MatrixImageView prompt({}, pictureMessage(u"$x"_s, 400, 300, u"https://elsewhere.example/x.jpg"_s));
    ASSERT_TRUE(waitUntil([&] { return prompt.shown() == MatrixImageView::Shown::reload; }, 10s));
    source->ready.erase(u"$x"_s);
    prompt.handleTap(&window);
    EXPECT_EQ(prompt.shown(), MatrixImageView::Shown::loading);
    prompt.handleTap(&window);
    EXPECT_EQ(source->requested.count(u"$x"_s), 2);
    source->answer(u"$x"_s, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return prompt.shown() == MatrixImageView::Shown::reload; }, 10s));
    EXPECT_EQ(window.findChild<VanuImageViewerDialog*>(), nullptr);
    EXPECT_EQ(opened.size(), 1);
}

// What the room viewer's stand-in shows a message as: videos (by kind, MIME type or name) go to the video
// opener, pictures (also a file message with a picture's type) to the image viewer, anything else nowhere; a
// message the room's list does not hold goes to the video opener first (a player of it may be kept), then, when
// the opener has nothing, to the picture caches.
struct StandInCase { const char* name; MessageType type; const char* mimetype; const char* filename; bool listed;
                     bool openerHasIt; bool toVideo; bool toPicture; };

class RoomViewerStandIn : public PictureView, public ::testing::WithParamInterface<StandInCase> {};

TEST_P(RoomViewerStandIn, OpensEachKindWhereItBelongs)
{
    const StandInCase& c = GetParam();
    TimelineMessage message = pictureMessage(u"$m"_s);
    message.type = c.type;
    message.mimetype = c.mimetype ? std::optional<QString>(QString::fromUtf8(c.mimetype)) : std::nullopt;
    message.filename = QString::fromUtf8(c.filename);
    message.body = *message.filename;
    if (c.listed)
        source->messages.push_back(message);
    source->ready[u"$m"_s] = encodedPicture({400, 300}, kRed);
    ImageBytesCache::instance().save(ImageBytesCache::staticKey(u"$m"_s), encodedPicture({400, 300}, kRed));
    QStringList videos;
    auto previous = RoomMediaViewer::setVideoOpener(
        [&](QWidget*, const QString& eventId, const QString& roomId, const std::optional<TimelineMessage>& shown) {
            videos << eventId + u" in "_s + roomId + (shown ? u" listed"_s : u" unlisted"_s);
            return c.openerHasIt;
        });
    QWidget window;
    window.resize(800, 600);
    window.show();
    RoomMediaViewer::open(&window, u"$m"_s, u"!room:hs"_s);
    QTest::qWait(50);
    const QString expected = u"$m in !room:hs"_s + (c.listed ? u" listed"_s : u" unlisted"_s);
    EXPECT_EQ(videos, c.toVideo ? QStringList{expected} : QStringList{});
    auto* dialog = window.findChild<VanuImageViewerDialog*>();
    EXPECT_EQ(dialog != nullptr, c.toPicture);
    if (dialog) {
        dialog->dismiss();
        waitUntilDeleted(QPointer<VanuImageViewerDialog>(dialog));
    }
    RoomMediaViewer::setVideoOpener(previous);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomViewerStandIn, ::testing::Values(
    StandInCase{"video", MessageType::video, "video/mp4", "clip.mp4", true, true, true, false},
    StandInCase{"fileWithAVideoType", MessageType::file, "video/quicktime", "clip.bin", true, true, true, false},
    StandInCase{"fileWithAVideoName", MessageType::file, nullptr, "Clip.MOV", true, true, true, false},
    StandInCase{"picture", MessageType::image, "image/jpeg", "photo.jpg", true, true, false, true},
    StandInCase{"fileWithAPictureType", MessageType::file, "image/png", "scan", true, true, false, true},
    StandInCase{"document", MessageType::file, "application/pdf", "report.pdf", true, true, false, false},
    StandInCase{"unlistedWithAKeptPlayer", MessageType::video, "video/mp4", "clip.mp4", false, true, true, false},
    StandInCase{"unlistedPicture", MessageType::image, "image/jpeg", "photo.jpg", false, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Conversation rows with pictures, as the room's list paints them, in both themes.
TEST_F(PictureView, PictureBubblesDrawThroughTheViewInBothThemes)
{
    auto bubbles = std::make_shared<ImageBubbleView>();
    BubbleMediaEmbeds::install(BubbleContent::image, bubbles);
    source->ready[u"$loaded"_s] = encodedPicture({1600, 1200}, kBlue, "JPEG");
    source->ready[u"$prompt"_s] = std::nullopt;

    std::vector<BubbleRow> rows(3);
    rows[0].message = pictureMessage(u"$loaded"_s, 1600, 1200);
    rows[1].message = pictureMessage(u"$loading"_s, 3000, 4000);
    rows[1].message.isMe = true;
    rows[2].message = pictureMessage(u"$prompt"_s, 1000, 1000, u"https://elsewhere.example/p.jpg"_s);
    for (BubbleRow& row : rows)
        row.roomId = u"!room:hs"_s;

    MessageBubblePainter painter;
    for (BubbleRow& row : rows)
        bubbles->viewFor(row.roomId, row.message);
    ASSERT_TRUE(waitUntil([&] {
        return !bubbles->keptView(u"!room:hs"_s, u"$loaded"_s)->picture().isNull()
               && bubbles->keptView(u"!room:hs"_s, u"$prompt"_s)->shown() == MatrixImageView::Shown::reload;
    }, 10s));

    for (const bool dark : {false, true}) {
        const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        painter.setTheme(theme);
        const int width = 460;
        int height = 0;
        for (const BubbleRow& row : rows)
            height += painter.sizeFor(row, width).height();
        QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(theme.background);
        QPainter p(&canvas);
        int y = 0;
        std::vector<QRect> boxes;
        for (const BubbleRow& row : rows) {
            const QRect rect(0, y, width, painter.sizeFor(row, width).height());
            painter.paint(p, rect, row);
            boxes.push_back(rect);
            y = rect.bottom() + 1;
        }
        p.end();
        EXPECT_TRUE(canvas.save(shotPath(u"image_bubbles_"_s + (dark ? u"dark"_s : u"light"_s))));

        // The loaded picture fills its 280 × 210 box; a tap there is the picture's.
        const QRect first = boxes[0];
        const QPoint middle(first.left() + 10 + 4 + 140, first.top() + 4 + 4 + 105);
        EXPECT_TRUE(near(canvas.pixelColor(middle), kBlue));
        const BubbleHit hit = painter.hitTest(rows[0], first, middle);
        EXPECT_EQ(hit.action, BubbleAction::media);
        EXPECT_EQ(hit.payload, u"image:$loaded"_s);
        EXPECT_EQ(hit.region.size(), QSize(280, 210));
    }
    BubbleMediaEmbeds::install(BubbleContent::image, nullptr);
}

} // namespace
} // namespace zv::test
