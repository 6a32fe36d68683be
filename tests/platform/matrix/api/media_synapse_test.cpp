// Media against the local homeserver: upload, then download and thumbnail through the authenticated API.
#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/media_api.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace matrix;
using zv::test::runTask;
using zv::test::TestUser;

namespace {

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST(MediaRoundTrip, UploadThenAuthenticatedDownloadAndThumbnail)
{
    const TestUser user = runTask(zv::test::registerUser(u"media"_s));
    Api api(nullptr, zv::test::homeserverUrl(), user.accessToken);
    const QByteArray png = pngOf(640, 480);

    const MxcUri mxc = runTask(uploadMedia(api, png, "image/png", u"ảnh chụp.png"_s));
    const MediaContent file = runTask(downloadMedia(api, mxc));
    const MediaContent thumbnail = runTask(downloadThumbnail(api, mxc, 96, 96, ThumbnailMethod::Crop));

    EXPECT_EQ(mxc.serverName(), u"localhost"_s);
    EXPECT_EQ(file.data, png);
    EXPECT_EQ(file.contentType, "image/png");
    QImage small;
    ASSERT_TRUE(small.loadFromData(thumbnail.data)) << thumbnail.contentType.constData();
    EXPECT_LE(small.width(), 640);
    EXPECT_GE(small.width(), 96);
    EXPECT_TRUE(thumbnail.contentType.startsWith("image/"));
}

TEST(MediaRoundTrip, NewMediaIsNotServedByTheUnauthenticatedApi)
{
    const TestUser user = runTask(zv::test::registerUser(u"mediav3"_s));
    Api api(nullptr, zv::test::homeserverUrl(), user.accessToken);
    const MxcUri mxc = runTask(uploadMedia(api, "plain text", "text/plain"));
    Api anonymous(nullptr, zv::test::homeserverUrl());

    ApiRequest legacy;
    legacy.path = mediaDownloadUrl(api, mxc, false).path(QUrl::FullyEncoded);
    legacy.options.authenticated = false;
    const RawResponse frozen = runTask(api.send(legacy));
    const auto mapped = mxcFromMediaUrl(api, mediaDownloadUrl(api, mxc, false));
    const MatrixException withoutToken = [&] {
        try {
            runTask(downloadMedia(anonymous, mxc));
        } catch (const MatrixException& error) {
            return error;
        }
        return MatrixException(0, {}, {});
    }();

    EXPECT_EQ(frozen.status, 404);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(runTask(downloadMedia(api, *mapped)).data, "plain text");
    EXPECT_EQ(withoutToken.status(), 401);
}

} // namespace
