// Which rooms the room list hides as the face directory, and which the face directory backend accepts to read
// and write, on rooms held in memory as the room list holds them.
#include "core/matrix/face/matrix_face_directory_backend.h"
#include "platform/matrix/model/room.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kAlias = u"#vanu_face_directory_v2:example.org"_s;

matrix::Event stateEvent(const char* type, nlohmann::json content)
{
    static int counter = 0;
    return matrix::Event(nlohmann::json{{"type", type}, {"state_key", ""}, {"sender", "@owner:example.org"},
                             {"event_id", "$f" + std::to_string(++counter)}, {"origin_server_ts", 1000},
                             {"content", std::move(content)}},
        matrix::Event::Status::RoomState);
}

struct Sign
{
    const char* type;
    nlohmann::json content;
};

struct RoomCase
{
    const char* name;
    std::vector<Sign> signs;
    bool hidden; // isFaceDirectoryRoom
    bool own;    // isOwnDirectoryRoom for kAlias
    bool secure; // isSecureDirectoryRoom

    friend void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }
};

class FaceDirectoryRoomTests : public ::testing::TestWithParam<RoomCase> {};

TEST_P(FaceDirectoryRoomTests, TellsTheDirectoryRoomApart)
{
    auto context = std::make_shared<matrix::RoomContext>();
    context->ownUserId = u"@me:example.org"_s;
    matrix::Room room(u"!room:example.org"_s, context);
    for (const Sign& sign : GetParam().signs)
        room.setState(stateEvent(sign.type, sign.content));
    EXPECT_EQ(MatrixFaceDirectoryBackend::isFaceDirectoryRoom(room), GetParam().hidden);
    EXPECT_EQ(MatrixFaceDirectoryBackend::isOwnDirectoryRoom(room, kAlias), GetParam().own);
    EXPECT_EQ(MatrixFaceDirectoryBackend::isSecureDirectoryRoom(room), GetParam().secure);
}

const Sign kCreate{"m.room.create", {{"type", "im.vanu.face_directory"}, {"m.federate", false}}};
const Sign kAliasSign{"m.room.canonical_alias", {{"alias", "#vanu_face_directory_v2:example.org"}}};
const Sign kMegolm{"m.room.encryption", {{"algorithm", "m.megolm.v1.aes-sha2"}}};
const Sign kJoined{"m.room.history_visibility", {{"history_visibility", "joined"}}};
const Sign kNoGuests{"m.room.guest_access", {{"guest_access", "forbidden"}}};

INSTANTIATE_TEST_SUITE_P(Table, FaceDirectoryRoomTests,
    ::testing::Values(RoomCase{"asCreated", {kCreate, kAliasSign, kMegolm, kJoined, kNoGuests}, true, true, true},
        RoomCase{"aliasInCapitalsOnly", {{"m.room.canonical_alias", {{"alias", "#VANU_FACE_DIRECTORY_V2:other.org"}}}},
            true, false, false},
        RoomCase{"typeWithoutAlias", {kCreate, kMegolm, kJoined}, true, false, true},
        RoomCase{"otherServersAlias",
            {kCreate, {"m.room.canonical_alias", {{"alias", "#vanu_face_directory_v2:other.org"}}}, kMegolm, kJoined},
            true, false, true},
        RoomCase{"federated", {{"m.room.create", {{"type", "im.vanu.face_directory"}}}, kAliasSign, kMegolm, kJoined},
            true, false, true},
        RoomCase{"unencrypted", {kCreate, kAliasSign, kJoined}, true, true, false},
        RoomCase{"otherAlgorithm", {kCreate, kAliasSign, {"m.room.encryption", {{"algorithm", "m.olm.v1"}}}, kJoined},
            true, true, false},
        RoomCase{"sharedHistory",
            {kCreate, kAliasSign, kMegolm, {"m.room.history_visibility", {{"history_visibility", "shared"}}}}, true,
            true, false},
        RoomCase{"guestsAllowed", {kCreate, kAliasSign, kMegolm, kJoined, {"m.room.guest_access", {{"guest_access", "can_join"}}}},
            true, true, false},
        RoomCase{"plainChat", {{"m.room.name", {{"name", "Danh bạ"}}}, kMegolm}, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
