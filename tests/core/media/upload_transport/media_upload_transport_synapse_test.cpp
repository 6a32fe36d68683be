// The upload transport over the room service's real port on the local homeserver: attachments of a plain and an
// encrypted room reach the other account, which reads the same bytes (decrypted in the encrypted room); a HEIC
// photo arrives as the re-encoded JPEG it describes; and a send repeated after a restart, prepared again from
// the staged bytes, is answered with the first event; pictures and videos carry a thumbnail the other account
// fetches (and decrypts, its hash checked, in the encrypted room).
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/rooms/room_media_sends.h"
#include "core/media/upload_transport/media_upload_transport.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/client/client_options.h"
#include "platform/crypto/sha256.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/matrix/model/room.h"
#include "platform/video_player/lazy_video_player_service.h"
#include "tests/core/media/upload_transport/test_pictures.h"
#include "tests/support/video_fixture.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class MediaUploadTransportSynapse : public RoomServiceSynapseFixture
{
protected:
    // The message as the other account's client holds it (decrypted in an encrypted room).
    static std::optional<matrix::Event> receivedBy(MatrixService& reader, const QString& roomId, const QString& eventId)
    {
        std::optional<matrix::Event> found;
        waitUntil([&] {
            const auto room = reader.client().room(roomId);
            if (room && room->lastEvent() && room->lastEvent()->id() == eventId)
                found = room->lastEvent();
            return found.has_value();
        }, 30s);
        return found;
    }

    static MediaUploadTransport::StagedBytes staged(QByteArray bytes)
    {
        return [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    }
};

TEST_F(MediaUploadTransportSynapse, AttachmentsReachTheOtherAccountInPlainAndEncryptedRooms)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"mut-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"mut-bob"_s)));
    const QString plainRoom = createRoom(alice, "Plain", false, &bob);
    const QString encryptedRoom = createRoom(alice, "Sealed", true, &bob);
    ASSERT_FALSE(HasFailure());
    RoomMediaSends& aliceMedia = roomServiceOf(alice).media();
    RoomMediaSends& bobMedia = roomServiceOf(bob).media();
    const auto resolver = [&aliceMedia](const QString& roomId) { return aliceMedia.resolveMediaUploadRoom(roomId); };

    const QByteArray file = QByteArray("report ") + platform::crypto::randomBytes(300'000);
    const QByteArray heic = encodeHeic(markedPicture(3200, 2400));
    struct Case {
        const char* name;
        QString roomId;
        bool encrypted;
        MediaUploadKind kind;
        QString fileName;
        QString mimeType;
        QByteArray bytes;
        bool reencoded;
    };
    const std::vector<Case> cases{
        {"file in the plain room", plainRoom, false, MediaUploadKind::file, u"báo cáo.bin"_s,
            u"application/octet-stream"_s, file, false},
        {"file in the encrypted room", encryptedRoom, true, MediaUploadKind::file, u"báo cáo.bin"_s,
            u"application/octet-stream"_s, file, false},
        {"HEIC photo in the plain room", plainRoom, false, MediaUploadKind::image, u"IMG_0001.HEIC"_s,
            u"image/heic"_s, heic, true},
        {"HEIC photo in the encrypted room", encryptedRoom, true, MediaUploadKind::image, u"IMG_0002.HEIC"_s,
            u"image/heic"_s, heic, true},
    };
    int jobNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaUploadTransport transport(resolver);
        const MediaUploadJob queued = MediaUploadJob::queued(u"mut-job-"_s + QString::number(++jobNumber), c.roomId,
            c.kind, c.fileName, c.mimeType, c.bytes.size(), QDateTime::currentDateTimeUtc(), 3200, 2400);
        const MediaUploadJob uploading = queued.startUploading();
        const QString uri = runTask(transport.upload(uploading, c.bytes, {}), 120s);
        const MediaUploadJob sending = uploading.startSending(uri);
        const QString eventId = runTask(transport.send(sending, uri, staged(c.bytes)), 60s);

        const auto event = receivedBy(bob, c.roomId, eventId);
        ASSERT_TRUE(event.has_value());
        const nlohmann::json content = event->content();
        EXPECT_EQ(content.contains("file"), c.encrypted);
        EXPECT_EQ(content.contains("url"), !c.encrypted);
        const AttachmentDownload download = runTask(bobMedia.downloadAttachment(c.roomId, eventId), 60s);
        ASSERT_TRUE(download.bytes.has_value());
        EXPECT_EQ(download.encrypted, c.encrypted);
        const qint64 size = content["info"]["size"].get<qint64>();
        EXPECT_EQ(size, download.bytes->size());
        if (!c.reencoded) {
            EXPECT_EQ(platform::crypto::sha256(*download.bytes), platform::crypto::sha256(c.bytes));
            EXPECT_EQ(content["body"], c.fileName.toStdString());
            EXPECT_EQ(content["info"]["mimetype"], c.mimeType.toStdString());
            continue;
        }
        // The other account gets the JPEG that the content describes.
        const QString jpegName = MediaUploadPreflight::jpegFileName(c.fileName);
        EXPECT_EQ(content["body"], jpegName.toStdString());
        EXPECT_EQ(content["filename"], jpegName.toStdString());
        EXPECT_EQ(content["info"]["mimetype"], "image/jpeg");
        EXPECT_EQ(content["info"]["w"], 3200);
        EXPECT_EQ(content["info"]["h"], 2400);
        if (c.encrypted) {
            EXPECT_EQ(content["file"]["mimetype"], "image/jpeg");
        }
        EXPECT_EQ(decodeStored(*download.bytes).size(), QSize(2560, 1920));
    }
}

