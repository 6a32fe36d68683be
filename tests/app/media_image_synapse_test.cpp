// Picture messages over the application's real wiring and a real account: in an encrypted room the picture's
// bytes are downloaded and decrypted through the room service once every cached copy is gone, and the room's
// bubble draws them; a picture whose address points anywhere but the homeserver shows the reload prompt and
// fetches nothing. The room is saved as a picture in both themes.
#include "app/shell_services.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/media/cache/local_media_cache_service.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/media_image/image_bubble_view.h"
#include "features/media_image/image_bytes_cache.h"
#include "core/media/image_decoding.h"
#include "features/room_media_viewer/room_media_pages.h"
#include "features/room_media_viewer/room_media_viewer_screen.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class PicturesOverAccount : public test::ShellOverAccountFixture
{
};

QByteArray jpegOf(QColor color)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

TEST_F(PicturesOverAccount, AnEncryptedRoomsPictureDecryptsAndShowsAndAnOutsideAddressShowsTheReloadPrompt)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"pictures-alice"_s), 60s);
    MatrixService& service = signIn(alice);
    nlohmann::json body{{"name", "Ảnh mật"}, {"preset", "private_chat"}};
    body["initial_state"] = nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const QString roomId = createRoom(service.client(), body);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto room = roomService().getRoomInfoById(roomId);
        return room && room->isEncrypted;
    }, 60s));

    const QColor sunset(0xF4, 0x7C, 0x2A);
    const QString pictureId = test::runTask(roomService().media().sendImage(jpegOf(sunset), std::nullopt,
        u"hoang_hon.jpg"_s, u"image/jpeg"_s, roomId, 640, 480), 60s);
    const QString outsideId = test::runTask(service.client().sender().sendEvent(roomId, u"m.room.message"_s,
        nlohmann::json{{"msgtype", "m.image"}, {"body", "meo.jpg"}, {"url", "https://elsewhere.example/meo.jpg"},
                       {"info", {{"w", 800}, {"h", 800}, {"mimetype", "image/jpeg"}}}}), 60s);
    // Every copy the send left behind goes: the picture must come from the homeserver, decrypted.
    test::runTask(LocalMediaCacheService::instance().clearUserCache(), 30s);
    ImageBytesCache::instance().clear();
    DecodedImageCache::instance().clear();

    show(u"/chats/"_s + roomId, QSize(520, 860));
    ASSERT_TRUE(test::waitUntil([&] { return shown<ChatDetailScreen>() != nullptr; }, 30s));
    auto* bubbles = qobject_cast<ImageBubbleView*>(BubbleMediaEmbeds::of(BubbleContent::image));
    ASSERT_NE(bubbles, nullptr);
    MatrixImageView* picture = nullptr;
    MatrixImageView* outside = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        picture = bubbles->keptView(roomId, pictureId);
        outside = bubbles->keptView(roomId, outsideId);
        return picture && outside && !picture->picture().isNull()
               && outside->shown() == MatrixImageView::Shown::reload;
    }, 60s));
    EXPECT_TRUE(picture->message().isEncrypted);
    EXPECT_EQ(picture->shown(), MatrixImageView::Shown::picture);
    const QImage& decoded = picture->picture();
    EXPECT_TRUE(near(decoded.pixelColor(decoded.width() / 2, decoded.height() / 2), sunset));
    EXPECT_EQ(decoded.width(), 640);
    EXPECT_FALSE(outside->networkUrl());
    // The decrypted bytes went into the picture cache of this account.
    EXPECT_TRUE(ImageBytesCache::instance().get(alice.userId + u'|' + pictureId));

    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        QTest::qWait(100);
        EXPECT_TRUE(shoot(u"image_room_"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }

    // A tap on the picture opens the room's media viewer at it: the decrypted picture over the whole window.
    auto* screen = shown<ChatDetailScreen>();
    emit screen->messageList()->bubbleActionRequested(
        pictureId, BubbleHit{BubbleAction::media, QString::fromLatin1(ImageBubbleView::kHitPrefix) + pictureId, {}, {}});
    RoomMediaViewerScreen* viewer = nullptr;
    RoomImagePage* page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        viewer = screen->window()->findChild<RoomMediaViewerScreen*>();
        page = viewer ? qobject_cast<RoomImagePage*>(viewer->currentPage()) : nullptr;
        return page && !page->picture().isNull();
    }, 30s));
    ASSERT_TRUE(viewer->currentMessage());
    EXPECT_EQ(viewer->currentMessage()->eventId, pictureId);
    EXPECT_EQ(viewer->currentMessage()->filename, std::optional<QString>(u"hoang_hon.jpg"_s));
    EXPECT_TRUE(near(page->picture().pixelColor(320, 240), sunset));
    EXPECT_TRUE(shoot(u"image_room_viewer_dark"_s));
    QPointer<RoomMediaViewerScreen> closing(viewer);
    viewer->closeViewer();
    EXPECT_TRUE(test::waitUntilDeleted(closing));
    setMode(ThemeMode::light);
}

} // namespace
} // namespace zv
