// The room media viewer on the offscreen platform: where it opens, how it keeps the shown item while the room's
// media change, the zoom lock, the page each item gets, the actions of its top bar, the keys, and a video played
// without leaving a file behind. Pictures of each screen in both themes.
#include "features/room_media_viewer/room_media_pages.h"
#include "features/room_media_viewer/room_media_rules.h"
#include "features/room_media_viewer/room_media_panel.h"
#include "features/room_media_viewer/room_media_strip.h"
#include "features/room_media_viewer/room_media_viewer_screen.h"

#include "core/theme/app_theme.h"
#include "features/video_view/video_playback.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_toast.h"
#include "tests/features/room_media_viewer/room_media_viewer_shots.h"
#include "tests/features/room_media_viewer/room_media_viewer_test_support.h"
#include "tests/core/media/upload_transport/test_pictures.h"
#include "tests/support/video_fixture.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// A window showing the viewer over a room's media.
struct Viewer
{
    Viewer(std::vector<TimelineMessage> items, const QString& openAt, bool dark = true,
           std::function<void(HeldServices&)> prepare = {})
    {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        services = std::make_shared<HeldServices>(std::move(items));
        if (prepare)
            prepare(*services);
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        window->show();
        screen = RoomMediaViewerScreen::open(window.get(), openAt, u"!room:localhost"_s, services);
        QCoreApplication::processEvents();
    }
    ~Viewer()
    {
        window.reset();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    QString shownEventId() const
    {
        const auto message = screen->currentMessage();
        return message ? message->eventId : QString();
    }
    RoomImagePage* imagePage(const QString& eventId) const
    {
        return qobject_cast<RoomImagePage*>(screen->pageOf(eventId));
    }
    bool pictureShown(const QString& eventId) const
    {
        RoomImagePage* page = imagePage(eventId);
        return page && !page->picture().isNull();
    }
    QToolButton* button(const QString& key) const { return screen->findChild<QToolButton*>(key); }

    std::shared_ptr<HeldServices> services;
    std::unique_ptr<QWidget> window;
    QPointer<RoomMediaViewerScreen> screen;
};

std::vector<TimelineMessage> pictures(const QStringList& ids)
{
    std::vector<TimelineMessage> items;
    for (const QString& id : ids)
        items.push_back(picture(id));
    return items;
}

void cacheAll(HeldServices& services, const std::vector<TimelineMessage>& items)
{
    const QList<QColor> colours{QColor(0x1e, 0x88, 0xe5), QColor(0x43, 0xa0, 0x47), QColor(0xf4, 0x51, 0x1e),
                                QColor(0x8e, 0x24, 0xaa)};
    int i = 0;
    for (const TimelineMessage& item : items)
        services.memory.insert(item.eventId, jpegOf(QSize(1600, 1067), colours[i++ % colours.size()], item.eventId));
}

TEST(RoomMediaViewer, OpensAtTheEventOrElseTheNewestItem)
{
    Viewer unknown(pictures({u"$a"_s, u"$b"_s, u"$c"_s}), u"$gone"_s);
    EXPECT_EQ(unknown.screen->currentIndex(), 0);
    EXPECT_EQ(unknown.screen->badge()->text(), u"1 / 3"_s);

    Viewer single(pictures({u"$only"_s}), u"$only"_s);
    EXPECT_EQ(single.screen->badge()->text(), u"1 / 1"_s);
    EXPECT_TRUE(single.screen->topBar()->isVisible());
    EXPECT_EQ(single.screen->strip()->model()->rowCount(), 1);

    Viewer empty({}, u"$a"_s);
    EXPECT_FALSE(empty.screen->topBar()->isVisible());
    EXPECT_FALSE(empty.screen->strip()->isVisible());
    EXPECT_TRUE(empty.screen->emptyText()->isVisible());
    EXPECT_EQ(empty.screen->emptyText()->text(), u"Không có tệp hình ảnh hoặc video trong phòng này"_s);
    // Every action is a no-op without a current item.
    empty.screen->rotateCurrent();
    empty.screen->downloadCurrent();
    empty.screen->showInfoModal();
    EXPECT_TRUE(empty.services->downloads.isEmpty());
    EXPECT_EQ(empty.screen->panel(), nullptr);
}

// Opened from a message before the room's media list holds it (the list is still loading): the viewer shows
// that message once it arrives, unless the user moved to another item first.
TEST(RoomMediaViewer, AnItemTheListDidNotHoldYetIsShownOnceItArrives)
{
    Viewer waiting({}, u"$b"_s);
    waiting.services->list().setItems(pictures({u"$c"_s}));
    EXPECT_EQ(waiting.shownEventId(), u"$c"_s);
    waiting.services->list().setItems(pictures({u"$c"_s, u"$b"_s, u"$a"_s}));
    EXPECT_EQ(waiting.shownEventId(), u"$b"_s);
    EXPECT_EQ(waiting.screen->currentIndex(), 1);
    EXPECT_EQ(waiting.screen->badge()->text(), u"2 / 3"_s);

    Viewer moved(pictures({u"$c"_s, u"$x"_s}), u"$b"_s);
    moved.screen->goToPage(1);
    moved.services->list().setItems(pictures({u"$c"_s, u"$x"_s, u"$b"_s}));
    EXPECT_EQ(moved.shownEventId(), u"$x"_s);
}

TEST(RoomMediaViewer, MediaArrivingInFrontKeepTheShownItemAndItsPage)
{
    const auto items = pictures({u"$a"_s, u"$b"_s, u"$c"_s});
    Viewer viewer(items, u"$b"_s, true, [&](HeldServices& services) { cacheAll(services, items); });
    ASSERT_TRUE(waitUntil([&] { return viewer.pictureShown(u"$b"_s); }));
    RoomMediaPage* shownPage = viewer.screen->currentPage();
    viewer.screen->rotateCurrent();

    viewer.services->list().setItems(pictures({u"$new1"_s, u"$new2"_s, u"$a"_s, u"$b"_s, u"$c"_s}));
    EXPECT_EQ(viewer.shownEventId(), u"$b"_s);
    EXPECT_EQ(viewer.screen->currentIndex(), 3);
    EXPECT_EQ(viewer.screen->currentPage(), shownPage);
    EXPECT_EQ(viewer.screen->badge()->text(), u"4 / 5"_s);
    EXPECT_EQ(static_cast<RoomMediaStripModel*>(viewer.screen->strip()->model())->currentRow(), 3);
    EXPECT_EQ(viewer.screen->quarterTurnsOf(u"$b"_s), 1);

    // When the shown item itself leaves, the position stays and shows what now stands there.
    viewer.services->list().setItems(pictures({u"$new1"_s, u"$new2"_s, u"$a"_s, u"$c"_s}));
    EXPECT_EQ(viewer.screen->currentIndex(), 3);
    EXPECT_EQ(viewer.shownEventId(), u"$c"_s);
    viewer.services->list().setItems(pictures({u"$new1"_s}));
    EXPECT_EQ(viewer.screen->currentIndex(), 0);
    EXPECT_EQ(viewer.shownEventId(), u"$new1"_s);
}

TEST(RoomMediaViewer, OnlyTheShownPageLocksSwipingAndLeavingItResetsItsZoom)
{
    const auto items = pictures({u"$a"_s, u"$b"_s, u"$c"_s});
    Viewer viewer(items, u"$b"_s, true, [&](HeldServices& services) { cacheAll(services, items); });
    ASSERT_TRUE(waitUntil([&] { return viewer.pictureShown(u"$a"_s) && viewer.pictureShown(u"$b"_s); }));

    // A neighbour built beside the shown page reports a zoom: the pager stays free.
    viewer.imagePage(u"$a"_s)->setTransform(QTransform::fromScale(2, 2));
    EXPECT_FALSE(viewer.screen->zoomLocked());

    RoomImagePage* shown = viewer.imagePage(u"$b"_s);
    shown->handleDoubleTap(QPointF(200, 100));
    EXPECT_DOUBLE_EQ(shown->scale(), 2.5);
    EXPECT_EQ(shown->transform().map(QPointF(200, 100)), QPointF(200, 100));
    EXPECT_TRUE(viewer.screen->zoomLocked());
    emit shown->swiped(1);
    EXPECT_EQ(viewer.shownEventId(), u"$b"_s);

    // Back to the identity: swipes turn pages again.
    shown->handleDoubleTap(QPointF(10, 10));
    EXPECT_TRUE(shown->transform().isIdentity());
    EXPECT_FALSE(viewer.screen->zoomLocked());
    shown->zoomBy(100, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(shown->scale(), RoomImagePage::kMaxScale);
    EXPECT_TRUE(viewer.screen->zoomLocked());

    // A thumbnail moves on while zoomed, clears the lock and resets the page it left.
    viewer.screen->goToPage(2);
    EXPECT_FALSE(viewer.screen->zoomLocked());
    EXPECT_TRUE(shown->transform().isIdentity());
    EXPECT_EQ(viewer.screen->badge()->text(), u"3 / 3"_s);
    // Within three items of the end the list is asked for older media.
    EXPECT_FALSE(viewer.services->list().loadRequests().empty());
    EXPECT_EQ(viewer.services->list().loadRequests().back(), 2);
}

TEST(RoomMediaViewer, EachItemGetsItsPageAndAFailedOneItsCardUntilRetried)
{
    std::vector<TimelineMessage> items{
        mediaMessage(u"$raw"_s, MessageType::image, u"DSC_0001.cr2"_s, u"image/x-raw"_s),
        mediaMessage(u"$clip"_s, MessageType::file, u"clip.webm"_s, u"video/webm"_s),
        picture(u"$broken"_s)};
    Viewer viewer(items, u"$clip"_s, true, [](HeldServices& services) { services.failing.insert(u"$broken"_s); });
    EXPECT_TRUE(qobject_cast<RoomMediaCard*>(viewer.screen->pageOf(u"$raw"_s)));
    EXPECT_EQ(viewer.screen->findChild<QWidget*>(u"room_media_codec_fallback_$raw"_s), viewer.screen->pageOf(u"$raw"_s));
    EXPECT_TRUE(qobject_cast<RoomVideoPage*>(viewer.screen->pageOf(u"$clip"_s)));

    ASSERT_TRUE(waitUntil([&] { return viewer.screen->hasFailed(u"$broken"_s); }));
    ASSERT_TRUE(waitUntil([&] { return viewer.screen->findChild<QWidget*>(u"room_media_load_failure_$broken"_s); }));
    viewer.screen->goToPage(2);
    auto* card = qobject_cast<RoomMediaCard*>(viewer.screen->currentPage());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind(), RoomMediaCard::Kind::loadFailure);

    // A second failure shows the card again; once the bytes come, the picture.
    const int fetches = viewer.services->fetches;
    card->findChild<QPushButton*>(u"room_media_retry"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.services->fetches > fetches && viewer.screen->hasFailed(u"$broken"_s); }));
    viewer.services->failing.clear();
    viewer.services->served.insert(u"$broken"_s, jpegOf(QSize(320, 200), Qt::darkCyan));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<RoomMediaCard*>(viewer.screen->currentPage()); }));
    viewer.screen->findChild<QPushButton*>(u"room_media_retry"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.pictureShown(u"$broken"_s); }));
    EXPECT_FALSE(viewer.screen->hasFailed(u"$broken"_s));

    // An item without bytes or a usable address shows the broken picture, and is no failure.
    Viewer nothing(pictures({u"$nothing"_s}), u"$nothing"_s);
    ASSERT_TRUE(waitUntil([&] { return nothing.imagePage(u"$nothing"_s)->showsBrokenImage(); }));
    EXPECT_FALSE(nothing.screen->hasFailed(u"$nothing"_s));
}

