// Picked files on their way to a room of the local homeserver, through the real room service: without an
// upload queue they go out as messages with their captions; with one, each kept file becomes one job. And the
// reply thumbnail of a sent picture or video, found through the room service and then in the media cache.
#include "features/media_send/media_preview_caption_modal.h"
#include "features/media_send/media_send_flow.h"
#include "features/media_send/reply_media_thumbnail.h"
#include "features/media_send/reply_quote_thumbnails.h"
#include "features/media_send/room_service_media_send.h"

#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"
#include "tests/features/media_send/media_send_test_support.h"

#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/media/cache/local_media_cache_service.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class MediaSendSynapse : public RoomServiceSynapseFixture
{
protected:
    void SetUp() override
    {
        RoomServiceSynapseFixture::SetUp();
        loadTestFonts();
        window.resize(900, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    MediaSendFlow::Screen screen()
    {
        MediaSendFlow::Screen screen;
        screen.view = &window;
        screen.composerText = [this] { return composer; };
        screen.clearComposer = [this] { composer.clear(); };
        screen.showSnack = [this](const QString& text, bool) { snacks << text; };
        screen.keepPreview = [this](const QString& jobId, const QByteArray&) {
            previews << jobId;
            return true;
        };
        return screen;
    }

    static MediaSendFlow::Picker picking(std::vector<PickedFile> files)
    {
        return [files](QWidget*, MediaSendFlow::PickKind) -> QCoro::Task<std::vector<PickedFile>> { co_return files; };
    }

    // Runs the flow's pick; presses Enter in the preview when it shows.
    void pickAndConfirm(MediaSendFlow& flow, MediaSendFlow::PickKind kind)
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await flow.pickAndSend(kind);
            done = true;
        };
        auto task = run();
        MediaPreviewCaptionModal* preview = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            preview = window.findChild<MediaPreviewCaptionModal*>();
            return preview && preview->isVisible();
        }, 5s));
        QTest::keyClick(preview->captionField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return done; }, 60s));
    }

    QWidget window;
    QString composer;
    QStringList snacks;
    QStringList previews;
};

TEST_F(MediaSendSynapse, WithoutAQueuePickedFilesArriveAsMessagesWithTheComposersCaption)
{
    const TestUser aliceUser = runTask(registerUser(u"send-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Gửi tệp", false);
    ASSERT_FALSE(HasFatalFailure());
    // The conversation on screen keeps the room's timeline open.
    auto listening = rooms.timelines().getTimelineStream(roomId);

    auto port = std::make_shared<RoomServiceMediaSendPort>(alice, [&rooms] { return &rooms; });
    EXPECT_TRUE(waitUntil([&] { return port->roomName(roomId) == u"Gửi tệp"_s; }, 20s));
    EXPECT_EQ(port->roomName(u"!unknown:hs"_s), u"!unknown:hs"_s);
    MediaSendFlow flow(port, roomId, screen(),
        picking({{u"bieu_do.png"_s, encodedPicture(QSize(120, 80), QColor(0x6366F1)), std::nullopt},
            {u"bao_cao.pdf"_s, QByteArray("%PDF-1.4 báo cáo"), std::nullopt},
            {u"ghi_am.m4a"_s, QByteArray(64, 'a'), std::nullopt}}));
    composer = u"  Báo cáo tuần  "_s;
    pickAndConfirm(flow, MediaSendFlow::PickKind::files);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u" | "_s).toStdString();
    EXPECT_TRUE(composer.isEmpty());
    EXPECT_FALSE(flow.isSendingMedia());

    // Newest first: the picture carries the caption, the file none; an audio file's caption would follow it.
    ASSERT_TRUE(waitUntil([&] { return rooms.timelines().cachedMessages(roomId).size() >= 3; }, 30s));
    const auto messages = rooms.timelines().cachedMessages(roomId);
    EXPECT_EQ(messages[0].type, MessageType::audio);
    EXPECT_EQ(messages[1].type, MessageType::file);
    EXPECT_EQ(messages[1].filename.value_or(messages[1].body), u"bao_cao.pdf"_s);
    EXPECT_EQ(messages[2].type, MessageType::image);
    EXPECT_EQ(messages[2].body, u"Báo cáo tuần"_s);
}

