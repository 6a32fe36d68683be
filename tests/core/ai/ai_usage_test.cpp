// Usage accounting: the figures read from vendor replies, the stored log with its bounds, the report, and the
// recorder on a real HTTP client against the fault server (successful, failed, cancelled and image calls).
#include "core/ai/ai_usage.h"
#include "core/ai/ai_usage_notifier.h"
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/http/http_error.h"
#include "platform/state/provider_container.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/recorded_openai_replies.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using platform::http::HttpClient;
using platform::http::HttpRequest;
using test::runTask;

struct UsageCase
{
    const char* name;
    const char* text;
    qint64 input;
    qint64 output;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ParseUsage, TakesTheLargestFiguresOfTheReply)
{
    const AIUsageNumbers numbers = AIUsageRecorder::parseUsage(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(numbers.input, GetParam().input);
    EXPECT_EQ(numbers.output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ParseUsage, ::testing::Values(
    UsageCase{"openai_whole", R"(  {"choices":[],"usage":{"prompt_tokens":12,"completion_tokens":7}})", 12, 7},
    UsageCase{"openai_stream",
              "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n"
              "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":30,\"completion_tokens\":4.9}}\n\ndata: [DONE]\n",
              30, 4},
    UsageCase{"gemini_cumulative",
              "data: {\"usageMetadata\":{\"promptTokenCount\":9,\"candidatesTokenCount\":2}}\r\n"
              "data: {\"usageMetadata\":{\"promptTokenCount\":9,\"candidatesTokenCount\":5,\"thoughtsTokenCount\":3}}\r\n",
              9, 8},
    UsageCase{"anthropic_stream",
              "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":25,"
              "\"output_tokens\":1}}}\n\nevent: ping\ndata: {\"type\":\"ping\"}\n\n"
              "data: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":15}}\n\n",
              25, 15},
    UsageCase{"recorded_openai_whole", test::kRecordedOpenAiWhole, 13, 6},
    UsageCase{"recorded_openai_stream", test::kRecordedOpenAiStream, 13, 6},
    UsageCase{"no_usage", "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\ndata:broken{\n", 0, 0},
    UsageCase{"not_json", "<html>502</html>", 0, 0}));

struct UrlCase
{
    const char* url;
    const char* body;
    const char* provider;
    const char* model;
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.url;
}

class UsageUrl : public ::testing::TestWithParam<UrlCase>
{
protected:
    test::ScopedAiDeployment deployment_;
};

TEST_P(UsageUrl, NamesProviderAndModel)
{
    const QUrl url(QString::fromUtf8(GetParam().url));
    EXPECT_EQ(AIUsageRecorder::providerIdForUrl(url), QString::fromUtf8(GetParam().provider));
    EXPECT_EQ(AIUsageRecorder::modelFromRequest(url, QString::fromUtf8(GetParam().body)),
              QString::fromUtf8(GetParam().model));
}

INSTANTIATE_TEST_SUITE_P(Table, UsageUrl, ::testing::Values(
    UrlCase{"https://gemini.test/v1beta/models/gemini-3.8-flash:generateContent", "", "gemini", "gemini-3.8-flash"},
    UrlCase{"https://eu.gemini.test/v1beta/models/m:streamGenerateContent?alt=sse", "", "gemini", "m"},
    UrlCase{"https://builtin.test/v1/chat/completions", R"({"model" : "qvrzentrivo","x":{"model":"y"}})", "system",
            "qvrzentrivo"},
    UrlCase{"https://OPENAI.test/v1/chat/completions", R"({"model":"gpt-4o"})", "openai", "gpt-4o"},
    UrlCase{"https://claude.test/v1/messages", "{}", "claude", ""},
    UrlCase{"https://deepseek.test/v1/chat/completions", "", "deepseek", ""},
    UrlCase{"https://image.pollinations.ai/prompt/cat", "", "pollinations", "flux"},
    UrlCase{"http://10.0.0.5/ai-proxy/v1/chat", "", "system", ""},
    UrlCase{"http://127.0.0.1:11434/v1/chat/completions", R"({"model":"llama3.2"})", "custom", "llama3.2"}));

