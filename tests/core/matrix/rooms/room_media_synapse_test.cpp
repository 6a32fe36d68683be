// The room service's media sends and attachment bytes against the local homeserver: what each kind of media
// message carries on the server, the refusals (unknown room, malformed location), an encrypted room whose files
// the other account decrypts with its session kept while no device appeared and replaced once a new device of
// the other account appeared (which then decrypts too), attachment bytes downloaded once for concurrent
// readers and fetched only from the homeserver's own content, and the upload pipeline's room port and
// per-account queue over a journal of the test's own.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/media_send_intent.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "core/media/upload_queue/media_upload_queue.h"
#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/support/jpeg_header.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

// Records the requests of a client: media downloads and uploads, event sends, and every origin asked.
class RequestLog final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        origins.append(request.origin());
        const QString path = request.url.path();
        if (request.method == "GET" && path.contains(u"/download/"_s))
            downloads.append(path);
        if (request.method == "GET" && path.contains(u"/thumbnail/"_s))
            thumbnails.append(path);
        if (request.method == "PUT" && path.contains(u"/send/"_s))
            ++sends;
        co_return platform::http::HttpDecision::proceed();
    }
    QStringList origins;
    QStringList downloads;
    QStringList thumbnails;
    int sends = 0;
};

class RoomMediaSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
        LocalMediaCacheService::instance().resetMemoryCache();
    }

    void TearDown() override
    {
        roomServices_.clear();
        laptopEncryption_.reset();
        if (laptop_)
            runTask(laptop_->dispose());
        laptop_.reset();
        LocalMediaCacheService::instance().resetMemoryCache();
        MatrixSessionFixture::TearDown();
    }

    MatrixService& signIn(const TestUser& user)
    {
        MatrixService& service = startService();
        runTask(service.initialize());
        runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
        EXPECT_TRUE(service.isLoggedIn());
        return service;
    }

    MatrixRoomServiceImpl& roomServiceOf(MatrixService& service, RoomServiceNeighbours neighbours = {})
    {
        roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(service, std::move(neighbours)));
        return *roomServices_.back();
    }

    // Alice creates a private room (encrypted when asked); Bob, when given, is invited and joins.
    QString createRoom(MatrixService& alice, MatrixService* bob, bool encrypted)
    {
        json body{{"name", "Media"}, {"preset", "private_chat"}};
        if (bob)
            body["invite"] = json::array({bob->client().userId().toStdString()});
        if (encrypted) {
            body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        }
        const json answer = runTask(alice.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        const QString roomId = platform::json::readString(answer, "room_id");
        EXPECT_TRUE(runTask(alice.client().waitForRoomJoined(roomId, 20s), 30s));
        if (!bob)
            return roomId;
        EXPECT_TRUE(waitUntil([&] { return bob->client().room(roomId) != nullptr; }, 30s));
        runTask(bob->client().joinRoom(roomId));
        EXPECT_TRUE(waitUntil([&] {
            const auto room = alice.client().room(roomId);
            return room && room->joinedMemberCount().value_or(0) == 2 && room->isEncrypted() == encrypted;
        }, 30s));
        return roomId;
    }

    // Two new accounts sharing a plain and an encrypted room.
    struct SharedRooms {
        MatrixService& alice;
        MatrixService& bob;
        QString plainRoom;
        QString encryptedRoom;
    };
    SharedRooms sharedRooms(const QString& prefix)
    {
        MatrixService& alice = signIn(runTask(registerUser(prefix + u"-alice"_s)));
        MatrixService& bob = signIn(runTask(registerUser(prefix + u"-bob"_s)));
        const QString plainRoom = createRoom(alice, &bob, false);
        return SharedRooms{alice, bob, plainRoom, createRoom(alice, &bob, true)};
    }

    static json serverContent(MatrixService& service, const QString& roomId, const QString& eventId)
    {
        return runTask(service.client().request("GET",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"event"_s, eventId})))["content"];
    }

    // Bob's second device, outside the service.
    matrix::Client& startLaptop(const TestUser& user)
    {
        matrix::ClientOptions options;
        options.clientName = u"laptop"_s;
        options.databasePath = laptopFolder_.filePath(u"laptop.db"_s);
        options.storeKey = platform::crypto::randomBytes(32);
        laptop_ = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
        runTask(laptop_->loginWithPassword(homeserverUrl(), user.localpart, user.password));
        laptopEncryption_ = std::make_unique<matrix::e2ee::ClientEncryption>(*laptop_, platform::crypto::randomBytes(32));
        runTask(laptopEncryption_->start());
        return *laptop_;
    }

    static matrix::e2ee::CryptoMachine& machineOf(MatrixService& service)
    {
        auto* machine = service.cryptoService().cryptoMachine(&service.client());
        if (!machine)
            throw std::runtime_error("no encryption");
        return *machine;
    }

    std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices_;
    QTemporaryDir laptopFolder_;
    std::unique_ptr<matrix::Client> laptop_;
    std::unique_ptr<matrix::e2ee::ClientEncryption> laptopEncryption_;
};

