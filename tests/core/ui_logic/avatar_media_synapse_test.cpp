#include "core/ui_logic/avatar_image_cache.h"
#include "core/ui_logic/avatar_rules.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImage>

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;
using zv::test::runTask;

namespace {

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3B, 0x82, 0xF6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Uploads a picture as the user and returns its content URI.
QCoro::Task<QString> upload(const zv::test::TestUser& user, QByteArray png)
{
    return zv::test::uploadMedia(user, std::move(png), "image/png");
}

TEST(AvatarMedia, OwnHomeserverAvatarLoadsWithTheTokenOnly)
{
    const auto user = runTask(zv::test::registerUser(u"avatar"_s));
    const QString mxc = runTask(upload(user, pngOf(QSize(300, 150))));
    const QUrl homeserver = zv::test::homeserverUrl();

    const auto url = AvatarRules::resolveAvatarUrl(mxc, homeserver);
    ASSERT_TRUE(url);
    const auto headers = AvatarRules::authHeadersFor(*url, homeserver.toString(), user.accessToken);
    ASSERT_TRUE(headers) << url->toStdString();

    AvatarImageCache cache;
    const auto image = runTask(cache.load(*url, 40, headers));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(80, 40));

    // Without the token the server refuses the same picture.
    AvatarImageCache anonymous;
    EXPECT_FALSE(runTask(anonymous.load(*url, 40, std::nullopt)));
}

TEST(AvatarMedia, LegacyDownloadPathNoLongerServesNewMedia)
{
    // Why avatars resolve to the authenticated media path: the legacy path answers 404 for new uploads even
    // with the token.
    const auto user = runTask(zv::test::registerUser(u"avatarlegacy"_s));
    const QString mxc = runTask(upload(user, pngOf(QSize(16, 16))));
    const QUrl parsed(mxc);
    const QUrl homeserver = zv::test::homeserverUrl();
    const QString legacy = homeserver.resolved(QUrl(u"/_matrix/media/r0/download/"_s + parsed.host() + parsed.path()))
                               .toString();

    AvatarImageCache cache;
    EXPECT_FALSE(runTask(cache.load(legacy, 16, AvatarRules::authHeadersFor(legacy, homeserver.toString(),
                                                                             user.accessToken))));
    // Handed the legacy URL of its own homeserver, the avatar moves it to the authenticated path.
    const auto moved = AvatarRules::resolveAvatarUrl(legacy, homeserver);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(runTask(cache.load(*moved, 16, AvatarRules::authHeadersFor(*moved, homeserver.toString(),
                                                                            user.accessToken))));
}

} // namespace
