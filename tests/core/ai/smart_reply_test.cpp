// A room's reply suggestions from the language model (the fault server playing an OpenAI-compatible endpoint,
// the configuration read from a real preferences file), the answer's parsing, and the task or date intent of a
// chat text.
#include "core/ai/ai_config_service.h"
#include "core/ai/direct_smart_reply_notifier.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/ai/smart_date_keyword_detector.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/support/fault_server.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

struct IntentCase
{
    const char* text;
    bool intent;
};

void PrintTo(const IntentCase& c, std::ostream* os)
{
    *os << c.text;
}

class TaskOrDateIntent : public ::testing::TestWithParam<IntentCase>
{
};

TEST_P(TaskOrDateIntent, ReadsTasksDeadlinesAndAppointments)
{
    EXPECT_EQ(SmartDateKeywordDetector::hasTaskOrDateIntent(QString::fromUtf8(GetParam().text)), GetParam().intent);
}

INSTANTIATE_TEST_SUITE_P(Table, TaskOrDateIntent, ::testing::Values(
    IntentCase{"họp lúc 9h", true},                     // a task word and a clock time
    IntentCase{"HỌP LÚC 9H", true},                     // without regard to case, diacritics included
    IntentCase{"Nhớ gửi báo cáo trước thứ 6", true},    // "nhớ gửi" and "thứ 6"
    IntentCase{"Hạn chót là hôm qua", true},            // the keyword alone
    IntentCase{"nhắc nhở mọi người điền phiếu", true},  // the keyword alone
    IntentCase{"gửi ảnh nhé", false},                   // "gửi" but no time
    IntentCase{"gửi lúc 15:30", true},                  // a clock time and "gửi"
    IntentCase{"Cuộc họp thứ tư", false},               // no boundary after the final "ư"
    IntentCase{"Cuộc họp thứ tư nhé", false},           // "ư" and the space are both non-word: no boundary
    IntentCase{"Cuộc họp thứ hai nhé", true},           // "i" is a word character
    IntentCase{"họp9h", false},                         // five code units
    IntentCase{"   họp   ", false},                     // five once trimmed
    IntentCase{"tôi đã làm xong", false},               // a task word, no time
    IntentCase{"xong trước 17h nhé", true},             // a clock time and "trước"
    IntentCase{"ngày 12/3 nộp hồ sơ", true},            // a calendar date and "nộp"
    IntentCase{"hẹn 8 giờ sáng mai nhé", false},        // times, but no task word and no keyword
    IntentCase{"Mai gặp nhé", false},                   // neither "ngày mai" nor "gặp mặt"
    IntentCase{"Xin chào cả nhà", false}));

// The reply suggestions over the real client, against the fault server as the configured custom endpoint.
class SmartReplyTest : public test::ConfiguredEndpointTest
{
protected:
    void SetUp() override
    {
        ConfiguredEndpointTest::SetUp();
        storeConfig(custom(u"/p/v1"_s));
    }

    AIConfig custom(const QString& path) const { return test::customEndpoint(server_, path); }

    std::unique_ptr<DirectSmartReplyNotifier> notifier()
    {
        return std::make_unique<DirectSmartReplyNotifier>(user_, *client_, configs_);
    }

    static test::FaultReply answer(const std::string& content)
    {
        nlohmann::json body = {{"choices", {{{"message", {{"content", content}}}}}}};
        return test::FaultReply::body(200, QByteArray::fromStdString(body.dump()), "application/json");
    }

    static bool settled(const SmartReplyNotifier& replies)
    {
        return !replies.state().isLoading;
    }

};

// Eight turns: the model hears the fixed instruction and the last five, as "Tôi" or "Đối phương"; a fenced
// array of four gives the first three.
TEST_F(SmartReplyTest, TheLastFiveTurnsGoOutAndThreeSuggestionsComeBack)
{
    server_.on("/p/v1/chat/completions",
               answer("```json\n[\"Dạ vâng\", \"Để em xem\", \"  Cảm ơn anh  \", \"Thừa\"]\n```"));
    auto replies = notifier();
    std::vector<AiMessage> turns;
    for (int i = 1; i <= 8; ++i)
        turns.push_back({i % 2 ? u"assistant"_s : u"user"_s, u"tin %1"_s.arg(i)});
    turns.back().content = u"dòng một\ndòng hai"_s;
    replies->generateSuggestions(turns, false);
    EXPECT_TRUE(replies->state().isLoading);
    replies->generateSuggestions(turns, false); // ignored while one runs
    ASSERT_TRUE(test::waitUntil([&] { return settled(*replies); }, 5s));

    EXPECT_EQ(replies->state().suggestions, (QStringList{u"Dạ vâng"_s, u"Để em xem"_s, u"Cảm ơn anh"_s}));
    EXPECT_EQ(replies->state().error, std::nullopt);
    ASSERT_EQ(server_.requests().size(), 1);
    const auto body = platform::json::parseJson(server_.requests().front().body);
    ASSERT_TRUE(body);
    const nlohmann::json& messages = (*body)["messages"];
    ASSERT_GE(messages.size(), 2u);
    const nlohmann::json& instruction = messages[messages.size() - 2];
    EXPECT_EQ(instruction["role"], "system");
    EXPECT_EQ(instruction["content"], std::string(DirectSmartReplyNotifier::kSystemPrompt));
    EXPECT_EQ(messages.back()["role"], "user");
    EXPECT_EQ(messages.back()["content"], std::string("Lịch sử cuộc trò chuyện:\nTôi: tin 4\nĐối phương: tin 5\nTôi: tin 6\n"
                                                      "Đối phương: tin 7\nTôi: dòng một\ndòng hai"));
}

