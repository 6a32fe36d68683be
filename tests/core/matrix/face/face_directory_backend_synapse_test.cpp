// The face directory room on the local homeserver: made with its parameters and used only while it holds them,
// found by the second account, never made twice, left when it turns out unencrypted, read across history pages,
// and templates that reach the server only encrypted.
#include "tests/core/matrix/face/face_directory_synapse_fixture.h"

#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/model/member.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;
using test::waitUntil;

const QString kSecurityMessage = u"Phòng Danh bạ khuôn mặt không đạt yêu cầu bảo mật (không mã hoá hoặc sai loại). Đã "
                                 u"dừng, không gửi dữ liệu. Hãy báo quản trị viên."_s;

FaceVector unitVector(int axis)
{
    FaceVector vector(kFaceTemplateLength, 0.0f);
    vector[static_cast<std::size_t>(axis)] = 1.0f;
    return vector;
}

json stateContent(const std::vector<json>& state, const char* type)
{
    for (const json& event : state)
        if (event.value("type", "") == type && event.value("state_key", "") == "")
            return event.value("content", json::object());
    return nullptr;
}

std::vector<json> roomHistory(matrix::Client& client, const QString& roomId)
{
    matrix::MessagesQuery query;
    query.limit = 100;
    return runTask(matrix::getMessages(client.api(), roomId, query)).chunk;
}

class FaceDirectoryBackendSynapse : public test::FaceDirectorySynapse
{
protected:
    void SetUp() override
    {
        FaceDirectorySynapse::SetUp();
        annUser_ = runTask(test::registerUser(u"fd-ann"_s));
        binhUser_ = runTask(test::registerUser(u"fd-binh"_s));
        ann_ = &startSignedIn(annUser_);
        binh_ = &startSignedIn(binhUser_);
        annBackend_ = backendOf(*ann_);
        binhBackend_ = backendOf(*binh_);
    }

    void TearDown() override
    {
        annBackend_.reset();
        binhBackend_.reset();
        FaceDirectorySynapse::TearDown();
    }

    test::TestUser annUser_;
    test::TestUser binhUser_;
    MatrixService* ann_ = nullptr;
    MatrixService* binh_ = nullptr;
    std::unique_ptr<MatrixFaceDirectoryBackend> annBackend_;
    std::unique_ptr<MatrixFaceDirectoryBackend> binhBackend_;
};

