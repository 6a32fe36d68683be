// Which events may be a room's preview, and what edits say.
#include "core/matrix/rooms/preview_rules.h"

#include "core/matrix/rooms/message_bodies.h"
#include "tests/core/matrix/rooms/room_test_events.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::edit;
using test::makeEvent;
using test::member;
using test::message;

struct PreviewEventCase
{
    const char* name;
    const char* type;
    const char* content;
    const char* prevContent; // unsigned.prev_content, or null
    bool preview;
};

void PrintTo(const PreviewEventCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreviewEvent : public ::testing::TestWithParam<PreviewEventCase>
{
};

TEST_P(PreviewEvent, AdmitsMessagesStateChangesAndCallsButNoVotesProfilesOrSocialItems)
{
    const PreviewEventCase& c = GetParam();
    nlohmann::json extra = {{"state_key", "@b:hs"}};
    if (c.prevContent)
        extra["unsigned"] = {{"prev_content", nlohmann::json::parse(c.prevContent)}};
    const auto event = makeEvent("$e", c.type, "@b:hs", nlohmann::json::parse(c.content), 1000, extra);
    EXPECT_EQ(isPreviewEvent(event), c.preview);
}

INSTANTIATE_TEST_SUITE_P(Table, PreviewEvent,
    ::testing::Values(
        PreviewEventCase{"text", "m.room.message", R"({"msgtype":"m.text","body":"hi"})", nullptr, true},
        PreviewEventCase{"ciphertext", "m.room.encrypted", R"({"algorithm":"m.megolm.v1.aes-sha2"})", nullptr, true},
        PreviewEventCase{"voteMarker", "m.room.message",
            R"({"msgtype":"m.text","body":"🗳️ [POLL_VOTE]: {}"})", nullptr, false},
        PreviewEventCase{"voteJson", "m.room.message", R"({"msgtype":"m.text","body":"{\"type\":\"poll_vote\"}"})",
            nullptr, false},
        PreviewEventCase{"voteContentType", "m.room.message", R"({"msgtype":"m.text","body":"x","type":"poll_vote"})",
            nullptr, false},
        PreviewEventCase{"voteInEdit", "m.room.message",
            R"({"msgtype":"m.text","body":"* x","m.new_content":{"body":"[POLL_VOTE]: {}"}})", nullptr, false},
        PreviewEventCase{"pollClose", "m.room.message",
            R"({"msgtype":"m.text","body":"🔒 [POLL_CLOSE]: {\"type\":\"poll_close\"}"})", nullptr, false},
        PreviewEventCase{"taskStatus", "m.room.message",
            R"({"msgtype":"m.text","body":"📋 [TASK_UPDATE]: {\"type\":\"task_update\",\"status\":\"completed\"}"})",
            nullptr, false},
        PreviewEventCase{"taskUpdateContentType", "m.room.message",
            R"({"msgtype":"m.text","body":"x","type":"task_update"})", nullptr, false},
        PreviewEventCase{"task", "m.room.message",
            R"({"msgtype":"m.text","body":"📋 [NHIỆM VỤ]: A\n[TASK_DATA]: {\"type\":\"task\"}","type":"task"})",
            nullptr, true},
        PreviewEventCase{"socialType", "app.social.post", "{}", nullptr, false},
        PreviewEventCase{"socialKey", "m.room.message", R"({"body":"x","im.vanu.social.story":{}})", nullptr, false},
        PreviewEventCase{"join", "m.room.member", R"({"membership":"join"})", nullptr, true},
        PreviewEventCase{"profileChange", "m.room.member", R"({"membership":"join","displayname":"B"})",
            R"({"membership":"join","displayname":"A"})", false},
        PreviewEventCase{"leave", "m.room.member", R"({"membership":"leave"})", R"({"membership":"join"})", true},
        PreviewEventCase{"topic", "m.room.topic", R"({"topic":"t"})", nullptr, true},
        PreviewEventCase{"hangup", "m.call.hangup", "{}", nullptr, true},
        PreviewEventCase{"reaction", "m.reaction", "{}", nullptr, false},
        PreviewEventCase{"powerLevels", "m.room.power_levels", "{}", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewEventInference, AJoinAfterAnInferredJoinIsAProfileChange)
{
    const auto rejoin = member("$e", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "B"}});
    const nlohmann::json inferred = {{"membership", "join"}, {"displayname", "A"}};
    EXPECT_TRUE(isPreviewEvent(rejoin));
    EXPECT_FALSE(isPreviewEvent(rejoin, &inferred));
}

TEST(PreviewCandidate, AnEditCountsOnlyWhenItEditsTheReference)
{
    const auto older = message("$old", "@a:hs", "cũ", 1000);
    const auto newest = message("$new", "@a:hs", "mới", 2000);
    const auto editOfNewest = edit("$e1", "@a:hs", "$new", "mới hơn", 3000);
    const auto editOfOlder = edit("$e2", "@a:hs", "$old", "cũ sửa", 3000);

    EXPECT_TRUE(isPreviewCandidate(editOfNewest, &newest));
    EXPECT_FALSE(isPreviewCandidate(editOfOlder, &newest));
    // The room's last event may itself be an edit of an older message: still no candidate.
    EXPECT_FALSE(isPreviewCandidate(editOfOlder, &editOfOlder));
    EXPECT_FALSE(isPreviewCandidate(editOfNewest, nullptr));
    EXPECT_TRUE(isPreviewCandidate(older, nullptr));
}

