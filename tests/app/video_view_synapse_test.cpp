// Video messages over a real account on the local homeserver: a video sent in an encrypted room is drawn in its
// conversation row as a placeholder, loads on the first press of play (decrypted by the room service), plays
// from memory with its first frame in the row, stops when the room leaves the screen, and leaves no clear copy
// in any folder the application writes; without a room service, or with an address off the homeserver,
// nothing is fetched; bytes that are no video end in the player's own error.
#include "app/media_gallery_binding.h"
#include "app/shell_services.h"
#include "app/video_view_adapter.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "host/services/registrations.h"
#include "platform/services/service_names.h"
#include "core/media_saver/media_saver.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_rows.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/chat_room/message_list/chat_row_painter.h"
#include "features/media_gallery/media_gallery_delegate.h"
#include "features/media_gallery/media_gallery_dialog.h"
#include "features/media_gallery/media_gallery_model.h"
#include "features/room_media_viewer/room_media_pages.h"
#include "features/room_media_viewer/room_media_viewer_screen.h"
#include "features/video_view/matrix_video_widget.h"
#include "features/video_view/video_bubble_views.h"
#include "features/video_view/video_playback.h"
#include "shared/widgets/widget_theme.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/plaintext_scan.h"
#include "tests/support/video_fixture.h"

