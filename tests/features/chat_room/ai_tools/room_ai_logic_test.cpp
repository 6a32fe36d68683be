#include "features/chat_room/ai_tools/room_ai_logic.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TimelineMessage message(int n, const QString& body, MessageType type = MessageType::text, bool mine = false,
                        bool redacted = false)
{
    TimelineMessage made;
    made.eventId = u"$%1"_s.arg(n);
    made.senderName = mine ? u"Tôi"_s : u"Lan"_s;
    made.isMe = mine;
    made.body = body;
    made.type = type;
    made.isRedacted = redacted;
    return made;
}

// Newest first, as the timeline holds them: message `count` is the newest.
std::vector<TimelineMessage> conversation(int count)
{
    std::vector<TimelineMessage> messages;
    for (int n = count; n >= 1; --n)
        messages.push_back(message(n, u"tin %1"_s.arg(n)));
    return messages;
}

TEST(RoomAiTranscript, TakesTheNewestCountedMessagesOldestFirst)
{
    std::vector<TimelineMessage> messages = conversation(40);
    // Redacted and empty messages do not count, whatever their kind; an image with a caption does.
    messages.insert(messages.begin(), message(100, u""_s));
    messages.insert(messages.begin(), message(101, u"đã xoá"_s, MessageType::text, false, true));
    messages.insert(messages.begin(), message(102, u"ảnh.jpg"_s, MessageType::image));

    const roomai::Transcript summary = roomai::transcript(messages, 25);
    EXPECT_EQ(summary.lines, 25);
    const QStringList lines = summary.text.split(u'\n');
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines.first(), u"Lan: tin 17"_s);
    EXPECT_EQ(lines[23], u"Lan: tin 40"_s);
    EXPECT_EQ(lines.last(), u"Lan: ảnh.jpg"_s);

    const roomai::Transcript suggestions = roomai::transcript(messages, 8);
    EXPECT_EQ(suggestions.lines, 8);
    EXPECT_TRUE(suggestions.text.startsWith(u"Lan: tin 34\n"_s));

    EXPECT_TRUE(roomai::countedMessages({message(1, u""_s), message(2, u"x"_s, MessageType::text, false, true)}).empty());
}

TEST(RoomAiSuggestions, NumberMarksQuotesAndEmptyLinesGoAtMostFourStay)
{
    const QString answer = u"1. Dạ vâng ạ\n2) \"Em gửi ngay\"\n\n3- Để em xem lại\n4. Cảm ơn anh\n5. Hẹn mai nhé"_s;
    EXPECT_EQ(roomai::parseSuggestions(answer),
              (QStringList{u"Dạ vâng ạ"_s, u"Em gửi ngay"_s, u"Để em xem lại"_s, u"Cảm ơn anh"_s}));
    EXPECT_TRUE(roomai::parseSuggestions(u"\n  \n\"\""_s).isEmpty());
    // Only one leading mark goes; a number inside the text stays.
    EXPECT_EQ(roomai::parseSuggestions(u"12.3 giờ được không"_s), QStringList{u"3 giờ được không"_s});
}

TEST(RoomAiSmartReplies, TheNewestFiveTextMessagesOldestFirstWithTheUsersOwnAsUser)
{
    std::vector<TimelineMessage> messages;
    // Newest first: pictures and blank texts are passed over, older texts still found.
    messages.push_back(message(10, u"ảnh"_s, MessageType::image));
    messages.push_back(message(9, u"   "_s));
    for (int n = 7; n >= 1; --n)
        messages.push_back(message(n, u" câu %1 "_s.arg(n), MessageType::text, n % 2 == 0));
    const std::vector<AiMessage> turns = roomai::smartReplyTurns(messages);
    ASSERT_EQ(turns.size(), 5u);
    EXPECT_EQ(turns.front(), (AiMessage{u"assistant"_s, u" câu 3 "_s}));
    EXPECT_EQ(turns[1], (AiMessage{u"user"_s, u" câu 4 "_s}));
    EXPECT_EQ(turns.back(), (AiMessage{u"assistant"_s, u" câu 7 "_s}));
    EXPECT_TRUE(roomai::smartReplyTurns({message(1, u"ảnh"_s, MessageType::image)}).empty());
}