TEST(RoomMediaViewer, AHeicPhotoDecodesThroughLibheifAndAnUndecodableOneShowsTheFailureCard)
{
    QImage source(640, 480, QImage::Format_RGB32);
    source.fill(QColor(0x43, 0xa0, 0x47));
    std::vector<TimelineMessage> items{mediaMessage(u"$heic"_s, MessageType::image, u"IMG_0001.HEIC"_s, u"image/heic"_s),
                                       mediaMessage(u"$junk"_s, MessageType::image, u"IMG_0002.heif"_s, std::nullopt)};
    Viewer viewer(items, u"$heic"_s, true, [&](HeldServices& services) {
        services.memory.insert(u"$heic"_s, encodeHeic(source));
        services.memory.insert(u"$junk"_s, QByteArray("ftypheic but nothing more"));
    });
    ASSERT_TRUE(waitUntil([&] { return viewer.pictureShown(u"$heic"_s); }, 30s));
    const QImage& picture = viewer.imagePage(u"$heic"_s)->picture();
    EXPECT_EQ(picture.size(), QSize(640, 480));
    EXPECT_NEAR(picture.pixelColor(320, 240).green(), 0xa0, 12);
    ASSERT_TRUE(waitUntil([&] { return viewer.screen->hasFailed(u"$junk"_s); }, 30s));
}