TEST_F(FaceDirectoryBackendSynapse, MakesTheRoomWithItsParametersAndSendsTemplatesOnlyEncrypted)
{
    EXPECT_EQ(annBackend_->alias(), test::faceDirectoryAlias(annUser_));
    EXPECT_FALSE(annBackend_->joinedRoomId().has_value());
    EXPECT_THROW(
        {
            try {
                runTask(annBackend_->send(u"!nowhere:localhost"_s, u"im.vanu.face_template"_s, json::object()));
            } catch (const FaceDirectoryException& error) {
                EXPECT_EQ(error.message(), u"Chưa vào phòng Danh bạ."_s);
                throw;
            }
        },
        FaceDirectoryException);
    EXPECT_TRUE(runTask(annBackend_->loadEvents(u"!nowhere:localhost"_s)).empty());

    const QString roomId = runTask(annBackend_->joinOrCreate(), 60s);
    EXPECT_EQ(annBackend_->joinedRoomId(), roomId);

    matrix::Client& ann = ann_->client();
    const std::vector<json> state = runTask(matrix::getState(ann.api(), roomId));
    const json creation = stateContent(state, "m.room.create");
    EXPECT_EQ(creation.value("type", ""), "im.vanu.face_directory");
    EXPECT_EQ(creation.value("m.federate", true), false);
    EXPECT_EQ(stateContent(state, "m.room.encryption"), (json{{"algorithm", "m.megolm.v1.aes-sha2"}}));
    EXPECT_EQ(stateContent(state, "m.room.join_rules"), (json{{"join_rule", "public"}}));
    EXPECT_EQ(stateContent(state, "m.room.history_visibility"), (json{{"history_visibility", "joined"}}));
    EXPECT_EQ(stateContent(state, "m.room.guest_access"), (json{{"guest_access", "forbidden"}}));
    EXPECT_EQ(stateContent(state, "m.room.name").value("name", ""), "Danh bạ khuôn mặt (đã đồng ý) v2");
    EXPECT_EQ(stateContent(state, "m.room.topic").value("topic", ""),
        "Phòng hệ thống của chức năng Gợi ý gắn thẻ. Chỉ chứa mẫu khuôn mặt đã mã hoá đầu-cuối của nhân viên tự "
        "nguyện bật chức năng.");
    EXPECT_EQ(stateContent(state, "m.room.canonical_alias").value("alias", ""),
        test::faceDirectoryAlias(annUser_).toStdString());
    const json listing = runTask(ann.api().request("GET", matrix::Api::clientPath({u"directory"_s, u"list"_s,
                                                                  u"room"_s, roomId})));
    EXPECT_EQ(listing.value("visibility", ""), "private") << "not in the public room directory";

    // The second account finds the room under the alias and joins it.
    EXPECT_EQ(runTask(binhBackend_->joinOrCreate(), 60s), roomId);
    ASSERT_TRUE(waitUntil([&] { return runTask(annBackend_->joinedMembers(roomId)).size() == 2; }, 30s));
    EXPECT_EQ(runTask(annBackend_->joinedMembers(roomId)), (std::set<QString>{annUser_.userId, binhUser_.userId}));

    const QDateTime now = QDateTime::currentDateTime();
    const json content = buildFaceTemplateContent(u"2026-11-01"_s, now, now.addDays(365), {unitVector(3)});
    const std::optional<QString> eventId =
        runTask(annBackend_->send(roomId, u"im.vanu.face_template"_s, nlohmann::ordered_json(content)), 30s);
    ASSERT_TRUE(eventId.has_value());

    for (const json& event : roomHistory(ann, roomId)) {
        EXPECT_NE(event.value("type", ""), "im.vanu.face_template") << "the server holds the template in the clear";
        if (event.value("event_id", "") == eventId->toStdString())
            EXPECT_EQ(event.value("type", ""), "m.room.encrypted");
    }

    std::vector<FaceDirectoryEvent> read;
    ASSERT_TRUE(waitUntil([&] {
        read = runTask(binhBackend_->loadEvents(roomId));
        return !read.empty();
    }, 30s));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].eventId, *eventId);
    EXPECT_EQ(read[0].sender, annUser_.userId);
    EXPECT_TRUE(read[0].fromSendersDevice);
    EXPECT_FALSE(read[0].redacted);
    const FaceDirectory directory =
        buildFaceDirectory(read, runTask(binhBackend_->joinedMembers(roomId)), QDateTime::currentDateTime());
    ASSERT_EQ(directory.count(annUser_.userId), 1u);
    EXPECT_EQ(directory.at(annUser_.userId).templates, std::vector<FaceVector>{unitVector(3)});

    // The withdrawal: the template redacted with the reason, the room left.
    runTask(annBackend_->redact(roomId, *eventId));
    const json redacted = runTask(matrix::getEvent(ann.api(), roomId, *eventId));
    EXPECT_EQ(redacted["unsigned"]["redacted_because"]["content"].value("reason", ""),
        "Rút lại đồng ý nhận diện khuôn mặt");
    runTask(annBackend_->leave(roomId));
    EXPECT_FALSE(annBackend_->joinedRoomId().has_value());
    EXPECT_TRUE(waitUntil([&] { return runTask(binhBackend_->joinedMembers(roomId)).size() == 1; }, 30s));
}

TEST_F(FaceDirectoryBackendSynapse, TwoAccountsEnablingAtOnceEndInOneRoom)
{
    auto annJoining = annBackend_->joinOrCreate();
    auto binhJoining = binhBackend_->joinOrCreate();
    const QString annRoom = runTask(std::move(annJoining), 60s);
    const QString binhRoom = runTask(std::move(binhJoining), 60s);
    EXPECT_EQ(annRoom, binhRoom);
}

