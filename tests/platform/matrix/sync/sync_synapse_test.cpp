// A real /sync from the local homeserver through the processor: rooms, names, members and events as Alice's
// client sees them, then an incremental sync with a redaction and a new message, and a restart.
#include "tests/platform/matrix/sync/synapse_scenario.h"
#include "tests/platform/matrix/sync/sync_test_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using matrix::Membership;

class SyncAgainstSynapse : public matrix::test::SyncTest
{
protected:
    // The room list of Alice instead of the fixture's placeholder user.
    void useAccount(const QString& userId)
    {
        processor_.reset();
        rooms_ = std::make_unique<matrix::RoomList>(userId, &store());
        rooms_->load();
        processor_ = std::make_unique<matrix::SyncProcessor>(store(), *rooms_);
        QObject::connect(processor_.get(), &matrix::SyncProcessor::timelineEvent,
                         [this](const QString& roomId, const matrix::Event& event) {
                             record_.timeline.emplace_back(roomId, event);
                         });
    }

    QStringList storedBodies(const QString& roomId)
    {
        QStringList bodies;
        for (const auto& stored : store().events().page(roomId, 0, 100)) {
            if (stored.type == u"m.room.message")
                bodies.prepend(matrix::Event::fromStored(stored).body());
        }
        return bodies;
    }
};

TEST_F(SyncAgainstSynapse, InitialAndIncrementalSyncFillStoreAndRooms)
{
    matrix::test::SynapseScenario scenario;
    useAccount(scenario.aliceId);
    const auto summary = process(scenario.initialSync());
    EXPECT_FALSE(summary.nextBatch.isEmpty());
    EXPECT_EQ(store().syncToken(), summary.nextBatch);

    const auto planning = room(scenario.planningRoom);
    ASSERT_TRUE(planning);
    EXPECT_EQ(planning->membership(), Membership::Join);
    EXPECT_EQ(planning->displayName(), u"Planning"_s);
    EXPECT_EQ(planning->topic(), u"Quarterly plan"_s);
    EXPECT_EQ(planning->creator(), scenario.aliceId);
    // The homeserver's default room version decides whether the creator's power is unlimited.
    EXPECT_EQ(planning->ownPowerLevel(), matrix::PowerLevels::creatorsHaveUnlimitedPower(planning->roomVersion())
                                             ? matrix::PowerLevels::kUnlimited
                                             : 100);
    EXPECT_TRUE(planning->canKick());
    EXPECT_EQ(planning->memberOrBare(scenario.aliceId).displayName(), u"Alice Example"_s);
    EXPECT_EQ(storedBodies(scenario.planningRoom), QStringList({u"one"_s, u"two"_s, u"three"_s}));
    EXPECT_EQ(planning->lastEvent()->id(), scenario.planningMessages.back());

    const auto invited = room(scenario.invitedRoom);
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->membership(), Membership::Invite);
    EXPECT_EQ(invited->inviter(), scenario.bobId);
    EXPECT_EQ(invited->displayName(), u"Bob Builder"_s);

    const auto direct = room(scenario.directRoom);
    ASSERT_TRUE(direct);
    EXPECT_TRUE(direct->isDirectChat());
    EXPECT_EQ(direct->directUserId(), scenario.bobId);
    EXPECT_EQ(direct->displayName(), u"Bob Builder"_s);
    EXPECT_EQ(direct->joinedMemberCount(), 2);
    EXPECT_EQ(direct->lastEvent()->body(), u"hi alice"_s);
    QStringList participants;
    for (const auto& member : direct->participants())
        participants.append(member.userId());
    participants.sort();
    QStringList expected{scenario.aliceId, scenario.bobId};
    expected.sort();
    EXPECT_EQ(participants, expected);
    EXPECT_EQ(rooms().joinedAndInvited().size(), 3u);

    // Incremental: a redaction and a new message; only what is new is announced.
    record_.timeline.clear();
    scenario.redactInPlanning(scenario.planningMessages[1]);
    const auto four = scenario.sendToPlanning(u"four"_s);
    for (const auto& answer : scenario.syncUntilEvent(summary.nextBatch, four))
        process(answer);
    EXPECT_EQ(storedBodies(scenario.planningRoom).size(), 4);
    EXPECT_TRUE(matrix::Event(store().events().event(scenario.planningRoom, scenario.planningMessages[1])->event).isRedacted());
    EXPECT_EQ(planning->lastEvent()->id(), four);
    ASSERT_FALSE(record_.timeline.empty());
    EXPECT_EQ(record_.timeline.back().second.id(), four);
    for (const auto& [roomId, event] : record_.timeline)
        EXPECT_EQ(roomId, scenario.planningRoom);

    // A restart shows the same rooms from the store.
    useAccount(scenario.aliceId);
    EXPECT_EQ(room(scenario.planningRoom)->displayName(), u"Planning"_s);
    EXPECT_EQ(room(scenario.directRoom)->displayName(), u"Bob Builder"_s);
    EXPECT_EQ(room(scenario.invitedRoom)->inviter(), scenario.bobId);
    EXPECT_EQ(room(scenario.planningRoom)->lastEvent()->id(), four);
}

} // namespace