#include <QListView>
#include <QStandardPaths>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class VideoOverAccount : public test::ShellOverAccountFixture
{
protected:
    void SetUp() override
    {
        test::ShellOverAccountFixture::SetUp();
        // The host's video player: its lazy proxy, which loads the engine plugin from bin/.
        host::registerVideoPlayer(registry_.registrarFor(platform::names::videoPlayer));
    }

    static void SetUpTestSuite()
    {
        // A temporary folder of this run's own, looked through with the application's folders.
        temp_ = new QTemporaryDir();
        qputenv("TMPDIR", temp_->path().toUtf8());
        video_ = new QByteArray(test::makeTestVideo(320, 180, 100));
    }
    static void TearDownTestSuite()
    {
        delete video_;
        delete temp_;
    }
    static const QByteArray& video() { return *video_; }

    QString createEncryptedRoom(MatrixService& service, const char* name)
    {
        nlohmann::json body{{"name", name}, {"preset", "private_chat"}};
        body["initial_state"] = nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"},
            {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        const QString roomId = createRoom(service.client(), body);
        EXPECT_TRUE(test::waitUntil([&] {
            const auto room = roomService().getRoomInfoById(roomId);
            return room && room->isEncrypted;
        }, 60s));
        return roomId;
    }

    // The message list of the conversation on screen.
    ChatMessageList* messageList() const { return shown<ChatMessageList>(); }

    // Where the row of `eventId` answers `wanted` (a video control by its number), in the view's viewport; a null
    // point when it does not. The list's own painter lays the rows out the same way.
    QPoint pointOf(const QString& eventId, int wanted) const
    {
        auto* view = static_cast<ChatMessageView*>(messageList()->view());
        auto* model = static_cast<ChatMessageModel*>(view->model());
        const int row = model->rowOf(eventId);
        if (row < 0)
            return {};
        const ChatListRow& listRow = model->rowAt(row);
        const QRect rowRect = view->rowRect(row);
        const int separator = listRow.separator.isEmpty() ? 0 : 22 + 2 * 16;
        const QRect bubble(ChatMessageView::kMargin, rowRect.top() + separator,
                           view->viewport()->width() - 2 * ChatMessageView::kMargin, rowRect.height() - separator);
        auto painter = ChatRowPainter::create();
        painter->setTheme(WidgetTheme::of(view));
        const QString prefix = u"video:%1:"_s.arg(wanted);
        for (int y = bubble.top(); y < bubble.bottom(); y += 3)
            for (int x = bubble.left(); x < bubble.right(); x += 3) {
                const BubbleHit hit = painter->hitTest(*listRow.bubble, bubble, QPoint(x, y));
                if (hit.action == BubbleAction::media && hit.payload.startsWith(prefix))
                    return hit.region.translated(bubble.topLeft()).center();
            }
        return {};
    }

    VideoBubbleViews& views() const { return shell_->findChild<ChatRoomVideoEmbedding*>()->views(); }

    struct ShownVideo
    {
        QString roomId;
        QString eventId;
    };
    // A new user's encrypted room with one video sent into it, its conversation on screen once the video's row
    // offers play; empty ids when any step failed.
    ShownVideo showEncryptedRoomWithVideo(const QString& localpart, const char* roomName, const QString& fileName)
    {
        if (video().isEmpty())
            return {};
        const test::TestUser user = test::runTask(test::registerUser(localpart), 60s);
        MatrixService& service = signIn(user);
        attachShell(service);
        const QString roomId = createEncryptedRoom(service, roomName);
        const QString eventId =
            test::runTask(roomService().media().sendVideo(video(), fileName, u"video/mp4"_s, roomId), 90s);
        if (eventId.isEmpty())
            return {};
        show(u"/chats/"_s + roomId, QSize(900, 720));
        if (!messageList()
            || !test::waitUntil([&] { return !pointOf(eventId, int(VideoControl::play)).isNull(); }, 60s))
            return {};
        return {roomId, eventId};
    }

private:
    static inline QByteArray* video_ = nullptr;
    static inline QTemporaryDir* temp_ = nullptr;
};

TEST_F(VideoOverAccount, AnEncryptedRoomsVideoPlaysInItsRowFromMemoryAndLeavesNoClearCopy)
{
    const ShownVideo sent = showEncryptedRoomWithVideo(u"video-alice"_s, "Phim mật", u"Hop_giao_ban.mp4"_s);
    const QString roomId = sent.roomId;
    const QString eventId = sent.eventId;
    ASSERT_FALSE(eventId.isEmpty());
    // Nothing is loaded before the press.
    EXPECT_EQ(views().keptCount(), 0);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"video_row_idle_"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }

    QWidget* viewport = messageList()->view()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(eventId, int(VideoControl::play)));
    VideoPlayback* playback = views().playbackOf(roomId, eventId);
    ASSERT_TRUE(playback);
    EXPECT_TRUE(playback->isLoading());
    EXPECT_TRUE(shoot(u"video_row_loading_dark"_s, false));
    setMode(ThemeMode::light);
    EXPECT_TRUE(shoot(u"video_row_loading_light"_s, false));

    ASSERT_TRUE(test::waitUntil([&] { return playback->isPlaying() || playback->hasFailed(); }, 60s));
    ASSERT_FALSE(playback->hasFailed()) << playback->failureText().value_or(QString()).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !playback->snapshot().frame.isNull(); }, 20s));
    EXPECT_EQ(playback->snapshot().frame.size(), QSize(320, 180));
    EXPECT_NEAR(playback->snapshot().aspectRatio, 16.0 / 9.0, 0.01);

    // Mute, then pause through the controls bar for a still picture.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(eventId, int(VideoControl::mute)));
    EXPECT_TRUE(playback->isMuted());
    ASSERT_FALSE(pointOf(eventId, int(VideoControl::barPlayPause)).isNull());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(eventId, int(VideoControl::barPlayPause)));
    ASSERT_TRUE(test::waitUntil([&] { return !playback->isPlaying(); }, 10s));
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"video_row_playing_"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }

    // The conversation leaves the screen: its player goes with it.
    QPointer<VideoPlayback> gone(playback);
    unmount();
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return gone.isNull(); }, 10s));
    EXPECT_EQ(views().playbackOf(roomId, eventId), nullptr);

    QStringList roots{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                      QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                      QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    if (!qEnvironmentVariableIsEmpty("XDG_STATE_HOME"))
        roots << qEnvironmentVariable("XDG_STATE_HOME");
    const auto found = test::findPlaintext(roots, test::byteWindows(u"video"_s, video().mid(video().size() / 4,
                                                                                            video().size() / 2)));
    for (const auto& finding : found)
        ADD_FAILURE() << finding.file.toStdString() << " holds " << finding.label.toStdString();
}

