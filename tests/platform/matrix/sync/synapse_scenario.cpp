#include "tests/platform/matrix/sync/synapse_scenario.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/sync_api.h"
#include "platform/matrix/api/transaction_id.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <chrono>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace matrix::test {

namespace {

std::unique_ptr<Api> apiFor(const zv::test::TestUser& user)
{
    return std::make_unique<Api>(std::make_shared<zv::platform::http::HttpClient>(), zv::test::homeserverUrl(),
                                 user.accessToken);
}

QString send(Api& api, const QString& roomId, const QString& body)
{
    return zv::test::runTask(sendEvent(api, roomId, u"m.room.message"_s, newTransactionId(), content::plain(body)));
}

// POST /createRoom through the request core. (room_api.cpp cannot be linked beside the store: both define
// matrix::Membership and its toString.)
QString createRoomRaw(Api& api, nlohmann::json body)
{
    const auto answer = zv::test::runTask(api.request("POST", Api::clientPath({u"createRoom"_s}), {}, std::move(body)));
    const auto roomId = zv::platform::json::readString(answer, "room_id");
    if (roomId.isEmpty())
        throw std::runtime_error("createRoom gave no room id");
    return roomId;
}

void joinRaw(Api& api, const QString& roomId)
{
    zv::test::runTask(api.request("POST", Api::clientPath({u"rooms"_s, roomId, u"join"_s}), {}, nlohmann::json::object()));
}

bool timelineHolds(const nlohmann::json& sync, const QString& eventId)
{
    const auto* rooms = zv::platform::json::findMember(sync, "rooms");
    const auto* join = rooms ? zv::platform::json::findMember(*rooms, "join") : nullptr;
    if (!join || !join->is_object())
        return false;
    for (const auto& [roomId, room] : join->items()) {
        const auto* timeline = zv::platform::json::findMember(room, "timeline");
        const auto* events = timeline ? zv::platform::json::findMember(*timeline, "events") : nullptr;
        if (!events || !events->is_array())
            continue;
        for (const auto& event : *events) {
            if (zv::platform::json::readString(event, "event_id") == eventId)
                return true;
        }
    }
    return false;
}

} // namespace

struct SynapseScenario::Sessions
{
    std::unique_ptr<Api> alice;
    std::unique_ptr<Api> bob;
};

SynapseScenario::SynapseScenario()
    : sessions_(std::make_unique<Sessions>())
{
    using zv::test::runTask;
    const auto alice = runTask(zv::test::registerUser(u"mmsync"_s));
    const auto bob = runTask(zv::test::registerUser(u"mmsyncbob"_s));
    aliceId = alice.userId;
    bobId = bob.userId;
    sessions_->alice = apiFor(alice);
    sessions_->bob = apiFor(bob);
    auto& a = *sessions_->alice;
    auto& b = *sessions_->bob;
    runTask(setDisplayName(a, aliceId, u"Alice Example"_s));
    runTask(setDisplayName(b, bobId, u"Bob Builder"_s));

    planningRoom = createRoomRaw(a, {{"preset", "private_chat"}, {"name", "Planning"}, {"topic", "Quarterly plan"}});
    for (const auto& body : {u"one"_s, u"two"_s, u"three"_s})
        planningMessages.append(send(a, planningRoom, body));

    invitedRoom = createRoomRaw(b, {{"preset", "private_chat"}, {"invite", {aliceId.toStdString()}}});

    directRoom = createRoomRaw(a, {{"preset", "trusted_private_chat"}, {"is_direct", true},
                                   {"invite", {bobId.toStdString()}}});
    joinRaw(b, directRoom);
    nlohmann::ordered_json directContent;
    directContent[bobId.toStdString()] = nlohmann::json::array({directRoom.toStdString()});
    runTask(setAccountData(a, aliceId, u"m.direct"_s, directContent));
    send(a, directRoom, u"hi bob"_s);
    send(b, directRoom, u"hi alice"_s);
}

SynapseScenario::~SynapseScenario() = default;

nlohmann::json SynapseScenario::initialSync()
{
    SyncRequest request;
    request.filter = QString::fromStdString(lazyLoadMembersFilter().dump());
    return zv::test::runTask(sync(*sessions_->alice, request));
}

std::vector<nlohmann::json> SynapseScenario::syncUntilEvent(const QString& since, const QString& eventId)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    SyncRequest request;
    request.since = since;
    request.timeout = std::chrono::milliseconds(1000);
    request.filter = QString::fromStdString(lazyLoadMembersFilter().dump());
    std::vector<nlohmann::json> answers;
    while (std::chrono::steady_clock::now() < deadline) {
        answers.push_back(zv::test::runTask(sync(*sessions_->alice, request)));
        if (timelineHolds(answers.back(), eventId))
            return answers;
        request.since = zv::platform::json::readString(answers.back(), "next_batch");
    }
    throw std::runtime_error("the event never reached Alice's sync");
}

QString SynapseScenario::redactInPlanning(const QString& eventId)
{
    return zv::test::runTask(redactEvent(*sessions_->alice, planningRoom, eventId, newTransactionId(), u"typo"_s));
}

QString SynapseScenario::sendToPlanning(const QString& body)
{
    return send(*sessions_->alice, planningRoom, body);
}

} // namespace matrix::test