TEST_F(RoomMediaSynapse, EachKindOfMediaReachesTheServerWithItsContent)
{
    MatrixService& alice = signIn(runTask(registerUser(u"md-kinds"_s)));
    const QString roomId = createRoom(alice, nullptr, false);
    RoomMediaSends& media = roomServiceOf(alice).media();
    const QByteArray bytes = QByteArray("media bytes ") + platform::crypto::randomBytes(64);
    const qint64 size = bytes.size();

    struct Case {
        const char* name;
        std::function<QCoro::Task<QString>()> send;
        json expected;  // every key but url
    };
    const auto info = [size](const char* mime) { return json{{"mimetype", mime}, {"size", size}}; };
    const std::vector<Case> cases{
        {"image, empty caption: the body is the file name",
            [&] { return media.sendImage(bytes, u""_s, u"a.png"_s, u"image/png"_s, roomId, 40, 30); },
            json{{"msgtype", "m.image"}, {"body", "a.png"}, {"filename", "a.png"},
                {"info", {{"mimetype", "image/png"}, {"size", size}, {"w", 40}, {"h", 30}}}}},
        {"image with a caption",
            [&] { return media.sendImage(bytes, u"look"_s, u"b.jpg"_s, u"image/jpeg"_s, roomId); },
            json{{"msgtype", "m.image"}, {"body", "look"}, {"filename", "b.jpg"}, {"info", info("image/jpeg")}}},
        {"video with a caption and sizes",
            [&] { return media.sendVideo(bytes, u"v.mp4"_s, u"video/mp4"_s, roomId, u"clip"_s, 640, 360); },
            json{{"msgtype", "m.video"}, {"body", "clip"}, {"filename", "v.mp4"},
                {"info", {{"mimetype", "video/mp4"}, {"size", size}, {"w", 640}, {"h", 360}}}}},
        {"file with a caption: caption body, file name kept",
            [&] { return media.sendFile(bytes, u"r.pdf"_s, u"application/pdf"_s, roomId, u"report"_s); },
            json{{"msgtype", "m.file"}, {"body", "report"}, {"filename", "r.pdf"}, {"info", info("application/pdf")}}},
        {"file of an image type goes out as an image",
            [&] { return media.sendFile(bytes, u"p.png"_s, u"image/png"_s, roomId); },
            json{{"msgtype", "m.image"}, {"body", "p.png"}, {"filename", "p.png"}, {"info", info("image/png")}}},
        {"voice message of an unknown type: audio/ogg with the voice keys",
            [&] {
                return media.sendAudio(bytes, u"voice.ogg"_s, u"application/octet-stream"_s, roomId, 5'000,
                    std::vector<double>{0.0, 0.5, 1.0}, true);
            },
            json{{"msgtype", "m.audio"}, {"body", "voice.ogg"}, {"filename", "voice.ogg"},
                {"info", {{"mimetype", "audio/ogg"}, {"size", size}, {"duration", 5000}}},
                {"org.matrix.msc1767.audio", {{"duration", 5000}, {"waveform", {0, 512, 1024}}}},
                {"org.matrix.msc3245.voice", json::object()},
                {"org.matrix.msc1767.file", {{"name", "voice.ogg"}, {"mimetype", "audio/ogg"}, {"size", size}}},
                {"org.matrix.msc1767.text", "Voice message (00:05)"},
                {"org.matrix.msc1767.message", json::array({{{"body", "Voice message (00:05)"}, {"mimetype", "text/plain"}}})}}},
        {"plain audio without duration or waveform: no extra keys",
            [&] { return media.sendAudio(bytes, u"song"_s, u""_s, roomId); },
            json{{"msgtype", "m.audio"}, {"body", "song"}, {"filename", "song"}, {"info", info("audio/m4a")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString eventId = runTask(c.send(), 60s);
        ASSERT_TRUE(eventId.startsWith(u'$'));
        json content = serverContent(alice, roomId, eventId);
        const auto mxc = matrix::MxcUri::parse(platform::json::readString(content, "url"));
        ASSERT_TRUE(mxc.has_value());
        EXPECT_EQ(runTask(matrix::downloadMedia(alice.client().api(), *mxc)).data, bytes);
        content.erase("url");
        EXPECT_EQ(content, c.expected);
    }

    const auto location = runTask(media.sendLocation(u"Our office"_s, roomId, u"geo:21.0285,105.8542"_s));
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(serverContent(alice, roomId, *location),
        json({{"msgtype", "m.location"}, {"body", "Our office"}, {"geo_uri", "geo:21.0285,105.8542"}}));
}

TEST_F(RoomMediaSynapse, AnOpenRoomShowsThePendingMediaBeforeTheSendCompletes)
{
    MatrixService& alice = signIn(runTask(registerUser(u"md-pending"_s)));
    const QString roomId = createRoom(alice, nullptr, false);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    RoomTimelines& timelines = rooms.timelines();
    std::vector<std::vector<TimelineMessage>> lists;
    QObject::connect(&timelines, &RoomTimelines::timelineChanged, &timelines,
        [&lists, roomId](const QString& room, const std::vector<TimelineMessage>& messages) {
            if (room == roomId)
                lists.push_back(messages);
        });
    const auto lease = timelines.getTimelineStream(roomId);
    ASSERT_TRUE(waitUntil([&] { return timelines.hasOpenTimeline(roomId); }, 30s));
    const auto shows = [&lists](const QString& body, MessageStatus status) {
        return !lists.empty() && std::any_of(lists.back().begin(), lists.back().end(), [&](const TimelineMessage& m) {
            return m.body == body && m.status == status;
        });
    };

    auto sending = rooms.media().sendImage(QByteArray("pending image"), std::nullopt, u"pending.png"_s,
        u"image/png"_s, roomId);
    // The upload has not even been answered: the room already lists the message as being sent.
    EXPECT_TRUE(shows(u"pending.png"_s, MessageStatus::sending));
    const QString eventId = runTask(std::move(sending), 60s);
    EXPECT_TRUE(waitUntil([&] {
        return !lists.empty() && std::any_of(lists.back().begin(), lists.back().end(),
            [&](const TimelineMessage& m) { return m.eventId == eventId && m.status != MessageStatus::sending; });
    }, 30s));
}

TEST_F(RoomMediaSynapse, RefusalsSendNothing)
{
    MatrixService& alice = signIn(runTask(registerUser(u"md-refuse"_s)));
    const QString roomId = createRoom(alice, nullptr, false);
    auto log = std::make_shared<RequestLog>();
    alice.client().httpClient()->addInterceptor(log);
    RoomMediaSends& media = roomServiceOf(alice).media();

    for (const QString& geoUri : {u""_s, u"geo:10.7769"_s, u"geo:10.7769,106.7009;u=35"_s, u"geo:abc,def"_s,
             u" geo:1,2"_s, u"geo:1,2\n"_s, u"https://maps.example/?q=1,2"_s, u"geo:1.,2"_s}) {
        SCOPED_TRACE(geoUri.toStdString());
        try {
            runTask(media.sendLocation(u"here"_s, roomId, geoUri));
            ADD_FAILURE() << "accepted";
        } catch (const MessageSendException& error) {
            EXPECT_EQ(error.code(), u"INVALID_GEO_URI"_s);
        }
    }
    // A room the client does not hold: no location, no error; other media: ROOM_NOT_FOUND.
    EXPECT_FALSE(runTask(media.sendLocation(u"here"_s, u"!nowhere:localhost"_s, u"geo:1,2"_s)).has_value());
    try {
        runTask(media.sendImage(QByteArray("x"), std::nullopt, u"x.png"_s, u"image/png"_s, u"!nowhere:localhost"_s));
        ADD_FAILURE() << "sent";
    } catch (const MessageSendException& error) {
        EXPECT_EQ(error.code(), u"ROOM_NOT_FOUND"_s);
        EXPECT_EQ(error.message(), u"Không tìm thấy phòng chat. Vui lòng tải lại ứng dụng."_s);
    }
    EXPECT_EQ(log->sends, 0);
}

TEST_F(RoomMediaSynapse, EncryptedFilesDecryptAtTheOtherAccountAndANewDeviceGetsANewSession)
{
    const TestUser bobUser = runTask(registerUser(u"md-bob"_s));
    MatrixService& alice = signIn(runTask(registerUser(u"md-alice"_s)));
    MatrixService& bob = signIn(bobUser);
    const QString roomId = createRoom(alice, &bob, true);
    ASSERT_FALSE(HasFailure());
    RoomMediaSends& aliceMedia = roomServiceOf(alice).media();
    RoomMediaSends& bobMedia = roomServiceOf(bob).media();
    const QByteArray photo = QByteArray("encrypted photo ") + platform::crypto::randomBytes(20'000);

    const QString first = runTask(aliceMedia.sendImage(photo, std::nullopt, u"photo.jpg"_s, u"image/jpeg"_s, roomId), 60s);
    const json onServer = runTask(alice.client().request("GET",
        matrix::Api::clientPath({u"rooms"_s, roomId, u"event"_s, first})));
    EXPECT_EQ(platform::json::readString(onServer, "type"), u"m.room.encrypted"_s);
    const QString firstSession = machineOf(alice).outboundSessionId(roomId);
    ASSERT_FALSE(firstSession.isEmpty());

    // Bob's account reads the file, decrypted.
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == first;
    }, 30s));
    // It is told as an encrypted attachment: its media address alone holds ciphertext.
    const AttachmentDownload photoDownload = runTask(bobMedia.downloadAttachment(roomId, first), 60s);
    EXPECT_EQ(photoDownload.bytes, std::optional<QByteArray>(photo));
    EXPECT_TRUE(photoDownload.encrypted);

    // No device appeared: the next send keeps the session.
    const QString second = runTask(aliceMedia.sendFile(QByteArray("notes"), u"n.txt"_s, u"text/plain"_s, roomId), 60s);
    EXPECT_EQ(machineOf(alice).outboundSessionId(roomId), firstSession);

    // Bob signs in on a laptop: the next media send replaces the session, and the laptop decrypts the file.
    matrix::Client& laptop = startLaptop(bobUser);
    std::vector<matrix::Event> atLaptop;
    QObject scope;
    QObject::connect(&laptop, &matrix::Client::timelineEvent, &scope,
        [&atLaptop](const QString&, const matrix::Event& event) {
            if (event.type() == u"m.room.message"_s && !event.isLocalEcho())
                atLaptop.push_back(event);
        });
    ASSERT_TRUE(runTask(laptop.waitForRoomJoined(roomId, 20s), 30s));
    ASSERT_TRUE(waitUntil([&] {
        return machineOf(alice).devices(bob.client().userId()).size() == 2
            || alice.client().store().crypto().isDeviceListOutdated(bob.client().userId()) == true;
    }, 30s));
    const QByteArray video = QByteArray("video for the laptop ") + platform::crypto::randomBytes(10'000);
    const QString third = runTask(aliceMedia.sendVideo(video, u"v.mp4"_s, u"video/mp4"_s, roomId), 60s);
    EXPECT_NE(machineOf(alice).outboundSessionId(roomId), firstSession);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(atLaptop.begin(), atLaptop.end(), [&](const auto& event) { return event.id() == third; });
    }, 30s));
    const auto received = std::find_if(atLaptop.begin(), atLaptop.end(), [&](const auto& event) { return event.id() == third; });
    const auto file = matrix::e2ee::parseEncryptedFile(received->content()["file"]);
    const auto mxc = matrix::MxcUri::parse(file.url);
    ASSERT_TRUE(mxc.has_value());
    EXPECT_EQ(matrix::e2ee::decryptAttachment(runTask(matrix::downloadMedia(laptop.api(), *mxc)).data, file.key), video);
    Q_UNUSED(second);
}