TEST(UsageText, BinaryRunsAreNotPromptAndSnippetsAreShort)
{
    const QString picture = QString(300, u'A');
    EXPECT_EQ(AIUsageRecorder::stripBinary(u"look "_s + picture + u" here"_s), u"look  here"_s);
    EXPECT_EQ(AIUsageRecorder::stripBinary(QString(255, u'A')), QString(255, u'A'));
    EXPECT_EQ(AIUsageRecorder::snippet(u"  short  "_s), u"short"_s);
    EXPECT_EQ(AIUsageRecorder::snippet(QString(161, u'x')), QString(160, u'x') + u"…"_s);
    EXPECT_EQ(AIUsageRecorder::countContentChars(R"({"content":"a\"b","text" : "cd"})"), 6);
}

TEST(UsageEvent, ReadsLeniently)
{
    EXPECT_FALSE(AIUsageEvent::tryParse(nlohmann::json::parse(R"({"at":"1"})")));
    EXPECT_FALSE(AIUsageEvent::tryParse(nlohmann::json::parse(R"([1])")));
    const std::optional<AIUsageEvent> event =
        AIUsageEvent::tryParse(nlohmann::json::parse(R"({"at":5,"feature":"future","in":2.7,"status":429.0})"));
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->estimated);
    EXPECT_EQ(event->feature, AIFeature::other);
    EXPECT_EQ(event->outcome, AIUsageOutcome::success);
    EXPECT_EQ(event->provider, u"custom"_s);
    EXPECT_EQ(event->inputTokens, 2);
    EXPECT_EQ(event->statusCode, 429);
    EXPECT_FALSE(event->errorSnippet);
    EXPECT_EQ(event->toJson().dump(),
              R"({"at":5,"provider":"custom","model":"","feature":"other","outcome":"success","in":2,"out":0,"est":true,"ms":0,"status":429})");
}

AIUsageEvent eventAt(const QDateTime& at, const char* provider = "openai", AIFeature feature = AIFeature::compose)
{
    AIUsageEvent event;
    event.at = at;
    event.provider = QString::fromUtf8(provider);
    event.feature = feature;
    event.inputTokens = 3;
    event.outputTokens = 4;
    event.estimated = false;
    return event;
}

TEST(UsageReport, SumsTheWindowByDayProviderAndFeature)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
    AIUsageEvent failed = eventAt(now.addSecs(-3600), "gemini", AIFeature::social);
    failed.outcome = AIUsageOutcome::error;
    const std::vector<AIUsageEvent> events{eventAt(now.addDays(-8)), eventAt(now.addDays(-6)), failed,
                                           eventAt(now.addSecs(-60))};
    const AIUsageReport report = AIUsageReport::from(events, 7, now);
    ASSERT_EQ(report.byDay.size(), 7u);
    EXPECT_EQ(report.byDay.front().first, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    EXPECT_EQ(report.byDay.back().first, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(report.byDay.front().second.calls, 1);
    EXPECT_EQ(report.byDay[3].second, AIUsageTotals::zero());
    EXPECT_EQ(report.byDay.back().second.calls, 2);
    EXPECT_EQ(report.totals.calls, 3);
    EXPECT_EQ(report.totals.errors, 1);
    EXPECT_EQ(report.totals.outputTokens, 12);
    ASSERT_EQ(report.byProvider.size(), 2u);
    EXPECT_EQ(report.byProvider[0].first, u"openai"_s);
    EXPECT_EQ(report.byProvider[0].second.calls, 2);
    EXPECT_EQ(report.byFeature[1].first, AIFeature::social);
    ASSERT_EQ(report.events.size(), 3u);
    EXPECT_EQ(report.events.front().at, now.addSecs(-60));
}

TEST(UsageReport, PutsTheWindowNewestFirstWithEventsOfOneInstantInTheirOrder)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
    const AIUsageEvent a = eventAt(now.addSecs(-30), "a");
    const AIUsageEvent b = eventAt(now.addSecs(-20), "b");
    const AIUsageEvent c = eventAt(now.addSecs(-20), "c");
    const AIUsageEvent d = eventAt(now.addSecs(-10), "d");
    auto order = [&now](const std::vector<AIUsageEvent>& events) {
        QString providers;
        for (const AIUsageEvent& event : AIUsageReport::from(events, 1, now).events)
            providers += event.provider;
        return providers;
    };
    EXPECT_EQ(order({a, b, c, d}), u"dbca"_s) << "oldest first, as the log keeps them";
    EXPECT_EQ(order({b, d, a, c}), u"dbca"_s) << "in no order";
}

