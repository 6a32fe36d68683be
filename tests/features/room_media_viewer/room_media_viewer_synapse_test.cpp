// The room media viewer over the application's services and real accounts on the local homeserver: a picture of
// an encrypted room is fetched and decrypted for the member who opens it, new pictures arriving in front keep
// the one shown, and a room whose encryption cannot be told counts as encrypted.
#include "app/room_media_viewer_binding.h"
#include "app/video_view_adapter.h"
#include "features/media_image/room_media_viewer.h"
#include "features/room_media_viewer/room_media_list.h"
#include "features/room_media_viewer/room_media_pages.h"
#include "features/room_media_viewer/room_media_viewer_screen.h"

#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/media/cache/local_media_cache_service.h"
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"
#include "tests/features/room_media_viewer/room_media_viewer_shots.h"
#include "tests/features/room_media_viewer/room_media_viewer_test_support.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class RoomMediaViewerSynapse : public RoomServiceSynapseFixture
{
protected:
    void SetUp() override
    {
        RoomServiceSynapseFixture::SetUp();
        LocalMediaCacheService::instance().resetMemoryCache();
    }
    void TearDown() override
    {
        LocalMediaCacheService::instance().resetMemoryCache();
        RoomServiceSynapseFixture::TearDown();
    }

    QString sendPicture(MatrixRoomServiceImpl& rooms, const QString& roomId, QColor colour, const QString& name)
    {
        return runTask(rooms.media().sendImage(jpegOf(QSize(960, 640), colour, name), std::nullopt, name + u".jpg"_s,
                                               u"image/jpeg"_s, roomId, 960, 640),
                       60s);
    }
};

TEST_F(RoomMediaViewerSynapse, AnEncryptedPictureDecryptsAndPicturesArrivingInFrontKeepTheShownOne)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"viewer-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"viewer-bob"_s)));
    const QString roomId = createRoom(alice, "Ảnh dự án", true, &bob);
    const QString plainRoomId = createRoom(alice, "Phòng mở", false, &bob);
    ASSERT_FALSE(HasFailure());
    MatrixRoomServiceImpl& aliceRooms = roomServiceOf(alice);
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);
    const QColor blue(0x1e, 0x88, 0xe5);
    const QString first = sendPicture(aliceRooms, roomId, blue, u"Một"_s);
    const QString second = sendPicture(aliceRooms, roomId, QColor(0x43, 0xa0, 0x47), u"Hai"_s);
    // Nothing of Alice's sends is in memory for Bob: his viewer must fetch and decrypt.
    LocalMediaCacheService::instance().resetMemoryCache();

    auto videos = std::make_shared<VideoViewAdapter>(bob, &bobRooms);
    auto services = std::make_shared<RoomMediaViewerAdapter>(&bobRooms, videos);
    EXPECT_TRUE(services->isRoomEncrypted(roomId));
    EXPECT_FALSE(services->isRoomEncrypted(plainRoomId));
    EXPECT_TRUE(services->isRoomEncrypted(u"!unknown:localhost"_s));
    EXPECT_TRUE(RoomMediaViewerAdapter(nullptr, videos).isRoomEncrypted(plainRoomId));

    QApplication::setPalette(AppTheme::dark().palette());
    QWidget window;
    window.resize(900, 640);
    window.show();
    // Opened as every picture and video view opens it.
    RoomMediaViewerBinding binding(services);
    RoomMediaViewer::open(&window, first, roomId);
    QPointer<RoomMediaViewerScreen> viewer = window.findChild<RoomMediaViewerScreen*>();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitUntil([&] { return viewer->list().indexOfEvent(first) == 1 && viewer->list().indexOfEvent(second) == 0; }, 30s));
    // The list arrived after opening: the viewer shows the picture it was opened at.
    ASSERT_TRUE(waitUntil([&] { return viewer->currentMessage() && viewer->currentMessage()->eventId == first; }, 10s));
    auto* page = qobject_cast<RoomImagePage*>(viewer->currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->picture().isNull(); }, 60s));
    const QColor corner = page->picture().pixelColor(4, 4);
    EXPECT_NEAR(corner.red(), blue.red(), 12);
    EXPECT_NEAR(corner.green(), blue.green(), 12);
    EXPECT_NEAR(corner.blue(), blue.blue(), 12);
    EXPECT_EQ(viewer->badge()->text(), u"2 / 2"_s);
    QTest::qWait(300);
    EXPECT_TRUE(window.grab().save(screenshotPath(u"encrypted_synapse"_s)));

    const QString third = sendPicture(aliceRooms, roomId, QColor(0xf4, 0x51, 0x1e), u"Ba"_s);
    ASSERT_TRUE(waitUntil([&] { return viewer->list().indexOfEvent(third) == 0; }, 30s));
    EXPECT_EQ(viewer->currentMessage()->eventId, first);
    EXPECT_EQ(viewer->currentIndex(), 2);
    EXPECT_EQ(viewer->currentPage(), page);
    EXPECT_EQ(viewer->badge()->text(), u"3 / 3"_s);

    viewer->closeViewer();
    EXPECT_TRUE(waitUntilDeleted(viewer));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

} // namespace
} // namespace zv::test
