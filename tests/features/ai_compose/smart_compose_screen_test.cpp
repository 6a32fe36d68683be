// The smart compose screen as a real widget over the services the application installs: the user's stored AI
// configuration, the HTTP client with the usage recorder on the fault server as the user's endpoint. The phases an
// answer ends in, stop before and after the first piece, the fallback notice, the tone and length sent, the
// hand-over when the draft cannot be written, copy, the configuration notice and back; screenshots in both themes.
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/session/matrix_service.h"
#include "core/theme/app_colors.h"
#include "features/ai_compose/smart_compose_screen.h"
#include "platform/router/router.h"
#include "shared/widgets/ai_room_picker.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/features/ai_compose/picker_rooms.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/fault_server.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using Phase = SmartComposeScreen::Phase;
using test::runTask;

const QString kEmptyAnswer = u"AI không trả về nội dung. Hãy thử lại hoặc đổi nhà cung cấp trong Cấu hình AI."_s;

// A streamed answer of these pieces that breaks off before its end.
test::FaultReply brokenAnswer(const QList<QByteArray>& pieces)
{
    test::FaultReply reply = test::streamedAnswer(pieces);
    reply.chunks.removeLast(); // no [DONE]
    reply.contentLength = 1 << 20;
    return reply;
}

class SmartCompose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        AIAccount::setCurrentUserIdSource([this] { return std::optional<QString>(user_); });
        AIConfigService::setInstance(std::make_shared<StoredAIConfigService>(
            [shared = preferences_] { return platform::prefs::Preferences(shared); },
            platform::SecureStore(std::make_shared<test::InMemorySecureStorage>())));
        http_->addInterceptor(recorder_);
        auto& providers = *env_.container;
        providers.overrideWith(currentUserIdProvider,
            [this](platform::state::Ref&) -> std::optional<QString> { return user_; });
        providers.overrideWith(directAiClientProvider,
            [this](platform::state::Ref&) -> DirectAIClient* { return client_.get(); });
        providers.overrideWith(matrixRoomServiceProvider,
            [this](platform::state::Ref&) -> MatrixRoomService* { return &rooms_; });
        providers.overrideWith(matrixServiceProvider,
            [this](platform::state::Ref&) -> MatrixSessionAccess* { return &access_; });
        rooms_.rooms = {test::PickerRooms::room(u"!abc:hs"_s, u"Điện lực"_s, true)};
    }

    void TearDown() override
    {
        window_.reset();
        AIConfigService::setInstance(nullptr);
        AIAccount::setCurrentUserIdSource({});
    }

    AIConfig endpoint(const QString& path) const
    {
        AIConfig config = test::customEndpoint(server_, path);
        config.apiKey = u"sk-compose"_s;
        return config;
    }

    SmartComposeScreen& open(const AIConfig& config, QSize size = QSize(820, 1000))
    {
        test::storeAiConfig(platform::prefs::Preferences(preferences_), user_, config);
        platform::router::RouterConfig routes;
        for (const QString& path : {u"/ai"_s, u"/ai/config"_s, u"/ai/compose"_s, u"/chat/:chatId"_s})
            routes.routes.push_back({.path = path, .builder = [](const auto&) { return nullptr; }});
        routes.initialLocation = u"/ai/compose"_s;
        router_ = std::make_unique<platform::router::Router>(std::move(routes));
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        screen_ = new SmartComposeScreen(*env_.container, router_.get(), window_.get());
        screen_->setGeometry(window_->rect());
        window_->show();
        runTask(env_.container->read(aiConfigProvider).loaded());
        QCoreApplication::processEvents();
        return *screen_;
    }

    template <class T = QPushButton>
    T* find(const QString& name) const
    {
        T* found = screen_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    bool shows(const QString& name) const { return find<QWidget>(name)->isVisibleTo(screen_); }

    void type(const QString& points) { screen_->briefField()->setPlainText(points); }

    // Generates and waits for the answer to end.
    void generateAndWait()
    {
        find(u"compose-generate"_s)->click();
        ASSERT_TRUE(test::waitUntil([&] { return screen_->phase() != Phase::generating; }, 15s));
        QCoreApplication::processEvents();
    }

    std::vector<AIUsageEvent> usage() { return runTask(usageService_->load(user_)); }

    // The prompt of the last request to the endpoint.
    QString lastPrompt() const
    {
        const nlohmann::json body = nlohmann::json::parse(server_.requests().last().body.toStdString());
        return QString::fromStdString(body["messages"].back()["content"].get<std::string>());
    }

    QString snackText() const
    {
        SnackBarOverlay* snack = SnackBarOverlay::current(screen_);
        return snack ? snack->text() : QString();
    }

    bool shoot(const QString& name, ThemeMode mode)
    {
        QCoreApplication::processEvents();
        return test::WorkspaceEnvironment::screenshot(
            *window_, u"smart-compose-"_s + name + (mode == ThemeMode::dark ? u"-dark"_s : u"-light"_s));
    }

    test::WorkspaceEnvironment env_;
    test::FaultServer server_;
    test::ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    const QString user_ = u"@viet:hs.test"_s;
    std::shared_ptr<AIUsageService> usageService_ = std::make_shared<AIUsageService>(
        [shared = preferences_] { return platform::prefs::Preferences(shared); },
        [] { return QDateTime::currentDateTime(); });
    std::shared_ptr<AIUsageRecorder> recorder_ =
        std::make_shared<AIUsageRecorder>(*usageService_, [this] { return std::optional<QString>(user_); });
    std::shared_ptr<platform::http::HttpClient> http_ = std::make_shared<platform::http::HttpClient>();
    std::shared_ptr<HttpDirectAIClient> client_ = std::make_shared<HttpDirectAIClient>(
        http_, HttpDirectAIClient::Timeouts{1500ms, 1500ms, 500ms});
    test::PickerRooms rooms_;
    // A session without a client: no account to write a draft for.
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixServiceSessionAccess access_{matrix_};
    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<QWidget> window_;
    SmartComposeScreen* screen_ = nullptr;
};