TEST(RoomMediaViewer, CopyTakesOnlyAPicturesNameAndKeysReachTheViewer)
{
    std::vector<TimelineMessage> items{picture(u"$pic"_s),
                                       mediaMessage(u"$vid"_s, MessageType::video, u"clip.mp4"_s, u"video/mp4"_s),
                                       picture(u"$unfetched"_s)};
    Viewer viewer(items, u"$pic"_s, true, [](HeldServices& services) {
        services.memory.insert(u"$pic"_s, jpegOf(QSize(64, 64), Qt::red));
    });
    EXPECT_TRUE(viewer.button(u"room_media_copy_button"_s)->isVisible());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(viewer.screen, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return VanuToast::shownLines().join(u' ') == u"📋 Đã sao chép tên hình ảnh"_s; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"pic.jpg"_s);
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());

    viewer.screen->goToPage(1);
    EXPECT_FALSE(viewer.button(u"room_media_copy_button"_s)->isVisible());
    QTest::keyClick(viewer.screen, Qt::Key_C, Qt::MetaModifier);
    ASSERT_TRUE(waitUntil([&] { return VanuToast::shownLines().join(u' ') == u"Chỉ hỗ trợ sao chép hình ảnh"_s; }));

    viewer.screen->goToPage(2);
    QTest::keyClick(viewer.screen, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return VanuToast::shownLines().join(u' ') == u"Không thể lấy dữ liệu ảnh để sao chép"_s; }));

    QTest::keyClick(viewer.screen, Qt::Key_Escape);
    EXPECT_TRUE(waitUntilDeleted(viewer.screen));
}

