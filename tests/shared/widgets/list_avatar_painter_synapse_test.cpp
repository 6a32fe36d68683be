#include "shared/widgets/list_avatar_painter.h"

#include "core/matrix/matrix_media_session.h"
#include "core/theme/app_theme.h"
#include "core/ui_logic/avatar_image_cache.h"
#include "shared/widgets/shared_widget_services.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;
using zv::test::runTask;

namespace {

const QColor kPicture(0x3B, 0x82, 0xF6);

// A signed-in account on the local homeserver.
class SignedIn : public MatrixMediaSession
{
public:
    explicit SignedIn(QString token) : token_(std::move(token)) {}
    bool isReady() const override { return true; }
    std::optional<QUrl> homeserverUrl() const override { return zv::test::homeserverUrl(); }
    std::optional<QString> accessToken() const override { return token_; }

private:
    QString token_;
};

// Uploads a plain-coloured picture as the user and returns its content URI.
QCoro::Task<QString> uploadPicture(const zv::test::TestUser& user)
{
    QImage picture(QSize(128, 128), QImage::Format_RGB32);
    picture.fill(kPicture);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    co_return co_await zv::test::uploadMedia(user, std::move(png), "image/png");
}

// The centre pixel of a 40 px avatar painted on white.
QColor paintedCentre(ListAvatarPainter& avatars, const QString& avatarUrl, qreal opacity)
{
    QImage canvas(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        avatars.paint(painter, QRectF(0, 0, 40, 40), avatarUrl, u"Nam"_s, AppTheme::light(), 1.0, opacity);
    }
    return canvas.pixelColor(20, 20);
}

void expectNear(const QColor& actual, const QColor& expected)
{
    EXPECT_NEAR(actual.red(), expected.red(), 3) << actual.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), 3) << actual.name().toStdString();
    EXPECT_NEAR(actual.blue(), expected.blue(), 3) << actual.name().toStdString();
}

TEST(ListAvatars, PictureOfTheSignedInHomeserverArrivesAndPaintsAtTheOpacity)
{
    const auto user = runTask(zv::test::registerUser(u"listavatar"_s));
    const QString mxc = runTask(uploadPicture(user));
    // The homeserver serves its media to the signed-in account only: the picture arrives only when the painter
    // asks with the account's token.
    SharedWidgetServices::setMediaSession(std::make_shared<SignedIn>(user.accessToken));

    ListAvatarPainter avatars;
    QSignalSpy arrived(&avatars, &ListAvatarPainter::pictureArrived);
    EXPECT_FALSE(avatars.image(mxc, 40, 1.0));
    ASSERT_TRUE(arrived.wait(20000));

    const auto picture = avatars.image(mxc, 40, 1.0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(40, 40));
    expectNear(paintedCentre(avatars, mxc, 1.0), kPicture);
    // Half opacity, as the list draws peers that are no longer reachable: half picture, half background.
    expectNear(paintedCentre(avatars, mxc, 0.5),
               QColor((kPicture.red() + 255) / 2, (kPicture.green() + 255) / 2, (kPicture.blue() + 255) / 2));
    // Another size is another picture, asked for on its own.
    EXPECT_FALSE(avatars.image(mxc, 52, 2.0));
    ASSERT_TRUE(arrived.wait(20000));
    const auto large = avatars.image(mxc, 52, 2.0);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSize(104, 104));

    SharedWidgetServices::setMediaSession(nullptr);
}

} // namespace
