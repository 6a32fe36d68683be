// A question typed into the assistant, through its route, answered by the real local model of the llm fixture:
// the answer streams into the list and is stored in the conversation's session.
#include "tests/features/ai_assistant/ai_assistant_fixture.h"

#include "core/ai/http_direct_ai_client.h"
#include "platform/http/http_client.h"

#include <QFile>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

// The fixture's server: http://127.0.0.1:<port>/v1.
QString modelServerUrl()
{
    QFile portFile(qEnvironmentVariable("ZV_TEST_STATE") + u"/llm/port"_s);
    if (!portFile.open(QIODevice::ReadOnly))
        return {};
    return u"http://127.0.0.1:"_s + QString::fromUtf8(portFile.readAll().trimmed()) + u"/v1"_s;
}

class AssistantOverLocalModel : public test::AssistantFixture
{
protected:
    void SetUp() override
    {
        AssistantFixture::SetUp();
        // The model takes its time: the client's own time limits, not the fault server's short ones.
        client_ = std::make_shared<HttpDirectAIClient>(std::make_shared<platform::http::HttpClient>());
    }
};

TEST_F(AssistantOverLocalModel, ATypedQuestionStreamsTheModelsAnswerIntoAStoredSession)
{
    const QString url = modelServerUrl();
    ASSERT_FALSE(url.isEmpty()) << "the llm fixture is not running";
    AIConfig config;
    config.provider = AIProvider::custom;
    config.baseUrl = url;
    config.model = u"smollm2"_s;
    config.maxTokens = 48;
    config.temperature = 0;
    config.enableAutoFallback = false;
    setTheme(ThemeMode::dark);
    open(config);

    // The answer grows piece by piece: the reply row is seen streaming with text before it ends.
    bool sawPartialText = false;
    QObject::connect(&chat(), &platform::state::StateHolderBase::changed, screen_, [&] {
        const auto& list = chat().value();
        if (!list.empty() && list.back().isStreaming && !list.back().content.isEmpty())
            sawPartialText = true;
    });
    composer().field()->setPlainText(u"What is the capital of France?"_s);
    QTest::keyClick(composer().field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chat().isGenerating(); }, 5s));
    EXPECT_TRUE(composer().showsStopButton());
    ASSERT_TRUE(waitUntil([&] { return !chat().value().empty() && !chat().isGenerating(); }, 60s));
    settle();

    const std::vector<ChatMessage> list = chat().value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].content, u"What is the capital of France?"_s);
    EXPECT_FALSE(list[1].isError) << list[1].content.toStdString();
    EXPECT_FALSE(list[1].content.trimmed().isEmpty());
    EXPECT_TRUE(sawPartialText);
    EXPECT_EQ(screen_->messageModel()->rowCount(), 2);
    EXPECT_FALSE(composer().showsStopButton());
    EXPECT_EQ(screen_->title(), u"What is the capital of France?"_s);

    ASSERT_TRUE(currentSession().has_value());
    ASSERT_TRUE(waitUntil([&] {
        for (const AIChatSession& s : runTask(AISessionService::instance().loadSessions(user_)))
            if (s.id == *currentSession())
                return s.messages.size() == 2u && s.messages[1].content == list[1].content;
        return false;
    }, 5s));
    EXPECT_TRUE(shoot(u"ai-assistant-local-model-dark"_s));
}

} // namespace
} // namespace zv