TEST_F(RoomMediaSynapse, PicturesSentDirectlyCarryAThumbnailTheOtherAccountOpens)
{
    const SharedRooms shared = sharedRooms(u"md-thumb"_s);
    MatrixService &alice = shared.alice, &bob = shared.bob;
    const QString plainRoom = shared.plainRoom, encryptedRoom = shared.encryptedRoom;
    ASSERT_FALSE(HasFailure());
    RoomMediaSends& aliceMedia = roomServiceOf(alice).media();
    // Noise, so that the picture's bytes are well above its thumbnail's.
    QImage picture(2000, 1000, QImage::Format_RGB32);
    const QByteArray noise = platform::crypto::randomBytes(2000 * 1000);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(0x22, uchar(noise[y * 2000 + x]), 0xee);
    }
    QByteArray photo;
    {
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    for (const QString& roomId : {plainRoom, encryptedRoom}) {
        const bool encrypted = roomId == encryptedRoom;
        SCOPED_TRACE(encrypted ? "encrypted room" : "plain room");
        const QString eventId = runTask(aliceMedia.sendImage(photo, std::nullopt, u"wide.png"_s, u"image/png"_s,
            roomId, 2000, 1000), 60s);
        std::optional<matrix::Event> received;
        ASSERT_TRUE(waitUntil([&] {
            const auto room = bob.client().room(roomId);
            if (room && room->lastEvent() && room->lastEvent()->id() == eventId)
                received = room->lastEvent();
            return received.has_value();
        }, 30s));
        const json info = received->content()["info"];
        EXPECT_EQ(info["thumbnail_info"], json({{"mimetype", "image/jpeg"}, {"size", info["thumbnail_info"]["size"]},
            {"w", 800}, {"h", 400}}));
        EXPECT_EQ(info.contains("thumbnail_file"), encrypted);
        EXPECT_EQ(info.contains("thumbnail_url"), !encrypted);
        QByteArray thumbnail;
        if (encrypted) {
            const auto file = matrix::e2ee::parseEncryptedFile(info["thumbnail_file"]);
            const auto mxc = matrix::MxcUri::parse(file.url);
            ASSERT_TRUE(mxc.has_value());
            thumbnail = matrix::e2ee::decryptAttachment(runTask(matrix::downloadMedia(bob.client().api(), *mxc)).data,
                file.key);
        } else {
            const auto mxc = matrix::MxcUri::parse(platform::json::readString(info, "thumbnail_url"));
            ASSERT_TRUE(mxc.has_value());
            thumbnail = runTask(matrix::downloadMedia(bob.client().api(), *mxc)).data;
        }
        EXPECT_EQ(info["thumbnail_info"]["size"], thumbnail.size());
        EXPECT_EQ(QImage::fromData(thumbnail).size(), QSize(800, 400));
    }
}