// The usage log over a real preferences file and a fixed clock.
class UsageLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::shared_ptr<AIUsageService> makeService()
    {
        auto shared = preferences_;
        return std::make_shared<AIUsageService>([shared] { return platform::prefs::Preferences(shared); },
                                                [this] { return now_; });
    }

    platform::prefs::Preferences prefs() const { return platform::prefs::Preferences(preferences_); }

    QByteArray iniText() const
    {
        QFile file(iniPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> preferences_ = std::make_shared<host::SettingsPreferences>(iniPath_);
    QDateTime now_ = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    const QString user_ = u"@an:hs.test"_s;
};

TEST_F(UsageLogTest, KeepsTheNewest5000AndNothingOlderThan90Days)
{
    nlohmann::ordered_json stored = nlohmann::ordered_json::array();
    stored.push_back(eventAt(now_.addDays(-91)).toJson());
    for (int i = 0; i < AIUsageService::kMaxEvents; ++i)
        stored.push_back(eventAt(now_.addSecs(-10000 + i)).toJson());
    ASSERT_TRUE(prefs().setRawString(AIUsageService::storageKeyFor(user_), stored.dump()));
    EXPECT_EQ(AIUsageService::storageKeyFor(user_), u"vanu_ai_usage_v1_an_hs.test"_s);

    auto service = makeService();
    runTask(service->record(user_, eventAt(now_)));
    const std::vector<AIUsageEvent> events = runTask(makeService()->load(user_));
    ASSERT_EQ(events.size(), std::size_t(AIUsageService::kMaxEvents));
    EXPECT_EQ(events.front().at, now_.addSecs(-10000 + 1));
    EXPECT_EQ(events.back().at, now_);
}

TEST_F(UsageLogTest, ABurstFoldsIntoOneWriteAndOneChange)
{
    auto service = makeService();
    QSignalSpy changes(service.get(), &AIUsageService::changes);
    std::vector<QCoro::Task<void>> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(service->record(user_, eventAt(now_.addSecs(i))));
    const std::vector<AIUsageEvent> events = runTask(service->load(user_));
    EXPECT_EQ(events.size(), 1000u);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.front().front().toString(), user_);
    EXPECT_EQ(runTask(makeService()->load(user_)).size(), 1000u);
}

TEST_F(UsageLogTest, RecordsMadeWhileAWriteIsStoredGoInTheNextWrite)
{
    auto service = makeService();
    QSignalSpy changes(service.get(), &AIUsageService::changes);
    QCoro::Task<void> first = service->record(user_, eventAt(now_.addSecs(-2)));
    // Starts the first write; it is stored on a worker thread while the records below are made.
    QCoreApplication::sendPostedEvents(service.get());
    QCoro::Task<void> second = service->record(user_, eventAt(now_.addSecs(-1)));
    QCoro::Task<void> third = service->record(user_, eventAt(now_));
    EXPECT_EQ(runTask(service->load(user_)).size(), 3u) << "a load waits for both writes";
    EXPECT_EQ(changes.count(), 2);
    const std::vector<AIUsageEvent> stored = runTask(makeService()->load(user_));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.back().at, now_);
}

