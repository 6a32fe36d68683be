#pragma once

// The configuration screen as the signed-in user opens it: the user's configuration store over a real preferences
// file and the real keyring (the keyring's answers can be held back, and its writes refused, to play a slow or
// locked keyring), the language-model client with the fault server as the built-in endpoint, a router whose
// stack the screen may pop, and the theme for screenshots.
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/ai/message_speech_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "features/ai_config/ai_config_screen.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/router/router.h"
#include "platform/services/service_names.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/fault_server.h"
#include "tests/support/held_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QComboBox>
#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zv::test {

// Every request that reached the HTTP layer, before it went out.
class SeenRequests final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        urls.push_back(request.url);
        co_return platform::http::HttpDecision::proceed();
    }
    std::vector<QUrl> urls;
};

// The voice, as the screen hands it a preview: what it was asked to read and with which configuration; a reading
// lasts until the test ends it or the screen stops it.
class RecordingVoice final : public MessageSpeechService
{
public:
    QCoro::Task<MessageSpeechResult> speak(QString text) override
    {
        texts.push_back(text);
        co_return MessageSpeechResult::speakingVietnamese;
    }
    QCoro::Task<MessageSpeechResult> speakWithConfig(AIConfig config, QString text) override
    {
        configs.push_back(config);
        texts.push_back(text);
        QPromise<void> reading;
        reading.start();
        QFuture<void> ended = reading.future();
        readings_.push_back(std::move(reading));
        co_await ended;
        co_return MessageSpeechResult::speakingVietnamese;
    }
    void stop() override
    {
        ++stops;
        finishAll();
    }
    void finishAll()
    {
        auto readings = std::exchange(readings_, {});
        for (QPromise<void>& reading : readings)
            reading.finish();
    }

    std::vector<AIConfig> configs;
    QStringList texts;
    int stops = 0;

private:
    std::vector<QPromise<void>> readings_;
};

class AIConfigScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        keyring_ = std::make_shared<HeldSecureStorage>(
            registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
        configs_ = std::make_unique<StoredAIConfigService>(
            [shared = preferences_] { return platform::prefs::Preferences(shared); }, platform::SecureStore(keyring_));
        http_->addInterceptor(seen_);
        MessageSpeechService::setInstance(voice_);
        env_.container->overrideWith(currentUserIdProvider,
                                     [this](platform::state::Ref&) -> std::optional<QString> { return signedIn_; });
        env_.container->overrideWith(aiConfigProvider, [this](platform::state::Ref& ref) {
            return std::make_unique<AIConfigNotifier>(ref.watch(currentUserIdProvider), configs_.get());
        });
        env_.container->overrideWith(directAiClientProvider,
                                     [this](platform::state::Ref&) -> DirectAIClient* { return client_.get(); });
    }

    void TearDown() override
    {
        window_.reset();
        voice_->finishAll();
        MessageSpeechService::setInstance(nullptr);
        keyring_->hold = false;
        keyring_->release();
        for (const QString& user : {user_, otherUser_})
            runTask(platform::SecureStore(keyring_).remove(StoredAIConfigService::secureKey(user)));
    }

    // Stores `config` as the user's (the test's first user unless another is named), through the store the
    // screen saves with.
    void store(const AIConfig& config, std::optional<QString> user = std::nullopt)
    {
        runTask(configs_->saveConfig(config, user.value_or(user_)));
    }
    // What a fresh load of the store reads back.
    AIConfig stored(std::optional<QString> user = std::nullopt)
    {
        StoredAIConfigService fresh([shared = preferences_] { return platform::prefs::Preferences(shared); },
                                    platform::SecureStore(keyring_));
        return runTask(fresh.loadConfig(user.value_or(user_)));
    }
    // Another account signs in.
    void signIn(const QString& user)
    {
        signedIn_ = user;
        env_.container->invalidate(currentUserIdProvider);
        settle();
    }

    // Opens the screen over "/settings" (so a save has a page to return to), or embedded.
    AIConfigScreen& open(bool embedded = false, QSize size = QSize(900, 1000), bool waitForLoad = true)
    {
        window_.reset();
        router_ = std::make_unique<platform::router::Router>(routerConfig());
        router_->push(QStringLiteral("/ai/config"));
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        screen_ = new AIConfigScreen(*env_.container, router_.get(), embedded, window_.get());
        screen_->setGeometry(window_->rect());
        window_->show();
        settle();
        if (waitForLoad)
            EXPECT_TRUE(waitUntil([this] { return !screen_->isLoading(); }));
        return *screen_;
    }

    // The user's configuration holder as the next screen reads it: dropped, so the next read loads again.
    void reloadHolder() { env_.container->invalidate(aiConfigProvider); }

    template <class T>
    T* child(const QString& name) const
    {
        T* found = screen_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit* field(const QString& name) const { return child<QLineEdit>(name); }
    QPushButton* button(const QString& name) const { return child<QPushButton>(name); }

    void chooseProvider(AIProvider provider)
    {
        auto* combo = child<QComboBox>(QStringLiteral("ai_provider_combo"));
        combo->setCurrentIndex(static_cast<int>(provider));
        emit combo->activated(static_cast<int>(provider));
        settle();
    }

    void type(const QString& name, const QString& text)
    {
        QLineEdit* edit = field(name);
        edit->setText(text);
        settle();
    }

    void click(QAbstractButton* target)
    {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    // The snack bar shown over the window or the screen, empty without one.
    QString snackText() const
    {
        for (const QWidget* page : {static_cast<QWidget*>(window_.get()), static_cast<QWidget*>(screen_.data())}) {
            if (page) {
                if (SnackBarOverlay* overlay = SnackBarOverlay::current(page))
                    return overlay->currentText();
            }
        }
        return {};
    }

    QString location() const { return router_->location(); }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static platform::router::RouterConfig routerConfig()
    {
        platform::router::RouterConfig config;
        for (const QString& path : {QStringLiteral("/settings"), QStringLiteral("/ai"), QStringLiteral("/ai/config")})
            config.routes.push_back({.path = path, .builder = [](const auto&) { return nullptr; }});
        config.initialLocation = QStringLiteral("/settings");
        return config;
    }

    WorkspaceEnvironment env_;
    FaultServer server_;
    ScopedAiDeployment deployment_{server_.url(QStringLiteral("/builtin/v1")).toString()};
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(QStringLiteral("preferences.ini")));
    platform::PlatformRegistry registry_;
    std::shared_ptr<HeldSecureStorage> keyring_;
    std::unique_ptr<StoredAIConfigService> configs_;
    const QString user_ = QStringLiteral("@cfg-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(":hs.test");
    const QString otherUser_ = QStringLiteral("@cfg2-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(":hs.test");
    std::optional<QString> signedIn_ = user_;
    std::shared_ptr<SeenRequests> seen_ = std::make_shared<SeenRequests>();
    std::shared_ptr<platform::http::HttpClient> http_ = std::make_shared<platform::http::HttpClient>();
    std::shared_ptr<HttpDirectAIClient> client_ = std::make_shared<HttpDirectAIClient>(
        http_, HttpDirectAIClient::Timeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                                            std::chrono::milliseconds(1000)});
    std::shared_ptr<RecordingVoice> voice_ = std::make_shared<RecordingVoice>();
    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<QWidget> window_;
    QPointer<AIConfigScreen> screen_;
};

} // namespace zv::test
