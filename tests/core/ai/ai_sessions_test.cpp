// The assistant's stored conversations: the stored format, lenient reading that loses only what is damaged,
// and the holder that saves after every change, over a real preferences file.
#include "core/ai/ai_sessions.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "host/services/settings_preferences.h"
#include "platform/state/provider_container.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

class SessionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::shared_ptr<AISessionService> makeService(QString iniPath = {})
    {
        auto shared = iniPath.isEmpty() ? preferences_ : std::make_shared<host::SettingsPreferences>(iniPath);
        return std::make_shared<AISessionService>([shared] { return platform::prefs::Preferences(shared); },
                                                  [this] { return now_; });
    }

    platform::prefs::Preferences prefs() const { return platform::prefs::Preferences(preferences_); }
    std::string stored() const { return prefs().getRawString(key_, {}, platform::prefs::Preferences::Read::Fresh); }

    static AIChatSessionMessage messageAt(const QDateTime& at, const char* content)
    {
        AIChatSessionMessage message;
        message.role = u"assistant"_s;
        message.content = QString::fromUtf8(content);
        message.timestamp = at;
        return message;
    }

    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> preferences_ = std::make_shared<host::SettingsPreferences>(iniPath_);
    QDateTime now_ = QDateTime(QDate(2026, 3, 10), QTime(12, 0, 5, 250));
    const QString user_ = u"@an:hs.test"_s;
    const QString key_ = u"vanu_ai_sessions_v2_an_hs.test"_s;
};

TEST_F(SessionStoreTest, WritesCompactJsonInKeyOrderWithoutPicturesAndReadsItBackNewestFirst)
{
    EXPECT_EQ(AISessionService::storageKeyFor(user_), key_);
    EXPECT_EQ(AISessionService::storageKeyFor(std::nullopt), u"vanu_ai_sessions_v2_anonymous"_s);
    auto service = makeService();
    AIChatSession older = service->createSession(u"Cũ"_s, u"openai"_s, u""_s);
    older.id = u"00000000-0000-4000-8000-000000000001"_s;
    older.updatedAt = now_.addDays(-1);
    older.createdAt = older.updatedAt;
    AIChatSession newer = service->createSession();
    newer.id = u"00000000-0000-4000-8000-000000000002"_s;
    AIChatSessionMessage withPictures = messageAt(now_, "xem ảnh");
    withPictures.role = u"user"_s;
    withPictures.images = QStringList{u"iVBORw0KGgo="_s};
    withPictures.attachmentNames = QStringList{u"a.png"_s};
    AIChatSessionMessage noNames = messageAt(now_, "ok");
    noNames.attachmentNames = QStringList{};
    newer.messages = {withPictures, noNames};
    EXPECT_TRUE(runTask(service->saveSessions({older, newer}, user_)));

    EXPECT_EQ(stored(),
              R"([{"id":"00000000-0000-4000-8000-000000000001","title":"Cũ","createdAt":"2026-03-09T12:00:05.250",)"
              R"("updatedAt":"2026-03-09T12:00:05.250","messages":[],"providerId":"openai","model":""},)"
              R"({"id":"00000000-0000-4000-8000-000000000002","title":"Cuộc trò chuyện mới","createdAt":"2026-03-10T12:00:05.250",)"
              R"("updatedAt":"2026-03-10T12:00:05.250","messages":[{"role":"user","content":"xem ảnh","timestamp":"2026-03-10T12:00:05.250",)"
              R"("attachmentNames":["a.png"]},{"role":"assistant","content":"ok","timestamp":"2026-03-10T12:00:05.250","attachmentNames":[]}],)"
              R"("providerId":"gemini","model":"gemini-2.0-flash"}])");

    const std::vector<AIChatSession> loaded = runTask(makeService()->loadSessions(user_));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, newer.id);
    EXPECT_EQ(loaded[1], older);
    ASSERT_EQ(loaded[0].messages.size(), 2u);
    EXPECT_FALSE(loaded[0].messages[0].images.has_value());
    EXPECT_EQ(loaded[0].messages[0].attachmentNames, QStringList{u"a.png"_s});
    EXPECT_EQ(loaded[0].messages[1].attachmentNames, QStringList{});
}

