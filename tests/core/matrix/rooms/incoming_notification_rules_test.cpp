// The rules of the incoming-notification decision on their own: mentions, the user's switches, the delivery
// path against the background claims, poll votes, edits and social payloads.
#include "core/matrix/rooms/incoming_message_notifications.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using Rules = IncomingMessageNotifications;
const QString kMe = u"@me:hs"_s;

struct MentionCase
{
    const char* name;
    const char* content;
    bool senderMayMentionRoom;
    bool mentioned;
    // Whether the sender's power level is read at all: the decision skips it unless the content mentions the
    // whole room.
    bool wholeRoom = false;
};

class Mentions : public ::testing::TestWithParam<MentionCase> {};

TEST_P(Mentions, DecideByMentionsMapThenBody)
{
    const auto& c = GetParam();
    const auto content = nlohmann::json::parse(c.content);
    EXPECT_EQ(Rules::isMentioned(content, kMe, c.senderMayMentionRoom), c.mentioned);
    EXPECT_EQ(Rules::mentionsWholeRoom(content), c.wholeRoom);
    // Content that does not mention the whole room is decided alike whatever the sender may do.
    if (!c.wholeRoom) {
        EXPECT_EQ(Rules::isMentioned(content, kMe, true), Rules::isMentioned(content, kMe, false));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Mentions, ::testing::Values(
    MentionCase{"UserIdsNameMe", R"({"body":"hi","m.mentions":{"user_ids":["@x:hs","@me:hs"]}})", false, true},
    MentionCase{"UserIdsNameOthers", R"({"body":"hi","m.mentions":{"user_ids":["@x:hs"]}})", false, false},
    MentionCase{"RoomFromAllowedSender", R"({"body":"hi","m.mentions":{"room":true}})", true, true, true},
    MentionCase{"RoomFromPlainMember", R"({"body":"hi","m.mentions":{"room":true}})", false, false, true},
    MentionCase{"RoomFalse", R"({"body":"hi","m.mentions":{"room":false}})", true, false},
    MentionCase{"RoomNotABoolean", R"({"body":"hi","m.mentions":{"room":"true"}})", true, false},
    MentionCase{"UserIdsNotAList", R"({"body":"hi","m.mentions":{"user_ids":"@me:hs"}})", false, false},
    MentionCase{"UserIdsNotAListBodyNamesMe", R"({"body":"hi @me:hs","m.mentions":{"user_ids":{"a":1}}})", false, true},
    MentionCase{"MentionsNotAMap", R"({"body":"hi","m.mentions":["@me:hs"]})", false, false},
    MentionCase{"BodyNamesMe", R"({"body":"ping @me:hs please"})", false, true},
    MentionCase{"BodyNotText", R"({"body":42})", false, false},
    MentionCase{"NoContent", R"(null)", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingsCase
{
    const char* name;
    bool directOn;
    bool groupOn;
    bool mentionsOn;
    bool mentioned;
    bool direct;
    bool allowed;
};

class Switches : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(Switches, LetTheMessageAlert)
{
    const auto& c = GetParam();
    NotificationSettings settings;
    settings.enableDirectMessages = c.directOn;
    settings.enableGroupMessages = c.groupOn;
    settings.enableMentions = c.mentionsOn;
    EXPECT_EQ(Rules::settingsAllow(settings, c.mentioned, c.direct), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Table, Switches, ::testing::Values(
    SettingsCase{"AllOnGroup", true, true, true, false, false, true},
    SettingsCase{"GroupOffUnmentioned", true, false, true, false, false, false},
    SettingsCase{"GroupOffMentioned", true, false, true, true, false, true},
    SettingsCase{"GroupOffMentionedMentionsOff", true, false, false, true, false, false},
    SettingsCase{"DirectOffDirect", false, true, true, false, true, false},
    SettingsCase{"DirectOffGroupStillAlerts", false, true, true, false, false, true},
    SettingsCase{"DirectOffMentionedInDirect", false, true, true, true, true, true},
    SettingsCase{"MentionsOffButGroupOn", true, true, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeliveryPath, ClaimedEventsUpdateOrPromoteTheSummaryInsteadOfAlertingTwice)
{
    EXPECT_EQ(Rules::deliveryPath(false, false), Rules::DeliveryPath::show);
    EXPECT_EQ(Rules::deliveryPath(false, true), Rules::DeliveryPath::show);
    EXPECT_EQ(Rules::deliveryPath(true, true), Rules::DeliveryPath::updateSummary);
    EXPECT_EQ(Rules::deliveryPath(true, false), Rules::DeliveryPath::promote);
}

struct ContentCase
{
    const char* name;
    const char* content;
    bool expected;
};

class PollVotes : public ::testing::TestWithParam<ContentCase> {};

TEST_P(PollVotes, NeverAlert)
{
    EXPECT_EQ(Rules::isPollVote(nlohmann::json::parse(GetParam().content)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PollVotes, ::testing::Values(
    ContentCase{"Marker", R"({"body":"🗳️ [POLL_VOTE]: {}"})", true},
    ContentCase{"JsonMemberWithoutBlanks", R"({"body":"x {\"type\":\"poll_vote\"} y"})", true},
    ContentCase{"JsonMemberWithBlanksIsText", R"({"body":"{\"type\": \"poll_vote\"}"})", false},
    ContentCase{"ContentType", R"({"body":"hi","type":"poll_vote"})", true},
    ContentCase{"PlainText", R"({"body":"I vote for pizza"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

class Edits : public ::testing::TestWithParam<ContentCase> {};

TEST_P(Edits, AreReplacementsOnly)
{
    EXPECT_EQ(Rules::isEdit(nlohmann::json::parse(GetParam().content)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Edits, ::testing::Values(
    ContentCase{"Replace", R"({"m.relates_to":{"rel_type":"m.replace","event_id":"$a"}})", true},
    ContentCase{"Thread", R"({"m.relates_to":{"rel_type":"m.thread","event_id":"$a"}})", false},
    ContentCase{"Reply", R"({"m.relates_to":{"m.in_reply_to":{"event_id":"$a"}}})", false},
    ContentCase{"RelatesNotAMap", R"({"m.relates_to":"m.replace"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SocialCase
{
    const char* name;
    const char* type;
    const char* content;
    bool social;
};

class SocialPayloads : public ::testing::TestWithParam<SocialCase> {};

TEST_P(SocialPayloads, GoToTheSocialSide)
{
    const auto& c = GetParam();
    EXPECT_EQ(Rules::isDirectSocialPayload(QString::fromUtf8(c.type), nlohmann::json::parse(c.content)), c.social);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialPayloads, ::testing::Values(
    SocialCase{"PostType", "app.social.post", "{}", true},
    SocialCase{"ProfileLikeType", "app.social.profile.like", "{}", true},
    SocialCase{"CommentKey", "m.room.message", R"({"im.vanu.comment":{}})", true},
    SocialCase{"StoryKey", "m.room.message", R"({"body":"x","im.vanu.story":null})", true},
    SocialCase{"PlainMessage", "m.room.message", R"({"body":"im.vanu.post"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