TEST_F(VideoOverAccount, TheArchivesVideoCellAndTheBubblesFullScreenOpenTheRoomsMediaViewerAtTheVideo)
{
    const ShownVideo sent = showEncryptedRoomWithVideo(u"video-archive"_s, "Kho phim", u"Tong_ket_nam.mp4"_s);
    const QString roomId = sent.roomId;
    const QString eventId = sent.eventId;
    ASSERT_FALSE(eventId.isEmpty());

    // The room's archive, as the chat room screen opens it, on its photos and videos tab.
    QPointer<MediaGalleryDialog> archive =
        MediaGalleryDialog::open(messageList(), mediaGalleryDependencies(shell_->rooms(), providers_), roomId, 0);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(test::waitUntil([&] {
        return !archive->lists().photos.empty() && archive->lists().photos.front().eventId == eventId;
    }, 30s));
    QListView* cells = archive->view(MediaGalleryTab::photos);
    const QRect item = cells->visualRect(archive->model(MediaGalleryTab::photos)->index(0));
    const QRect card = static_cast<MediaGalleryDelegate*>(cells->itemDelegate())
                           ->layout(*archive->model(MediaGalleryTab::photos), 0, item)
                           .card;
    QTest::mouseClick(cells->viewport(), Qt::LeftButton, {}, card.center());

    // The room's media viewer covers the window at once, at the video: its page plays the decrypted video after
    // its play button, with a player of its own.
    QPointer<RoomMediaViewerScreen> viewer = root_->findChild<RoomMediaViewerScreen*>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->geometry(), root_->rect());
    ASSERT_TRUE(test::waitUntil([&] { return viewer->currentMessage() && viewer->currentMessage()->eventId == eventId; }, 30s));
    auto* page = qobject_cast<RoomVideoPage*>(viewer->currentPage());
    ASSERT_TRUE(page);
    page->playButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return page->playback().isPlaying() || page->playback().hasFailed(); }, 60s));
    ASSERT_FALSE(page->playback().hasFailed());
    ASSERT_TRUE(test::waitUntil([&] { return !page->playback().player()->currentFrame().isNull(); }, 20s));
    EXPECT_EQ(views().playbackOf(roomId, eventId), nullptr) << "the bubble's own state is left alone";
    page->playback().togglePlayPause();
    ASSERT_TRUE(test::waitUntil([&] { return !page->playback().player()->value().playing; }, 10s));
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"video_viewer_page_"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }

    // Closing the viewer stops its video; the archive stays open beneath it.
    std::weak_ptr<platform::VideoPlayer> ownPlayer = page->playback().player();
    QTest::mouseClick(viewer->findChild<QToolButton*>(u"room_media_back_button"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntilDeleted(viewer));
    EXPECT_TRUE(ownPlayer.expired());
    ASSERT_FALSE(archive.isNull());
    archive->close();
    settle();

    // The bubble plays its own player; its full-screen button opens the viewer at the video, and the bubble keeps
    // its player.
    QWidget* viewport = messageList()->view()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(eventId, int(VideoControl::play)));
    VideoPlayback* playback = views().playbackOf(roomId, eventId);
    ASSERT_TRUE(playback);
    ASSERT_TRUE(test::waitUntil([&] { return playback->isPlaying() || playback->hasFailed(); }, 60s));
    ASSERT_FALSE(playback->hasFailed());
    const QPoint fullscreen = pointOf(eventId, int(VideoControl::fullscreen));
    ASSERT_FALSE(fullscreen.isNull());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, fullscreen);
    viewer = root_->findChild<RoomMediaViewerScreen*>();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(test::waitUntil([&] { return viewer->currentMessage() && viewer->currentMessage()->eventId == eventId; }, 30s));
    EXPECT_TRUE(qobject_cast<RoomVideoPage*>(viewer->currentPage()));
    viewer->closeViewer();
    ASSERT_TRUE(test::waitUntilDeleted(viewer));
    EXPECT_TRUE(playback->isInitialized()) << "the viewer never releases the bubble's player";
}