QByteArray encodedPicture(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0x55));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

TEST_F(RoomMediaSynapse, ThumbnailsComeFromTheEventOrTheHomeserverAndBadOnesFallBackSilently)
{
    const SharedRooms shared = sharedRooms(u"md-thread"_s);
    MatrixService &alice = shared.alice, &bob = shared.bob;
    const QString plainRoom = shared.plainRoom, encryptedRoom = shared.encryptedRoom;
    ASSERT_FALSE(HasFailure());
    RoomMediaSends& aliceMedia = roomServiceOf(alice).media();
    RoomMediaSends& bobMedia = roomServiceOf(bob).media();
    auto log = std::make_shared<RequestLog>();
    bob.client().httpClient()->addInterceptor(log);
    // A first media send shares the encrypted room's keys with Bob.
    runTask(aliceMedia.sendFile(QByteArray("keys"), u"k.txt"_s, u"text/plain"_s, encryptedRoom), 60s);

    const auto upload = [&](const QByteArray& bytes, QByteArray type = "application/octet-stream") {
        return runTask(matrix::uploadMedia(alice.client().api(), bytes, type)).toString();
    };
    // The original is a large picture whose download the tests count.
    const QByteArray original = encodedPicture(QSize(1600, 1200), "JPEG");
    const QString originalUrl = upload(original, "image/jpeg");
    const QByteArray goodThumbnail = encodedPicture(QSize(320, 240), "JPEG");
    const auto sealed = matrix::e2ee::encryptAttachment(goodThumbnail);
    const QString sealedUrl = upload(sealed.ciphertext);
    const auto sealedFile = [&](const matrix::e2ee::AttachmentKey& key, const QString& url) {
        return nlohmann::ordered_json::parse(matrix::e2ee::encryptedFileJson(key, url).dump());
    };
    const auto sealedUpload = [&](const QByteArray& plain) {
        const auto attachment = matrix::e2ee::encryptAttachment(plain);
        return sealedFile(attachment.key, upload(attachment.ciphertext));
    };
    auto wrongHash = sealed.key;
    wrongHash.sha256 = QByteArray(32, char(0x5a));
    nlohmann::ordered_json missingKey = sealedFile(sealed.key, sealedUrl);
    missingKey.erase("key");
    const QByteArray huge = QByteArray("\xff\xd8", 2) + platform::crypto::randomBytes(5 * 1024 * 1024);

    struct Case {
        const char* name;
        bool encrypted;
        nlohmann::ordered_json thumbnail;  // the info keys; null for none
        std::optional<QByteArray> expected;  // none: falls back to the whole file
        bool fromHomeserver;
    };
    const std::vector<Case> cases{
        {"its own encrypted thumbnail, decrypted", true,
            {{"thumbnail_file", sealedFile(sealed.key, sealedUrl)}, {"thumbnail_info", {{"size", goodThumbnail.size()}}}},
            goodThumbnail, false},
        {"its own plain thumbnail", false, {{"thumbnail_url", upload(goodThumbnail).toStdString()}}, goodThumbnail,
            false},
        {"an encrypted thumbnail without its key", true, {{"thumbnail_file", missingKey}}, std::nullopt, false},
        {"an encrypted thumbnail with a wrong hash", true, {{"thumbnail_file", sealedFile(wrongHash, sealedUrl)}},
            std::nullopt, false},
        {"a thumbnail that is not a picture", true,
            {{"thumbnail_file", sealedUpload(QByteArray("not a picture at all"))}}, std::nullopt, false},
        {"a thumbnail whose header claims 20000 x 20000", true,
            {{"thumbnail_file", sealedUpload(withClaimedJpegSize(goodThumbnail, 20000, 20000))}}, std::nullopt, false},
        {"a 5 MiB thumbnail: the homeserver's next", false, {{"thumbnail_url", upload(huge).toStdString()}},
            std::nullopt, true},
        {"a thumbnail declared above 1 MiB is not fetched", false,
            {{"thumbnail_url", upload(goodThumbnail).toStdString()}, {"thumbnail_info", {{"size", 2 * 1024 * 1024}}}},
            std::nullopt, true},
        {"plain media without one: the homeserver's thumbnail", false, nullptr, std::nullopt, true},
        {"encrypted media without one: nothing", true, nullptr, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString roomId = c.encrypted ? encryptedRoom : plainRoom;
        nlohmann::ordered_json info{{"mimetype", "image/jpeg"}, {"size", original.size()}, {"w", 1600}, {"h", 1200}};
        if (c.thumbnail.is_object()) {
            for (const auto& [key, value] : c.thumbnail.items())
                info[key] = value;
        }
        nlohmann::ordered_json content{{"msgtype", "m.image"}, {"body", "p.jpg"}, {"info", info}};
        if (c.encrypted)
            content["file"] = sealedUpload(original);
        else
            content["url"] = originalUrl.toStdString();
        const QString eventId = runTask(alice.client().sender().sendEvent(roomId, u"m.room.message"_s, content), 60s);
        ASSERT_TRUE(waitUntil([&] {
            const auto room = bob.client().room(roomId);
            return room && room->lastEvent() && room->lastEvent()->id() == eventId;
        }, 30s));
        TimelineMessage message;
        message.eventId = eventId;
        message.isEncrypted = c.encrypted;
        if (!c.encrypted)
            message.mediaUrl = originalUrl;
        log->downloads.clear();
        log->thumbnails.clear();

        const std::optional<QByteArray> bytes = runTask(bobMedia.getThumbnailBytes(roomId, message, QSize(360, 360)), 60s);

        // The original is never downloaded for a thumbnail.
        EXPECT_FALSE(log->downloads.join(u' ').contains(matrix::MxcUri::parse(originalUrl)->mediaId()));
        if (c.fromHomeserver) {
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(log->thumbnails.size(), 1);
            const QSize size = QImage::fromData(*bytes).size();
            EXPECT_TRUE(size.width() <= 800 && size.width() >= 360) << size.width();
        } else {
            EXPECT_EQ(bytes, c.expected);
            EXPECT_TRUE(log->thumbnails.isEmpty());
        }
        if (!bytes)
            continue;
        // A second reading is the media cache's: no request at all.
        log->downloads.clear();
        log->thumbnails.clear();
        EXPECT_EQ(runTask(bobMedia.getThumbnailBytes(roomId, message, QSize(360, 360)), 60s), bytes);
        EXPECT_TRUE(log->downloads.isEmpty());
        EXPECT_TRUE(log->thumbnails.isEmpty());
    }

    // A homeserver thumbnail kept for a quote is too small for a larger view, which asks for a larger one.
    const QString later = runTask(alice.client().sender().sendEvent(plainRoom, u"m.room.message"_s,
        nlohmann::ordered_json{{"msgtype", "m.image"}, {"body", "q.jpg"}, {"url", originalUrl.toStdString()},
            {"info", {{"mimetype", "image/jpeg"}, {"w", 1600}, {"h", 1200}}}}), 60s);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(plainRoom);
        return room && room->lastEvent() && room->lastEvent()->id() == later;
    }, 30s));
    TimelineMessage quoted;
    quoted.eventId = later;
    quoted.mediaUrl = originalUrl;
    const auto small = runTask(bobMedia.getThumbnailBytes(plainRoom, quoted, QSize(32, 32)), 60s);
    ASSERT_TRUE(small.has_value());
    log->thumbnails.clear();
    EXPECT_EQ(runTask(bobMedia.getThumbnailBytes(plainRoom, quoted, QSize(40, 40)), 60s), small);
    EXPECT_TRUE(log->thumbnails.isEmpty());
    const auto large = runTask(bobMedia.getThumbnailBytes(plainRoom, quoted, QSize(720, 720)), 60s);
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(log->thumbnails.size(), 1);
    EXPECT_GT(MediaThumbnailRules::longerSide(*large), MediaThumbnailRules::longerSide(*small));
    log->thumbnails.clear();
    EXPECT_EQ(runTask(bobMedia.getThumbnailBytes(plainRoom, quoted, QSize(360, 360)), 60s), large);
    EXPECT_TRUE(log->thumbnails.isEmpty());
}

