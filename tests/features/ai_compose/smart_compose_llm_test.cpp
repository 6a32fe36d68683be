// Smart compose against a real model: the local model server of the "llm" fixture answers as the user's endpoint;
// the screen's result is the model's own streamed answer to the screen's prompt (at temperature 0, as the server
// gives it to the same request sent directly), and the call is booked to compose with the server's figures.
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "features/ai_compose/smart_compose_screen.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/core/ai/local_model_server.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

TEST(SmartComposeLocalModel, TheResultIsTheModelsStreamedAnswerBookedToCompose)
{
    const QString baseUrl = test::localModelBaseUrl();
    ASSERT_FALSE(baseUrl.isEmpty()) << "the llm fixture's port file is missing";
    test::WorkspaceEnvironment env;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto preferences = std::make_shared<host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    const QString user = u"@viet-llm:hs.test"_s;
    AIAccount::setCurrentUserIdSource([user] { return std::optional<QString>(user); });
    AIConfigService::setInstance(std::make_shared<StoredAIConfigService>(
        [preferences] { return platform::prefs::Preferences(preferences); },
        platform::SecureStore(std::make_shared<test::InMemorySecureStorage>())));
    AIConfig config;
    config.provider = AIProvider::custom;
    config.baseUrl = baseUrl;
    config.model = u"SmolLM2-135M-Instruct"_s;
    config.temperature = 0;
    config.maxTokens = 24;
    config.systemPrompt = u"You are a helpful assistant. Answer briefly."_s;
    config.enableAutoFallback = false;
    test::storeAiConfig(platform::prefs::Preferences(preferences), user, config);

    AIUsageService usage([preferences] { return platform::prefs::Preferences(preferences); },
                         [] { return QDateTime::currentDateTime(); });
    auto recorder = std::make_shared<AIUsageRecorder>(usage, [user] { return std::optional<QString>(user); });
    auto http = std::make_shared<platform::http::HttpClient>();
    http->addInterceptor(recorder);
    auto client = std::make_shared<HttpDirectAIClient>(http);
    env.container->overrideWith(currentUserIdProvider,
        [user](platform::state::Ref&) -> std::optional<QString> { return user; });
    env.container->overrideWith(directAiClientProvider,
        [client](platform::state::Ref&) -> DirectAIClient* { return client.get(); });

    {
        QWidget window;
        window.resize(820, 1000);
        auto* screen = new SmartComposeScreen(*env.container, nullptr, &window);
        screen->setGeometry(window.rect());
        window.show();
        screen->briefField()->setPlainText(u"Team meeting moved to Friday 10am."_s);
        screen->findChild<QPushButton*>(u"compose-kind-message"_s)->click();
        screen->findChild<QPushButton*>(u"compose-generate"_s)->click();
        // The request waits for the stored configuration first, then streams.
        ASSERT_TRUE(test::waitUntil([&] {
            return screen->phase() == SmartComposeScreen::Phase::done || screen->phase() == SmartComposeScreen::Phase::failed;
        }, 60s));
        ASSERT_EQ(screen->phase(), SmartComposeScreen::Phase::done) << screen->errorText().value_or(QString()).toStdString();

        // The same request, sent around the screen: what the model answers to it.
        ComposeRequest request;
        request.kind = ComposeKind::message;
        request.points = u"Team meeting moved to Friday 10am."_s;
        DirectAIMessage message;
        message.role = u"user"_s;
        message.content = request.buildPrompt();
        platform::http::HttpClient plain;
        const platform::http::HttpResponse direct =
            runTask(plain.send(HttpDirectAIClient::buildRequest(config, {message}, true)), 60s);
        ASSERT_EQ(direct.status, 200);
        const test::LocalModelReply server = test::readLocalModelReply(direct.body, true);
        ASSERT_FALSE(server.answer.trimmed().isEmpty());
        EXPECT_EQ(screen->resultField()->toPlainText(), server.answer.trimmed());

        std::vector<AIUsageEvent> events;
        ASSERT_TRUE(test::waitUntil([&] { return !(events = runTask(usage.load(user))).empty(); }, 10s));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].feature, AIFeature::compose);
        EXPECT_EQ(events[0].outcome, AIUsageOutcome::success);
        EXPECT_EQ(events[0].inputTokens, server.promptTokens);
        EXPECT_EQ(events[0].outputTokens, server.completionTokens);
    }
    AIConfigService::setInstance(nullptr);
    AIAccount::setCurrentUserIdSource({});
}

} // namespace
} // namespace zv
