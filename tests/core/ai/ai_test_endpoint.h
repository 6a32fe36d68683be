#pragma once

// The fault server as the user's configured OpenAI-compatible endpoint: the configuration that points at it,
// stored as the configuration screen stores it, and the streamed answers it plays.
#include "core/ai/ai_config_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/support/fault_server.h"
#include "tests/support/in_memory_secure_storage.h"

#include <QList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <chrono>

namespace zv::test {

// A keyless custom endpoint under `path` of the server, without fallback.
inline AIConfig customEndpoint(const FaultServer& server, const QString& path)
{
    AIConfig config;
    config.provider = AIProvider::custom;
    config.baseUrl = server.url(path).toString();
    config.model = QStringLiteral("llama3.2");
    config.enableAutoFallback = false;
    return config;
}

// Stores the configuration (it carries no key) in the preferences as the user's own.
inline void storeAiConfig(platform::prefs::Preferences preferences, const QString& userId, const AIConfig& config)
{
    preferences.setRawString(StoredAIConfigService::userKey(userId), StoredAIConfigService::storedForm(config).dump());
}

// A streamed chat answer of these pieces, then its end; or, with `stallAfter`, held open as if more came.
inline FaultReply streamedAnswer(const QList<QByteArray>& pieces, bool stallAfter = false)
{
    using namespace std::chrono_literals;
    FaultReply reply;
    reply.headers = {{"content-type", "text/event-stream"}};
    for (const QByteArray& piece : pieces)
        reply.chunks.push_back({5ms, "data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n"});
    if (!stallAfter)
        reply.chunks.push_back({5ms, "data: [DONE]\n\n"});
    reply.keepOpen = stallAfter;
    if (stallAfter)
        reply.contentLength = 1 << 20; // more is announced than ever comes
    return reply;
}

// The parts a test of a feature on the language model needs: the fault server as the built-in endpoint and
// any configured one, a real preferences file with the user's configuration store over it, and the client.
class ConfiguredEndpointTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    void storeConfig(const AIConfig& config) { storeAiConfig(platform::prefs::Preferences(preferences_), user_, config); }

    FaultServer server_;
    ScopedAiDeployment deployment_{server_.url(QStringLiteral("/builtin/v1")).toString()};
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(QStringLiteral("preferences.ini")));
    StoredAIConfigService configs_{[shared = preferences_] { return platform::prefs::Preferences(shared); },
                                   platform::SecureStore(std::make_shared<InMemorySecureStorage>())};
    const QString user_ = QStringLiteral("@an:hs.test");
    std::shared_ptr<HttpDirectAIClient> client_ = std::make_shared<HttpDirectAIClient>(
        std::make_shared<platform::http::HttpClient>(),
        HttpDirectAIClient::Timeouts{std::chrono::milliseconds(1500), std::chrono::milliseconds(1500),
                                     std::chrono::milliseconds(500)});
};

} // namespace zv::test