TEST_F(MediaUploadTransportSynapse, PicturesAndVideosCarryAThumbnailTheOtherAccountReads)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"mut-thumb-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"mut-thumb-bob"_s)));
    const QString plainRoom = createRoom(alice, "Plain", false, &bob);
    const QString encryptedRoom = createRoom(alice, "Sealed", true, &bob);
    ASSERT_FALSE(HasFailure());
    RoomMediaSends& aliceMedia = roomServiceOf(alice).media();
    const auto resolver = [&aliceMedia](const QString& roomId) { return aliceMedia.resolveMediaUploadRoom(roomId); };
    platform::LazyVideoPlayerService players;
    const MediaUploadTransport::ThumbnailMaker thumbnails = [&players](MediaUploadJob job, QByteArray bytes) {
        return MediaUploadThumbnails::make(job.kind, std::move(bytes), job.fileName, &players);
    };

    const QByteArray photo = encodeWithQt(markedPicture(2400, 1800), "jpeg", 92);
    const QByteArray video = makeTestVideo(1280, 720, 25);
    ASSERT_FALSE(video.isEmpty());
    struct Case {
        const char* name;
        QString roomId;
        bool encrypted;
        MediaUploadKind kind;
        QString fileName;
        QString mimeType;
        QByteArray bytes;
        QSize size;
        QSize thumbnailSize;
    };
    const std::vector<Case> cases{
        {"photo in the plain room", plainRoom, false, MediaUploadKind::image, u"a.jpg"_s, u"image/jpeg"_s, photo,
            QSize(2400, 1800), QSize(800, 600)},
        {"photo in the encrypted room", encryptedRoom, true, MediaUploadKind::image, u"b.jpg"_s, u"image/jpeg"_s,
            photo, QSize(2400, 1800), QSize(800, 600)},
        {"video in the plain room", plainRoom, false, MediaUploadKind::video, u"c.mp4"_s, u"video/mp4"_s, video,
            QSize(1280, 720), QSize(800, 450)},
        {"video in the encrypted room", encryptedRoom, true, MediaUploadKind::video, u"d.mp4"_s, u"video/mp4"_s,
            video, QSize(1280, 720), QSize(800, 450)},
    };
    int jobNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaUploadTransport transport(resolver, {}, MediaUploadPreflight(), thumbnails);
        const MediaUploadJob job = MediaUploadJob::queued(u"mut-thumb-job-"_s + QString::number(++jobNumber),
            c.roomId, c.kind, c.fileName, c.mimeType, c.bytes.size(), QDateTime::currentDateTimeUtc(),
            c.size.width(), c.size.height()).startUploading();
        const QString uri = runTask(transport.upload(job, c.bytes, {}), 120s);
        const QString eventId = runTask(transport.send(job.startSending(uri), uri, staged(c.bytes)), 60s);

        const auto event = receivedBy(bob, c.roomId, eventId);
        ASSERT_TRUE(event.has_value());
        const nlohmann::json info = event->content()["info"];
        ASSERT_TRUE(info.contains("thumbnail_info"));
        EXPECT_EQ(info["thumbnail_info"]["w"], c.thumbnailSize.width());
        EXPECT_EQ(info["thumbnail_info"]["h"], c.thumbnailSize.height());
        EXPECT_EQ(info["thumbnail_info"]["mimetype"], "image/jpeg");
        EXPECT_EQ(info.contains("thumbnail_file"), c.encrypted);
        EXPECT_EQ(info.contains("thumbnail_url"), !c.encrypted);
        const QString thumbnailUri = QString::fromStdString(
            (c.encrypted ? info["thumbnail_file"]["url"] : info["thumbnail_url"]).get<std::string>());
        const auto mxc = matrix::MxcUri::parse(thumbnailUri);
        ASSERT_TRUE(mxc.has_value());
        // Bob's own client fetches it from the homeserver, then opens it with the key the event carries.
        QByteArray thumbnail = runTask(matrix::downloadMedia(bob.client().api(), *mxc), 60s).data;
        if (c.encrypted) {
            const auto file = matrix::e2ee::parseEncryptedFile(info["thumbnail_file"]);
            EXPECT_NE(file.key.key, matrix::e2ee::parseEncryptedFile(event->content()["file"]).key.key);
            thumbnail = matrix::e2ee::decryptAttachment(thumbnail, file.key);
        }
        EXPECT_EQ(info["thumbnail_info"]["size"], thumbnail.size());
        EXPECT_EQ(decodeStored(thumbnail).size(), c.thumbnailSize);
    }
}

