// The upload transport over a recording room port: the content it builds (goldens), what it uploads in plain
// and encrypted rooms, what it remembers of a job between upload and send and how it prepares a job again from
// its staged bytes, and the failures it classifies (errors made by the real client against a fault server).
#include "core/media/upload_transport/media_upload_transport.h"

#include "platform/http/http_error.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "tests/core/media/upload_transport/test_pictures.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace zv::test {
namespace {

const QString kRoom = u"!room:localhost"_s;
const QString kUri = u"mxc://localhost/uploaded"_s;

MediaUploadJob jobOf(MediaUploadKind kind, const QString& fileName, const QString& mimeType, qint64 size,
    std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
    std::optional<QString> caption = std::nullopt, std::optional<QString> threadRoot = std::nullopt,
    MediaUploadMode mode = MediaUploadMode::autoOptimize)
{
    return MediaUploadJob::queued(u"job-1"_s, kRoom, kind, fileName, mimeType, size,
        QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC), width, height, std::move(caption),
        std::move(threadRoot), mode);
}

// A fixed attachment: key bytes 0..31, IV 1..8 then zeros, hash bytes 0xab.
matrix::e2ee::EncryptedAttachment fixedAttachment()
{
    matrix::e2ee::EncryptedAttachment attachment;
    for (char b = 0; b < 32; ++b)
        attachment.key.key.append(b);
    attachment.key.iv = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + QByteArray(8, '\0');
    attachment.key.sha256 = QByteArray(32, char(0xab));
    attachment.ciphertext = "ciphertext";
    return attachment;
}

struct GoldenCase {
    const char* name;
    MediaUploadJob job;
    bool encrypted;
    std::optional<MediaPreflightMetadata> metadata;
    const char* golden;
};

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class BuildContent : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(BuildContent, MatchesTheGolden)
{
    const GoldenCase& c = GetParam();
    const auto attachment = fixedAttachment();
    const ordered_json content = MediaUploadTransport::buildContent(c.encrypted ? &attachment : nullptr, c.job,
        c.metadata, kUri);
    EXPECT_EQ(content.dump(), std::string(c.golden));
}

