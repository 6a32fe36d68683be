#pragma once

// A SyncProcessor over a real store in a temporary file, with every signal it emits recorded.

#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/sync/sync_processor.h"

#include "tests/platform/matrix/store/store_test_fixture.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace matrix::test {

inline const QString kOwnUserId = QStringLiteral("@me:x");

struct Recorded
{
    QStringList order; // signal names in emission order
    std::vector<std::pair<QString, Event>> timeline;
    std::vector<std::pair<QString, Event>> state;
    std::vector<std::pair<QString, Event>> redacted;
    std::vector<std::tuple<QString, Membership, std::optional<Membership>>> memberships;
    std::vector<std::pair<QString, std::vector<Receipt>>> receipts;
    std::vector<std::pair<QString, QStringList>> typing;
    std::vector<std::tuple<QString, QString, nlohmann::json>> accountData;
    std::vector<PresenceUpdate> presence;
    std::vector<nlohmann::json> toDevice;
    std::vector<nlohmann::json> updates;
};

class SyncTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        rebuild();
    }

    void TearDown() override
    {
        processor_.reset();
        rooms_.reset();
        StoreTest::TearDown();
    }

    // A fresh room list loaded from the store and a processor over it, as after a restart.
    void rebuild(EncryptionHook* hook = nullptr)
    {
        processor_.reset();
        rooms_ = std::make_unique<RoomList>(kOwnUserId, &store());
        rooms_->load();
        processor_ = std::make_unique<SyncProcessor>(store(), *rooms_, hook);
        record_ = Recorded{};
        auto* p = processor_.get();
        auto& r = record_;
        QObject::connect(p, &SyncProcessor::timelineEvent, [&r](const QString& room, const Event& event) {
            r.order.append(QStringLiteral("timeline"));
            r.timeline.emplace_back(room, event);
        });
        QObject::connect(p, &SyncProcessor::roomStateEvent, [&r](const QString& room, const Event& event) {
            r.order.append(QStringLiteral("state"));
            r.state.emplace_back(room, event);
        });
        QObject::connect(p, &SyncProcessor::eventRedacted, [&r](const QString& room, const Event& event) {
            r.order.append(QStringLiteral("redacted"));
            r.redacted.emplace_back(room, event);
        });
        QObject::connect(p, &SyncProcessor::membershipChanged,
                         [&r](const QString& room, Membership membership, std::optional<Membership> previous) {
                             r.order.append(QStringLiteral("membership"));
                             r.memberships.emplace_back(room, membership, previous);
                         });
        QObject::connect(p, &SyncProcessor::receiptsChanged, [&r](const QString& room, const std::vector<Receipt>& receipts) {
            r.order.append(QStringLiteral("receipts"));
            r.receipts.emplace_back(room, receipts);
        });
        QObject::connect(p, &SyncProcessor::typingChanged, [&r](const QString& room, const QStringList& users) {
            r.order.append(QStringLiteral("typing"));
            r.typing.emplace_back(room, users);
        });
        QObject::connect(p, &SyncProcessor::accountDataChanged,
                         [&r](const QString& room, const QString& type, const nlohmann::json& content) {
                             r.order.append(QStringLiteral("accountData"));
                             r.accountData.emplace_back(room, type, content);
                         });
        QObject::connect(p, &SyncProcessor::presenceChanged, [&r](const PresenceUpdate& presence) {
            r.order.append(QStringLiteral("presence"));
            r.presence.push_back(presence);
        });
        QObject::connect(p, &SyncProcessor::toDeviceEvent, [&r](const nlohmann::json& event) {
            r.order.append(QStringLiteral("toDevice"));
            r.toDevice.push_back(event);
        });
        QObject::connect(p, &SyncProcessor::syncUpdate, [&r](const nlohmann::json& response) {
            r.order.append(QStringLiteral("update"));
            r.updates.push_back(response);
        });
    }

    // With the body the response came in, as the sync loop hands it on: a value is written out compactly, a text
    // goes as it is (its spacing and escapes included).
    SyncSummary process(const nlohmann::json& response)
    {
        const auto body = response.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return processor_->process(response, body);
    }
    SyncSummary process(const char* response)
    {
        return processor_->process(nlohmann::json::parse(response), std::string_view(response));
    }

    std::shared_ptr<Room> room(const QString& roomId) const { return rooms_->room(roomId); }
    RoomList& rooms() { return *rooms_; }

    std::unique_ptr<RoomList> rooms_;
    std::unique_ptr<SyncProcessor> processor_;
    Recorded record_;
};

// A joined room's section of a sync response.
inline nlohmann::json joinedRoom(nlohmann::json state, nlohmann::json timeline, bool limited = false,
                                 const std::string& prevBatch = "p0")
{
    return {{"state", {{"events", std::move(state)}}},
            {"timeline", {{"events", std::move(timeline)}, {"limited", limited}, {"prev_batch", prevBatch}}}};
}

inline nlohmann::json joinResponse(const std::string& nextBatch, const std::string& roomId, nlohmann::json room)
{
    return {{"next_batch", nextBatch}, {"rooms", {{"join", {{roomId, std::move(room)}}}}}};
}

inline nlohmann::json member(const std::string& userId, const std::string& membership, const std::string& name = {},
                             const std::string& sender = {})
{
    nlohmann::json content{{"membership", membership}};
    if (!name.empty())
        content["displayname"] = name;
    auto event = stateEvent("m.room.member", userId, std::move(content), sender.empty() ? userId : sender);
    event["event_id"] = "$member-" + userId + "-" + membership;
    return event;
}

// The room most cases sync.
inline const QString kRoom = QStringLiteral("!r:x");

// Its state once created by me, with me and Alice joined.
inline nlohmann::json createdRoomState()
{
    return nlohmann::json::array({stateEvent("m.room.create", "", {{"room_version", "11"}}, "@me:x"),
                                  member("@me:x", "join", "Me"), member("@alice:x", "join", "Alice")});
}

} // namespace matrix::test
