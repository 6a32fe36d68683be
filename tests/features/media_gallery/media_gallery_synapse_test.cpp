// The room archive over a real room on the local homeserver, through the room service of a signed-in account:
// the room's picture, file, links, poll and task sorted into counted tabs; the picture fetched from the
// homeserver into its cell; the links paged by button and by scrolling; a vote appearing live; the task toggled
// through the room service and back; a jump closing the archive and posting the chat's request. Drawn in both
// themes on every tab. The other account's archive of an encrypted room paints a photo from the thumbnail that
// came with it, without downloading the photo.
#include "features/media_gallery/media_gallery_dialog.h"

#include "tests/features/media_gallery/media_gallery_test_support.h"

#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/room_service_neighbours.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_polls_and_tasks.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"
#include "platform/state/provider_container.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using platform::state::ProviderContainer;
using platform::state::Ref;

QByteArray png()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x22, 0x88, 0xee));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> downloadFrom(matrix::Client* client, QString mxc)
{
    const auto uri = matrix::MxcUri::parse(mxc);
    if (!uri)
        co_return std::nullopt;
    auto downloading = matrix::downloadMedia(client->api(), *uri);
    matrix::MediaContent content = co_await std::move(downloading);
    co_return content.data;
}

// Records the media downloads a client asks for.
class MediaRequests final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path();
        if (request.method == "GET" && (path.contains(u"/download/"_s) || path.contains(u"/thumbnail/"_s)))
            paths.append(path);
        co_return platform::http::HttpDecision::proceed();
    }
    QStringList paths;
};

class MediaGallerySynapse : public RoomServiceSynapseFixture
{
protected:
    void SetUp() override
    {
        RoomServiceSynapseFixture::SetUp();
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
    }

    // Presses the part of a row the delegate puts at that place.
    static void press(MediaGalleryDialog& dialog, MediaGalleryTab tab, int row, QRect MediaGalleryRowLayout::*part)
    {
        QListView* view = dialog.view(tab);
        // Pressed at once: a row scrolled into view near the list's end would first grow the list.
        view->scrollTo(dialog.model(tab)->index(row));
        const QRect item = view->visualRect(dialog.model(tab)->index(row));
        auto* delegate = static_cast<MediaGalleryDelegate*>(view->itemDelegate());
        const QRect target = delegate->layout(*dialog.model(tab), row, item).*part;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target.center());
    }
};

TEST_F(MediaGallerySynapse, TheOtherAccountPaintsAnEncryptedPhotoFromItsThumbnail)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"gallery-thumb-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"gallery-thumb-bob"_s)));
    const QString roomId = createRoom(alice, "Kho ảnh mật", true, &bob);
    ASSERT_FALSE(HasFatalFailure());
    // Noise, so that the photo is far larger than its thumbnail.
    QImage image(2400, 1800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 7 + y * 13) % 256, (x * y) % 251, 0x80);
    }
    QByteArray photo;
    {
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 92);
    }
    const QString picture = runTask(roomServiceOf(alice).media().sendImage(photo, std::nullopt, u"big.jpg"_s,
        u"image/jpeg"_s, roomId, 2400, 1800), 60s);
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == picture;
    }, 30s));
    const nlohmann::json file = bob.client().room(roomId)->lastEvent()->content()["file"];
    const QString photoMediaId = matrix::MxcUri::parse(QString::fromStdString(file["url"].get<std::string>()))->mediaId();
    auto requests = std::make_shared<MediaRequests>();
    bob.client().httpClient()->addInterceptor(requests);

    ProviderContainer providers;
    providers.overrideWith(matrixRoomServiceProvider, [&bobRooms](Ref&) { return static_cast<MatrixRoomService*>(&bobRooms); });
    providers.overrideWith(currentUserIdProvider, [&bob](Ref&) { return std::optional<QString>(bob.client().userId()); });
    MediaGalleryDialog::Dependencies dependencies{providers};
    int fetched = 0;
    dependencies.cellImages.fetch = [&fetched](QString) -> QCoro::Task<std::optional<QByteArray>> {
        ++fetched;
        co_return std::nullopt;
    };
    dependencies.cellImages.thumbnail = [&bobRooms](QString room, TimelineMessage message, QSize size) {
        return bobRooms.media().getThumbnailBytes(std::move(room), std::move(message), size);
    };
    QWidget window;
    window.resize(900, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<MediaGalleryDialog> dialog = MediaGalleryDialog::open(&window, dependencies, roomId);
    ASSERT_TRUE(waitUntil([&] { return dialog->lists().photos.size() == 1; }, 30s));
    const TimelineMessage cell = dialog->lists().photos[0];
    QString key = cell.thumbnailUrl.value_or(cell.mediaUrl.value_or(QString()));
    if (key.isEmpty())
        key = cell.eventId;
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return dialog->cellImages()->state(key) == MediaGalleryCellImages::State::ready;
    }, 30s)) << requests->paths.join(u' ').toStdString();

    // One download: the thumbnail's; the photo itself was never asked for.
    EXPECT_EQ(requests->paths.size(), 1) << requests->paths.join(u' ').toStdString();
    EXPECT_FALSE(requests->paths.join(u' ').contains(photoMediaId));
    EXPECT_EQ(fetched, 0);
    const QImage painted = dialog->cellImages()->image(key);
    EXPECT_LE(painted.width(), 800);
    EXPECT_GE(std::min(painted.width(), painted.height()), 100);
    dialog->close();
}

