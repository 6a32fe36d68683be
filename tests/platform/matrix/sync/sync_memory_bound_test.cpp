// Answers built to exhaust memory go through the parser and the processor within a fixed ceiling of memory
// growth. Each case runs in a child process whose peak resident size is reset after the body arrived, so that the
// peak measured is what taking that body cost (parse, store, rooms), nothing the test process did before.
#include "platform/json/qt_json.h"

#include "tests/platform/matrix/sync/sync_test_fixture.h"
#include "tests/support/process_status.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A field of 12 MiB: nearly two hundred times what the server lets a whole event carry (64 KiB), and large
// enough that the parser's copies of it stand far above the process's own growth.
constexpr std::size_t kHugeField = 12 * kMiB;
constexpr int kEmptyRooms = 100000;
constexpr int kDeepNesting = 1000000;
// What a room with nothing in it may cost, everything included: its part of the parsed answer, its plan, its rows
// in the store and its place in the room list.
constexpr long kEmptyRoomKiB = 2;

// What a child reports back.
struct Outcome
{
    long growthKiB = -1; // peak resident size while taking the body, above the size when it arrived
    bool parsed = false;
    bool stored = false; // the well-formed room beside the damage reached the store
    bool hugeKept = false; // the event "$big" of "!big:x", the account data or the token holding the field is kept
    int rooms = 0;
};

class SyncMemoryBound : public matrix::test::SyncTest
{
protected:
    // Builds the body in a child process, then resets the peak resident size and takes the body as the sync loop
    // does: parse, then process with the body's text.
    Outcome takeInChild(const std::function<std::string()>& makeBody)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            // The child writes a store of its own: the parent's connection is left alone (never closed here,
            // which could remove the write-ahead log the parent still uses).
            (void)store_.release();
            store_ = matrix::MatrixStore::open(folder_.filePath(u"child.db"_s), key_);
            // As the client has them: no recorder of every signal (which would hold a copy of the answer).
            processor_.reset();
            rooms_ = std::make_unique<matrix::RoomList>(matrix::test::kOwnUserId, &store());
            rooms_->load();
            processor_ = std::make_unique<matrix::SyncProcessor>(store(), *rooms_);
            Outcome outcome;
            {
                const std::string body = makeBody();
                // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the present one.
                std::ofstream("/proc/self/clear_refs") << "5";
                const long before = zv::test::processStatusKiB("VmRSS:");
                {
                    const auto parsed = zv::platform::json::parseJson(
                        QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
                    outcome.parsed = parsed.has_value();
                    if (parsed) {
                        processor_->process(*parsed, std::string_view(body));
                        outcome.rooms = int(rooms().size());
                        outcome.stored = store().events().event(u"!ok:x"_s, u"$ok"_s).has_value();
                        const auto big = rooms().room(u"!big:x"_s);
                        outcome.hugeKept = store().events().event(u"!big:x"_s, u"$big"_s).has_value()
                            || (big && big->stateEventById(u"$big"_s).has_value())
                            || (big && !big->inviteState().empty())
                            || store().accountData().getForRoom(u"!big:x"_s, u"m.tag"_s)
                            || store().accountData().get(u"m.direct"_s) || !store().syncToken().isEmpty()
                            || !store().receipts().forRoom(u"!big:x"_s).empty()
                            || (big && (!big->prevBatch().isEmpty() || !big->heroes().isEmpty()));
                    }
                }
                outcome.growthKiB = zv::test::processStatusKiB("VmHWM:") - before;
            }
            (void)!write(fds[1], &outcome, sizeof outcome);
            _exit(0);
        }
        close(fds[1]);
        Outcome outcome;
        EXPECT_EQ(read(fds[0], &outcome, sizeof outcome), ssize_t(sizeof outcome));
        close(fds[0]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return outcome;
    }
};

// A well-formed joined room that every answer carries beside its damage.
const char* const kFineRoom = R"("!ok:x": {"timeline": {"events": [{"event_id": "$ok", "type": "m.room.message",
    "sender": "@a:x", "origin_server_ts": 1, "content": {"msgtype": "m.text", "body": "fine"}}]}})";

// The answer `text` with "%FINE%" replaced by the well-formed room and "%HUGE%" by a string of kHugeField bytes.
std::string withHugeField(std::string text)
{
    text.replace(text.find("%FINE%"), 6, kFineRoom);
    const auto mark = text.find("%HUGE%");
    std::string body = text.substr(0, mark);
    body.append(kHugeField, 'a');
    body += text.substr(mark + 6);
    return body;
}

std::string withEmptyRooms()
{
    std::string body = R"({"next_batch": "s1", "rooms": {"join": {)";
    body += kFineRoom;
    for (int i = 0; i < kEmptyRooms; ++i)
        body += ", \"!r" + std::to_string(i) + ":x\": {}";
    body += "}}}";
    return body;
}