INSTANTIATE_TEST_SUITE_P(Goldens, BuildContent, ::testing::Values(
    GoldenCase{"plain picture with a caption, sent from the job alone after a restart",
        jobOf(MediaUploadKind::image, u"a.png"_s, u"image/png"_s, 2048, 40, 30, u"Nhìn này"_s), false, std::nullopt,
        R"({"msgtype":"m.image","body":"Nhìn này","filename":"a.png","url":"mxc://localhost/uploaded",)"
        R"("info":{"mimetype":"image/png","size":2048,"w":40,"h":30}})"},
    GoldenCase{"encrypted file: the encrypted-file object in place of the url",
        jobOf(MediaUploadKind::file, u"báo cáo.pdf"_s, u"application/pdf"_s, 99), true,
        MediaPreflightMetadata{u"application/pdf"_s, 99, std::nullopt, std::nullopt, std::nullopt},
        R"({"msgtype":"m.file","body":"báo cáo.pdf","filename":"báo cáo.pdf","file":{"url":"mxc://localhost/uploaded",)"
        R"("mimetype":"application/pdf","v":"v2","key":{"alg":"A256CTR","ext":true,)"
        R"("k":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8","key_ops":["encrypt","decrypt"],"kty":"oct"},)"
        R"("iv":"AQIDBAUGBwgAAAAAAAAAAA","hashes":{"sha256":"q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s"}},)"
        R"("info":{"mimetype":"application/pdf","size":99}})"},
    GoldenCase{"an empty caption gives the file name as body",
        jobOf(MediaUploadKind::audio, u"song.mp3"_s, u"audio/mpeg"_s, 5, std::nullopt, std::nullopt, u""_s), false,
        MediaPreflightMetadata{u"audio/mpeg"_s, 5, std::nullopt, std::nullopt, std::nullopt},
        R"({"msgtype":"m.audio","body":"song.mp3","filename":"song.mp3","url":"mxc://localhost/uploaded",)"
        R"("info":{"mimetype":"audio/mpeg","size":5}})"},
    GoldenCase{"thread reply",
        jobOf(MediaUploadKind::video, u"v.mp4"_s, u"video/mp4"_s, 7, 640, 360, std::nullopt, u"$root"_s), false,
        MediaPreflightMetadata{u"video/mp4"_s, 7, 640, 360, std::nullopt},
        R"({"msgtype":"m.video","body":"v.mp4","filename":"v.mp4","url":"mxc://localhost/uploaded",)"
        R"("info":{"mimetype":"video/mp4","size":7,"w":640,"h":360},)"
        R"("m.relates_to":{"rel_type":"m.thread","event_id":"$root","is_falling_back":true,)"
        R"("m.in_reply_to":{"event_id":"$root"}}})"},
    GoldenCase{"an empty thread root is no thread",
        jobOf(MediaUploadKind::file, u"x"_s, u"text/plain"_s, 1, std::nullopt, std::nullopt, std::nullopt, u""_s),
        false, std::nullopt,
        R"({"msgtype":"m.file","body":"x","filename":"x","url":"mxc://localhost/uploaded",)"
        R"("info":{"mimetype":"text/plain","size":1}})"},
    GoldenCase{"re-encoded HEIC in an encrypted room: JPEG type and name, the job's display size",
        jobOf(MediaUploadKind::image, u"IMG_0001.HEIC"_s, u"image/heic"_s, 3'000'000, 4032, 3024), true,
        MediaPreflightMetadata{u"image/jpeg"_s, 812345, 4032, 3024, u"IMG_0001.jpg"_s},
        R"({"msgtype":"m.image","body":"IMG_0001.jpg","filename":"IMG_0001.jpg","file":{"url":"mxc://localhost/uploaded",)"
        R"("mimetype":"image/jpeg","v":"v2","key":{"alg":"A256CTR","ext":true,)"
        R"("k":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8","key_ops":["encrypt","decrypt"],"kty":"oct"},)"
        R"("iv":"AQIDBAUGBwgAAAAAAAAAAA","hashes":{"sha256":"q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s"}},)"
        R"("info":{"mimetype":"image/jpeg","size":812345,"w":4032,"h":3024}})"}));

// A room port that records what the transport does with it and fails when told to.
struct RecordingRoom {
    struct Upload {
        QByteArray bytes;
        QString fileName;
        QString contentType;
    };
    struct Send {
        ordered_json content;
        QString transactionId;
    };

    bool available = true;
    bool encrypted = false;
    bool withKeyStep = true;
    std::exception_ptr keyFailure;
    std::exception_ptr uploadFailure;
    std::exception_ptr sendFailure;
    std::optional<QString> answer = u"$event"_s;
    int keySteps = 0;
    QList<Upload> uploads;
    QList<Send> sends;

    MediaUploadTransport::RoomResolver resolver()
    {
        return [this](const QString& roomId) -> std::optional<MediaUploadRoomPort> {
            if (!available || roomId != kRoom)
                return std::nullopt;
            MediaUploadRoomPort port;
            port.isEncrypted = encrypted;
            port.uploadBytes = [this](QByteArray bytes, QString fileName, QString type) -> QCoro::Task<QString> {
                uploads.append({bytes, fileName, type});
                if (uploadFailure)
                    std::rethrow_exception(uploadFailure);
                co_return u"mxc://localhost/upload-"_s + QString::number(uploads.size());
            };
            port.sendEvent = [this](ordered_json content, QString txnId) -> QCoro::Task<std::optional<QString>> {
                sends.append({content, txnId});
                if (sendFailure)
                    std::rethrow_exception(sendFailure);
                co_return answer;
            };
            if (withKeyStep) {
                port.prepareRoomKeys = [this]() -> QCoro::Task<void> {
                    ++keySteps;
                    if (keyFailure)
                        std::rethrow_exception(keyFailure);
                    co_return;
                };
            }
            return port;
        };
    }
};

