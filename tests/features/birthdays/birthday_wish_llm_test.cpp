// The composer's "AI viết lời chúc" against a real model: the local OpenAI-compatible server of the llm fixture.
#include "core/ai/ai_chat_messages.h"
#include "core/birthdays/birthday_candidates.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "features/birthdays/birthday_card_screen.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/core/ai/local_model_server.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::birthdays {
namespace {

TEST(BirthdayWishLocalModel, TheModelWritesTheWishWhileTheChipsAndTheSendWait)
{
    const QString baseUrl = test::localModelBaseUrl();
    ASSERT_FALSE(baseUrl.isEmpty()) << "the llm fixture's port file is missing";
    QTemporaryDir folder;
    auto preferences = std::make_shared<host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    StoredAIConfigService configs([preferences] { return platform::prefs::Preferences(preferences); },
                                  platform::SecureStore(std::make_shared<test::InMemorySecureStorage>()));
    const QString user = u"@wish:hs.test"_s;
    AIConfig config;
    config.provider = AIProvider::custom;
    config.baseUrl = baseUrl;
    config.model = u"SmolLM2-135M-Instruct"_s;
    config.temperature = 0;
    config.maxTokens = 40;
    config.enableAutoFallback = false;
    test::storeAiConfig(platform::prefs::Preferences(preferences), user, config);
    auto client = std::make_shared<HttpDirectAIClient>(std::make_shared<platform::http::HttpClient>());

    platform::state::ProviderContainer providers;
    providers.overrideWith(currentUserIdProvider, [user](platform::state::Ref&) { return std::optional<QString>(user); });
    providers.overrideWith(aiConfigProvider, [&configs](platform::state::Ref& ref) {
        return std::make_unique<AIConfigNotifier>(ref.watch(currentUserIdProvider), &configs);
    });
    providers.overrideWith(directAiClientProvider, [&client](platform::state::Ref&) -> DirectAIClient* {
        return client.get();
    });
    providers.overrideWith(birthdaySourcesProvider, [user, preferences](platform::state::Ref&) {
        BirthdaySources sources;
        sources.ownUserId = [user] { return user; };
        sources.socialProfile = [](const QString&) { return nlohmann::json::object(); };
        sources.prefs = std::make_shared<platform::prefs::Preferences>(preferences);
        sources.now = [] { return QDateTime(QDate(2026, 6, 4), QTime(9, 0)); };
        return sources;
    });
    test::runTask(providers.read(aiConfigProvider).loaded(), 10s);

    BirthdayCardScreen screen({.providers = providers}, u"@an:hs.test"_s, u"An"_s);
    screen.resize(420, 800);
    screen.show();
    const QString before = screen.wish();
    QTest::mouseClick(screen.findChild<QPushButton*>(u"birthday_ai_wish"_s), Qt::LeftButton);
    // The busy rule: while the wish is being written the chips and the send wait; the fields stay editable.
    EXPECT_TRUE(screen.busy());
    EXPECT_FALSE(screen.findChild<QPushButton*>(u"birthday_send"_s)->isEnabled());
    EXPECT_FALSE(screen.findChild<QPushButton*>(u"birthday_template_1"_s)->isEnabled());
    EXPECT_TRUE(screen.findChild<QPlainTextEdit*>(u"birthday_wish_field"_s)->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !screen.busy(); }, 60s));
    // The model's answer, trimmed and without quotes around it, replaced the starting wish.
    const QString wish = screen.wish();
    EXPECT_NE(wish, before);
    EXPECT_FALSE(wish.isEmpty());
    EXPECT_EQ(wish, wish.trimmed());
    EXPECT_FALSE(wish.startsWith(u'"') || wish.startsWith(u'“') || wish.endsWith(u'"') || wish.endsWith(u'”'));
    EXPECT_LE(wish.size(), BirthdayCardScreen::kMaxWishLength);
    EXPECT_EQ(screen.cardView()->content().wish, wish);
    EXPECT_TRUE(screen.findChild<QPushButton*>(u"birthday_send"_s)->isEnabled());
}

} // namespace
} // namespace zv::birthdays