TEST_F(UsageLogTest, AFailedWriteLosesItsEventsAndItsRecordStillEnds)
{
    // A preferences file in a folder nobody may create: every write fails.
    auto refusing = std::make_shared<host::SettingsPreferences>(u"/proc/zv-refused/preferences.ini"_s);
    AIUsageService service([refusing] { return platform::prefs::Preferences(refusing); }, [this] { return now_; });
    QSignalSpy changes(&service, &AIUsageService::changes);
    runTask(service.record(user_, eventAt(now_)), 5s);
    EXPECT_EQ(changes.count(), 0) << "no change is told for a write that did not happen";
    // The next record is written again rather than waiting on the failed one.
    runTask(service.record(user_, eventAt(now_)), 5s);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(UsageLogTest, BadElementsAreSkippedAndAnUnreadableLogIsKeptAside)
{
    const QString key = AIUsageService::storageKeyFor(user_);
    ASSERT_TRUE(prefs().setRawString(key, R"([{"at":1},{"at":"x"},{"at":2,"in":"many"},7])"));
    EXPECT_EQ(runTask(makeService()->load(user_)).size(), 2u);

    ASSERT_TRUE(prefs().setRawString(key, "[{\"at\":1"));
    auto service = makeService();
    EXPECT_TRUE(runTask(service->load(user_)).empty());
    EXPECT_EQ(prefs().getRawString(key + u"_unreadable"_s), "[{\"at\":1");
    runTask(service->record(user_, eventAt(now_)));
    EXPECT_EQ(runTask(makeService()->load(user_)).size(), 1u);

    QSignalSpy changes(service.get(), &AIUsageService::changes);
    runTask(service->clear(user_));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(prefs().contains(key));
    EXPECT_TRUE(runTask(service->load(user_)).empty());
}

using EventList = std::optional<std::vector<AIUsageEvent>>;

TEST_F(UsageLogTest, TheNotifierFollowsItsOwnUsersLogAndClearsIt)
{
    auto service = makeService();
    const QString other = u"@binh:hs.test"_s;
    AIUsageNotifier nobody(std::nullopt, *service);
    EXPECT_EQ(nobody.value(), EventList(std::vector<AIUsageEvent>{}));

    // Its first load waits for the write asked for before it.
    QCoro::Task<void> writing = service->record(user_, eventAt(now_.addSecs(-5)));
    AIUsageNotifier notifier(user_, *service);
    EXPECT_EQ(notifier.value(), std::nullopt) << "nothing before the first load";
    ASSERT_TRUE(test::waitUntil([&] { return notifier.value() && notifier.value()->size() == 1; }, 5s));

    QSignalSpy changed(&notifier, &AIUsageNotifier::changed);
    runTask(service->record(other, eventAt(now_)));
    runTask(service->record(user_, eventAt(now_)));
    ASSERT_TRUE(test::waitUntil([&] { return notifier.value()->size() == 2; }, 5s));
    EXPECT_EQ(changed.count(), 1) << "the other user's write changes nothing here";
    EXPECT_EQ(notifier.value()->back().at, now_);

    runTask(notifier.clear());
    ASSERT_TRUE(test::waitUntil([&] { return notifier.value()->empty(); }, 5s));
    EXPECT_FALSE(prefs().contains(AIUsageService::storageKeyFor(user_)));
    EXPECT_EQ(runTask(service->load(other)).size(), 1u);
}

TEST_F(UsageLogTest, TheUsageProviderMakesANewHolderForEachSignedInUser)
{
    auto service = makeService();
    AIUsageService::setInstance(service);
    struct Restore { ~Restore() { AIUsageService::setInstance(nullptr); } } restore;
    const QString other = u"@binh:hs.test"_s;
    runTask(service->record(user_, eventAt(now_)));
    runTask(service->record(other, eventAt(now_.addSecs(-60))));
    runTask(service->record(other, eventAt(now_.addSecs(-30))));
    std::optional<QString> signedIn = user_;
    platform::state::ProviderContainer providers;
    providers.overrideWith(currentUserIdProvider, [&signedIn](platform::state::Ref&) { return signedIn; });
    auto shown = [&providers] { return providers.read(aiUsageProvider).value(); };
    ASSERT_TRUE(test::waitUntil([&] { return shown() && shown()->size() == 1; }, 5s));
    signedIn = other;
    providers.invalidate(currentUserIdProvider);
    EXPECT_TRUE(!shown() || shown()->size() == 2) << "nothing of the previous account shows";
    ASSERT_TRUE(test::waitUntil([&] { return shown() && shown()->size() == 2; }, 5s));
    signedIn.reset();
    providers.invalidate(currentUserIdProvider);
    EXPECT_EQ(shown(), EventList(std::vector<AIUsageEvent>{}));
}

// The recorder on a real HTTP client; the fault server plays the vendor.
class UsageRecorderTest : public UsageLogTest
{
protected:
    void SetUp() override
    {
        UsageLogTest::SetUp();
        client_.addInterceptor(recorder_);
    }

    HttpRequest post(const QString& path, QByteArray body, AIFeature feature = AIFeature::compose)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = server_.url(path);
        request.body = std::move(body);
        request.headers.set("authorization", "Bearer sk-MARKER-0123");
        request.context = QVariant::fromValue(AIRequestContext{feature, 0});
        return request;
    }

    // Reads the whole body; the chunks it got.
    QList<QByteArray> readBody(HttpRequest request, int cancelAfter = -1)
    {
        platform::http::HttpStreamedResponse response = runTask(client_.sendStreamed(std::move(request)));
        QList<QByteArray> chunks;
        while (true) {
            if (int(chunks.size()) == cancelAfter) {
                response.body->cancel();
                break;
            }
            std::optional<QByteArray> chunk = runTask(response.body->next());
            if (!chunk)
                break;
            chunks.push_back(*chunk);
        }
        return chunks;
    }

    AIUsageEvent booked()
    {
        std::vector<AIUsageEvent> events;
        EXPECT_TRUE(test::waitUntil([&] {
            events = runTask(service_->load(user_));
            return !events.empty();
        }, 5s));
        return events.empty() ? AIUsageEvent{} : events.back();
    }

    std::shared_ptr<AIUsageService> service_ = makeService();
    std::optional<QString> signedIn_ = user_;
    std::shared_ptr<AIUsageRecorder> recorder_ =
        std::make_shared<AIUsageRecorder>(*service_, [this] { return signedIn_; }, [this] { return now_; });
    HttpClient client_;
    test::FaultServer server_;
};

