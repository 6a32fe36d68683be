#include "core/notifications/previews/notification_avatar_service.h"
#include "core/notifications/previews/notification_image_downscaler.h"
#include "core/notifications/previews/notification_media_preview_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "tests/support/fault_server.h"
#include "tests/support/homeserver.h"
#include "tests/support/jpeg_header.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

QByteArray picture(QSize size, const char* format, bool noisy = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 144, 255));
    if (noisy) {
        auto* random = QRandomGenerator::global();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, random->generate() | 0xff000000u);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage decode(const std::optional<QByteArray>& bytes)
{
    QImage image;
    if (bytes)
        image.loadFromData(*bytes);
    return image;
}

// The signed-in account as the services see it; `signedIn` switches to another account.
struct Session
{
    test::TestUser user;
    std::unique_ptr<matrix::Api> api;
    std::optional<QString> signedIn;

    NotificationMediaSource source()
    {
        NotificationMediaSource s;
        s.currentUserId = [this] { return signedIn; };
        s.api = [this] { return api.get(); };
        return s;
    }
};

std::unique_ptr<Session> signIn()
{
    auto session = std::make_unique<Session>();
    session->user = runTask(test::registerUser(u"notifpic"_s));
    session->api = std::make_unique<matrix::Api>(nullptr, test::homeserverUrl(), session->user.accessToken);
    session->signedIn = session->user.userId;
    return session;
}

TEST(NotificationPictureServicesSynapse, AvatarThumbnailIsCachedPerAccountAndOnlyForTheSignedInOne)
{
    auto session = signIn();
    const QString me = session->user.userId;
    const QString mxc = runTask(test::uploadMedia(session->user, picture({400, 400}, "PNG"), "image/png"));
    NotificationAvatarService avatars(session->source());

    EXPECT_FALSE(runTask(avatars.resolve(me, u"https://example.org/a.png"_s)));
    const auto bytes = runTask(avatars.resolve(me, mxc));
    const QImage thumbnail = decode(bytes);
    ASSERT_FALSE(thumbnail.isNull());
    // The server's thumbnail, not the 400 px original.
    EXPECT_LT(std::max(thumbnail.width(), thumbnail.height()), 400);
    EXPECT_EQ(avatars.peek(me, mxc), bytes);
    EXPECT_EQ(avatars.getAvatarOrInitial(me, mxc, u"Ngô An"_s), bytes);
    // Without the avatar: the initials picture, the same bytes every time; none for a blank name.
    const auto initials = avatars.getAvatarOrInitial(me, u"mxc://localhost/none"_s, u"Ngô An"_s);
    ASSERT_TRUE(initials);
    EXPECT_EQ(decode(initials).size(), QSize(96, 96));
    EXPECT_EQ(avatars.getAvatarOrInitial(me, {}, u" Ngô An "_s), initials);
    EXPECT_FALSE(avatars.getAvatarOrInitial(me, {}, u"   "_s));

    avatars.clear(u"@someone-else:localhost"_s);
    EXPECT_EQ(avatars.peek(me, mxc), bytes);
    avatars.clear(me);
    EXPECT_FALSE(avatars.peek(me, mxc));

    // Another account is signed in by the time the fetch would run: nothing fetched, nothing kept, no failure.
    session->signedIn = u"@other:localhost"_s;
    EXPECT_FALSE(runTask(avatars.resolve(me, mxc)));
    session->signedIn = me;
    EXPECT_EQ(runTask(avatars.resolve(me, mxc)), bytes);
}

TEST(NotificationPictureServicesSynapse, PreviewsOfPlainAndEncryptedImages)
{
    auto session = signIn();
    const QString me = session->user.userId;
    NotificationMediaPreviewService previews(session->source());

    // A large unencrypted picture: the server's thumbnail, small enough as it is.
    const QString large = runTask(test::uploadMedia(session->user, picture({1600, 1200}, "PNG", true), "image/png"));
    matrix::Event image(nlohmann::json{{"type", "m.room.message"}, {"event_id", "$img"},
        {"content", {{"msgtype", "m.image"}, {"body", "a.png"}, {"url", platform::json::toStdString(large)}}}});
    const auto preview = runTask(previews.resolve(me, u"$img"_s, image));
    ASSERT_TRUE(preview);
    EXPECT_LE(preview->size(), NotificationImageDownscaler::kMaxResultBytes);
    EXPECT_LE(std::max(decode(preview).width(), decode(preview).height()), 512);
    EXPECT_EQ(previews.peek(me, u"$img"_s), preview);

    // An encrypted picture: downloaded and decrypted, never thumbnailed by the server.
    const QByteArray plain = picture({64, 48}, "PNG");
    const auto sealed = matrix::e2ee::encryptAttachment(plain);
    const QString cipherUrl = runTask(test::uploadMedia(session->user, sealed.ciphertext, "application/octet-stream"));
    matrix::Event secret(nlohmann::json{{"type", "m.room.message"}, {"event_id", "$sec"},
        {"content", {{"msgtype", "m.image"}, {"body", "b.png"},
                     {"file", matrix::e2ee::encryptedFileJson(sealed.key, cipherUrl)}}}});
    EXPECT_EQ(runTask(previews.resolve(me, u"$sec"_s, secret)), plain);

    // Text has no preview.
    matrix::Event text(nlohmann::json{{"type", "m.room.message"}, {"event_id", "$txt"},
        {"content", {{"msgtype", "m.text"}, {"body", "hi"}}}});
    EXPECT_FALSE(runTask(previews.resolve(me, u"$txt"_s, text)));
    previews.clear();
    EXPECT_FALSE(previews.peek(me, u"$img"_s));
}

