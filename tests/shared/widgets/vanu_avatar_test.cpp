#include "shared/widgets/vanu_avatar.h"

#include "core/ui_logic/avatar_rules.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/shared/widgets/widget_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

class ReadySession : public MatrixMediaSession
{
public:
    bool isReady() const override { return true; }
    std::optional<QUrl> homeserverUrl() const override { return QUrl(u"https://hs.example"_s); }
    std::optional<QString> accessToken() const override { return u"tok"_s; }
};

QImage rendered(VanuAvatar& avatar)
{
    return avatar.grab().toImage();
}

class Avatar : public ::testing::Test
{
protected:
    test::InstalledServices services_;
};

TEST_F(Avatar, UnavailableMarkerNeedsFortyPixels)
{
    VanuAvatar small(38);
    small.setUnavailable(true);
    small.setShowPresence(true);
    EXPECT_FALSE(small.showsUnavailableMarker());
    EXPECT_FALSE(small.presenceDotColor());
    EXPECT_FALSE(small.findChild<QWidget*>(u"vanu-avatar-unavailable-marker"_s));

    VanuAvatar large(40);
    large.setShowPresence(true);
    large.setAvailabilityStatus(PeerAvailabilityStatus::deactivated);
    EXPECT_TRUE(large.showsUnavailableMarker());
    EXPECT_FALSE(large.presenceDotColor());
    EXPECT_TRUE(large.findChild<QWidget*>(u"vanu-avatar-unavailable-marker"_s));
    EXPECT_EQ(large.overlayAccessibleName(), u"Tài khoản hiện không hoạt động"_s);
}

TEST_F(Avatar, PresenceDotFollowsThePresence)
{
    VanuAvatar avatar(48);
    avatar.setShowPresence(true);
    EXPECT_EQ(avatar.presenceDotColor(), QColor::fromRgba(0xFF64748B)); // no presence: offline
    EXPECT_EQ(avatar.overlayAccessibleName(), u"Không trực tuyến"_s);
    avatar.setPresence(PresencePresentation::online());
    EXPECT_EQ(avatar.presenceDotColor(), QColor::fromRgba(0xFF22C55E));
    auto* dot = avatar.findChild<QWidget*>(u"vanu-avatar-presence-dot"_s);
    ASSERT_TRUE(dot);
    EXPECT_NEAR(dot->width(), 0.3 * 48, 1);
    EXPECT_EQ(dot->geometry().bottomRight(), QPoint(47, 47));
    avatar.setPresence(PresencePresentation::membershipOverride());
    EXPECT_FALSE(avatar.presenceDotColor());
    avatar.setPresence(PresencePresentation::unknown(PresenceUnknownReason::loading));
    EXPECT_FALSE(avatar.presenceDotColor());
    avatar.setShowPresence(false);
    avatar.setPresence(PresencePresentation::online());
    EXPECT_FALSE(avatar.findChild<QWidget*>(u"vanu-avatar-presence-dot"_s));
}

TEST_F(Avatar, PlaceholderShowsTheNameColourOrThePersonIcon)
{
    VanuAvatar named(40);
    named.setPalette(test::lightPalette());
    named.setName(u"AB"_s);
    const QImage withName = rendered(named);
    EXPECT_EQ(withName.pixelColor(20, 3), QColor::fromRgba(0xFF8B5CF6));

    VanuAvatar anonymous(40);
    anonymous.setPalette(test::darkPalette());
    const QImage withoutName = rendered(anonymous);
    EXPECT_EQ(withoutName.pixelColor(20, 3), QColor::fromRgba(0xFF1C2E24)); // the dark surface colour
    // Clipped to a circle: the corner shows what is behind the avatar.
    EXPECT_EQ(withoutName.pixelColor(0, 0), test::darkPalette().color(QPalette::Window));
}

TEST_F(Avatar, ContentUriResolvesThroughTheSignedInHomeserver)
{
    VanuAvatar before(40);
    before.setAvatarUrl(u"mxc://media.org/abc"_s);
    EXPECT_EQ(before.resolvedUrl(), u"https://media.org/_matrix/media/r0/download/media.org/abc"_s);

    SharedWidgetServices::setMediaSession(std::make_shared<ReadySession>());
    VanuAvatar after(40);
    after.setAvatarUrl(u"mxc://media.org/abc"_s);
    EXPECT_EQ(after.resolvedUrl(), u"https://hs.example/_matrix/client/v1/media/download/media.org/abc"_s);
    EXPECT_FALSE(after.hasImage());

    VanuAvatar none(40);
    none.setAvatarUrl(u"  "_s);
    EXPECT_FALSE(none.resolvedUrl());
}

} // namespace