TEST_F(VideoOverAccount, NothingIsFetchedWithoutTheRoomServiceOrOffTheHomeserver)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"video-nourl"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    const QString mxc = test::runTask(test::uploadMedia(alice, video(), "video/mp4"), 60s);
    QUrl offServer = test::homeserverUrl().resolved(QUrl(u"/_matrix/media/v3/download/"_s + mxc.mid(6)));
    offServer.setHost(u"localhost.invalid"_s);

    struct Case { bool roomService; QString mediaUrl; const char* text; };
    const std::vector<Case> cases{
        {false, mxc, "Không có dữ liệu media URL."},
        {true, offServer.toString(), "Không có dữ liệu media URL."},
        {true, u"file:///etc/passwd"_s, "Không có dữ liệu media URL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaUrl.toStdString());
        MatrixRoomServiceImpl* rooms = c.roomService ? &roomService() : nullptr;
        auto services = std::make_shared<VideoViewAdapter>(service, rooms);
        TimelineMessage message;
        message.id = message.eventId = u"$not-in-any-room"_s;
        message.type = MessageType::video;
        message.mediaUrl = c.mediaUrl;
        VideoPlayback playback(services, u"!nowhere:localhost"_s, message);
        test::runTask(playback.initializeVideoAsync(), 30s);
        EXPECT_TRUE(playback.hasFailed());
        EXPECT_EQ(playback.failureText(), std::optional<QString>(QString::fromUtf8(c.text)));
    }

    // The homeserver's own media, by its mxc URI or its download address, plays.
    const QUrl ownAddress = test::homeserverUrl().resolved(QUrl(u"/_matrix/media/v3/download/"_s + mxc.mid(6)));
    for (const QString& url : {mxc, ownAddress.toString()}) {
        SCOPED_TRACE(url.toStdString());
        auto services = std::make_shared<VideoViewAdapter>(service, &roomService());
        TimelineMessage message;
        message.id = message.eventId = u"$not-in-any-room"_s;
        message.type = MessageType::video;
        message.mediaUrl = url;
        VideoPlayback playback(services, u"!nowhere:localhost"_s, message);
        test::runTask(playback.initializeVideoAsync(), 60s);
        EXPECT_FALSE(playback.hasFailed()) << playback.failureText().value_or(QString()).toStdString();
        EXPECT_TRUE(playback.isPlaying());
    }
}

TEST_F(VideoOverAccount, BytesThatAreNoVideoEndInThePlayersOwnError)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"video-broken"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    // What an encrypted file's address gives without its key: bytes no player can read.
    const QString mxc = test::runTask(test::uploadMedia(alice, QByteArray(8192, '\x5a'), "application/octet-stream"), 60s);
    auto services = std::make_shared<VideoViewAdapter>(service, &roomService());
    TimelineMessage message;
    message.id = message.eventId = u"$not-in-any-room"_s;
    message.type = MessageType::video;
    message.filename = u"clip.mp4"_s;
    message.mediaUrl = mxc;

    QWidget page;
    page.resize(400, 300);
    auto* widget = new MatrixVideoWidget(services, u"!nowhere:localhost"_s, message, &page);
    widget->resize(340, 200);
    page.show();
    test::runTask(widget->playback().initializeVideoAsync(), 60s);
    EXPECT_TRUE(widget->playback().hasFailed());
    ASSERT_TRUE(widget->playback().failureText());
    for (const char* ours : {VideoPlayback::kNoDataText, VideoPlayback::kNoUrlText, VideoPlayback::kFetchFailedText})
        EXPECT_NE(*widget->playback().failureText(), QString::fromUtf8(ours));
    EXPECT_FALSE(widget->playback().player());
}

} // namespace
} // namespace zv