TEST_F(RoomMediaSynapse, ConcurrentReadersOfOneMessageShareOneDownload)
{
    const TestUser bobUser = runTask(registerUser(u"md-share-bob"_s));
    MatrixService& alice = signIn(runTask(registerUser(u"md-share-alice"_s)));
    MatrixService& bob = signIn(bobUser);
    const QString roomId = createRoom(alice, &bob, true);
    ASSERT_FALSE(HasFailure());
    const QByteArray bytes = QByteArray("shared ") + platform::crypto::randomBytes(50'000);
    const QString eventId = runTask(roomServiceOf(alice).media().sendFile(bytes, u"f.bin"_s,
        u"application/octet-stream"_s, roomId), 60s);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == eventId;
    }, 30s));

    auto log = std::make_shared<RequestLog>();
    bob.client().httpClient()->addInterceptor(log);
    RoomMediaSends& media = roomServiceOf(bob).media();
    TimelineMessage message;
    message.eventId = eventId;
    message.isEncrypted = true;
    auto first = media.getMediaBytes(roomId, message);
    auto second = media.getMediaBytes(roomId, message);
    EXPECT_EQ(runTask(std::move(first), 60s), bytes);
    EXPECT_EQ(runTask(std::move(second), 60s), bytes);
    EXPECT_EQ(log->downloads.size(), 1);
    // Kept: a later reader downloads nothing.
    EXPECT_EQ(runTask(media.getMediaBytes(roomId, message)), bytes);
    EXPECT_EQ(log->downloads.size(), 1);
}