TEST_F(MediaSendSynapse, WithAQueueEachKeptFileBecomesOneMeasuredJob)
{
    const TestUser aliceUser = runTask(registerUser(u"queue-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Hàng đợi", false);
    ASSERT_FALSE(HasFatalFailure());

    auto queue = std::make_shared<ScriptedUploadQueue>(aliceUser.userId);
    std::shared_ptr<MediaUploadQueuePort> current = queue;
    auto port = std::make_shared<RoomServiceMediaSendPort>(alice, [&rooms] { return &rooms; }, [&] { return current; });
    MediaSendFlow flow(port, roomId, screen(),
        picking({{u"a.jpg"_s, encodedPicture(QSize(400, 300), Qt::red, "JPG"), u"image/jpeg"_s},
            {u"b.png"_s, encodedPicture(QSize(30, 60), Qt::green), u"image/png"_s},
            {u"c.webm"_s, QByteArray(100, 'v'), u"video/webm"_s}}));
    composer = u"Ba tấm ảnh"_s;
    pickAndConfirm(flow, MediaSendFlow::PickKind::images);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_EQ(queue->enqueued.size(), 3u);
    const MediaUploadJob& first = queue->enqueued[0];
    EXPECT_EQ(first.roomId, roomId);
    EXPECT_EQ(first.kind, MediaUploadKind::image);
    EXPECT_EQ(first.caption, u"Ba tấm ảnh"_s);
    EXPECT_EQ(first.width, 400);
    EXPECT_EQ(first.height, 300);
    EXPECT_EQ(first.mimeType, u"image/jpeg"_s);
    EXPECT_EQ(queue->enqueued[1].caption, std::nullopt);
    EXPECT_EQ(queue->enqueued[1].width, 30);
    EXPECT_EQ(queue->enqueued[2].kind, MediaUploadKind::video);
    EXPECT_EQ(queue->enqueued[2].width, std::nullopt);
    EXPECT_EQ(queue->enqueuedBytes[2].size(), 100);
    EXPECT_TRUE(queue->enqueued[0].id.endsWith(u"_0"_s));
    EXPECT_TRUE(queue->enqueued[2].id.endsWith(u"_2"_s));
    EXPECT_EQ(previews, (QStringList{queue->enqueued[0].id, queue->enqueued[1].id}));
    EXPECT_TRUE(composer.isEmpty());

    // Refusals are told once per file; as no file went out with it, the composer keeps its caption.
    queue->answer = MediaUploadJournalRejection::tooLarge;
    composer = u"Ba tấm ảnh"_s;
    previews.clear();
    pickAndConfirm(flow, MediaSendFlow::PickKind::images);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(snacks.count(u"Tệp quá lớn so với giới hạn cho phép"_s), 3);
    EXPECT_EQ(snacks.size(), 3);
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(composer, u"Ba tấm ảnh"_s);

    // A queue of another account takes nothing.
    snacks.clear();
    current = std::make_shared<ScriptedUploadQueue>(u"@someone-else:hs"_s);
    pickAndConfirm(flow, MediaSendFlow::PickKind::images);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(snacks, (QStringList{u"Gửi tệp đính kèm thất bại"_s}));
    EXPECT_EQ(static_cast<ScriptedUploadQueue&>(*current).enqueued.size(), 0u);
}

TEST_F(MediaSendSynapse, PickersTakeTheirFilesAndLeaveOutWhatTheQueueCouldNeverHold)
{
    const TestUser aliceUser = runTask(registerUser(u"pickers-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Bộ chọn", false);
    ASSERT_FALSE(HasFatalFailure());

    auto queue = std::make_shared<ScriptedUploadQueue>(aliceUser.userId);
    auto port = std::make_shared<RoomServiceMediaSendPort>(alice, [&rooms] { return &rooms; },
        [queue]() -> std::shared_ptr<MediaUploadQueuePort> { return queue; });
    PickedFile huge{u"phim_dai.mkv"_s, QByteArray(), std::nullopt, true};
    PickedFile clip{u"clip.mp4"_s, QByteArray(200, 'v'), std::nullopt};
    PickedFile unnamed{QString(), QByteArray(50, 'v'), std::nullopt};
    PickedFile song{u"bai_hat.mp3"_s, QByteArray(300, 's'), std::nullopt};

    // A file over the queue's ceiling is left out with the queue's own words; the others go on.
    MediaSendFlow files(port, roomId, screen(), picking({huge, clip}));
    pickAndConfirm(files, MediaSendFlow::PickKind::files);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(snacks, QStringList{u"Tệp quá lớn so với giới hạn cho phép"_s});
    ASSERT_EQ(queue->enqueued.size(), 1u);
    EXPECT_EQ(queue->enqueued[0].fileName, u"clip.mp4"_s);
    EXPECT_EQ(queue->enqueued[0].kind, MediaUploadKind::video);

    // The single-file pickers take the first file; a video without a name gets one.
    MediaSendFlow video(port, roomId, screen(), picking({unnamed, clip}));
    pickAndConfirm(video, MediaSendFlow::PickKind::video);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(queue->enqueued.size(), 2u);
    EXPECT_TRUE(queue->enqueued[1].fileName.startsWith(u"video_"_s));
    EXPECT_TRUE(queue->enqueued[1].fileName.endsWith(u".mp4"_s));

    MediaSendFlow audio(port, roomId, screen(), picking({song, clip}));
    pickAndConfirm(audio, MediaSendFlow::PickKind::audio);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(queue->enqueued.size(), 3u);
    EXPECT_EQ(queue->enqueued[2].kind, MediaUploadKind::audio);
    EXPECT_EQ(queue->enqueued[2].mimeType, u"audio/mpeg"_s);

    // Nothing starts while the composer's text send runs, and nothing is said about it.
    snacks.clear();
    MediaSendFlow::Screen busy = screen();
    busy.isSendingText = [] { return true; };
    MediaSendFlow blocked(port, roomId, busy, picking({clip}));
    pickAndConfirm(blocked, MediaSendFlow::PickKind::files);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(queue->enqueued.size(), 3u);
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_FALSE(blocked.isSendingMedia());
}

TEST_F(MediaSendSynapse, OverTheRoomServicesQueueAPickedPictureIsListedUntilItArrives)
{
    const TestUser aliceUser = runTask(registerUser(u"own-queue-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Hàng đợi thật", false);
    ASSERT_FALSE(HasFatalFailure());
    auto listening = rooms.timelines().getTimelineStream(roomId);

    const MediaUploadQueueLookup lookup = roomServiceUploadQueue([&rooms] { return &rooms; });
    const std::shared_ptr<MediaUploadQueuePort> queue = lookup();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->userId(), aliceUser.userId);
    EXPECT_EQ(lookup(), queue) << "every screen shares one port of the queue";
    std::vector<MediaUploadStage> stages;
    QObject::connect(queue.get(), &MediaUploadQueuePort::jobsChanged, queue.get(),
        [&stages](const std::vector<MediaUploadJob>& jobs) {
            if (!jobs.empty() && (stages.empty() || stages.back() != jobs.back().stage))
                stages.push_back(jobs.back().stage);
        });

    auto port = std::make_shared<RoomServiceMediaSendPort>(alice, [&rooms] { return &rooms; }, lookup);
    MediaSendFlow flow(port, roomId, screen(),
        picking({{u"anh.png"_s, encodedPicture(QSize(64, 48), QColor(0x10B981)), u"image/png"_s}}));
    composer = u"Ảnh qua hàng đợi"_s;
    pickAndConfirm(flow, MediaSendFlow::PickKind::images);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u" | "_s).toStdString();

    ASSERT_TRUE(waitUntil([&] { return !stages.empty() && stages.back() == MediaUploadStage::sent; }, 60s))
        << "the job was listed until it was sent";
    EXPECT_EQ(stages.front(), MediaUploadStage::queued);
    ASSERT_TRUE(waitUntil([&] {
        const auto messages = rooms.timelines().cachedMessages(roomId);
        return std::any_of(messages.begin(), messages.end(), [](const TimelineMessage& message) {
            return message.type == MessageType::image && message.body == u"Ảnh qua hàng đợi"_s;
        });
    }, 30s));

    // Once the queue has closed, the lookup hands out the room service's next queue, never the closed one.
    runTask(rooms.media().disposeMediaUploadQueue());
    EXPECT_NE(lookup(), queue);
}

TEST_F(MediaSendSynapse, ReplyThumbnailsFindTheBytesThroughTheRoomServiceThenInMemory)
{
    const TestUser aliceUser = runTask(registerUser(u"thumb-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Trả lời ảnh", false);
    ASSERT_FALSE(HasFatalFailure());
    auto listening = rooms.timelines().getTimelineStream(roomId);
    const QByteArray picture = encodedPicture(QSize(200, 100), QColor(0xEC4899));
    const QString pictureId =
        runTask(rooms.media().sendImage(picture, std::nullopt, u"hong.png"_s, u"image/png"_s, roomId), 60s);
    const QString clipId =
        runTask(rooms.media().sendVideo(picture, u"clip.mp4"_s, u"video/mp4"_s, roomId), 60s);
    const auto messageOf = [&](const QString& eventId) -> std::optional<TimelineMessage> {
        for (const TimelineMessage& message : rooms.timelines().cachedMessages(roomId))
            if (message.eventId == eventId)
                return message;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return messageOf(pictureId) && messageOf(clipId); }, 30s));
    LocalMediaCacheService::instance().resetMemoryCache();

    MatrixRoomServiceImpl* present = &rooms;
    auto source = std::make_shared<RoomServiceReplyThumbnailSource>([&present] { return present; },
        LocalMediaCacheService::instance());
    for (const auto& [eventId, video] : {std::pair{pictureId, false}, std::pair{clipId, true}}) {
        ReplyMediaThumbnail fetched(source, 36);
        fetched.setMessage(roomId, *messageOf(eventId));
        EXPECT_TRUE(fetched.isLoading());
        ASSERT_TRUE(waitUntil([&] { return !fetched.isLoading(); }, 30s));
        EXPECT_TRUE(fetched.showsPicture());
        EXPECT_EQ(fetched.showsPlayBadge(), video);

        // Now in the media cache's memory: a new thumbnail shows it at once.
        ReplyMediaThumbnail remembered(source, 32);
        remembered.setMessage(roomId, *messageOf(eventId));
        EXPECT_FALSE(remembered.isLoading());
        EXPECT_TRUE(remembered.showsPicture());
    }

    // The conversation's painted quotes go the same way (the room service may already have put the clip back in
    // memory meanwhile, so whether the first ask waits is not fixed).
    LocalMediaCacheService::instance().resetMemoryCache();
    ReplyQuoteThumbnails quotes(source);
    ASSERT_TRUE(waitUntil([&] { return !quotes.faceFor(roomId, *messageOf(clipId), 36).loading; }, 30s));
    EXPECT_FALSE(quotes.faceFor(roomId, *messageOf(clipId), 36).picture.isNull());
    EXPECT_TRUE(quotes.faceFor(roomId, *messageOf(clipId), 36).isVideo);

    // Without a room service nothing is asked and the kind icon stays.
    LocalMediaCacheService::instance().resetMemoryCache();
    present = nullptr;
    ReplyMediaThumbnail alone(source, 36);
    alone.setMessage(roomId, *messageOf(pictureId));
    EXPECT_FALSE(alone.isLoading());
    EXPECT_FALSE(alone.showsPicture());
}

} // namespace
} // namespace zv::test