// The plain bytes of an encrypted upload, opened with the key its sent content carries.
QByteArray openSent(const RecordingRoom::Upload& upload, const ordered_json& content)
{
    const auto file = matrix::e2ee::parseEncryptedFile(nlohmann::json::parse(content["file"].dump()));
    return matrix::e2ee::decryptAttachment(upload.bytes, file.key);
}

MediaUploadFailure rejectionOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const MediaUploadRejection& rejection) {
        return rejection.failure;
    }
    ADD_FAILURE() << "no MediaUploadRejection";
    return {};
}

MediaUploadTransport::StagedBytes staged(std::optional<QByteArray> bytes, int* reads = nullptr)
{
    return [bytes, reads]() -> QCoro::Task<std::optional<QByteArray>> {
        if (reads)
            ++*reads;
        co_return bytes;
    };
}

TEST(MediaUploadTransport, UploadsAPlainFileAndSendsItUnderTheJobsTransaction)
{
    RecordingRoom room;
    MediaUploadTransport transport(room.resolver());
    const QByteArray bytes("report body");
    const MediaUploadJob job = jobOf(MediaUploadKind::file, u"r.txt"_s, u"text/plain"_s, bytes.size());
    QList<MediaUploadProgress> progress;

    const QString uri = runTask(transport.upload(job, bytes, [&](MediaUploadProgress p) { progress.append(p); }));

    EXPECT_EQ(room.keySteps, 1);
    ASSERT_EQ(room.uploads.size(), 1);
    EXPECT_EQ(room.uploads[0].bytes, bytes);
    EXPECT_EQ(room.uploads[0].fileName, u"r.txt"_s);
    EXPECT_EQ(room.uploads[0].contentType, u"text/plain"_s);
    EXPECT_EQ(progress, (QList<MediaUploadProgress>{{0, std::nullopt}, {bytes.size(), bytes.size()}}));

    // A send that fails keeps what was remembered; the retry goes out under the same transaction id.
    room.sendFailure = std::make_exception_ptr(matrix::NetworkError(platform::http::HttpErrorKind::Network, u"reset"_s));
    EXPECT_EQ(rejectionOf([&] { runTask(transport.send(job, uri, staged(std::nullopt))); }),
        (MediaUploadFailure{MediaUploadFailureReason::network, u"socket"_s}));
    room.sendFailure = nullptr;
    EXPECT_EQ(runTask(transport.send(job, uri, staged(std::nullopt))), u"$event"_s);
    ASSERT_EQ(room.sends.size(), 2);
    EXPECT_EQ(room.sends[0].content, room.sends[1].content);
    EXPECT_EQ(room.sends[0].transactionId, MediaUploadTransport::transactionIdFor(job.id));
    EXPECT_EQ(room.sends[1].transactionId, room.sends[0].transactionId);
    EXPECT_NE(MediaUploadTransport::transactionIdFor(u"job-2"_s), room.sends[0].transactionId);
    EXPECT_EQ(room.sends[1].content["url"], uri.toStdString());
    EXPECT_EQ(room.uploads.size(), 1);
}

TEST(MediaUploadTransport, EncryptsInAnEncryptedRoomAndResendsTheSameAttachment)
{
    RecordingRoom room;
    room.encrypted = true;
    MediaUploadTransport transport(room.resolver());
    const QByteArray bytes("secret plans");
    const MediaUploadJob job = jobOf(MediaUploadKind::file, u"plans.txt"_s, u"text/plain"_s, bytes.size());

    const QString uri = runTask(transport.upload(job, bytes, {}));
    ASSERT_EQ(room.uploads.size(), 1);
    EXPECT_EQ(room.uploads[0].fileName, u"crypt"_s);
    EXPECT_EQ(room.uploads[0].contentType, u"application/octet-stream"_s);
    EXPECT_FALSE(room.uploads[0].bytes.contains(bytes));

    room.sendFailure = std::make_exception_ptr(matrix::MatrixException(502, {}, {}));
    EXPECT_EQ(rejectionOf([&] { runTask(transport.send(job, uri, staged(std::nullopt))); }),
        (MediaUploadFailure{MediaUploadFailureReason::serverRejected, u"(502)"_s}));
    room.sendFailure = nullptr;
    runTask(transport.send(job, uri, staged(std::nullopt)));

    ASSERT_EQ(room.sends.size(), 2);
    const ordered_json& content = room.sends[1].content;
    EXPECT_FALSE(content.contains("url"));
    EXPECT_EQ(content["file"]["url"], uri.toStdString());
    EXPECT_EQ(content["file"], room.sends[0].content["file"]);
    EXPECT_EQ(openSent(room.uploads[0], content), bytes);
    EXPECT_EQ(room.uploads.size(), 1);
}