TEST_F(UsageRecorderTest, AStreamBooksTheVendorsFiguresOrAnEstimate)
{
    test::FaultReply reply;
    reply.headers = {{"content-type", "text/event-stream"}};
    reply.chunks = {{0ms, test::recordedRoleDelta() + test::recordedPiece("Xin chào")},
                    {5ms, test::recordedLastChunk(std::pair{21, 3})},
                    {5ms, "data: [DONE]\n\n"}};
    server_.on("/v1/chat/completions", reply);
    readBody(post(u"/v1/chat/completions"_s, R"({"model":"llama3.2","stream":true})"));
    const AIUsageEvent event = booked();
    EXPECT_EQ(event.outcome, AIUsageOutcome::success);
    EXPECT_EQ(event.provider, u"custom"_s);
    EXPECT_EQ(event.model, u"llama3.2"_s);
    EXPECT_EQ(event.feature, AIFeature::compose);
    EXPECT_EQ(event.inputTokens, 21);
    EXPECT_EQ(event.outputTokens, 3);
    EXPECT_FALSE(event.estimated);
    EXPECT_EQ(event.statusCode, 200);
}

TEST_F(UsageRecorderTest, A429BooksTheErrorWithItsSnippetAndNoEchoedKey)
{
    const QByteArray body = R"({"error":{"message":"quota exceeded for key sk-MARKER-0123 )" + QByteArray(200, 'x')
        + R"(","usage":{"prompt_tokens":5}}})";
    server_.on("/v1/chat/completions", test::FaultReply::body(429, body, "application/json"));
    readBody(post(u"/v1/chat/completions"_s, "{\"messages\":\"12345678\"}", AIFeature::social));
    const AIUsageEvent event = booked();
    EXPECT_EQ(event.outcome, AIUsageOutcome::error);
    EXPECT_EQ(event.statusCode, 429);
    EXPECT_EQ(event.feature, AIFeature::social);
    ASSERT_TRUE(event.errorSnippet);
    EXPECT_TRUE(event.errorSnippet->endsWith(u"…"_s));
    EXPECT_FALSE(event.errorSnippet->contains(u"MARKER"_s));
    EXPECT_EQ(event.outputTokens, 0);
    EXPECT_EQ(event.inputTokens, 6);
    EXPECT_TRUE(event.estimated);
    EXPECT_FALSE(iniText().contains("MARKER"));
}