std::string deeplyNested()
{
    std::string body = R"({"next_batch": "s1", "rooms": {"join": {)";
    body += kFineRoom;
    body += R"(}}, "account_data": {"events": [{"type": "x", "content": {"deep": )";
    body.append(kDeepNesting, '[');
    body.append(kDeepNesting, ']');
    body += "}}]}}";
    return body;
}

struct HugeFieldCase
{
    const char* name;
    const char* text; // the answer: "%FINE%" stands for the well-formed room, "%HUGE%" for the field's text
    int rooms;        // the rooms the answer leaves in the room list
};

void PrintTo(const HugeFieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class SyncHugeField : public SyncMemoryBound, public ::testing::WithParamInterface<HugeFieldCase>
{
};

// Parsing needs about three times the field at its peak (the parser's text buffer grows by doubling, then the
// value is copied out of it); the event that carries the field is left out, so that nothing copies it further
// (the store, the rooms' last events, the listeners).
TEST_P(SyncHugeField, IsParsedOnceAndLeftOut)
{
    const auto outcome = takeInChild([] { return withHugeField(GetParam().text); });
    EXPECT_TRUE(outcome.parsed);
    EXPECT_TRUE(outcome.stored);
    EXPECT_FALSE(outcome.hugeKept);
    EXPECT_EQ(outcome.rooms, GetParam().rooms);
    EXPECT_LT(outcome.growthKiB, long(kHugeField * 7 / 2 / 1024));
}

INSTANTIATE_TEST_SUITE_P(Table, SyncHugeField, ::testing::Values(
    HugeFieldCase{"MessageBody", R"({"rooms": {"join": {%FINE%, "!big:x": {"timeline": {"events": [{"event_id": "$big",
        "type": "m.room.message", "sender": "@a:x", "origin_server_ts": 2,
        "content": {"msgtype": "m.text", "body": "%HUGE%"}}]}}}}})", 2},
    HugeFieldCase{"StateContent", R"({"rooms": {"join": {%FINE%, "!big:x": {"state": {"events": [{"event_id": "$big",
        "type": "m.room.topic", "state_key": "", "sender": "@a:x", "origin_server_ts": 2,
        "content": {"topic": "%HUGE%"}}]}}}}})", 2},
    HugeFieldCase{"InviteState", R"({"rooms": {"join": {%FINE%}, "invite": {"!big:x": {"invite_state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@a:x", "content": {"name": "%HUGE%"}}]}}}}})", 2},
    HugeFieldCase{"RoomAccountData", R"({"rooms": {"join": {%FINE%, "!big:x": {"account_data": {"events": [
        {"type": "m.tag", "content": {"tags": {"%HUGE%": {}}}}]}}}}})", 2},
    HugeFieldCase{"GlobalAccountData", R"({"rooms": {"join": {%FINE%}},
        "account_data": {"events": [{"type": "m.direct", "content": {"@a:x": ["%HUGE%"]}}]}})", 1},
    HugeFieldCase{"RoomId", R"({"rooms": {"join": {%FINE%, "!%HUGE%:x": {"timeline": {"events": [
        {"event_id": "$big", "type": "m.room.message", "sender": "@a:x", "origin_server_ts": 2,
        "content": {"msgtype": "m.text", "body": "b"}}]}}}}})", 1},
    HugeFieldCase{"Receipt", R"({"rooms": {"join": {%FINE%, "!big:x": {"ephemeral": {"events": [{"type": "m.receipt",
        "content": {"$ok": {"m.read": {"@%HUGE%:x": {"ts": 1}}}}}]}}}}})", 2},
    HugeFieldCase{"Summary", R"({"rooms": {"join": {%FINE%,
        "!big:x": {"summary": {"m.heroes": ["@%HUGE%:x"]}}}}})", 2},
    HugeFieldCase{"PrevBatch", R"({"rooms": {"join": {%FINE%,
        "!big:x": {"timeline": {"prev_batch": "%HUGE%", "events": []}}}}})", 2},
    HugeFieldCase{"NextBatch", R"({"next_batch": "%HUGE%", "rooms": {"join": {%FINE%}}})", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncMemoryBound, ManyEmptyRooms)
{
    const auto outcome = takeInChild(withEmptyRooms);
    EXPECT_TRUE(outcome.parsed);
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(outcome.rooms, kEmptyRooms + 1);
    EXPECT_LT(outcome.growthKiB, kEmptyRooms * kEmptyRoomKiB);
}

TEST_F(SyncMemoryBound, DeepNesting)
{
    // Refused before the parser recurses: a few pages of stack and nothing else.
    const auto outcome = takeInChild(deeplyNested);
    EXPECT_FALSE(outcome.parsed);
    EXPECT_LT(outcome.growthKiB, 8 * 1024);
}

} // namespace