struct PhaseCase
{
    const char* name;
    test::FaultReply reply;
    Phase phase;
    QString result;
    // The error shown: none, exactly this text, or (a "*") any text.
    std::optional<QString> error;
};

void PrintTo(const PhaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmartComposePhases : public SmartCompose, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(SmartComposePhases, TheAnswerEndsInItsPhaseAndIsBookedToCompose)
{
    const PhaseCase& c = GetParam();
    server_.on("/p/v1/chat/completions", c.reply);
    open(endpoint(u"/p/v1"_s));
    type(u"  xin nghỉ thứ Sáu  "_s);
    generateAndWait();

    EXPECT_EQ(screen_->phase(), c.phase);
    // A blank answer stays as it came, hidden with the result section.
    EXPECT_EQ(screen_->resultField()->toPlainText().trimmed(), c.result);
    if (!c.error) {
        EXPECT_EQ(screen_->errorText(), std::nullopt);
    } else if (*c.error == u"*"_s) {
        ASSERT_TRUE(screen_->errorText().has_value());
        EXPECT_FALSE(screen_->errorText()->isEmpty());
    } else {
        EXPECT_EQ(screen_->errorText(), c.error);
    }
    // The red box holds the error; the line under the points is for the idle phase only.
    EXPECT_EQ(shows(u"compose-error"_s), c.error.has_value());
    EXPECT_FALSE(shows(u"compose-brief-error"_s));
    const bool hasResult = !c.result.isEmpty();
    EXPECT_EQ(shows(u"compose-result-section"_s), hasResult);
    EXPECT_EQ(shows(u"compose-actions"_s), hasResult);
    EXPECT_EQ(find(u"compose-generate"_s)->text(), hasResult ? u"Soạn lại"_s : u"Soạn bằng AI"_s);
    EXPECT_FALSE(shows(u"compose-stop"_s));
    EXPECT_TRUE(lastPrompt().endsWith(u"Ý chính cần truyền đạt:\nxin nghỉ thứ Sáu"_s)) << lastPrompt().toStdString();

    std::vector<AIUsageEvent> events;
    ASSERT_TRUE(test::waitUntil([&] { return !(events = usage()).empty(); }, 10s));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].feature, AIFeature::compose);
}

INSTANTIATE_TEST_SUITE_P(Table, SmartComposePhases, ::testing::Values(
    PhaseCase{"an answer", test::streamedAnswer({"  Kính gửi", " anh Minh,\\n"}), Phase::done,
              u"Kính gửi anh Minh,"_s, std::nullopt},
    PhaseCase{"an answer of white space", test::streamedAnswer({"  ", "\\n "}), Phase::failed, QString(),
              kEmptyAnswer},
    PhaseCase{"an answer that breaks off", brokenAnswer({" Phần đầu", " còn dở "}), Phase::done,
              u"Phần đầu còn dở"_s, u"*"_s},
    PhaseCase{"a refusal before any text",
              test::FaultReply::body(500, R"({"error":{"message":"quá tải"}})", "application/json"), Phase::failed,
              QString(), u"*"_s}));