TEST(RoomMediaViewer, RotationsBelongToEachItemAndTapsToggleTheBars)
{
    const auto items = pictures({u"$a"_s, u"$b"_s});
    Viewer viewer(items, u"$a"_s, true, [&](HeldServices& services) { cacheAll(services, items); });
    for (int i = 0; i < 3; ++i)
        viewer.button(u"room_media_rotate_button"_s)->click();
    EXPECT_EQ(viewer.screen->quarterTurnsOf(u"$a"_s), 3);
    EXPECT_EQ(viewer.screen->currentPage()->quarterTurns(), 3);
    // A thumbnail's tap shows its item.
    QListView* strip = viewer.screen->strip();
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualRect(strip->model()->index(1, 0)).center());
    EXPECT_EQ(viewer.shownEventId(), u"$b"_s);
    // The pages slide into place; the one left is hidden once there.
    RoomMediaPage* left = viewer.screen->pageOf(u"$a"_s);
    EXPECT_TRUE(left->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        return !left->isVisible() && left->pos() == QPoint(0, 0) && viewer.screen->currentPage()->pos() == QPoint(0, 0);
    }, 3s)) << left->pos().x() << " " << viewer.screen->currentPage()->pos().x() << " " << left->isVisible();
    viewer.screen->rotateCurrent();
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualRect(strip->model()->index(0, 0)).center());
    EXPECT_EQ(viewer.screen->currentPage()->quarterTurns(), 3);
    viewer.screen->rotateCurrent();
    EXPECT_EQ(viewer.screen->quarterTurnsOf(u"$a"_s), 0);
    EXPECT_EQ(viewer.screen->quarterTurnsOf(u"$b"_s), 1);

    RoomMediaPage* page = viewer.screen->currentPage();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(450, 320));
    ASSERT_TRUE(waitUntil([&] { return !viewer.screen->showChrome(); }, 3s));
    EXPECT_FALSE(viewer.screen->topBar()->isVisible());
    EXPECT_FALSE(viewer.screen->strip()->isVisible());
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(450, 320));
    ASSERT_TRUE(waitUntil([&] { return viewer.screen->showChrome(); }, 3s));
    EXPECT_TRUE(viewer.screen->topBar()->isVisible());
}