TEST(MediaUploadTransport, PreparesAJobAgainFromItsStagedBytesWhenItsMemoryIsGone)
{
    const QByteArray jpeg = encodeWithQt(markedPicture(800, 600), "jpeg", 95);
    const QByteArray plainBytes("a plain file");
    struct Case {
        const char* name;
        bool encrypted;
        MediaUploadJob job;
        QByteArray bytes;
        bool reuploads;
    };
    const std::vector<Case> cases{
        {"encrypted room", true, jobOf(MediaUploadKind::file, u"f.bin"_s, u"application/zip"_s, plainBytes.size()),
            plainBytes, true},
        {"re-encoded picture in a plain room", false,
            jobOf(MediaUploadKind::image, u"p.jpeg"_s, u"image/jpeg"_s, jpeg.size(), 800, 600), jpeg, true},
        {"plain file in a plain room goes from the job alone", false,
            jobOf(MediaUploadKind::file, u"f.bin"_s, u"application/zip"_s, plainBytes.size()), plainBytes, false},
        {"picture in original mode goes from the job alone", false,
            jobOf(MediaUploadKind::image, u"p.jpeg"_s, u"image/jpeg"_s, jpeg.size(), 800, 600, std::nullopt,
                std::nullopt, MediaUploadMode::original),
            jpeg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRoom room;
        room.encrypted = c.encrypted;
        MediaUploadTransport transport(room.resolver());
        const QString first = runTask(transport.upload(c.job, c.bytes, {}));
        // A restart (or dispose) between the upload and the send.
        transport.dispose();
        int reads = 0;
        const QString eventId = runTask(transport.send(c.job, first, staged(c.bytes, &reads)));

        EXPECT_EQ(eventId, u"$event"_s);
        ASSERT_EQ(room.sends.size(), 1);
        const ordered_json& content = room.sends[0].content;
        EXPECT_EQ(reads, c.reuploads ? 1 : 0);
        ASSERT_EQ(room.uploads.size(), c.reuploads ? 2 : 1);
        const auto& last = room.uploads.back();
        const std::string sentUri = (c.encrypted ? content["file"]["url"] : content["url"]).get<std::string>();
        EXPECT_EQ(QString::fromStdString(sentUri), c.reuploads ? u"mxc://localhost/upload-2"_s : first);
        if (c.encrypted) {
            EXPECT_EQ(openSent(last, content), c.bytes);
            EXPECT_EQ(content["info"]["size"], c.bytes.size());
        } else if (c.reuploads) {
            // The description matches the re-encoded bytes that went up the second time.
            EXPECT_EQ(last.contentType, u"image/jpeg"_s);
            EXPECT_EQ(last.fileName, u"p.jpg"_s);
            EXPECT_EQ(content["info"]["size"], last.bytes.size());
            EXPECT_EQ(content["filename"], "p.jpg");
        } else {
            EXPECT_EQ(content["info"]["mimetype"], c.job.mimeType.toStdString());
            EXPECT_EQ(content["info"]["size"], c.job.sizeBytes);
        }
        EXPECT_EQ(room.sends[0].transactionId, MediaUploadTransport::transactionIdFor(c.job.id));
    }
}

// The plain bytes of an encrypted thumbnail, opened with the key of the sent thumbnail_file (hash checked).
QByteArray openThumbnail(const RecordingRoom::Upload& upload, const ordered_json& content)
{
    const auto file = matrix::e2ee::parseEncryptedFile(nlohmann::json::parse(content["info"]["thumbnail_file"].dump()));
    return matrix::e2ee::decryptAttachment(upload.bytes, file.key);
}

TEST(MediaUploadTransport, SendsAPictureWithItsThumbnailUnderItsOwnKey)
{
    const QByteArray photo = encodeWithQt(markedPicture(3200, 2400), "png");
    const MediaUploadJob job = jobOf(MediaUploadKind::image, u"p.png"_s, u"image/png"_s, photo.size(), 3200, 2400);
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted room" : "plain room");
        RecordingRoom room;
        room.encrypted = encrypted;
        MediaUploadTransport transport(room.resolver());
        const QString uri = runTask(transport.upload(job, photo, {}));
        runTask(transport.send(job, uri, staged(std::nullopt)));

        // The thumbnail goes up first, then the picture.
        ASSERT_EQ(room.uploads.size(), 2);
        ASSERT_EQ(room.sends.size(), 1);
        const ordered_json& content = room.sends[0].content;
        const ordered_json& info = content["info"];
        EXPECT_EQ(info["thumbnail_info"]["mimetype"], "image/jpeg");
        EXPECT_EQ(info["thumbnail_info"]["w"], 800);
        EXPECT_EQ(info["thumbnail_info"]["h"], 600);
        QByteArray thumbnail;
        if (encrypted) {
            EXPECT_FALSE(info.contains("thumbnail_url"));
            EXPECT_EQ(info["thumbnail_file"]["url"], "mxc://localhost/upload-1");
            EXPECT_EQ(info["thumbnail_file"]["mimetype"], "image/jpeg");
            EXPECT_EQ(room.uploads[0].contentType, u"application/octet-stream"_s);
            EXPECT_NE(info["thumbnail_file"]["key"]["k"], content["file"]["key"]["k"]);
            EXPECT_EQ(content["file"]["url"], "mxc://localhost/upload-2");
            thumbnail = openThumbnail(room.uploads[0], content);
            EXPECT_EQ(openSent(room.uploads[1], content), photo);
        } else {
            EXPECT_FALSE(info.contains("thumbnail_file"));
            EXPECT_EQ(info["thumbnail_url"], "mxc://localhost/upload-1");
            EXPECT_EQ(room.uploads[0].contentType, u"image/jpeg"_s);
            EXPECT_EQ(room.uploads[0].fileName, u"thumbnail.jpg"_s);
            thumbnail = room.uploads[0].bytes;
        }
        EXPECT_EQ(info["thumbnail_info"]["size"], thumbnail.size());
        EXPECT_EQ(decodeStored(thumbnail).size(), QSize(800, 600));
    }
}

