// The language-model client against a real model: the local OpenAI-compatible server of the "llm" fixture
// (tests/support/llm_server) answers as provider `custom`, whole and streamed, and every call is booked with the
// figures the server itself reports. The model is a small English one: its answers are asserted non-empty,
// not their wording.
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "tests/core/ai/local_model_server.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

using ServerReply = test::LocalModelReply;

DirectAIMessage userMessage(const QString& text)
{
    DirectAIMessage message;
    message.role = u"user"_s;
    message.content = text;
    return message;
}

class LocalModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_FALSE(baseUrl_.isEmpty()) << "the llm fixture's port file is missing";
        http_->addInterceptor(recorder_);
        config_.provider = AIProvider::custom;
        config_.baseUrl = baseUrl_;
        config_.model = u"SmolLM2-135M-Instruct"_s;
        config_.apiKey = QString();
        config_.temperature = 0;
        config_.maxTokens = 16;
        config_.systemPrompt = u"You are a helpful assistant. Answer briefly."_s;
        config_.enableAutoFallback = false;
    }

    // The same request sent around the client and its recorder: what the server answers and counts for it.
    ServerReply askDirectly(const std::vector<DirectAIMessage>& messages, bool stream)
    {
        platform::http::HttpClient plain;
        platform::http::HttpResponse response =
            runTask(plain.send(HttpDirectAIClient::buildRequest(config_, messages, stream)), 60s);
        EXPECT_EQ(response.status, 200);
        return test::readLocalModelReply(response.body, stream);
    }

    std::vector<AIUsageEvent> usage() { return runTask(usageService_->load(user_)); }

    AIUsageEvent onlyEvent()
    {
        std::vector<AIUsageEvent> events;
        EXPECT_TRUE(test::waitUntil([&] { return !(events = usage()).empty(); }, 10s));
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? AIUsageEvent{} : events.back();
    }

    const QString baseUrl_ = test::localModelBaseUrl();
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    const QString user_ = u"@llm:hs.test"_s;
    std::shared_ptr<AIUsageService> usageService_ = std::make_shared<AIUsageService>(
        [shared = preferences_] { return platform::prefs::Preferences(shared); },
        [] { return QDateTime::currentDateTime(); });
    std::shared_ptr<AIUsageRecorder> recorder_ =
        std::make_shared<AIUsageRecorder>(*usageService_, [this] { return std::optional<QString>(user_); });
    std::shared_ptr<platform::http::HttpClient> http_ = std::make_shared<platform::http::HttpClient>();
    std::shared_ptr<HttpDirectAIClient> client_ = std::make_shared<HttpDirectAIClient>(http_);
    AIConfig config_;
};

class LocalModelAnswer : public LocalModelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LocalModelAnswer, IsARealAnswerBookedWithTheServersOwnFigures)
{
    const bool stream = GetParam();
    const std::vector<DirectAIMessage> messages{userMessage(u"Name three colours."_s)};
    const ServerReply server = askDirectly(messages, stream);
    ASSERT_GT(server.promptTokens, 0) << "the server reports its usage";
    ASSERT_GT(server.completionTokens, 0);

    QString answer;
    if (stream) {
        AiTextStreamPtr reply = client_->chatStream(config_, messages);
        QStringList pieces;
        bool completed = false;
        bool failed = false;
        QObject::connect(reply.get(), &AiTextStream::chunk, [&pieces](const QString& piece) { pieces += piece; });
        QObject::connect(reply.get(), &AiTextStream::completed, [&completed] { completed = true; });
        QObject::connect(reply.get(), &AiTextStream::failed, [&failed](std::exception_ptr) { failed = true; });
        ASSERT_TRUE(test::waitUntil([&] { return completed || failed; }, 60s));
        ASSERT_TRUE(completed);
        EXPECT_GT(pieces.size(), 1) << "the answer arrives in pieces";
        answer = pieces.join(QString());
    } else {
        answer = runTask(client_->chat(config_, messages), 60s);
    }
    EXPECT_FALSE(answer.trimmed().isEmpty());
    // The same prompt at temperature 0 gives the same answer.
    EXPECT_EQ(answer, server.answer);

    const AIUsageEvent event = onlyEvent();
    EXPECT_EQ(event.outcome, AIUsageOutcome::success);
    EXPECT_EQ(event.provider, u"custom"_s);
    EXPECT_EQ(event.model, u"SmolLM2-135M-Instruct"_s);
    EXPECT_EQ(event.statusCode, 200);
    EXPECT_EQ(event.inputTokens, server.promptTokens);
    EXPECT_EQ(event.outputTokens, server.completionTokens);
    EXPECT_FALSE(event.estimated);
}

INSTANTIATE_TEST_SUITE_P(WholeAndStreamed, LocalModelAnswer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("streamed") : std::string("whole");
                         });

TEST_F(LocalModelTest, TheConnectionTestQuotesTheModelsAnswer)
{
    const QString text = runTask(client_->testConnection(config_), 60s);
    const QString prefix = u"Kết nối thành công! AI phản hồi: \""_s;
    ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
    ASSERT_TRUE(text.endsWith(u"\""_s));
    EXPECT_FALSE(text.mid(prefix.size(), text.size() - prefix.size() - 1).trimmed().isEmpty());
    EXPECT_EQ(onlyEvent().outcome, AIUsageOutcome::success);
}

TEST_F(LocalModelTest, CancellingAStreamStopsTheGenerationAndIsBookedCancelled)
{
    config_.maxTokens = 400;
    AiTextStreamPtr reply = client_->chatStream(config_, {userMessage(u"Write a long story about a cat."_s)});
    int pieces = 0;
    QObject::connect(reply.get(), &AiTextStream::chunk, reply.get(), [&pieces, reply](const QString&) {
        if (++pieces == 2)
            reply->cancel();
    });
    const AIUsageEvent event = onlyEvent();
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(event.outcome, AIUsageOutcome::cancelled);
    // The server stopped: a new request is answered at once rather than after 400 tokens of the old one.
    config_.maxTokens = 4;
    EXPECT_FALSE(runTask(client_->chat(config_, {userMessage(u"Hi"_s)}), 20s).isEmpty());
}

} // namespace
} // namespace zv