TEST_F(SmartCompose, BlankPointsAskForThemAndSendNothing)
{
    open(endpoint(u"/p/v1"_s));
    type(u" \n  "_s);
    find(u"compose-generate"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen_->phase(), Phase::idle);
    EXPECT_EQ(screen_->errorText(), u"Hãy nhập ý chính cần soạn."_s);
    EXPECT_TRUE(shows(u"compose-brief-error"_s));
    EXPECT_EQ(find<QLabel>(u"compose-brief-error"_s)->text(), u"Hãy nhập ý chính cần soạn."_s);
    EXPECT_FALSE(shows(u"compose-error"_s));
    EXPECT_FALSE(shows(u"compose-result-section"_s));
    EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(SmartCompose, StopBeforeTheFirstPieceLeavesNothingAndAfterItKeepsThePartialText)
{
    test::FaultReply late = test::streamedAnswer({"không tới"});
    late.headerDelay = 5s;
    server_.onEach("/p/v1/chat/completions", {late, test::streamedAnswer({"Đoạn đầu "}, true)});
    open(endpoint(u"/p/v1"_s));
    type(u"nhắc gửi số liệu"_s);

    find(u"compose-generate"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return server_.requests().size() == 1; }, 10s));
    EXPECT_EQ(screen_->phase(), Phase::generating);
    EXPECT_TRUE(shows(u"compose-result-section"_s));
    EXPECT_TRUE(screen_->resultField()->isReadOnly());
    EXPECT_EQ(screen_->resultField()->placeholderText(), u"AI đang viết..."_s);
    EXPECT_FALSE(find<QPushButton>(u"compose-kind-report"_s)->isEnabled());
    EXPECT_FALSE(screen_->briefField()->isEnabled());
    find(u"compose-stop"_s)->click();
    EXPECT_EQ(screen_->phase(), Phase::idle);
    EXPECT_TRUE(screen_->isStopped());
    EXPECT_FALSE(shows(u"compose-result-section"_s));
    EXPECT_FALSE(shows(u"compose-stopped"_s));

    find(u"compose-generate"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !screen_->resultField()->toPlainText().isEmpty(); }, 10s));
    find(u"compose-stop"_s)->click();
    EXPECT_EQ(screen_->phase(), Phase::done);
    EXPECT_EQ(screen_->resultField()->toPlainText(), u"Đoạn đầu "_s);
    EXPECT_TRUE(shows(u"compose-stopped"_s));
    EXPECT_TRUE(shows(u"compose-copy"_s));
    EXPECT_TRUE(shows(u"compose-send"_s));
    EXPECT_FALSE(screen_->resultField()->isReadOnly());

    // Both stopped answers are booked to compose as cancelled: the one stopped before its headers is withdrawn
    // there and then, not left to run on to its headers or their time limit.
    std::vector<AIUsageEvent> events;
    ASSERT_TRUE(test::waitUntil([&] { return (events = usage()).size() == 2; }, 10s));
    for (const AIUsageEvent& event : events) {
        EXPECT_EQ(event.feature, AIFeature::compose) << event.toJson().dump();
        EXPECT_EQ(event.outcome, AIUsageOutcome::cancelled) << event.toJson().dump();
    }
}

TEST_F(SmartCompose, LeavingTheScreenStopsTheAnswer)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Đoạn đầu "}, true));
    open(endpoint(u"/p/v1"_s));
    type(u"nhắc gửi số liệu"_s);
    find(u"compose-generate"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !screen_->resultField()->toPlainText().isEmpty(); }, 10s));
    window_.reset();
    // The request ends there and then, booked as cancelled; nothing comes back to the screen that went.
    std::vector<AIUsageEvent> events;
    ASSERT_TRUE(test::waitUntil([&] { return !(events = usage()).empty(); }, 10s));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].feature, AIFeature::compose);
    EXPECT_EQ(events[0].outcome, AIUsageOutcome::cancelled);
}