TEST(MediaUploadTransport, MakesThePicturesThumbnailAgainWhenItsMemoryIsGone)
{
    const QByteArray photo = encodeWithQt(markedPicture(3200, 2400), "png");
    const MediaUploadJob job = jobOf(MediaUploadKind::image, u"p.png"_s, u"image/png"_s, photo.size(), 3200, 2400);
    RecordingRoom room;
    MediaUploadTransport transport(room.resolver());
    const QString uri = runTask(transport.upload(job, photo, {}));
    ASSERT_EQ(room.uploads.size(), 2);
    // A restart between the upload and the send: the picture went up, its thumbnail's address is forgotten.
    transport.dispose();
    int reads = 0;
    runTask(transport.send(job, uri, staged(photo, &reads)));

    EXPECT_EQ(reads, 1);
    ASSERT_EQ(room.uploads.size(), 3);
    ASSERT_EQ(room.sends.size(), 1);
    const ordered_json& info = room.sends[0].content["info"];
    EXPECT_EQ(room.sends[0].content["url"], uri.toStdString());
    EXPECT_EQ(info["thumbnail_url"], "mxc://localhost/upload-3");
    EXPECT_EQ(decodeStored(room.uploads[2].bytes).size(), QSize(800, 600));
    EXPECT_EQ(info["thumbnail_info"]["size"], room.uploads[2].bytes.size());
}