TEST_F(FaceDirectoryBackendSynapse, AnUnencryptedRoomUnderTheAliasIsLeftAndNothingIsSent)
{
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.roomAliasName = u"vanu_face_directory_v2"_s;
    options.creationContent = {{"type", "im.vanu.face_directory"}, {"m.federate", false}};
    options.initialState.push_back({u"m.room.history_visibility"_s, QString(), {{"history_visibility", "joined"}}});
    const QString roomId = runTask(matrix::createRoom(ann_->client().api(), std::move(options)));

    try {
        runTask(binhBackend_->joinOrCreate(), 60s);
        ADD_FAILURE() << "the unencrypted room was accepted";
    } catch (const FaceDirectoryException& error) {
        EXPECT_EQ(error.message(), kSecurityMessage);
    }
    EXPECT_FALSE(binhBackend_->joinedRoomId().has_value());
    const auto members = runTask(matrix::getMembers(ann_->client().api(), roomId));
    const auto binh = std::find_if(members.begin(), members.end(),
        [&](const matrix::MemberEvent& member) { return member.userId == binhUser_.userId; });
    ASSERT_NE(binh, members.end());
    EXPECT_EQ(binh->membership, u"leave"_s);
    for (const json& event : roomHistory(ann_->client(), roomId))
        if (!event.contains("state_key"))
            EXPECT_NE(event.value("sender", ""), binhUser_.userId.toStdString())
                << event.value("type", "") << " was sent into the unencrypted room";
}

TEST_F(FaceDirectoryBackendSynapse, ReadsTheWholeHistoryAcrossPages)
{
    const QString roomId = runTask(annBackend_->joinOrCreate(), 60s);
    ASSERT_EQ(runTask(binhBackend_->joinOrCreate(), 60s), roomId);
    // 250 withdrawals straight through the API: their reading, not their encryption, is what counts here.
    matrix::Api& api = ann_->client().api();
    for (int batch = 0; batch < 10; ++batch) {
        std::vector<QCoro::Task<QString>> sends;
        for (int i = batch * 25; i < (batch + 1) * 25; ++i)
            sends.push_back(matrix::sendEvent(api, roomId, u"im.vanu.face_withdrawn"_s,
                matrix::Client::newTransactionId(), buildFaceWithdrawnContent(QDateTime::fromMSecsSinceEpoch(i))));
        for (auto& send : sends)
            runTask(std::move(send));
    }
    std::vector<FaceDirectoryEvent> read;
    ASSERT_TRUE(waitUntil([&] {
        read = runTask(binhBackend_->loadEvents(roomId), 60s);
        return read.size() >= 250;
    }, 60s));
    EXPECT_EQ(read.size(), 250u);
    EXPECT_TRUE(std::none_of(read.begin(), read.end(), [](const FaceDirectoryEvent& event) {
        return event.fromSendersDevice;
    })) << "events sent in the clear count as from no device";
    std::set<qint64> times;
    for (const FaceDirectoryEvent& event : read)
        times.insert(event.content.value("ts", qint64(-1)));
    EXPECT_EQ(times.size(), 250u);
}

TEST_F(FaceDirectoryBackendSynapse, ConsentAccountDataReachesTheOtherDevice)
{
    EXPECT_FALSE(annBackend_->getAccountConsentMeta().has_value());
    nlohmann::ordered_json meta = {{"version", "2026-11-01"}, {"status", "granted"}};
    runTask(annBackend_->setAccountConsentMeta(meta));
    matrix::Client& second = openOtherDevice(annUser_);
    runTask(second.oneShotSync(20s), 30s);
    MatrixFaceDirectoryBackend secondBackend(second);
    ASSERT_TRUE(secondBackend.getAccountConsentMeta().has_value());
    EXPECT_EQ(secondBackend.getAccountConsentMeta()->value("status", ""), "granted");
}

} // namespace
} // namespace zv