TEST_F(SmartCompose, AnAnswerFromTheBackupSaysSoUntilTheNextRunWhichStartsEmpty)
{
    server_.on("/down/v1/chat/completions", test::FaultReply::body(500, "{}", "application/json"));
    test::FaultReply stalled = test::streamedAnswer({"..."}, true);
    stalled.headerDelay = 5s;
    server_.onEach("/up/v1/chat/completions", {test::streamedAnswer({"Bản ", "dự phòng"}), stalled});
    AIConfig config = endpoint(u"/down/v1"_s);
    config.enableAutoFallback = true;
    config.backups = {AIProviderBackup{u"b"_s, u"b"_s, AIProvider::openai, u"sk-backup"_s,
                                       server_.url(u"/up/v1"_s).toString(), u"gpt-4o-mini"_s, true}};
    open(config);
    type(u"đề xuất mua màn hình"_s);
    generateAndWait();
    EXPECT_EQ(screen_->phase(), Phase::done);
    EXPECT_EQ(screen_->resultField()->toPlainText(), u"Bản dự phòng"_s);
    const QString notice = AIProviderExtension::displayName(AIProvider::custom)
                           + u" không phản hồi — đang trả lời bằng "_s
                           + AIProviderExtension::displayName(AIProvider::openai) + u"."_s;
    EXPECT_EQ(screen_->fallbackNotice(), notice);
    EXPECT_EQ(find<QLabel>(u"compose-fallback"_s)->text(), u"↪ "_s + notice);
    EXPECT_TRUE(shows(u"compose-fallback"_s));

    ASSERT_EQ(find(u"compose-generate"_s)->text(), u"Soạn lại"_s);
    find(u"compose-generate"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen_->phase() == Phase::generating; }, 10s));
    EXPECT_TRUE(screen_->resultField()->toPlainText().isEmpty());
    EXPECT_EQ(screen_->fallbackNotice(), std::nullopt);
    EXPECT_FALSE(shows(u"compose-fallback"_s));
    screen_->stop();
}

TEST_F(SmartCompose, ToneAndLengthFollowTheConfigurationUntilChosenAndTheAutomaticChoiceSendsNoLine)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Xong"}));
    AIConfig config = endpoint(u"/p/v1"_s);
    config.systemPrompt = AIResponseStyle{AITone::professional, AILength::shortLength}.applyTo(u"Bạn là trợ lý."_s);
    open(config);
    EXPECT_TRUE(find(u"compose-tone-professional"_s)->isChecked());
    EXPECT_TRUE(find(u"compose-length-short"_s)->isChecked());
    EXPECT_FALSE(find(u"compose-tone-auto"_s)->isChecked());
    type(u"báo cáo tuần"_s);
    generateAndWait();
    EXPECT_TRUE(lastPrompt().contains(u"\nDùng giọng điệu chuyên nghiệp, lịch sự, đi thẳng vào vấn đề.\n"_s));
    EXPECT_TRUE(lastPrompt().contains(u"\nĐộ dài: trả lời ngắn gọn, khoảng 2\u20134 câu.\n"_s));

    find(u"compose-tone-auto"_s)->click();
    find(u"compose-length-detailed"_s)->click();
    find(u"compose-kind-minutes"_s)->click();
    EXPECT_TRUE(find(u"compose-tone-auto"_s)->isChecked());
    EXPECT_FALSE(find(u"compose-tone-professional"_s)->isChecked());
    EXPECT_TRUE(find(u"compose-kind-minutes"_s)->isChecked());
    EXPECT_FALSE(find(u"compose-kind-email"_s)->isChecked());
    EXPECT_EQ(screen_->briefField()->placeholderText(), composeKindHint(ComposeKind::minutes));
    generateAndWait();
    EXPECT_FALSE(lastPrompt().contains(u"\nDùng "_s));
    EXPECT_TRUE(lastPrompt().contains(u"\nĐộ dài: trả lời chi tiết, đầy đủ, có thể chia mục.\n"_s));
    EXPECT_TRUE(lastPrompt().startsWith(u"Hãy soạn một biên bản họp"_s));
}

TEST_F(SmartCompose, ARefusedHandOverCopiesTheTextSaysSoAndStillOpensTheRoom)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Kính gửi cả phòng"}));
    open(endpoint(u"/p/v1"_s));
    type(u"thông báo họp"_s);
    generateAndWait();
    screen_->resultField()->setPlainText(u"  Kính gửi cả phòng, đã sửa  \n"_s);
    QGuiApplication::clipboard()->setText(u"trước"_s);

    // Dismissing the picker does nothing.
    find(u"compose-send"_s)->click();
    QCoreApplication::processEvents();
    auto* sheet = window_->findChild<DraggableSheet*>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(router_->location(), u"/ai/compose"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"trước"_s);

    find(u"compose-send"_s)->click();
    QCoreApplication::processEvents();
    auto* picker = window_->findChild<AIRoomPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->titleLabel()->text(), u"Đưa văn bản vào cuộc trò chuyện"_s);
    QListView* list = picker->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker->model()->index(0)).center());
    ASSERT_TRUE(test::waitUntil([&] { return router_->location() != u"/ai/compose"_s; }, 10s));
    EXPECT_EQ(router_->location(), u"/chat/!abc%3Ahs"_s);
    EXPECT_EQ(router_->state().pathParameters.value(u"chatId"_s), u"!abc:hs"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Kính gửi cả phòng, đã sửa"_s);
    EXPECT_EQ(snackText(), u"Không ghi được vào ô soạn tin — đã sao chép, hãy dán vào phòng."_s);
}

