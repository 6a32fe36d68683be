// Keys kept in the real Secret Service and used for real calls on the fault server, whose replies echo them:
// none of them shows in the preferences file, the usage log, the debug console or the temporary folder.
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/recorded_openai_replies.h"
#include "tests/support/fault_server.h"
#include "tests/support/message_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

const QByteArray kPrimaryKey = "sk-prim-KEYMARK-5d1c9e";
const QByteArray kBackupKey = "sk-back-KEYMARK-77b0a2";

// Every file below `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

class AIKeyExposureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir(folder_.path()).mkpath(u"tmp"_s));
        // Whatever the calls write to the temporary folder lands in a folder of this test alone.
        previousTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tempDir().toUtf8());
        ASSERT_EQ(QDir::tempPath(), tempDir());
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        secure_ = platform::SecureStore(registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
        http_->addInterceptor(recorder_);
    }

    void TearDown() override
    {
        runTask(secure_.remove(StoredAIConfigService::secureKey(user_)));
        if (previousTmp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTmp_);
    }

    QString tempDir() const { return folder_.filePath(u"tmp"_s); }

    StoredAIConfigService configs()
    {
        auto shared = preferences_;
        return StoredAIConfigService([shared] { return platform::prefs::Preferences(shared); }, secure_);
    }

    QByteArray iniText() const
    {
        QFile file(iniPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The answer of a provider that names the key it was sent.
    static test::FaultReply echoing(int status, const QByteArray& key, const QByteArray& type)
    {
        return test::FaultReply::body(status, "<html><body>Incorrect API key provided: " + key + "</body></html>", type);
    }

    test::MessageCapture console_;
    test::FaultServer server_;
    test::ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
    QTemporaryDir folder_;
    QByteArray previousTmp_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> preferences_ = std::make_shared<host::SettingsPreferences>(iniPath_);
    platform::PlatformRegistry registry_;
    platform::SecureStore secure_;
    const QString user_ = u"@keys-"_s + QUuid::createUuid().toString(QUuid::Id128) + u":hs.test"_s;
    std::shared_ptr<AIUsageService> usage_ = std::make_shared<AIUsageService>(
        [shared = preferences_] { return platform::prefs::Preferences(shared); },
        [] { return QDateTime::currentDateTime(); });
    std::shared_ptr<AIUsageRecorder> recorder_ =
        std::make_shared<AIUsageRecorder>(*usage_, [this] { return std::optional<QString>(user_); });
    std::shared_ptr<platform::http::HttpClient> http_ = std::make_shared<platform::http::HttpClient>();
    HttpDirectAIClient client_{http_, HttpDirectAIClient::Timeouts{1500ms, 1500ms, 500ms}};
};

TEST_F(AIKeyExposureTest, KeysInUseNeverReachThePreferencesTheUsageLogTheConsoleOrTheTemporaryFolder)
{
    AIConfig config;
    config.provider = AIProvider::custom;
    config.apiKey = QString::fromLatin1(kPrimaryKey);
    config.baseUrl = server_.url(u"/p/v1"_s).toString();
    config.model = u"llama3.2"_s;
    config.ttsEngine = u"ai_generative"_s;
    config.ttsModel = u"tts-x"_s;
    config.backups = {AIProviderBackup{u"100"_s, u"B"_s, AIProvider::custom, QString::fromLatin1(kBackupKey),
                                       server_.url(u"/b/v1"_s).toString(), u"llama3.2"_s, true}};
    runTask(configs().saveConfig(config, user_));
    // The keys come back from the keyring alone.
    const AIConfig loaded = runTask(configs().loadConfig(user_));
    ASSERT_EQ(loaded.apiKey.toLatin1(), kPrimaryKey);
    ASSERT_EQ(loaded.backups.size(), 1u);

    // A refusal and an HTML error page naming the keys, then the built-in endpoint answers.
    server_.on("/p/v1/chat/completions", echoing(429, kPrimaryKey, "text/plain; charset=utf-8"));
    server_.on("/b/v1/chat/completions", echoing(401, kBackupKey, "text/html"));
    server_.on("/builtin/v1/chat/completions",
               test::FaultReply::body(200, test::recordedWholeReply("ok"), "application/json"));
    server_.on("/p/v1/audio/speech", echoing(401, kPrimaryKey, "text/html"));
    DirectAIMessage hello;
    hello.role = u"user"_s;
    hello.content = u"hi"_s;
    const QString answer = runTask(client_.chat(loaded, {hello}));
    EXPECT_EQ(answer, u"ok"_s);
    EXPECT_EQ(runTask(client_.generateSpeech(loaded, u"Xin chào"_s)), std::nullopt);
    // The clip goes to the built-in endpoint, where its built-in audio model runs.
    EXPECT_EQ(runTask(client_.transcribeAudio("RIFFclip", loaded, u"audio/mp4"_s)), u"ok"_s);

    // Each key did go out, each to its own endpoint.
    QList<QByteArray> sent;
    for (const test::FaultRequest& request : server_.requests())
        sent << request.target + ' ' + request.header("authorization");
    EXPECT_TRUE(sent.contains("/p/v1/chat/completions Bearer " + kPrimaryKey)) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.contains("/b/v1/chat/completions Bearer " + kBackupKey)) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.contains("/builtin/v1/chat/completions Bearer " + test::kBuiltInKey.toLatin1()))
        << sent.join('\n').toStdString();

    // Every call is booked, the failed ones with their reply's snippet.
    std::vector<AIUsageEvent> events;
    ASSERT_TRUE(test::waitUntil([&] {
        events = runTask(usage_->load(user_));
        return events.size() >= 5;
    }, 5s)) << events.size();
    QByteArray usageLog;
    for (const AIUsageEvent& event : events)
        usageLog += QByteArray::fromStdString(event.toJson().dump()) + '\n';
    EXPECT_TRUE(usageLog.contains("Incorrect API key provided")) << usageLog.toStdString();

    const QByteArray ini = iniText();
    ASSERT_TRUE(ini.contains(StoredAIConfigService::userKey(user_).toUtf8()));
    const QByteArray console = console_.lines().join(u'\n').toUtf8();
    for (const QByteArray& key : {kPrimaryKey, kBackupKey, test::kBuiltInKey.toLatin1()}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(ini.contains(key));
        EXPECT_FALSE(usageLog.contains(key)) << usageLog.toStdString();
        EXPECT_FALSE(console.contains(key)) << console.toStdString();
        EXPECT_EQ(filesHolding(tempDir(), key), QStringList());
        EXPECT_EQ(filesHolding(folder_.path(), key), QStringList());
    }
}

} // namespace
} // namespace zv