TEST_F(MediaUploadTransportSynapse, ASendRepeatedAfterARestartIsAnsweredWithTheFirstEvent)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"mut-again-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"mut-again-bob"_s)));
    const QString roomId = createRoom(alice, "Sealed", true, &bob);
    ASSERT_FALSE(HasFailure());
    RoomMediaSends& aliceMedia = roomServiceOf(alice).media();
    RoomMediaSends& bobMedia = roomServiceOf(bob).media();
    const auto resolver = [&aliceMedia](const QString& roomId) { return aliceMedia.resolveMediaUploadRoom(roomId); };
    const QByteArray bytes = QByteArray("sealed notes ") + platform::crypto::randomBytes(50'000);
    const MediaUploadJob job = MediaUploadJob::queued(u"mut-again-job"_s, roomId, MediaUploadKind::file, u"n.txt"_s,
        u"text/plain"_s, bytes.size(), QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt)
                                   .startUploading();

    QString uri;
    QString first;
    {
        MediaUploadTransport before(resolver);
        uri = runTask(before.upload(job, bytes, {}), 60s);
        first = runTask(before.send(job.startSending(uri), uri, staged(bytes)), 60s);
    }
    // The process died before the job was marked sent: a new transport knows nothing of the job's key.
    MediaUploadTransport after(resolver);
    const QString again = runTask(after.send(job.startSending(uri), uri, staged(bytes)), 60s);

    EXPECT_EQ(again, first);
    const auto event = receivedBy(bob, roomId, first);
    ASSERT_TRUE(event.has_value());
    const AttachmentDownload download = runTask(bobMedia.downloadAttachment(roomId, first), 60s);
    ASSERT_TRUE(download.bytes.has_value());
    EXPECT_EQ(platform::crypto::sha256(*download.bytes), platform::crypto::sha256(bytes));
}

TEST_F(MediaUploadTransportSynapse, AnEncryptedRoomHasNoPortWhileTheClientCannotEncrypt)
{
    const TestUser bobUser = runTask(registerUser(u"mut-noolm-bob"_s));
    MatrixService& alice = startSignedIn(runTask(registerUser(u"mut-noolm-alice"_s)));
    MatrixService& bob = startSignedIn(bobUser);
    const QString plainRoom = createRoom(alice, "Plain", false, &bob);
    const QString encryptedRoom = createRoom(alice, "Sealed", true, &bob);
    ASSERT_FALSE(HasFailure());
    // Bob on a second device whose end-to-end encryption never started: it holds both rooms but has no Olm
    // account.
    QTemporaryDir folder;
    matrix::ClientOptions options;
    options.clientName = u"no-olm"_s;
    options.databasePath = folder.filePath(u"no-olm.db"_s);
    options.storeKey = platform::crypto::randomBytes(32);
    matrix::Client device(std::move(options), std::make_shared<platform::http::HttpClient>());
    runTask(device.loginWithPassword(homeserverUrl(), bobUser.localpart, bobUser.password), 60s);
    ASSERT_TRUE(runTask(device.waitForRoomJoined(encryptedRoom, 20s), 30s));
    ASSERT_TRUE(runTask(device.waitForRoomJoined(plainRoom, 20s), 30s));
    ASSERT_TRUE(waitUntil([&] { return device.room(encryptedRoom) && device.room(encryptedRoom)->isEncrypted(); }, 30s));
    MatrixRoomServiceImpl& rooms = roomServiceOf(bob);
    rooms.setClientSource([&device] { return &device; });
    RoomMediaSends& media = rooms.media();

    EXPECT_FALSE(media.resolveMediaUploadRoom(encryptedRoom).has_value());
    const auto plain = media.resolveMediaUploadRoom(plainRoom);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->isEncrypted);
    // Through the transport the job fails as a refusal, and nothing was uploaded in the clear.
    MediaUploadTransport transport([&media](const QString& roomId) { return media.resolveMediaUploadRoom(roomId); });
    const MediaUploadJob job = MediaUploadJob::queued(u"mut-noolm-job"_s, encryptedRoom, MediaUploadKind::file,
        u"f.txt"_s, u"text/plain"_s, 3, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt);
    try {
        runTask(transport.upload(job.startUploading(), QByteArray("abc"), {}));
        ADD_FAILURE() << "uploaded";
    } catch (const MediaUploadRejection& rejection) {
        EXPECT_EQ(rejection.failure, (MediaUploadFailure{MediaUploadFailureReason::serverRejected, u"room_unavailable"_s}));
    }
    rooms.setClientSource({});
    runTask(device.dispose());
}

} // namespace
} // namespace zv::test