TEST_F(RoomMediaSynapse, TheBytesFallbackFetchesOnlyTheHomeserversOwnContent)
{
    MatrixService& alice = signIn(runTask(registerUser(u"md-fallback"_s)));
    const QString roomId = createRoom(alice, nullptr, false);
    const QByteArray bytes = QByteArray("plain upload ") + platform::crypto::randomBytes(100);
    const matrix::MxcUri mxc = runTask(matrix::uploadMedia(alice.client().api(), bytes, "text/plain", u"t.txt"_s));
    auto log = std::make_shared<RequestLog>();
    alice.client().httpClient()->addInterceptor(log);
    RoomMediaSends& media = roomServiceOf(alice).media();
    const QString homeserver = homeserverUrl().toString(QUrl::StripTrailingSlash);

    // An event neither in an open timeline nor the room's last one is fetched by its id.
    const QString fileEvent = runTask(media.sendFile(bytes, u"t.txt"_s, u"text/plain"_s, roomId), 60s);
    const QString later = runTask(alice.client().sender().sendEvent(roomId, u"m.room.message"_s,
        nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "after the file"}}));
    ASSERT_TRUE(waitUntil([&] {
        const auto last = alice.client().room(roomId)->lastEvent();
        return last && last->id() == later;
    }, 30s));
    EXPECT_EQ(runTask(media.downloadAttachmentBytes(roomId, fileEvent), 60s), bytes);

    struct Case {
        const char* name;
        QString eventId;
        std::optional<QString> mediaUrl;
        bool encrypted;
        bool expectBytes;
        int expectedDownloads;
    };
    const std::vector<Case> cases{
        {"no event id: nothing at all", QString(), mxc.toString(), false, false, 0},
        {"unknown event, mxc URL: the homeserver's content", u"$unknown-1"_s, mxc.toString(), false, true, 1},
        {"unknown event, the homeserver's own address of it", u"$unknown-2"_s,
            homeserver + u"/_matrix/media/r0/download/"_s + mxc.serverName() + u'/' + mxc.mediaId(), false, true, 1},
        {"unknown event, a foreign address: no request", u"$unknown-3"_s,
            u"https://media.example.org/_matrix/media/r0/download/x/y"_s, false, false, 0},
        {"unknown event, an mxc with a path trick: no request", u"$unknown-4"_s,
            u"mxc://"_s + mxc.serverName() + u"/../admin"_s, false, false, 0},
        {"unknown encrypted event: the address is ciphertext, not fetched", u"$unknown-5"_s, mxc.toString(), true,
            false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->downloads.clear();
        log->origins.clear();
        TimelineMessage message;
        message.eventId = c.eventId;
        message.mediaUrl = c.mediaUrl;
        message.isEncrypted = c.encrypted;
        const auto got = runTask(media.getMediaBytes(roomId, message));
        EXPECT_EQ(got.has_value(), c.expectBytes);
        if (c.expectBytes) {
            EXPECT_EQ(*got, bytes);
        }
        EXPECT_EQ(log->downloads.size(), c.expectedDownloads);
        for (const QString& origin : log->origins)
            EXPECT_TRUE(origin == homeserver) << origin.toStdString();
        if (!c.expectBytes && !c.eventId.isEmpty()) {
            EXPECT_FALSE(LocalMediaCacheService::instance().getMemoryMedia(c.eventId, alice.client().userId()));
        }
    }
}