TEST(RoomMediaViewer, ActionsHandOnTheItemsNamesAndTheRoomsEncryption)
{
    TimelineMessage unnamed = mediaMessage(u"$vid"_s, MessageType::video, {}, std::nullopt);
    unnamed.filename.reset();
    unnamed.body = u"Video"_s;
    Viewer viewer({unnamed}, u"$vid"_s, true, [](HeldServices& services) { services.encrypted = true; });
    viewer.button(u"room_media_download_button"_s)->click();
    ASSERT_EQ(viewer.services->downloads.size(), 1);
    EXPECT_EQ(viewer.services->downloads.front(), (QStringList{u"$vid"_s, u"video_$vid.mp4"_s}));
    viewer.button(u"room_media_ai_button"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.services->aiRequests.size() == 1; }));
    EXPECT_EQ(viewer.services->aiRequests.front(),
              (QStringList{u"$vid"_s, u"video.mp4"_s, u"encrypted"_s, u"video/mp4"_s}));
    viewer.button(u"room_media_share_button"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.screen->messages()->currentText() == u"Không thể chia sẻ tệp media này."_s; }));

    viewer.button(u"room_media_info_button"_s)->click();
    ASSERT_TRUE(viewer.screen->panel());
    QStringList values;
    for (QLabel* value : viewer.screen->panel()->findChildren<QLabel*>(u"room_media_info_value"_s))
        values << value->text();
    EXPECT_EQ(values, (QStringList{u"Video"_s, u"Video"_s, u"1600 × 1067"_s, u"1.00 MB"_s,
                                   u"Nguyễn Thị Lan (@lan:localhost)"_s, u"09:41:05 - 17/12/2026"_s, u"$vid"_s}));
    QTest::keyClick(viewer.screen->panel(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return viewer.screen->panel() == nullptr; }));
}

TEST(RoomMediaViewer, OpeningOutsideAsksFirstAndSavesProgramsInstead)
{
    std::vector<TimelineMessage> items{mediaMessage(u"$raw"_s, MessageType::file, u"scan.raw"_s, u"image/x-raw"_s),
                                       mediaMessage(u"$desk"_s, MessageType::file, u"start.desktop"_s, u"image/x-raw"_s)};
    QTemporaryDir prepared;
    Viewer viewer(items, u"$raw"_s, true, [&](HeldServices& services) { services.preparedPath = prepared.filePath(u"scan.raw"_s); });
    viewer.screen->currentPage()->findChild<QPushButton*>(u"room_media_card_open"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.screen->panel() != nullptr; }));
    // Refused: nothing opened, nothing saved.
    viewer.screen->panel()->finish(false);
    QTest::qWait(50);
    EXPECT_TRUE(viewer.services->opened.isEmpty());
    EXPECT_TRUE(viewer.services->downloads.isEmpty());
    viewer.screen->currentPage()->findChild<QPushButton*>(u"room_media_card_open"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.screen->panel() != nullptr; }));
    viewer.screen->panel()->finish(true);
    ASSERT_TRUE(waitUntil([&] { return viewer.services->opened.size() == 1; }));
    EXPECT_EQ(viewer.services->opened.front(), prepared.filePath(u"scan.raw"_s));

    viewer.screen->goToPage(1);
    ASSERT_TRUE(waitUntil([&] { return viewer.screen->currentPage()->findChild<QPushButton*>(u"room_media_card_open"_s); }));
    viewer.screen->currentPage()->findChild<QPushButton*>(u"room_media_card_open"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.services->downloads.size() == 1; }));
    EXPECT_EQ(viewer.services->downloads.front(), (QStringList{u"$desk"_s, u"start.desktop"_s}));
    EXPECT_EQ(viewer.services->opened.size(), 1);
    EXPECT_EQ(viewer.screen->panel(), nullptr);
}

// Every file under `root` holding `bytes`.
QStringList filesHolding(const QString& root, const QByteArray& bytes)
{
    QStringList found;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            found << file.fileName();
    }
    return found;
}

TEST(RoomMediaViewer, AVideoPlaysFromMemoryAndLeavesNoFileBehind)
{
    QTemporaryDir temporary;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toUtf8());
    const QByteArray video = makeTestVideo(320, 180, 50);
    ASSERT_FALSE(video.isEmpty());
    {
        Viewer viewer({mediaMessage(u"$clip"_s, MessageType::video, u"clip.mp4"_s, u"video/mp4"_s)}, u"$clip"_s, true,
                      [&](HeldServices& services) { services.served.insert(u"$clip"_s, video); });
        auto* page = qobject_cast<RoomVideoPage*>(viewer.screen->currentPage());
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->controlBar()->isVisible());
        page->playButton()->click();
        ASSERT_TRUE(waitUntil([&] { return page->playback().isPlaying(); }, 30s));
        EXPECT_TRUE(page->controlBar()->isVisible());
        page->muteButton()->click();
        EXPECT_TRUE(page->playback().isMuted());
        EXPECT_TRUE(filesHolding(temporary.path(), video).isEmpty());
        viewer.screen->closeViewer();
        EXPECT_TRUE(waitUntilDeleted(viewer.screen));
    }
    qputenv("TMPDIR", previousTemp);
    EXPECT_TRUE(filesHolding(temporary.path(), video).isEmpty());
    EXPECT_TRUE(filesHolding(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), video).isEmpty());
    EXPECT_TRUE(filesHolding(QDir::tempPath(), video).isEmpty());
}

