#pragma once

// The assistant as the application opens it: the route "/ai" of the real route table through the application's
// router, the screens the application registers, the real preferences file holding the user's configuration
// and sessions, the real language-model client (against the fault server or the local model), the theme
// controller dressing the window, and a file picker that stands in for the person picking.
#include "app/ai_assistant_screens.h"
#include "app/app_router.h"
#include "app/screen_registry.h"
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_sessions.h"
#include "core/ai/message_speech_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/ai_assistant/ai_assistant_composer.h"
#include "features/ai_assistant/ai_assistant_screen.h"
#include "features/ai_assistant/ai_session_drawer.h"
#include "host/services/registrations.h"
#include "platform/router/router.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/app_test_support.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/support/build_paths.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zv::test {

// The system file chooser stands in for a person: the test says what is picked and sees what was asked.
class PickingPerson : public platform::FilePickerService
{
public:
    std::function<QList<platform::PickedFile>(const platform::FilePickRequest&)> answer;
    QList<platform::FilePickRequest> requests;

    void pickFiles(const platform::FilePickRequest& request,
                   std::function<void(QList<platform::PickedFile>)> done) override
    {
        requests.append(request);
        done(answer ? answer(request) : QList<platform::PickedFile>{});
    }
};

class AssistantFixture : public ConfiguredEndpointTest
{
protected:
    void SetUp() override
    {
        ConfiguredEndpointTest::SetUp();
        AppAssets::setBaseDir(inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        registry_.registrarFor(platform::names::filePicker).provide(picker_);
        platform::setRegistry(&registry_);
        AISessionService::setInstance(std::make_shared<AISessionService>(
            [this] { return platform::prefs::Preferences(sessionPreferences_); }, [] { return clock(); }));
        providers_ = std::make_unique<platform::state::ProviderContainer>();
        providers_->overrideWith(currentUserIdProvider, [this](platform::state::Ref&) { return signedIn_; });
        providers_->overrideWith(aiConfigProvider, [this](platform::state::Ref& ref) {
            return std::make_unique<AIConfigNotifier>(ref.watch(currentUserIdProvider), &configs_);
        });
        providers_->overrideWith(directAiClientProvider,
                                 [this](platform::state::Ref&) -> DirectAIClient* { return client_.get(); });
        providers_->overrideWith(chatMessagesProvider, [](platform::state::Ref& ref) {
            ref.watch(currentUserIdProvider);
            return std::make_unique<ChatMessagesNotifier>(ref.element().container(), [] { return clock(); });
        });
        theme_ = std::make_unique<ThemeController>(*providers_);
        registerAiAssistantScreens(screens_, [] { return clock(); });
        session_.set(MatrixServiceState::syncing, true);
    }

    void TearDown() override
    {
        window_.reset();
        router_.reset();
        theme_.reset();
        providers_.reset();
        AISessionService::setInstance(nullptr);
        MessageSpeechService::setInstance(nullptr);
        platform::setRegistry(nullptr);
    }

    // The one clock of the conversation, the stored sessions and the screen: a fixed morning that moves on with
    // the test's own time, so that what each step stamps stays in order.
    static QDateTime clock()
    {
        static const QElapsedTimer started = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return QDateTime(QDate(2026, 3, 6), QTime(9, 30)).addMSecs(started.elapsed());
    }

    // Stores the configuration, then opens "/ai" the way the router shows it, in a window of that size.
    AIAssistantScreen& open(const AIConfig& config, QSize size = QSize(900, 760))
    {
        storeConfig(config);
        router_ = std::make_unique<AppRouter>(AppRouter::Dependencies{
            .providers = *providers_,
            .screens = screens_,
            .session = session_,
            .signOns = signOns_,
            .defaultHomeserverUrl = QStringLiteral("https://matrix.home.example"),
        });
        runTask(providers_->read(aiConfigProvider).loaded());
        platform::router::Router& router = router_->router();
        router.go(QStringLiteral("/ai"));
        EXPECT_EQ(router.location(), QStringLiteral("/ai"));
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        const platform::router::RouteState& state = router.state();
        QWidget* page = router.pageBuilder(state)(state);
        page->setParent(window_.get());
        page->setGeometry(window_->rect());
        window_->show();
        screen_ = qobject_cast<AIAssistantScreen*>(page);
        EXPECT_NE(screen_, nullptr) << page->objectName().toStdString();
        settle();
        return *screen_;
    }

    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    void setTheme(ThemeMode mode)
    {
        providers_->read(themeModeProvider).setThemeMode(mode);
        settle();
    }

    bool shoot(const QString& name)
    {
        settle();
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        return window_->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }

    ChatMessagesNotifier& chat() { return providers_->read(chatMessagesProvider); }
    AISessionsNotifier& sessions() { return providers_->read(aiSessionsProvider); }
    std::optional<QString> currentSession() { return providers_->read(currentSessionIdProvider).value(); }
    AIAssistantComposer& composer() { return *screen_->composer(); }

    QString snackText() const
    {
        SnackBarOverlay* snack = SnackBarOverlay::current(screen_);
        return snack ? snack->text() : QString();
    }

    int snackDuration() const
    {
        SnackBarOverlay* snack = SnackBarOverlay::current(screen_);
        return snack ? snack->duration() : 0;
    }

    template <typename T>
    T* find(const QString& name) const
    {
        return window_->findChild<T*>(name);
    }

    // Clicks a widget found by its object name inside the window.
    void click(const QString& name)
    {
        auto* widget = find<QAbstractButton>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        widget->click();
        settle();
    }

    // The row's part of the painted list, as a click reaches it.
    void clickRow(int row, AIMessageAction action)
    {
        QListView* list = screen_->messageList();
        const QModelIndex index = screen_->messageModel()->index(row);
        list->scrollTo(index);
        settle();
        const QRect rect = list->visualRect(index);
        const AIMessageGeometry g = screen_->messageDelegate()->geometry(row, rect.width());
        const QRect target = action == AIMessageAction::copyAll ? g.copyAll
                             : action == AIMessageAction::speak ? g.speak
                                                                : g.regenerate;
        ASSERT_FALSE(target.isEmpty()) << "the row has no such action";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.translated(rect.topLeft()).center());
        settle();
    }

    void typeIntoField(const QString& text)
    {
        composer().field()->setPlainText(text);
        settle();
    }

    void pressEnter()
    {
        QTest::keyClick(composer().field(), Qt::Key_Return);
        settle();
    }

    // Waits until the last reply ended.
    bool awaitReplyEnd()
    {
        return waitUntil([&] {
            const auto& list = chat().value();
            return !list.empty() && !list.back().isStreaming && !chat().isGenerating();
        }, std::chrono::seconds(10));
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<PickingPerson> picker_ = std::make_shared<PickingPerson>();
    std::shared_ptr<host::SettingsPreferences> sessionPreferences_ = preferences_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<ThemeController> theme_;
    ScreenRegistry screens_;
    ScriptedSession session_;
    PendingSignOns signOns_;
    std::unique_ptr<AppRouter> router_;
    std::unique_ptr<QWidget> window_;
    AIAssistantScreen* screen_ = nullptr;
    std::optional<QString> signedIn_ = user_;
};

} // namespace zv::test