TEST_F(RoomMediaSynapse, TheUploadPipelineGetsARoomPortAndOneQueuePerAccount)
{
    const TestUser bobUser = runTask(registerUser(u"md-queue-bob"_s));
    MatrixService& alice = signIn(runTask(registerUser(u"md-queue-alice"_s)));
    MatrixService& bob = signIn(bobUser);
    const QString encryptedRoom = createRoom(alice, &bob, true);
    const QString plainRoom = createRoom(alice, nullptr, false);
    ASSERT_FALSE(HasFailure());
    QTemporaryDir journalFolder;
    MediaUploadJournal journal({.documentsDirectory = journalFolder.path(), .vault = nullptr, .clock = {}});
    const QString aliceId = alice.client().userId();
    // An earlier run of Alice's left a job in the journal.
    const auto leave = [&](const QString& id) {
        const QByteArray bytes("left behind");
        const MediaUploadJob job = MediaUploadJob::queued(id, plainRoom, MediaUploadKind::file, id + u".txt"_s,
            u"text/plain"_s, bytes.size(), QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt);
        ASSERT_EQ(runTask(journal.upsert(job, aliceId)), MediaUploadJournalRejection::none);
        ASSERT_EQ(runTask(journal.writeBytes(id, bytes, aliceId)), MediaUploadJournalRejection::none);
    };
    leave(u"md-queue-left"_s);
    RoomServiceNeighbours neighbours;
    neighbours.uploadJournal = &journal;
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice, neighbours);
    matrix::Client* current = &alice.client();
    rooms.setClientSource([&current] { return current; });
    RoomMediaSends& media = rooms.media();
    // The room port: the encrypted flag, an upload giving an mxc URI, a send giving the event id.
    EXPECT_FALSE(media.resolveMediaUploadRoom(u"!nowhere:localhost"_s).has_value());
    const auto sealedPort = media.resolveMediaUploadRoom(encryptedRoom);
    const auto plainPort = media.resolveMediaUploadRoom(plainRoom);
    ASSERT_TRUE(sealedPort && plainPort);
    EXPECT_TRUE(sealedPort->isEncrypted);
    EXPECT_FALSE(plainPort->isEncrypted);
    const QString uri = runTask(plainPort->uploadBytes(QByteArray("queued"), u"q.txt"_s, u"text/plain"_s));
    ASSERT_TRUE(matrix::MxcUri::parse(uri).has_value());
    runTask(plainPort->prepareRoomKeys());
    const nlohmann::ordered_json queued{{"msgtype", "m.file"}, {"body", "q.txt"}, {"url", uri.toStdString()}};
    const auto sent = runTask(plainPort->sendEvent(queued, u"queued-job-txn"_s));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(platform::json::readString(serverContent(alice, plainRoom, *sent), "url"), uri);
    // The same transaction again (a resend after a restart) is answered with the first event.
    EXPECT_EQ(runTask(plainPort->sendEvent(queued, u"queued-job-txn"_s)), sent);
    runTask(sealedPort->prepareRoomKeys());
    EXPECT_FALSE(machineOf(alice).outboundSessionId(encryptedRoom).isEmpty());

    // One queue per account, restored from the journal once per account until the next reset: the job left
    // behind is uploaded and sent through the room port.
    const auto aliceQueue = media.mediaUploadQueue();
    ASSERT_TRUE(aliceQueue);
    EXPECT_EQ(media.mediaUploadQueue(), aliceQueue);
    EXPECT_EQ(aliceQueue->userId(), aliceId);
    const auto sentJob = [](const std::shared_ptr<MediaUploadQueue>& queue, const QString& id) {
        for (const MediaUploadJob& job : queue->snapshot()) {
            if (job.id == id && job.stage == MediaUploadStage::sent)
                return job.eventId;
        }
        return std::optional<QString>();
    };
    ASSERT_TRUE(waitUntil([&] { return sentJob(aliceQueue, u"md-queue-left"_s).has_value(); }, 60s));
    const json leftContent = serverContent(alice, plainRoom, *sentJob(aliceQueue, u"md-queue-left"_s));
    EXPECT_EQ(platform::json::readString(leftContent, "body"), u"md-queue-left.txt"_s);
    EXPECT_TRUE(runTask(journal.loadResumable(aliceId)).isEmpty());

    current = &bob.client();
    const auto bobQueue = media.mediaUploadQueue();
    ASSERT_TRUE(bobQueue);
    EXPECT_NE(bobQueue, aliceQueue);
    EXPECT_EQ(bobQueue->userId(), bob.client().userId());
    EXPECT_TRUE(waitUntil([&] { return aliceQueue->isClosed(); }, 5s));

    // Back to Alice without a reset: a new queue; after the account reset it is closed and the next one
    // restores what Alice left meanwhile. The previous account's attachment bytes are gone from memory.
    current = &alice.client();
    const auto again = media.mediaUploadQueue();
    ASSERT_TRUE(again);
    EXPECT_NE(again, aliceQueue);
    leave(u"md-queue-left-again"_s);
    auto& cache = LocalMediaCacheService::instance();
    runTask(cache.saveMediaBytes(u"$held-before-reset"_s, QByteArray("bytes"), aliceId));
    ASSERT_TRUE(cache.getMemoryMedia(u"$held-before-reset"_s, aliceId));
    rooms.resetForNewAccount(false);
    EXPECT_FALSE(cache.getMemoryMedia(u"$held-before-reset"_s, aliceId));
    EXPECT_TRUE(waitUntil([&] { return again->isClosed(); }, 5s));
    const auto restored = media.mediaUploadQueue();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(waitUntil([&] { return sentJob(restored, u"md-queue-left-again"_s).has_value(); }, 60s));

    // Nobody signed in: no queue, no port, and the room-key step still completes.
    const auto sealedRoom = alice.client().room(encryptedRoom);
    current = nullptr;
    EXPECT_FALSE(media.mediaUploadQueue());
    EXPECT_FALSE(media.resolveMediaUploadRoom(plainRoom).has_value());
    EXPECT_NO_THROW(runTask(media.ensureRoomEncryptionKeys(sealedRoom)));
}

TEST_F(RoomMediaSynapse, ASendIntentGoesStaleWhenTheSessionChanges)
{
    const TestUser user = runTask(registerUser(u"md-intent"_s));
    MatrixService& service = signIn(user);
    const std::optional<QString> userId = service.client().userId();
    const MediaSendIntent intent = MediaSendIntent::capture(service, userId, u"!room:localhost"_s);
    EXPECT_TRUE(intent.isCurrent(service, userId));
    EXPECT_FALSE(intent.isCurrent(service, std::nullopt));
    EXPECT_FALSE(intent.isCurrent(service, u"@someone-else:localhost"_s));

    // The same user signs out and back in: the session moved on.
    runTask(service.logout(), 60s);
    EXPECT_FALSE(intent.isCurrent(service, userId));
    runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
    EXPECT_FALSE(intent.isCurrent(service, userId));
    const MediaSendIntent fresh = MediaSendIntent::capture(service, userId, u"!room:localhost"_s);
    EXPECT_TRUE(fresh.isCurrent(service, userId));
}

} // namespace
} // namespace zv::test
