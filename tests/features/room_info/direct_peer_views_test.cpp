// The room list's direct rows and the chat header's title over a recording peer-profile repository: which rows
// ask for a profile, how many requests a burst of paints sends, what the row and the title show once it arrived.
#include "core/matrix/providers/member_providers.h"
#include "features/room_info/direct_peer_views.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/recording_peer_profiles.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

RoomInfo directRoom()
{
    RoomInfo room;
    room.roomId = u"!dm:vanu.example"_s;
    room.isDirect = true;
    room.directPeerUserId = u"@lan:vanu.example"_s;
    room.directPeerDisplayName = u"@lan:vanu.example"_s; // raw: the peer's name is not known yet
    room.avatarUrl = u"mxc://vanu.example/lan"_s;
    return room;
}

RoomPresentation titled(const QString& title, RoomTitleSource source)
{
    RoomPresentation presentation = RoomPresentation::group(2);
    presentation.title = title;
    presentation.titleSource = source;
    presentation.isDirect = true;
    return presentation;
}

struct EligibleCase
{
    const char* name;
    std::function<void(RoomInfo&)> change;
    bool eligible;
};

void PrintTo(const EligibleCase& c, std::ostream* os) { *os << c.name; }

class PeerRowEligibility : public ::testing::TestWithParam<EligibleCase>
{
};

TEST_P(PeerRowEligibility, OnlyJoinedDirectRoomsWithAnActiveUsablePeer)
{
    RoomInfo room = directRoom();
    GetParam().change(room);
    EXPECT_EQ(DirectPeerListProfile::eligible(room), GetParam().eligible);
}

INSTANTIATE_TEST_SUITE_P(Table, PeerRowEligibility, ::testing::Values(
    EligibleCase{"direct", [](RoomInfo&) {}, true},
    EligibleCase{"group", [](RoomInfo& r) { r.isDirect = false; }, false},
    EligibleCase{"space", [](RoomInfo& r) { r.isSpace = true; }, false},
    EligibleCase{"invited", [](RoomInfo& r) { r.membership = matrix::Membership::Invite; }, false},
    EligibleCase{"peer deactivated", [](RoomInfo& r) { r.peerAvailability = PeerAvailabilityStatus::deactivated; }, false},
    EligibleCase{"bare at sign", [](RoomInfo& r) { r.directPeerUserId = u" @ "_s; }, false},
    EligibleCase{"no peer", [](RoomInfo& r) { r.directPeerUserId.reset(); }, false}));

TEST(PeerRowNeed, AMissingNameOrPictureAsksUnlessTheNameIsExplicit)
{
    RoomInfo room = directRoom();
    EXPECT_TRUE(DirectPeerListProfile::needsProfile(room, titled(u"lan"_s, RoomTitleSource::directPeer)));
    EXPECT_FALSE(DirectPeerListProfile::needsProfile(room, titled(u"Nhóm A"_s, RoomTitleSource::explicitName)));
    room.directPeerDisplayName = u"Trần Lan"_s;
    EXPECT_FALSE(DirectPeerListProfile::needsProfile(room, titled(u"Trần Lan"_s, RoomTitleSource::directPeer)));
    room.avatarUrl = u"  "_s;
    EXPECT_TRUE(DirectPeerListProfile::needsProfile(room, titled(u"Trần Lan"_s, RoomTitleSource::directPeer)));
}

class DirectPeerViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.container->overrideWith(directPeerProfileRepositoryProvider,
            [this](platform::state::Ref&) -> DirectPeerProfileRepository* { return &repository; });
    }

    WorkspaceEnvironment env;
    RecordingPeerProfiles repository;
};

TEST_F(DirectPeerViewsTest, ABurstOfPaintsSendsOneRequestAfterTheFrame)
{
    DirectPeerListProfile rows(*env.container);
    const RoomInfo room = directRoom();
    const RoomPresentation presentation = titled(u"lan"_s, RoomTitleSource::directPeer);
    for (int paint = 0; paint < 3; ++paint)
        EXPECT_EQ(rows.look(room, presentation).title, u"lan"_s);
    EXPECT_TRUE(repository.requested.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(repository.requested, QStringList{u"@lan:vanu.example"_s});

    // The profile arrives: the list is told, and the row shows the peer's name.
    QSignalSpy repaint(&rows, &DirectPeerListProfile::changed);
    repository.profiles.insert(u"@lan:vanu.example"_s, {u"Trần Lan"_s, u"mxc://vanu.example/p"_s});
    Q_EMIT repository.changed();
    EXPECT_EQ(repaint.count(), 1);
    EXPECT_EQ(rows.look(room, presentation), (DirectPeerRowLook{u"Trần Lan"_s, u"mxc://vanu.example/lan"_s}));

    // An explicitly named direct room keeps its name; a room without a picture takes the profile's.
    RoomInfo unnamed = room;
    unnamed.avatarUrl.reset();
    EXPECT_EQ(rows.look(unnamed, titled(u"Dự án riêng"_s, RoomTitleSource::explicitName)),
              (DirectPeerRowLook{u"Dự án riêng"_s, u"mxc://vanu.example/p"_s}));
}

TEST_F(DirectPeerViewsTest, AnIneligibleRowNeverAsks)
{
    DirectPeerListProfile rows(*env.container);
    RoomInfo room = directRoom();
    room.peerAvailability = PeerAvailabilityStatus::unavailable;
    rows.look(room, titled(u"lan"_s, RoomTitleSource::directPeer));
    QCoreApplication::processEvents();
    EXPECT_TRUE(repository.requested.isEmpty());
}

TEST_F(DirectPeerViewsTest, TheHeaderTitleFollowsTheRepositoryWithoutAsking)
{
    DirectPeerProfileHeaderTitle title(*env.container, u"@lan:vanu.example"_s, u"lan"_s);
    DirectPeerProfileHeaderTitle group(*env.container, std::nullopt, u"Dự án Zentrivo"_s);
    EXPECT_EQ(title.title(), u"lan"_s);
    repository.profiles.insert(u"@lan:vanu.example"_s, {u"Trần Lan"_s, std::nullopt});
    Q_EMIT repository.changed();
    EXPECT_EQ(title.title(), u"Trần Lan"_s);
    EXPECT_EQ(title.textFormat(), Qt::PlainText);
    EXPECT_EQ(group.title(), u"Dự án Zentrivo"_s);
    EXPECT_TRUE(repository.requested.isEmpty());
}

} // namespace
} // namespace zv::test
