// Against the local homeserver: a room whose whole history was paged (as the room list does for a missing last
// event) before its first sync holds its state afterwards, in memory and in the store, also after a restart,
// although that sync's timeline brings nothing the store did not hold already.
#include "platform/matrix/store/matrix_store.h"

#include "tests/platform/matrix/client/client_test_fixture.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Api;
using matrix::Client;
using matrix::Membership;
using matrix::test::ClientSynapse;
using nlohmann::json;
using zv::test::runTask;

namespace {

class HistoryBeforeSyncSynapse : public ClientSynapse
{
protected:
    // The room's state as the tests created it, read from the room and from the store.
    void expectCreatedState(Client& client, const QString& roomId, const QString& creator)
    {
        const auto room = client.room(roomId);
        ASSERT_TRUE(room);
        EXPECT_EQ(room->membership(), Membership::Join);
        const auto create = room->state(u"m.room.create"_s);
        ASSERT_TRUE(create) << "the room holds no m.room.create";
        EXPECT_EQ(create->sender(), creator);
        EXPECT_EQ(room->name(), u"Held state"_s);
        EXPECT_EQ(room->topic(), u"Paged before the first sync"_s);
        EXPECT_EQ(room->encryptionAlgorithm(), u"m.megolm.v1.aes-sha2"_s);
        EXPECT_GE(room->userPowerLevel(creator), 100);
        EXPECT_EQ(room->powerLevels().stateDefault(), 60);
        for (const QString& type : {u"m.room.create"_s, u"m.room.name"_s, u"m.room.topic"_s,
                 u"m.room.encryption"_s, u"m.room.power_levels"_s, u"m.room.join_rules"_s})
            EXPECT_TRUE(client.store().rooms().state(roomId, type, QString())) << type.toStdString();
        EXPECT_TRUE(client.store().rooms().state(roomId, u"m.room.member"_s, creator));
    }
};

TEST_F(HistoryBeforeSyncSynapse, StateOfAHistoryPagedBeforeTheFirstSyncIsHeldAndSurvivesARestart)
{
    const auto user = runTask(zv::test::registerUser(u"mc-paged-first"_s));
    Client& client = makeClient(u"paged-first"_s, {}, /*backgroundSync*/ false);
    runTask(client.loginWithPassword(zv::test::homeserverUrl(), user.localpart, user.password));
    const json body = {{"preset", "private_chat"}, {"name", "Held state"}, {"topic", "Paged before the first sync"},
        {"power_level_content_override", {{"state_default", 60}}},
        {"initial_state", json::array({{{"type", "m.room.encryption"}, {"state_key", ""},
                                         {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}})}};
    const json created = runTask(client.request("POST", Api::clientPath({u"createRoom"_s}), {}, body));
    const QString roomId = zv::platform::json::readString(created, "room_id");
    ASSERT_FALSE(roomId.isEmpty());

    // The room is listed as joined before any sync; the room list finds no last event and pages its history.
    ASSERT_EQ(runTask(client.joinRoom(roomId)), roomId);
    const auto room = client.room(roomId);
    ASSERT_TRUE(room);
    room->markLastEventRefreshing(0);
    runTask(client.refreshLastEvent(roomId), 30s);
    bool pagedCreate = false;
    for (const auto& stored : client.store().events().latest(roomId, 50))
        pagedCreate = pagedCreate || stored.type == u"m.room.create";
    ASSERT_TRUE(pagedCreate) << "the page did not reach the start of the room";

    QObject scope;
    std::optional<bool> limited;
    int timelineEvents = 0;
    QObject::connect(&client, &Client::syncUpdate, &scope, [&](const json& response) {
        const auto* rooms = zv::platform::json::findMember(response, "rooms");
        const auto* joined = rooms ? zv::platform::json::findMember(*rooms, "join") : nullptr;
        const auto* ofRoom = joined ? zv::platform::json::findMember(*joined, roomId.toStdString()) : nullptr;
        const auto* timeline = ofRoom ? zv::platform::json::findMember(*ofRoom, "timeline") : nullptr;
        if (!timeline)
            return;
        limited = zv::platform::json::optBool(*timeline, "limited").value_or(false);
        const auto* events = zv::platform::json::findMember(*timeline, "events");
        timelineEvents += events && events->is_array() ? static_cast<int>(events->size()) : 0;
    });
    runTask(client.oneShotSync(20s), 30s);
    // The case at stake: the whole history came again in a timeline that was not limited.
    ASSERT_EQ(limited, std::optional<bool>(false));
    ASSERT_GT(timelineEvents, 0);

    expectCreatedState(client, roomId, user.userId);

    runTask(client.dispose());
    Client& restarted = makeClient(u"paged-first"_s, {}, /*backgroundSync*/ false);
    ASSERT_TRUE(runTask(restarted.restore()));
    expectCreatedState(restarted, roomId, user.userId);
}

} // namespace