TEST_F(SmartReplyTest, AFailedRequestShowsItsTextAndNoSuggestions)
{
    server_.on("/p/v1/chat/completions", test::FaultReply::body(502, "<html>502 Bad Gateway</html>", "text/html"));
    auto replies = notifier();
    replies->generateSuggestions({AiMessage{u"assistant"_s, u"Mai họp nhé"_s}}, false);
    ASSERT_TRUE(test::waitUntil([&] { return settled(*replies); }, 5s));
    EXPECT_TRUE(replies->state().suggestions.isEmpty());
    EXPECT_EQ(replies->state().error,
              u"Không tạo được gợi ý: Máy chủ AI tạm thời mất kết nối (Lỗi 502 Bad Gateway). Vui lòng thử lại sau ít phút."_s);

    // A later answer of two is taken as it is.
    server_.on("/p/v1/chat/completions", answer("[\"Ừ\", \"Được\"]"));
    replies->generateSuggestions({AiMessage{u"assistant"_s, u"Mai họp nhé"_s}}, false);
    EXPECT_EQ(replies->state().error, std::nullopt) << "loading clears the error";
    ASSERT_TRUE(test::waitUntil([&] { return settled(*replies); }, 5s));
    EXPECT_EQ(replies->state().suggestions, (QStringList{u"Ừ"_s, u"Được"_s}));
    EXPECT_EQ(replies->state().error, std::nullopt);
}

// An encrypted room's turns go to the consented primary alone: a failing primary is not backed up.
TEST_F(SmartReplyTest, AnEncryptedRoomsTurnsReachThePrimaryAlone)
{
    AIConfig config = custom(u"/p/v1"_s);
    config.enableAutoFallback = true;
    config.backups = {AIProviderBackup{u"b"_s, u"b"_s, AIProvider::custom, {}, server_.url(u"/b/v1"_s).toString(),
                                       u"m"_s, true}};
    storeConfig(config);
    server_.on("/p/v1/chat/completions", test::FaultReply::body(500, "boom"));
    server_.on("/b/v1/chat/completions", answer("[\"từ máy dự phòng\"]"));
    server_.on("/builtin/v1/chat/completions", answer("[\"từ máy mặc định\"]"));
    auto replies = notifier();
    replies->generateSuggestions({AiMessage{u"assistant"_s, u"mật"_s}}, true);
    ASSERT_TRUE(test::waitUntil([&] { return settled(*replies); }, 5s));
    EXPECT_TRUE(replies->state().suggestions.isEmpty());
    ASSERT_TRUE(replies->state().error);
    EXPECT_TRUE(replies->state().error->startsWith(u"Không tạo được gợi ý: "_s));
    for (const test::FaultRequest& request : server_.requests())
        EXPECT_TRUE(request.target.startsWith("/p/")) << request.target.toStdString();

    replies->generateSuggestions({AiMessage{u"assistant"_s, u"thường"_s}}, false);
    ASSERT_TRUE(test::waitUntil([&] { return settled(*replies); }, 5s));
    EXPECT_EQ(replies->state().suggestions, QStringList{u"từ máy dự phòng"_s}) << "an ordinary room falls back";
}

struct ParseCase
{
    const char* name;
    const char* answer;
    std::vector<const char*> suggestions;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SuggestionParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(SuggestionParse, TakesOnlyAJsonArray)
{
    QStringList expected;
    for (const char* suggestion : GetParam().suggestions)
        expected << QString::fromUtf8(suggestion);
    EXPECT_EQ(DirectSmartReplyNotifier::parseSuggestions(QString::fromUtf8(GetParam().answer)), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SuggestionParse, ::testing::Values(
    ParseCase{"fenced", "  ```json\n[\"a\",\"b\",\"c\"]\n```  ", {"a", "b", "c"}},
    ParseCase{"plain_fence", "```[\"a\"]```", {"a"}},
    ParseCase{"four_give_three", R"(["1","2","3","4"])", {"1", "2", "3"}},
    ParseCase{"other_types_as_text", R"([1, true, "  x  ", 2.5])", {"1", "true", "x"}},
    ParseCase{"empty_ones_dropped", R"(["", "  ", "ok"])", {"ok"}},
    ParseCase{"words_around", R"(Đây: ["a","b"])", {}},
    ParseCase{"an_object", R"({"a":1})", {}},
    ParseCase{"empty_answer", "", {}},
    ParseCase{"only_empty_texts", R"(["", " "])", {}}));

} // namespace
} // namespace zv
