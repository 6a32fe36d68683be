// The AI stores of two accounts signed in on the local homeserver: the configuration with its keyring item, the
// usage log and the assistant's sessions follow the account the Matrix service switches to, and a reply still
// streaming when the account changes is written to neither account.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_sessions.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/state/provider_container.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/support/fault_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class AIStoresSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
        // The stores over this test's preferences and keyring.
        AIConfigService::setInstance(nullptr);
        AIUsageService::setInstance(nullptr);
        AISessionService::setInstance(nullptr);
        // The client books into the usage service installed now.
        client_ = HttpDirectAIClient::withUsageRecording();
    }

    void TearDown() override
    {
        providers_.reset();
        client_.reset();
        AIAccount::setCurrentUserIdSource({});
        MatrixSessionFixture::TearDown();
        AIConfigService::setInstance(nullptr);
        AIUsageService::setInstance(nullptr);
        AISessionService::setInstance(nullptr);
    }

    // The providers as the application has them, over `service`.
    void attach(MatrixService& service)
    {
        access_ = std::make_unique<MatrixServiceSessionAccess>(service);
        AIAccount::setCurrentUserIdSource([&service] { return service.currentUserId(); });
        providers_ = std::make_unique<platform::state::ProviderContainer>();
        providers_->overrideWith(matrixServiceProvider,
                                 [session = access_.get()](platform::state::Ref&) -> MatrixSessionAccess* { return session; });
        providers_->overrideWith(directAiClientProvider,
                                 [this](platform::state::Ref&) -> DirectAIClient* { return client_.get(); });
    }

    void switchTo(MatrixService& service, const QString& userId)
    {
        runTask(service.switchAccount(userId), 60s);
        ASSERT_TRUE(waitUntil([&] { return providers_->read(currentUserIdProvider) == userId; }, 20s))
            << providers_->read(currentUserIdProvider).value_or(u"none"_s).toStdString() << " state "
            << int(providers_->read(matrixCurrentStateProvider)) << " service "
            << service.currentUserId().value_or(u"none"_s).toStdString();
        runTask(providers_->read(aiConfigProvider).loaded());
    }

    ChatMessagesNotifier& chat() { return providers_->read(chatMessagesProvider); }

    // The user's own endpoint on the fault server, with a key of the user's own.
    AIConfig endpointOf(const TestUser& user) const
    {
        AIConfig config = customEndpoint(server_, u"/"_s + user.localpart + u"/v1"_s);
        config.apiKey = u"sk-"_s + user.localpart;
        config.model = u"m-"_s + user.localpart;
        return config;
    }

    QByteArray chatPath(const TestUser& user) const { return "/" + user.localpart.toUtf8() + "/v1/chat/completions"; }

    static QStringList sessionTexts(const QString& userId)
    {
        QStringList texts;
        for (const AIChatSession& session : runTask(AISessionService::instance().loadSessions(userId)))
            for (const AIChatSessionMessage& message : session.messages)
                texts << message.role + u": "_s + message.content;
        return texts;
    }

    // The model and outcome of each booked call.
    static QStringList usage(const QString& userId)
    {
        QStringList calls;
        for (const AIUsageEvent& event : runTask(AIUsageService::instance().load(userId)))
            calls << event.model + u" "_s + toString(event.outcome);
        return calls;
    }

    FaultServer server_;
    ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
    std::shared_ptr<HttpDirectAIClient> client_;
    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
};

TEST_F(AIStoresSynapse, TwoAccountsSwitchedBothWaysKeepTheirStoresApartAndAMidStreamSwitchWritesNothing)
{
    const auto an = runTask(registerUser(u"ai-stores-an"_s));
    const auto binh = runTask(registerUser(u"ai-stores-binh"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(defaultHomeserver_, an.password, an.userId), 60s);
    runTask(service.loginWithPassword(defaultHomeserver_, binh.password, binh.userId), 60s);
    attach(service);
    server_.on(chatPath(an), streamedAnswer({"Chào ", "An"}));
    server_.on(chatPath(binh), streamedAnswer({"Chào ", "Bình"}));

    for (const TestUser* user : {&an, &binh}) {
        SCOPED_TRACE(user->userId.toStdString());
        switchTo(service, user->userId);
        runTask(providers_->read(aiConfigProvider).updateConfig(endpointOf(*user)));
        auto sending = chat().sendMessage(u"Tin của "_s + user->localpart);
        Q_UNUSED(sending);
        ASSERT_TRUE(waitUntil([&] {
            const auto& list = chat().value();
            return !chat().isGenerating() && !list.empty() && !list.back().content.isEmpty();
        }, 10s));
    }

    // Each account reads back its own configuration, key, log and conversation, whichever is signed in.
    const QString anModel = u"m-"_s + an.localpart;
    const QString binhModel = u"m-"_s + binh.localpart;
    for (const QString& active : {an.userId, binh.userId}) {
        SCOPED_TRACE(active.toStdString());
        switchTo(service, active);
        for (const TestUser* user : {&an, &binh}) {
            const AIConfig stored = runTask(AIConfigService::instance().loadConfig(user->userId));
            EXPECT_EQ(stored.apiKey, endpointOf(*user).apiKey);
            EXPECT_EQ(stored.baseUrl, endpointOf(*user).baseUrl);
            EXPECT_EQ(runTask(platform::SecureStore().read(StoredAIConfigService::secureKey(user->userId))),
                      QByteArray(R"({"provider":"custom","primary":"sk-)" + user->localpart.toUtf8()
                                 + R"(","backups":{}})"));
        }
        EXPECT_EQ(providers_->read(aiConfigProvider).value().apiKey, active == an.userId ? u"sk-"_s + an.localpart
                                                                                            : u"sk-"_s + binh.localpart);
        EXPECT_EQ(usage(an.userId), QStringList{anModel + u" success"_s});
        EXPECT_EQ(usage(binh.userId), QStringList{binhModel + u" success"_s});
        EXPECT_EQ(sessionTexts(an.userId), (QStringList{u"user: Tin của "_s + an.localpart, u"assistant: Chào An"_s}));
        EXPECT_EQ(sessionTexts(binh.userId),
                  (QStringList{u"user: Tin của "_s + binh.localpart, u"assistant: Chào Bình"_s}));
    }

    // Bình's next reply is still streaming when the account switches to An: it lands in neither account.
    server_.on(chatPath(binh), streamedAnswer({"Nửa "}, true));
    auto sending = chat().sendMessage(u"Câu hỏi dở"_s);
    Q_UNUSED(sending);
    ASSERT_TRUE(waitUntil([&] {
        const auto& list = chat().value();
        return !list.empty() && list.back().isStreaming && list.back().content == u"Nửa "_s;
    }, 10s));
    switchTo(service, an.userId);
    EXPECT_TRUE(chat().value().empty());
    EXPECT_FALSE(chat().isGenerating());
    // The stopped call is booked to Bình, who made it.
    ASSERT_TRUE(waitUntil([&] { return usage(binh.userId).size() == 2; }, 10s)) << usage(binh.userId).join(u'\n').toStdString();
    EXPECT_EQ(usage(binh.userId).back(), binhModel + u" cancelled"_s);
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(usage(an.userId), QStringList{anModel + u" success"_s});
    EXPECT_EQ(sessionTexts(an.userId), (QStringList{u"user: Tin của "_s + an.localpart, u"assistant: Chào An"_s}));
    EXPECT_FALSE(sessionTexts(binh.userId).join(u'\n').contains(u"Nửa"_s)) << sessionTexts(binh.userId).join(u'\n').toStdString();
}

} // namespace
} // namespace zv::test