TEST_F(UsageRecorderTest, CancellingAfterTwoChunksBooksACancelledCall)
{
    test::FaultReply reply;
    reply.chunks = {{0ms, "data: {\"usage\":{\"prompt_tokens\":8}}\n"}, {20ms, "data: {\"content\":\"abcdefgh\"}\n"},
                    {20ms, "data: {\"content\":\"later\"}\n"}};
    reply.keepOpen = true;
    server_.on("/stream", reply);
    EXPECT_EQ(readBody(post(u"/stream"_s, "{}"), 2).size(), 2);
    const AIUsageEvent event = booked();
    EXPECT_EQ(event.outcome, AIUsageOutcome::cancelled);
    EXPECT_EQ(event.inputTokens, 8);
    EXPECT_EQ(event.outputTokens, 2);
    EXPECT_FALSE(event.estimated);
}

TEST_F(UsageRecorderTest, AnImageBooksItsBytesAndNoText)
{
    server_.on("/images", test::FaultReply::body(200, QByteArray(40000, '\x89'), "image/png"));
    readBody(post(u"/images"_s, "{}"));
    const AIUsageEvent event = booked();
    EXPECT_EQ(event.outputTokens, 10000);
    EXPECT_TRUE(event.estimated);
}

TEST_F(UsageRecorderTest, ARefusedConnectionIsBookedAndStillReachesTheCaller)
{
    HttpRequest request = post(u"/x"_s, "{}");
    request.url = QUrl(u"http://127.0.0.1:1/v1/chat/completions"_s);
    EXPECT_THROW(runTask(client_.sendStreamed(std::move(request))), platform::http::HttpError);
    const AIUsageEvent event = booked();
    EXPECT_EQ(event.outcome, AIUsageOutcome::error);
    EXPECT_FALSE(event.statusCode);
    EXPECT_TRUE(event.errorSnippet && !event.errorSnippet->isEmpty());
}

TEST_F(UsageRecorderTest, NobodySignedInBooksNothingAndCallsOutsideAScopeAreOther)
{
    server_.on("/ok", test::FaultReply::body(200, "{}", "application/json"));
    signedIn_.reset();
    readBody(post(u"/ok"_s, "{}"));
    EXPECT_TRUE(runTask(service_->load(user_)).empty());
    signedIn_ = user_;
    HttpRequest unscoped = post(u"/ok"_s, "{}");
    unscoped.context = {};
    readBody(std::move(unscoped));
    const AIUsageEvent event = booked();
    EXPECT_EQ(event.feature, AIFeature::other);
    EXPECT_EQ(runTask(service_->load(user_)).size(), 1u);
}

} // namespace
} // namespace zv