TEST(NotificationPictureServicesSynapse, AnEncryptedImagesThumbnailIsUsedOnlyWhenItIsSound)
{
    auto session = signIn();
    const QString me = session->user.userId;
    NotificationMediaPreviewService previews(session->source());
    const auto sealedUpload = [&](const QByteArray& plain) {
        const auto sealed = matrix::e2ee::encryptAttachment(plain);
        const QString url = runTask(test::uploadMedia(session->user, sealed.ciphertext, "application/octet-stream"));
        return std::make_pair(sealed.key, url);
    };
    const QByteArray photo = picture({64, 48}, "PNG");
    const auto [photoKey, photoUrl] = sealedUpload(photo);
    const QByteArray goodThumbnail = picture({32, 24}, "JPEG");
    const auto [thumbnailKey, thumbnailUrl] = sealedUpload(goodThumbnail);
    auto wrongHash = thumbnailKey;
    wrongHash.sha256 = QByteArray(32, char(0x11));
    const auto [hugeKey, hugeUrl] = sealedUpload(test::withClaimedJpegSize(goodThumbnail, 20000, 20000));
    const auto [textKey, textUrl] = sealedUpload(QByteArray("no picture in here"));
    struct Case {
        const char* name;
        nlohmann::json thumbnailFile;
        QByteArray expected;
    };
    const std::vector<Case> cases{
        {"a sound thumbnail", matrix::e2ee::encryptedFileJson(thumbnailKey, thumbnailUrl), goodThumbnail},
        {"a wrong hash", matrix::e2ee::encryptedFileJson(wrongHash, thumbnailUrl), photo},
        {"a header claiming 20000 x 20000", matrix::e2ee::encryptedFileJson(hugeKey, hugeUrl), photo},
        {"not a picture", matrix::e2ee::encryptedFileJson(textKey, textUrl), photo},
        {"no key", nlohmann::json{{"url", platform::json::toStdString(thumbnailUrl)}}, photo},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string eventId = "$thumb" + std::to_string(++number);
        matrix::Event event(nlohmann::json{{"type", "m.room.message"}, {"event_id", eventId},
            {"content", {{"msgtype", "m.image"}, {"body", "p.png"},
                         {"file", matrix::e2ee::encryptedFileJson(photoKey, photoUrl)},
                         {"info", {{"thumbnail_file", c.thumbnailFile}}}}}});
        EXPECT_EQ(runTask(previews.resolve(me, QString::fromStdString(eventId), event)), c.expected);
    }
}

// ---- faults: a homeserver that is slow or fails ----

TEST(NotificationPictureServicesFaults, OneFetchPerKeyAndFailuresHoldForTenMinutes)
{
    test::FaultServer server;
    server.on("/_matrix/client/versions", test::FaultReply::body(200, R"({"versions":["v1.11"]})", "application/json"));
    test::FaultReply slow = test::FaultReply::body(200, picture({20, 20}, "PNG"), "image/png");
    slow.headerDelay = 300ms;
    server.on("/_matrix/client/v1/media/thumbnail/localhost/slow", slow);
    server.on("/_matrix/client/v1/media/thumbnail/localhost/broken", test::FaultReply::body(500, "{}", "application/json"));
    matrix::Api api(nullptr, server.url(), u"token"_s);
    QDateTime now = QDateTime::currentDateTimeUtc();
    NotificationMediaSource source;
    source.currentUserId = [] { return std::optional<QString>(u"@me:localhost"_s); };
    source.api = [&api] { return &api; };
    NotificationAvatarService avatars(source, [&now] { return now; });
    const auto hits = [&server](const QByteArray& media) {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.target.contains("/thumbnail/localhost/" + media);
        return count;
    };

    std::optional<QByteArray> first;
    std::optional<QByteArray> second;
    bool firstDone = false;
    bool secondDone = false;
    auto a = [&]() -> QCoro::Task<void> { first = co_await avatars.resolve(u"@me:localhost"_s, u"mxc://localhost/slow"_s); firstDone = true; }();
    auto b = [&]() -> QCoro::Task<void> { second = co_await avatars.resolve(u"@me:localhost"_s, u"mxc://localhost/slow"_s); secondDone = true; }();
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(hits("slow"), 1);

    EXPECT_FALSE(runTask(avatars.resolve(u"@me:localhost"_s, u"mxc://localhost/broken"_s)));
    EXPECT_EQ(hits("broken"), 1);
    now = now.addSecs(599);
    EXPECT_FALSE(runTask(avatars.resolve(u"@me:localhost"_s, u"mxc://localhost/broken"_s)));
    EXPECT_EQ(hits("broken"), 1);
    now = now.addSecs(2);
    EXPECT_FALSE(runTask(avatars.resolve(u"@me:localhost"_s, u"mxc://localhost/broken"_s)));
    EXPECT_EQ(hits("broken"), 2);
}

} // namespace
} // namespace zv