TEST_F(MediaGallerySynapse, SortsARealRoomIntoTabsAndActsOnItsMessages)
{
    const TestUser aliceUser = runTask(registerUser(u"gallery-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    // The room service as the app sets it up for polls and tasks: with the readers of their payloads.
    RoomServiceNeighbours neighbours;
    roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(alice, neighbours));
    MatrixRoomServiceImpl& rooms = *roomServices_.back();
    const QString roomId = createRoom(alice, "Kho phòng", false);
    ASSERT_FALSE(HasFatalFailure());

    const QString picture = runTask(rooms.media().sendImage(png(), std::nullopt, u"team.png"_s, u"image/png"_s, roomId), 60s);
    // Bytes that are no picture: the cell keeps its placeholder.
    const QString clip = runTask(rooms.media().sendVideo(QByteArray("not really a video"), u"clip.mp4"_s,
        u"video/mp4"_s, roomId), 60s);
    const QString file = runTask(rooms.media().sendFile(QByteArray("%PDF-1.4"), u"report.pdf"_s, u"application/pdf"_s, roomId), 60s);
    QStringList many;
    for (int i = 0; i < 44; ++i)
        many << u"https://docs.example/%1"_s.arg(i);
    runTask(rooms.sends().sendMessage(many.join(u' '), roomId), 60s);
    runTask(rooms.sends().sendMessage(u"Lịch họp ở https://meet.example/abc."_s, roomId), 60s);
    MatrixPoll poll;
    poll.id = u"p-1"_s;
    poll.question = u"Đi đâu cuối năm?"_s;
    for (int i = 1; i <= 5; ++i)
        poll.options.push_back(PollOption{u"o%1"_s.arg(i), u"Nơi %1"_s.arg(i), {}, {}});
    poll.creatorId = alice.client().userId();
    poll.createdAt = QDateTime::currentDateTime();
    const QString pollEvent = *runTask(rooms.polls().sendPoll(poll, roomId), 60s);
    MatrixTask task;
    task.id = u"task-1"_s;
    task.title = u"Chuẩn bị tiệc"_s;
    task.dueDate = QDateTime::currentDateTime().addDays(2);
    task.creatorId = alice.client().userId();
    task.assigneeName = u"Minh"_s;
    task.createdAt = QDateTime::currentDateTime();
    const QString taskEvent = *runTask(rooms.polls().sendTask(roomId, task), 60s);

    ProviderContainer providers;
    providers.overrideWith(matrixRoomServiceProvider, [&rooms](Ref&) { return static_cast<MatrixRoomService*>(&rooms); });
    providers.overrideWith(currentUserIdProvider, [&alice](Ref&) { return std::optional<QString>(alice.client().userId()); });
    QStringList viewerOpenedAt;
    MediaGalleryDialog::Dependencies dependencies{providers};
    dependencies.openRoomMediaViewer = [&](QWidget*, const QString& eventId, const QString& inRoom) {
        viewerOpenedAt << eventId + u" in "_s + inRoom;
    };
    matrix::Client* client = &alice.client();
    dependencies.cellImages.homeserverMediaMxc = [client](const QUrl& url) -> std::optional<QString> {
        const auto mxc = matrix::mxcFromMediaUrl(client->api(), url);
        return mxc ? std::optional<QString>(mxc->toString()) : std::nullopt;
    };
    dependencies.cellImages.fetch = [client](QString mxc) { return downloadFrom(client, std::move(mxc)); };
    QStringList opened;
    dependencies.openUrl = [&opened](const QUrl& url) {
        opened << url.toString();
        return true;
    };

    QWidget window;
    window.resize(900, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<MediaGalleryDialog> dialog = MediaGalleryDialog::open(&window, dependencies, roomId);
    QTabBar* tabs = dialog->tabBar();
    const QStringList counted{u"Ảnh/Video (2)"_s, u"Tệp tin (1)"_s, u"Liên kết (45)"_s, u"Bình chọn (1)"_s,
        u"Nhiệm vụ (1)"_s};
    const auto titles = [tabs] {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return titles() == counted; }, 30s)) << titles().join(u" | "_s).toStdString();
    ASSERT_EQ(dialog->lists().photos.size(), 2u);
    EXPECT_EQ(dialog->lists().photos[0].eventId, clip);
    EXPECT_EQ(dialog->lists().photos[1].eventId, picture);
    EXPECT_EQ(dialog->lists().files.front().eventId, file);
    EXPECT_EQ(dialog->lists().links.front().url, u"https://meet.example/abc."_s);

    // The picture comes from the homeserver into its cell; a press on the cell opens the viewer over the
    // archive, which stays open.
    const auto addressOf = [](const TimelineMessage& cell) {
        return cell.thumbnailUrl.value_or(cell.mediaUrl.value_or(QString()));
    };
    const QString pictureAddress = addressOf(dialog->lists().photos[1]);
    const QString clipAddress = addressOf(dialog->lists().photos[0]);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return dialog->cellImages()->state(pictureAddress) == MediaGalleryCellImages::State::ready
               && dialog->cellImages()->state(clipAddress) == MediaGalleryCellImages::State::failed;
    }, 30s)) << pictureAddress.toStdString();
    EXPECT_FALSE(dialog->cellImages()->fetchableMxc(u"https://elsewhere.example/_matrix/media/r0/download/x/y"_s));
    press(*dialog, MediaGalleryTab::photos, 1, &MediaGalleryRowLayout::card);
    EXPECT_EQ(viewerOpenedAt, QStringList{picture + u" in "_s + roomId});
    EXPECT_FALSE(dialog.isNull());

    // The links: twenty, the button, twenty more, then the rest by scrolling near the end.
    dialog->setCurrentTab(MediaGalleryTab::links);
    QTest::qWait(50);
    MediaGalleryModel* links = dialog->model(MediaGalleryTab::links);
    EXPECT_EQ(links->rowCount(), 21);
    press(*dialog, MediaGalleryTab::links, 20, &MediaGalleryRowLayout::button);
    EXPECT_EQ(links->rowCount(), 41);
    QListView* linkView = dialog->view(MediaGalleryTab::links);
    // The press kept the place: the list did not jump back to its top.
    EXPECT_GT(linkView->verticalScrollBar()->value(), 0);
    linkView->verticalScrollBar()->setValue(linkView->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return links->rowCount() == 45; }, 5s)) << links->rowCount();
    EXPECT_FALSE(links->hasMore());
    press(*dialog, MediaGalleryTab::links, 0, &MediaGalleryRowLayout::copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://meet.example/abc."_s);
    press(*dialog, MediaGalleryTab::links, 0, &MediaGalleryRowLayout::card);
    EXPECT_EQ(opened, QStringList{u"https://meet.example/abc."_s});

    // A vote shows while the archive is open.
    runTask(rooms.polls().votePoll(pollEvent, u"p-1"_s, roomId, {u"o2"_s}), 60s);
    ASSERT_TRUE(waitUntil([&] {
        const auto& polls = dialog->lists().polls;
        return !polls.empty() && polls.front().poll && polls.front().poll->options[1].voterIds.size() == 1;
    }, 30s));

    // The task's toggle completes it through the room service, and a second press reopens it.
    dialog->setCurrentTab(MediaGalleryTab::tasks);
    QTest::qWait(50);
    const auto taskStatus = [&] {
        const auto& tasks = dialog->lists().tasks;
        return tasks.empty() || !tasks.front().task ? std::optional<TaskStatus>() : tasks.front().task->status;
    };
    EXPECT_EQ(taskStatus(), TaskStatus::pending);
    // The room sends one message at a time: each press waits for the update before it to go out.
    for (const TaskStatus expected : {TaskStatus::completed, TaskStatus::pending}) {
        ASSERT_TRUE(waitUntil([&] { return !rooms.sends().hasPendingSend(roomId); }, 30s));
        press(*dialog, MediaGalleryTab::tasks, 0, &MediaGalleryRowLayout::toggle);
        ASSERT_TRUE(waitUntil([&] { return taskStatus() == expected; }, 30s));
    }
    ASSERT_TRUE(waitUntil([&] { return !rooms.sends().hasPendingSend(roomId); }, 30s));
    runTask(rooms.polls().updateTaskStatus(TaskStatus::completed, roomId, taskEvent, u"task-1"_s), 60s);
    ASSERT_TRUE(waitUntil([&] { return taskStatus() == TaskStatus::completed; }, 30s));

    // Every tab in both themes, once the copy's message bar has gone.
    QTest::qWait(2100);
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        for (int i = 0; i < 5; ++i) {
            dialog->setCurrentTab(MediaGalleryTab(i));
            dialog->view(MediaGalleryTab(i))->scrollToTop();
            QTest::qWait(60);
            EXPECT_TRUE(window.grab().save(mediaGalleryScreenshotPath(u"tab_%1_%2"_s.arg(i).arg(dark ? u"dark"_s : u"light"_s))));
        }
    }
    QApplication::setPalette(original);

    // "Xem tin" closes the archive and asks the chat to show the task's message.
    QSignalSpy closed(dialog.data(), &MediaGalleryDialog::closed);
    press(*dialog, MediaGalleryTab::tasks, 0, &MediaGalleryRowLayout::button);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(providers.read(chatJumpToEventProvider).value(),
        std::optional<JumpToEventTarget>(JumpToEventTarget{roomId, taskEvent, std::nullopt, std::nullopt}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

} // namespace
} // namespace zv::test