TEST(MediaUploadTransport, SendsWithoutAThumbnailThatCannotBeMadeOrUploaded)
{
    const QByteArray bytes("video bytes");
    const MediaUploadJob job = jobOf(MediaUploadKind::video, u"v.mp4"_s, u"video/mp4"_s, bytes.size(), 640, 360);
    struct Case {
        const char* name;
        MediaUploadTransport::ThumbnailMaker maker;
        bool thumbnailUploadFails;
    };
    const MediaUploadTransport::ThumbnailMaker made = [](MediaUploadJob, QByteArray)
        -> QCoro::Task<std::optional<MediaUploadThumbnail>> {
        co_return MediaUploadThumbnails::fromFrame(markedPicture(640, 360));
    };
    const std::vector<Case> cases{
        {"the maker fails", [](MediaUploadJob, QByteArray) -> QCoro::Task<std::optional<MediaUploadThumbnail>> {
             throw std::runtime_error("no frame");
             co_return std::nullopt;
         }, false},
        {"the maker gives none", [](MediaUploadJob, QByteArray) -> QCoro::Task<std::optional<MediaUploadThumbnail>> {
             co_return std::nullopt;
         }, false},
        {"the thumbnail's upload fails", made, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRoom room;
        int uploadsSeen = 0;
        auto resolver = [&room, &uploadsSeen, fail = c.thumbnailUploadFails](const QString& roomId) {
            std::optional<MediaUploadRoomPort> port = room.resolver()(roomId);
            auto upload = port->uploadBytes;
            port->uploadBytes = [upload, &uploadsSeen, fail](QByteArray bytes, QString name, QString type) {
                if (fail && ++uploadsSeen == 1)
                    throw matrix::MatrixException(500, {}, {});
                return upload(std::move(bytes), std::move(name), std::move(type));
            };
            return port;
        };
        MediaUploadTransport transport(resolver, {}, MediaUploadPreflight(), c.maker);
        const QString uri = runTask(transport.upload(job, bytes, {}));
        EXPECT_EQ(runTask(transport.send(job, uri, staged(std::nullopt))), u"$event"_s);
        ASSERT_EQ(room.sends.size(), 1);
        EXPECT_FALSE(room.sends[0].content["info"].contains("thumbnail_url"));
        EXPECT_FALSE(room.sends[0].content["info"].contains("thumbnail_info"));
        EXPECT_EQ(room.sends[0].content["url"], uri.toStdString());
        EXPECT_EQ(room.uploads.back().bytes, bytes);
    }
}

TEST(MediaUploadTransport, FailsAJobWhoseMemoryAndStagedBytesAreGone)
{
    const QString lost = u"Không gửi tiếp được tệp đã mã hoá, hãy chọn lại tệp"_s;
    const QByteArray jpeg = encodeWithQt(markedPicture(320, 240), "jpeg", 90);
    struct Case {
        const char* name;
        bool encrypted;
        MediaUploadJob job;
        MediaUploadTransport::StagedBytes staged;
        MediaUploadFailure failure;
    };
    const auto file = jobOf(MediaUploadKind::file, u"f"_s, u"text/plain"_s, 3);
    const auto picture = jobOf(MediaUploadKind::image, u"p.jpg"_s, u"image/jpeg"_s, jpeg.size());
    const std::vector<Case> cases{
        {"encrypted room, no staged bytes", true, file, staged(std::nullopt),
            {MediaUploadFailureReason::sourceUnavailable, lost}},
        {"encrypted room, the queue gives no reader", true, file, {},
            {MediaUploadFailureReason::sourceUnavailable, lost}},
        {"encrypted room, reading the staged bytes fails", true, file,
            []() -> QCoro::Task<std::optional<QByteArray>> {
                throw std::runtime_error("disk gone");
                co_return std::nullopt;
            },
            {MediaUploadFailureReason::sourceUnavailable, lost}},
        {"re-encoded picture, no staged bytes", false, picture, staged(std::nullopt),
            {MediaUploadFailureReason::sourceUnavailable, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRoom room;
        room.encrypted = c.encrypted;
        MediaUploadTransport transport(room.resolver());
        const QString uri = runTask(transport.upload(c.job, c.encrypted ? QByteArray("abc") : jpeg, {}));
        transport.dispose();
        EXPECT_EQ(rejectionOf([&] { runTask(transport.send(c.job, uri, c.staged)); }), c.failure);
        EXPECT_TRUE(room.sends.isEmpty());
    }
}

TEST(MediaUploadTransport, ClassifiesTheFailuresOfEachStep)
{
    const auto job = jobOf(MediaUploadKind::file, u"f"_s, u"text/plain"_s, 3);
    const QByteArray bytes("abc");

    // No port: refused by the server side, for the upload and the send.
    {
        RecordingRoom room;
        room.available = false;
        MediaUploadTransport transport(room.resolver());
        const MediaUploadFailure unavailable{MediaUploadFailureReason::serverRejected, u"room_unavailable"_s};
        EXPECT_EQ(rejectionOf([&] { runTask(transport.upload(job, bytes, {})); }), unavailable);
        EXPECT_EQ(rejectionOf([&] { runTask(transport.send(job, kUri, staged(bytes))); }), unavailable);
    }
    // A failing or missing room-key step never fails the upload.
    for (bool withStep : {true, false}) {
        RecordingRoom room;
        room.encrypted = true;
        room.withKeyStep = withStep;
        room.keyFailure = std::make_exception_ptr(std::runtime_error("no keys"));
        MediaUploadTransport transport(room.resolver());
        EXPECT_NO_THROW(runTask(transport.upload(job, bytes, {})));
        EXPECT_EQ(room.uploads.size(), 1);
    }
    // The encryption fails: encryptionFailed with the error's type name; nothing goes up.
    {
        RecordingRoom room;
        room.encrypted = true;
        MediaUploadTransport transport(room.resolver(), [](QByteArray) -> QCoro::Task<matrix::e2ee::EncryptedAttachment> {
            throw std::bad_alloc();
            co_return {};
        });
        EXPECT_EQ(rejectionOf([&] { runTask(transport.upload(job, bytes, {})); }),
            (MediaUploadFailure{MediaUploadFailureReason::encryptionFailed, u"bad_alloc"_s}));
        EXPECT_TRUE(room.uploads.isEmpty());
    }
    // A failed upload forgets the job: its send in an encrypted room then needs the staged bytes.
    {
        RecordingRoom room;
        room.encrypted = true;
        room.uploadFailure = std::make_exception_ptr(matrix::MatrixException(413, u"M_TOO_LARGE"_s, u"big"_s));
        MediaUploadTransport transport(room.resolver());
        EXPECT_EQ(rejectionOf([&] { runTask(transport.upload(job, bytes, {})); }),
            (MediaUploadFailure{MediaUploadFailureReason::tooLarge, u"M_TOO_LARGE"_s}));
        room.uploadFailure = nullptr;
        EXPECT_EQ(rejectionOf([&] { runTask(transport.send(job, kUri, staged(std::nullopt))); }).reason,
            MediaUploadFailureReason::sourceUnavailable);
    }
    // A send without an event id, or with an empty one.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        RecordingRoom room;
        room.answer = answer;
        MediaUploadTransport transport(room.resolver());
        const QString uri = runTask(transport.upload(job, bytes, {}));
        EXPECT_EQ(rejectionOf([&] { runTask(transport.send(job, uri, staged(bytes))); }),
            (MediaUploadFailure{MediaUploadFailureReason::network, std::nullopt}));
    }
}

// Failures as the real client raises them, from a fault server's answers to a media upload.
struct ClassifyCase {
    const char* name;
    FaultReply reply;
    MediaUploadFailure failure;
};

void PrintTo(const ClassifyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClassifyClientErrors : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyClientErrors, GivesTheReasonAndMessage)
{
    FaultServer server;
    server.on("/_matrix/media/v3/upload", GetParam().reply);
    matrix::Api api(nullptr, server.url(u"/"_s), u"tok"_s);
    matrix::RequestOptions options;
    options.headerTimeout = 300ms;
    std::exception_ptr error;
    try {
        runTask(matrix::uploadMedia(api, QByteArray("bytes"), "text/plain", u"f.txt"_s, options));
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error) << "the upload succeeded";
    EXPECT_EQ(MediaUploadTransport::classify(error), GetParam().failure);
}

FaultReply json(int status, const char* body)
{
    return FaultReply::body(status, body, "application/json");
}

INSTANTIATE_TEST_SUITE_P(Table, ClassifyClientErrors, ::testing::Values(
    ClassifyCase{"413 M_TOO_LARGE", json(413, R"({"errcode":"M_TOO_LARGE","error":"too big"})"),
        {MediaUploadFailureReason::tooLarge, u"M_TOO_LARGE"_s}},
    ClassifyCase{"413 of a proxy without a body", FaultReply::body(413, "<html>too large</html>", "text/html"),
        {MediaUploadFailureReason::tooLarge, u"M_TOO_LARGE"_s}},
    ClassifyCase{"M_TOO_LARGE under another status", json(400, R"({"errcode":"M_TOO_LARGE"})"),
        {MediaUploadFailureReason::tooLarge, u"M_TOO_LARGE"_s}},
    ClassifyCase{"415", json(415, R"({"errcode":"M_UNKNOWN","error":"type"})"),
        {MediaUploadFailureReason::unsupportedType, u"M_UNKNOWN"_s}},
    ClassifyCase{"403 M_FORBIDDEN", json(403, R"({"errcode":"M_FORBIDDEN","error":"no"})"),
        {MediaUploadFailureReason::serverRejected, u"M_FORBIDDEN (403)"_s}},
    ClassifyCase{"500 without a Matrix body", FaultReply::body(500, "oops"),
        {MediaUploadFailureReason::serverRejected, u"(500)"_s}},
    ClassifyCase{"headers too late", [] {
            FaultReply late = json(200, R"({"content_uri":"mxc://localhost/x"})");
            late.headerDelay = 2s;
            return late;
        }(),
        {MediaUploadFailureReason::network, u"timeout"_s}},
    ClassifyCase{"connection closed without an answer", [] {
            FaultReply cut;
            cut.raw = "HTTP/1.1 2";
            return cut;
        }(),
        {MediaUploadFailureReason::network, u"socket"_s}},
    ClassifyCase{"redirect loop", FaultReply::redirect(307, "/_matrix/media/v3/upload"),
        {MediaUploadFailureReason::network, u"http_client"_s}},
    ClassifyCase{"a success that is not JSON", FaultReply::body(200, "<html>portal</html>", "text/html"),
        {MediaUploadFailureReason::network, u"bad_response"_s}},
    ClassifyCase{"a success without the content URI", json(200, R"({"uri":"mxc://localhost/x"})"),
        {MediaUploadFailureReason::network, u"bad_response"_s}}));

TEST(MediaUploadTransportClassify, PassesRejectionsOnAndCallsTheRestUnknown)
{
    const MediaUploadFailure carried{MediaUploadFailureReason::sourceUnavailable, u"gone"_s};
    EXPECT_EQ(MediaUploadTransport::classify(std::make_exception_ptr(MediaUploadRejection(carried))), carried);
    EXPECT_EQ(MediaUploadTransport::classify(std::make_exception_ptr(std::runtime_error("?"))),
        (MediaUploadFailure{MediaUploadFailureReason::unknown, std::nullopt}));
    EXPECT_EQ(MediaUploadTransport::classify(std::make_exception_ptr(42)),
        (MediaUploadFailure{MediaUploadFailureReason::unknown, std::nullopt}));
}

} // namespace
} // namespace zv::test