TEST_F(SessionStoreTest, ReadsLenientlyAndSkipsOnlyWhatIsDamaged)
{
    const QDateTime epochLocal = QDateTime::fromMSecsSinceEpoch(1700000000000);
    ASSERT_TRUE(prefs().setRawString(key_, R"([
        {"title":7,"updatedAt":"2026-03-01T08:00:00.000","messages":[
            {"role":null,"content":"a","timestamp":1700000000000,"images":["x"],"attachmentNames":[1,"n"]},
            {"content":"bad","timestamp":99999999999999999999},
            {"content":"late","timestamp":-9000000000000000000},
            {"content":"b","timestamp":"not a date"},
            42]},
        {"id":"s2","updatedAt":9000000000000000000},
        {"id":"s3","messages":"none","updatedAt":"2026-03-02T08:00:00Z"},
        "noise"])"));
    auto service = makeService();
    const std::vector<AIChatSession> first = runTask(service->loadSessions(user_));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].id, u"s3"_s);
    EXPECT_TRUE(first[0].messages.empty());
    EXPECT_EQ(first[0].updatedAt, QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC).toLocalTime());
    const AIChatSession& lenient = first[1];
    EXPECT_EQ(lenient.id.size(), 36);
    EXPECT_EQ(lenient.title, u"7"_s);
    EXPECT_EQ(lenient.createdAt, now_);
    EXPECT_EQ(lenient.providerId, u"gemini"_s);
    ASSERT_EQ(lenient.messages.size(), 3u) << "the message with an impossible time alone is dropped";
    EXPECT_EQ(lenient.messages[0].role, u"user"_s);
    EXPECT_EQ(lenient.messages[0].timestamp, epochLocal);
    EXPECT_EQ(lenient.messages[0].images, QStringList{u"x"_s});
    EXPECT_EQ(lenient.messages[0].attachmentNames, (QStringList{u"1"_s, u"n"_s}));
    EXPECT_EQ(lenient.messages[2].timestamp, now_);
    // Without a stored id, each load makes a new one until the session is saved.
    EXPECT_NE(runTask(service->loadSessions(user_))[1].id, lenient.id);
}

TEST_F(SessionStoreTest, AStoredObjectLoadsEmptyAndUnreadableTextIsKeptAside)
{
    ASSERT_TRUE(prefs().setRawString(key_, R"({"id":"x"})"));
    auto service = makeService();
    EXPECT_TRUE(runTask(service->loadSessions(user_)).empty());
    EXPECT_TRUE(runTask(service->saveSessions({}, user_)));
    EXPECT_EQ(stored(), "[]");

    const std::string broken = R"([{"id":"keep me","title":"Kế hoạch)";
    ASSERT_TRUE(prefs().setRawString(key_, broken));
    EXPECT_TRUE(runTask(service->loadSessions(user_)).empty());
    EXPECT_TRUE(runTask(service->saveSessions({service->createSession()}, user_)));
    EXPECT_EQ(prefs().getRawString(key_ + u"_unreadable"_s, {}, platform::prefs::Preferences::Read::Fresh), broken);
}