TEST(RoomMediaViewer, Screenshots)
{
    for (const bool dark : {true, false}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        std::vector<TimelineMessage> items = pictures({u"$p1"_s, u"$p2"_s, u"$p3"_s, u"$p4"_s, u"$p5"_s, u"$p6"_s});
        items.insert(items.begin() + 2, mediaMessage(u"$vid"_s, MessageType::video, u"Hop_giao_ban.mp4"_s, u"video/mp4"_s));
        items.push_back(mediaMessage(u"$raw"_s, MessageType::image, u"DSC_0001.cr2"_s, u"image/x-raw"_s));
        items.push_back(picture(u"$broken"_s));
        Viewer viewer(items, u"$p2"_s, dark, [&](HeldServices& services) {
            cacheAll(services, items);
            services.memory.remove(u"$vid"_s);
            services.memory.remove(u"$raw"_s);
            services.memory.remove(u"$broken"_s);
            services.failing.insert(u"$broken"_s);
        });
        ASSERT_TRUE(waitUntil([&] { return viewer.pictureShown(u"$p2"_s); }));
        auto* model = viewer.screen->stripModel();
        for (int row = 0; row < model->rowCount(); ++row)
            model->requestThumbnail(row);
        ASSERT_TRUE(waitUntil([&] { return !model->thumbnail(u"$p6"_s).isNull(); }));
        QTest::qWait(300);
        EXPECT_TRUE(viewer.window->grab().save(screenshotPath(u"image_"_s + theme)));

        viewer.imagePage(u"$p2"_s)->handleDoubleTap(QPointF(520, 300));
        EXPECT_TRUE(viewer.window->grab().save(screenshotPath(u"zoomed_"_s + theme)));

        viewer.screen->goToPage(2);
        EXPECT_TRUE(viewer.window->grab().save(screenshotPath(u"video_"_s + theme)));

        viewer.screen->goToPage(int(items.size()) - 2);
        QTest::qWait(300);
        EXPECT_TRUE(viewer.window->grab().save(screenshotPath(u"unsupported_"_s + theme)));

        viewer.screen->goToPage(int(items.size()) - 1);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<RoomMediaCard*>(viewer.screen->currentPage()); }));
        QTest::qWait(300);
        EXPECT_TRUE(viewer.window->grab().save(screenshotPath(u"load_failure_"_s + theme)));

        viewer.screen->goToPage(1);
        viewer.screen->showInfoModal();
        QTest::qWait(100);
        EXPECT_TRUE(viewer.window->grab().save(screenshotPath(u"info_"_s + theme)));
    }
}

TEST(RoomMediaViewer, TheStripPaintsAnItemFromItsThumbnailWhenMemoryHoldsNoBytes)
{
    const std::vector<TimelineMessage> items = pictures({u"$p1"_s, u"$p2"_s, u"$p3"_s});
    Viewer viewer(items, u"$p1"_s, true, [](HeldServices& services) {
        services.served.insert(u"$p1"_s, jpegOf(QSize(640, 480), Qt::darkGreen));
        services.thumbnails.insert(u"$p2"_s, jpegOf(QSize(160, 120), Qt::darkRed));
    });
    auto* model = viewer.screen->stripModel();
    for (int row = 0; row < model->rowCount(); ++row)
        model->requestThumbnail(row);

    ASSERT_TRUE(waitUntil([&] { return !model->thumbnail(u"$p2"_s).isNull(); }));
    EXPECT_TRUE(viewer.services->thumbnailsAsked.contains(u"!room:localhost $p2"_s));
    const QColor centre = model->thumbnail(u"$p2"_s).pixelColor(RoomMediaRules::kThumbSide / 2,
        RoomMediaRules::kThumbSide / 2);
    EXPECT_GT(centre.red(), 100);
    EXPECT_LT(centre.green(), 60);
    // Without a thumbnail, memory or address the item keeps its placeholder.
    ASSERT_TRUE(waitUntil([&] { return viewer.services->thumbnailsAsked.contains(u"!room:localhost $p3"_s); }));
    QTest::qWait(50);
    EXPECT_TRUE(model->thumbnail(u"$p3"_s).isNull());
}

} // namespace
} // namespace zv::test