struct ConfigCase
{
    const char* settings;
    bool configured;
    bool mayRun;
};

void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.settings;
}

class RoomAiConfigCheck : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(RoomAiConfigCheck, BuiltInOrCompleteProvidersPassAndACustomEndpointAlways)
{
    const AIConfig config = AIConfig::fromJson(nlohmann::json::parse(GetParam().settings));
    EXPECT_EQ(config.isConfigured(), GetParam().configured) << GetParam().settings;
    EXPECT_EQ(roomai::toolsMayRun(config), GetParam().mayRun) << GetParam().settings;
}

INSTANTIATE_TEST_SUITE_P(Table, RoomAiConfigCheck, ::testing::Values(
    ConfigCase{R"({})", true, true},
    ConfigCase{R"({"provider":"system"})", true, true},
    ConfigCase{R"({"provider":"gemini","model":"gemini-3.8-flash","apiKey":""})", false, false},
    ConfigCase{R"({"provider":"gemini","model":"gemini-3.8-flash","apiKey":"k"})", true, true},
    ConfigCase{R"({"provider":"openai","model":"","apiKey":"k"})", false, false},
    ConfigCase{R"({"provider":"custom","model":"","apiKey":"","baseUrl":""})", false, true},
    ConfigCase{R"({"provider":"custom","model":"llama3.2","baseUrl":"http://127.0.0.1:11434/v1"})", true, true}));

struct EndpointCase
{
    const char* settings;
    bool sendable;
};

void PrintTo(const EndpointCase& c, std::ostream* os)
{
    *os << c.settings;
}

class RoomAiEncryptedContent : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(RoomAiEncryptedContent, GoesToTheConsentedProviderAloneOverHttpsOrOnThisMachine)
{
    AIConfig config = AIConfig::fromJson(nlohmann::json::parse(GetParam().settings));
    config.enableAutoFallback = true;
    config.backups.push_back(AIProviderBackup::fromJson(nlohmann::json{{"provider", "gemini"}, {"isEnabled", true}}));
    QString refusal;
    const std::optional<AIConfig> only = config.forEncryptedContent(&refusal);
    ASSERT_EQ(only.has_value(), GetParam().sendable) << GetParam().settings;
    if (!only) {
        EXPECT_EQ(refusal, AIConfig::insecureEndpointText());
        return;
    }
    EXPECT_TRUE(only->primaryOnly);
    EXPECT_FALSE(only->enableAutoFallback);
    EXPECT_TRUE(only->backups.empty());
    EXPECT_EQ(only->provider, config.provider);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomAiEncryptedContent, ::testing::Values(
    EndpointCase{R"({"provider":"gemini","model":"m","apiKey":"k"})", true},
    EndpointCase{R"({"provider":"custom","baseUrl":"https://ai.example.org/v1"})", true},
    EndpointCase{R"({"provider":"custom","baseUrl":"http://localhost:11434/v1"})", true},
    EndpointCase{R"({"provider":"custom","baseUrl":"http://127.0.0.1:11434/v1"})", true},
    EndpointCase{R"({"provider":"custom","baseUrl":"http://[::1]:11434/v1"})", true},
    EndpointCase{R"({"provider":"custom","baseUrl":""})", true},
    EndpointCase{R"({"provider":"custom","baseUrl":"http://ai.example.org/v1"})", false},
    EndpointCase{R"({"provider":"custom","baseUrl":"http://192.168.1.20:11434/v1"})", false},
    EndpointCase{R"({"provider":"custom","baseUrl":"ftp://ai.example.org"})", false}));

} // namespace
} // namespace zv