TEST_F(SmartCompose, CopyPutsTheTextAsItStands)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Chào"}));
    open(endpoint(u"/p/v1"_s));
    type(u"chào"_s);
    generateAndWait();
    screen_->resultField()->setPlainText(u"Chào cả nhóm  \n"_s);
    find(u"compose-copy"_s)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Chào cả nhóm  \n"_s);
    EXPECT_EQ(snackText(), u"Đã sao chép văn bản"_s);
    // A hand edit down to nothing takes the result and its actions away.
    screen_->resultField()->setPlainText(u"   "_s);
    EXPECT_FALSE(shows(u"compose-actions"_s));
    EXPECT_EQ(find(u"compose-generate"_s)->text(), u"Soạn bằng AI"_s);
}

TEST_F(SmartCompose, AnIncompleteConfigurationShowsTheNoticeThatOpensTheConfigurationAndBackGoesToTheAssistant)
{
    AIConfig config = endpoint(u"/p/v1"_s);
    config.model.clear();
    open(config);
    EXPECT_TRUE(shows(u"compose-config-notice"_s));
    find(u"compose-config-open"_s)->click();
    EXPECT_EQ(router_->location(), u"/ai/config"_s);
    router_->pop();
    EXPECT_EQ(router_->location(), u"/ai/compose"_s);
    screen_->findChild<VanuAppBar*>()->backButton()->click();
    EXPECT_EQ(router_->location(), u"/ai"_s);
}

TEST_F(SmartCompose, FollowsALiveThemeSwitch)
{
    env_.setThemeMode(ThemeMode::light);
    open(endpoint(u"/p/v1"_s));
    const auto pageColour = [&] {
        QCoreApplication::processEvents();
        const QImage shot = window_->grab().toImage();
        // Below the content, where only the page shows.
        return shot.pixelColor(int(shot.width() / 2), int(shot.height() - 8 * shot.devicePixelRatio()));
    };
    EXPECT_EQ(pageColour(), AppColors::background(WidgetTheme::of(screen_)));
    const QColor light = pageColour();
    env_.setThemeMode(ThemeMode::dark);
    EXPECT_TRUE(WidgetTheme::isDark(screen_));
    EXPECT_NE(pageColour(), light);
    EXPECT_EQ(pageColour(), AppColors::background(WidgetTheme::of(screen_)));
}

class SmartComposeLooks : public SmartCompose, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(SmartComposeLooks, EveryPhaseIsDrawnInTheTheme)
{
    const ThemeMode mode = GetParam();
    env_.setThemeMode(mode);
    server_.onEach("/p/v1/chat/completions",
        {test::streamedAnswer({"Tiêu đề: Xin nghỉ phép thứ Sáu\\n\\nKính gửi anh Minh,\\n\\nEm xin phép nghỉ "
                               "thứ Sáu này vì việc gia đình. Công việc em đã bàn giao cho anh Tuấn.\\n\\nTrân trọng,\\n[Tên]"}),
         test::FaultReply::body(500, R"({"error":{"message":"quá tải"}})", "application/json"),
         test::streamedAnswer({"Kính gửi ", "anh Minh,"}, true)});
    AIConfig config = endpoint(u"/p/v1"_s);
    config.model.clear(); // the notice shows, the request goes out all the same
    open(config, QSize(820, 1100));
    EXPECT_TRUE(shoot(u"idle"_s, mode));
    type(u"xin nghỉ phép thứ Sáu vì việc gia đình, đã bàn giao cho anh Tuấn"_s);
    screen_->recipientField()->setText(u"anh Minh"_s);
    generateAndWait();
    ASSERT_EQ(screen_->phase(), Phase::done);
    EXPECT_TRUE(shoot(u"done"_s, mode));
    generateAndWait();
    ASSERT_EQ(screen_->phase(), Phase::failed);
    EXPECT_TRUE(shoot(u"failed"_s, mode));
    find(u"compose-generate"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !screen_->resultField()->toPlainText().isEmpty(); }, 10s));
    EXPECT_TRUE(shoot(u"generating"_s, mode));
    screen_->stop();
    EXPECT_TRUE(shoot(u"stopped"_s, mode));
    find(u"compose-send"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shoot(u"picker"_s, mode));
    // Narrow: the chips wrap.
    window_->findChild<DraggableSheet*>()->dismiss();
    window_->resize(380, 900);
    screen_->setGeometry(window_->rect());
    EXPECT_TRUE(shoot(u"narrow"_s, mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, SmartComposeLooks, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