TEST(EditRelation, NeedsAReplaceOfAnotherEventAndANonBlankNewBody)
{
    EXPECT_TRUE(isEditRelation({{"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$t"}}}}, u"$e"_s));
    EXPECT_FALSE(isEditRelation({{"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$e"}}}}, u"$e"_s));
    EXPECT_FALSE(isEditRelation({{"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", ""}}}}, u"$e"_s));
    EXPECT_FALSE(isEditRelation({{"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$t"}}}}, u"$e"_s));
    EXPECT_FALSE(isEditRelation({{"m.relates_to", "m.replace"}}, u"$e"_s));

    EXPECT_EQ(extractEditedBodyFromContent({{"m.new_content", {{"formatted_body", " <b>x</b> "}, {"body", "x"}}}}),
        u"<b>x</b>"_s);
    EXPECT_EQ(extractEditedBodyFromContent({{"m.new_content", {{"formatted_body", "  "}, {"body", " y "}}}}), u"y"_s);
    EXPECT_EQ(extractEditedBodyFromContent({{"m.new_content", {{"body", 5}}}}), std::nullopt);
    EXPECT_EQ(extractEditedBodyFromContent({{"body", "x"}}), std::nullopt);
}

TEST(CollectLatestEdits, KeepsTheLatestEditOfTheAuthorAndIgnoresOthersEdits)
{
    auto redactedEditJson = edit("$r", "@a:hs", "$m1", "thu hồi", 5000).json();
    redactedEditJson["unsigned"] = {{"redacted_because", {{"type", "m.room.redaction"}}}};
    const std::vector<matrix::Event> events{
        // newest first
        edit("$foreign", "@mallory:hs", "$m1", "giả mạo", 9000),
        matrix::Event(redactedEditJson),
        edit("$late", "@a:hs", "$m1", "> <@x:hs> q\n\nbản cuối", 4000),
        edit("$early", "@a:hs", "$m1", "bản đầu", 3000),
        edit("$missing", "@a:hs", "$notLoaded", "không có gốc", 3500),
        makeEvent("$blank", "m.room.message", "@b:hs",
            {{"body", "* "}, {"m.new_content", {{"body", " "}}},
                {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$m2"}}}},
            3000),
        message("$m2", "@b:hs", "gốc 2", 2000),
        message("$m1", "@a:hs", "gốc 1", 1000),
    };
    const LatestEdits edits = collectLatestEdits(events);

    ASSERT_EQ(edits.size(), 1);
    const EditAggregate latest = edits.value(u"$m1"_s);
    EXPECT_EQ(latest.editEventId, u"$late"_s);
    EXPECT_EQ(latest.editedBody, u"bản cuối"_s);
    EXPECT_EQ(latest.editedAt.toMSecsSinceEpoch(), 4000);
}

TEST(NonBumpingAndPrimaryEvents, LeavesAndBansDoNotBumpAndStateChangesAreSecondary)
{
    EXPECT_TRUE(isNonBumpingMemberEvent(member("$l", "@b:hs", "@b:hs", {{"membership", "leave"}})));
    EXPECT_TRUE(isNonBumpingMemberEvent(member("$b", "@a:hs", "@b:hs", {{"membership", "ban"}})));
    EXPECT_FALSE(isNonBumpingMemberEvent(member("$j", "@b:hs", "@b:hs", {{"membership", "join"}})));
    EXPECT_TRUE(isPrimaryConversationEvent(u"m.room.encrypted"_s));
    EXPECT_TRUE(isPrimaryConversationEvent(u"com.famedly.call.member"_s));
    EXPECT_FALSE(isPrimaryConversationEvent(u"m.room.topic"_s));
}

TEST(CachedOrEventPlaintext, PrefersARememberedReadableBodyOverTheEvent)
{
    std::map<QString, QString> stored{{u"$s"_s, u"từ kho"_s}, {u"$bad"_s, u"Unable to decrypt"_s}};
    MessageBodies::Environment environment;
    environment.localStore.get = [&stored](const QString& id) -> std::optional<QString> {
        const auto found = stored.find(id);
        if (found == stored.end())
            return std::nullopt;
        return found->second;
    };
    MessageBodies bodies(environment);
    bodies.cacheDecryptedBody(u"$c"_s, u"từ bộ nhớ"_s);

    auto redacted = message("$x", "@a:hs", "x").json();
    redacted["unsigned"] = {{"redacted_because", nlohmann::json::object()}};
    EXPECT_EQ(resolveCachedOrEventPlaintext(matrix::Event(redacted), bodies), u"Tin nhắn đã bị thu hồi"_s);
    EXPECT_EQ(resolveCachedOrEventPlaintext(message("$c", "@a:hs", "sự kiện"), bodies), u"từ bộ nhớ"_s);
    EXPECT_EQ(resolveCachedOrEventPlaintext(message("$s", "@a:hs", "sự kiện"), bodies), u"từ kho"_s);
    EXPECT_EQ(resolveCachedOrEventPlaintext(message("$bad", "@a:hs", "sự kiện"), bodies), u"sự kiện"_s);
    EXPECT_EQ(resolveCachedOrEventPlaintext(edit("$e", "@a:hs", "$c0", "mới"), bodies), u"mới"_s);
}

} // namespace
} // namespace zv
