// The room's AI tools over the services the application installs: the HTTP client on the fault server as the
// user's endpoint, the room suggestions of the language model, and the summary history sealed in its vault
// over a real preferences file and the real Secret Service.
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_summary_history_service.h"
#include "core/ai/direct_smart_reply_notifier.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/storage/encrypted_json_vault.h"
#include "features/chat_room/ai_tools/room_ai_tools.h"
#include "features/chat_room/ai_tools/smart_reply_strip.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/core/ai/recorded_openai_replies.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

class RoomAiToolsServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        secrets_ = platform::SecureStore(registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
        AIAccount::setCurrentUserIdSource([this] { return std::optional<QString>(user_); });
        AIConfigService::setInstance(std::make_shared<StoredAIConfigService>(
            [shared = preferences_] { return platform::prefs::Preferences(shared); }, secrets_));
        runTask(AIConfigService::instance().saveConfig(config_, user_));
        DirectAIClient::setInstance(std::make_shared<HttpDirectAIClient>(std::make_shared<platform::http::HttpClient>()));
        DirectSmartReplyNotifier::install();
        AISummaryHistoryService::setInstance(std::make_shared<AISummaryHistoryService>(
            std::make_unique<EncryptedJsonVault>(u"ai_summary_history"_s, PreferenceDraftStorage(preferences_),
                                                 SecureDraftKeys(secrets_)),
            [] { return QDateTime::currentDateTime(); }));

        page_.resize(820, 720);
        page_.show();
        RoomAiTools::Context context;
        context.screen = &page_;
        context.roomId = [] { return u"!ke-hoach:example.org"_s; };
        context.isEncrypted = [] { return false; };
        context.chatName = [] { return u"Kế hoạch"_s; };
        context.userId = [this] { return user_; };
        context.messages = [this] { return messages_; };
        context.composerText = [] { return QString(); };
        context.setComposerText = [](const QString&) {};
        context.pushRoute = [](const QString&) {};
        context.ensureConsent = [](QWidget*, bool, QString) -> QCoro::Task<bool> { co_return true; };
        context.config = [this] { return config_; };
        tools_ = std::make_unique<RoomAiTools>(std::move(context));
        for (int n = 1; n <= 6; ++n) {
            TimelineMessage message;
            message.eventId = u"$%1"_s.arg(n);
            message.senderName = u"Lan"_s;
            message.body = u"tin %1"_s.arg(n);
            messages_.insert(messages_.begin(), message);
        }
    }

    void TearDown() override
    {
        tools_.reset();
        SmartReplyNotifier::setMaker({});
        AISummaryHistoryService::setInstance(nullptr);
        DirectAIClient::setInstance(nullptr);
        AIConfigService::setInstance(nullptr);
        AIAccount::setCurrentUserIdSource({});
        runTask(secrets_.remove(StoredAIConfigService::secureKey(user_)));
        runTask(secrets_.remove(u"vanu_vault_key_v1_"_s + vault().namespaceFor(user_)));
    }

    EncryptedJsonVault vault() const
    {
        return EncryptedJsonVault(u"ai_summary_history"_s, PreferenceDraftStorage(preferences_), SecureDraftKeys(secrets_));
    }

    QByteArray iniText() const
    {
        QFile file(iniPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::WorkspaceEnvironment env_;
    test::FaultServer server_;
    test::ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> preferences_ = std::make_shared<host::SettingsPreferences>(iniPath_);
    platform::PlatformRegistry registry_;
    platform::SecureStore secrets_;
    const QString user_ = u"@tools-"_s + QUuid::createUuid().toString(QUuid::Id128) + u":hs.test"_s;
    AIConfig config_ = [this] {
        AIConfig config = test::customEndpoint(server_, u"/p/v1"_s);
        config.apiKey = u"sk-room-tools"_s;
        return config;
    }();
    QWidget page_;
    std::vector<TimelineMessage> messages_;
    std::unique_ptr<RoomAiTools> tools_;
};

TEST_F(RoomAiToolsServicesTest, TheLightBulbFillsTheStripWithTheModelsSuggestions)
{
    server_.on("/p/v1/chat/completions",
               test::FaultReply::body(200, test::recordedWholeReply(R"([\"Dạ vâng\", \"Để em xem\", \"Cảm ơn chị\"])"),
                                      "application/json"));
    SmartReplyStrip strip([](const QString&) {}, &page_);
    strip.setNotifier(tools_->smartReplies());
    tools_->smartReplyAction();
    ASSERT_TRUE(test::waitUntil([&] { return strip.look() == SmartReplyStrip::Look::chips; }, 5s));
    ASSERT_EQ(strip.chips().size(), 3);
    EXPECT_EQ(strip.chips().at(1)->text(), u"Để em xem"_s);
    ASSERT_EQ(server_.requests().size(), 1);
    EXPECT_EQ(server_.requests().front().header("authorization"), "Bearer sk-room-tools");
    EXPECT_TRUE(server_.requests().front().body.contains("tin 6"));
}

TEST_F(RoomAiToolsServicesTest, ASummaryIsKeptSealedInTheHistory)
{
    server_.on("/p/v1/chat/completions",
               test::FaultReply::body(200, test::recordedWholeReply("Chốt lịch họp thứ Hai lúc chín giờ."),
                                      "application/json"));
    tools_->aiSummarizeChat();
    ASSERT_TRUE(test::waitUntil([&] { return page_.findChild<QDialog*>(u"ai_result_dialog"_s) != nullptr; }, 5s));
    std::vector<AISummaryRecord> kept;
    ASSERT_TRUE(test::waitUntil([&] {
        kept = runTask(AISummaryHistoryService::instance().load(user_));
        return !kept.empty();
    }, 5s));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().content, u"Chốt lịch họp thứ Hai lúc chín giờ."_s);
    EXPECT_EQ(kept.front().count, 6);
    const QByteArray ini = iniText();
    EXPECT_FALSE(ini.isEmpty());
    EXPECT_FALSE(ini.contains("Ch\xe1\xbb\x91t")) << "the summary stays sealed";
    EXPECT_FALSE(ini.contains("chín giờ"));
    EXPECT_FALSE(ini.contains("tin 6"));
}

} // namespace
} // namespace zv