TEST_F(SessionStoreTest, TheHolderSavesEveryChangeAndKeepsSessionsMadeWhileItLoads)
{
    AIChatSession stored1 = makeService()->createSession(u"Đã lưu"_s);
    stored1.updatedAt = now_.addSecs(-3600);
    ASSERT_TRUE(runTask(makeService()->saveSessions({stored1}, user_)));

    auto service = makeService();
    QStringList errors;
    AISessionsNotifier holder(user_, [&errors](const QString& text) { errors.push_back(text); }, *service);
    // A session made at once neither replaces the stored one nor is replaced by it.
    const AIChatSession made = runTask(holder.createSession(std::nullopt, u"custom"_s, u"llama3.2"_s));
    ASSERT_TRUE(test::waitUntil([&] { return holder.value().size() == 2; }, 2s));
    EXPECT_EQ(runTask(makeService()->loadSessions(user_)).size(), 2u);
    EXPECT_EQ(holder.value()[0].id, made.id);
    EXPECT_EQ(holder.value()[1].id, stored1.id);

    now_ = now_.addSecs(60);
    runTask(holder.renameSession(stored1.id, u"Đổi tên"_s));
    EXPECT_EQ(holder.value()[1].title, u"Đổi tên"_s) << "a rename does not move the session";
    EXPECT_EQ(holder.value()[1].updatedAt, now_);
    now_ = now_.addSecs(60);
    runTask(holder.updateSessionMessages(made.id, {messageAt(now_, "câu trả lời")}));
    EXPECT_EQ(holder.value()[0].id, made.id);
    now_ = now_.addSecs(60);
    runTask(holder.updateSessionMessages(stored1.id, {messageAt(now_, "mới nhất")}));
    EXPECT_EQ(holder.value()[0].id, stored1.id);
    EXPECT_EQ(runTask(makeService()->loadSessions(user_)), holder.value());

    ASSERT_TRUE(prefs().setRawString(key_, "[]"));
    runTask(holder.deleteSession(u"no such id"_s));
    EXPECT_EQ(runTask(makeService()->loadSessions(user_)).size(), 2u) << "the unchanged list is still saved";
    runTask(holder.clearAllSessions());
    EXPECT_EQ(stored(), "[]");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SessionStoreTest, AFailedSaveIsToldAndTheListInMemoryStays)
{
    // A preferences file under a regular file can never be written.
    QFile blocker(folder_.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto service = makeService(folder_.filePath(u"blocker/preferences.ini"_s));
    QStringList errors;
    AISessionsNotifier holder(user_, [&errors](const QString& text) { errors.push_back(text); }, *service);
    runTask(holder.createSession(u"Giữ"_s, u"gemini"_s, u"m"_s));
    EXPECT_EQ(holder.value().size(), 1u);
    EXPECT_EQ(errors, QStringList{QString::fromUtf8(AISessionsNotifier::kSaveFailedText)});
}

// The state entries follow the signed-in user: a switch gives a fresh holder with that user's sessions, and
// the current session and the save error start over.
TEST_F(SessionStoreTest, TheEntriesAreRebuiltForEachSignedInUser)
{
    QFile blocker(folder_.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The installed store goes back to the default whatever happens here.
    const std::unique_ptr<void, void (*)(void*)> restore(this, [](void*) { AISessionService::setInstance(nullptr); });
    AISessionService::setInstance(makeService(folder_.filePath(u"blocker/preferences.ini"_s)));
    std::optional<QString> signedIn = user_;
    platform::state::ProviderContainer providers;
    providers.overrideWith(currentUserIdProvider, [&signedIn](platform::state::Ref&) { return signedIn; });

    runTask(providers.read(aiSessionsProvider).createSession(u"Không lưu được"_s, u"gemini"_s, u"m"_s));
    EXPECT_EQ(providers.read(aiHistorySaveErrorProvider).value(),
              QString::fromUtf8(AISessionsNotifier::kSaveFailedText));

    AISessionService::setInstance(makeService());
    providers.read(currentSessionIdProvider).set(u"s-an"_s);
    signedIn = u"@binh:hs.test"_s;
    providers.invalidate(currentUserIdProvider);
    EXPECT_TRUE(providers.read(aiSessionsProvider).value().empty());
    EXPECT_EQ(providers.read(currentSessionIdProvider).value(), std::nullopt);
    EXPECT_EQ(providers.read(aiHistorySaveErrorProvider).value(), std::nullopt);
    const AIChatSession binhs =
        runTask(providers.read(aiSessionsProvider).createSession(u"Của Bình"_s, u"openai"_s, u"m"_s));

    signedIn = user_;
    providers.invalidate(currentUserIdProvider);
    EXPECT_TRUE(providers.read(aiSessionsProvider).value().empty()) << "nothing of the other account shows";
    signedIn = u"@binh:hs.test"_s;
    providers.invalidate(currentUserIdProvider);
    ASSERT_EQ(providers.read(aiSessionsProvider).value().size(), 1u);
    EXPECT_EQ(providers.read(aiSessionsProvider).value()[0].id, binhs.id);
    EXPECT_EQ(prefs().getRawString(u"vanu_ai_sessions_v2_binh_hs.test"_s, {}, platform::prefs::Preferences::Read::Fresh)
                  .find("Của Bình") != std::string::npos, true);
}

} // namespace
} // namespace zv
