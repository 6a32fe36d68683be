#pragma once

#include "core/ai/direct_ai_client.h"
#include "features/chat_media/media_ai_consent_store.h"
#include "host/services/settings_preferences.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace zv::test {

// The language-model client as the tests drive it: every request is recorded and answered by a stream the test
// pushes chunks into, finishes or fails.
class ScriptedAiClient final : public DirectAIClient
{
public:
    AiTextStreamPtr chatStream(const AIConfig& config, const std::vector<DirectAIMessage>& messages) override
    {
        configs.push_back(config);
        requests.push_back(messages);
        auto stream = std::make_shared<AiTextStream>();
        streams.push_back(stream);
        return stream;
    }

    AiTextStreamPtr last() const { return streams.empty() ? nullptr : streams.back(); }

    std::vector<AIConfig> configs;
    std::vector<std::vector<DirectAIMessage>> requests;
    std::vector<AiTextStreamPtr> streams;
};

// The signed-in user's configuration, as the AI provider layer would load it.
class FixedAiConfigs final : public AIConfigService
{
public:
    QCoro::Task<AIConfig> loadConfig(std::optional<QString>) override
    {
        ++loads;
        AIConfig loaded = config; // a copy: a returned member would be moved out
        co_return loaded;
    }
    QCoro::Task<void> saveConfig(AIConfig, std::optional<QString>) override { co_return; }
    AIConfig config;
    int loads = 0;
};

// A consent store over a real preferences file of its own, for a user the test switches.
struct ConsentFixture
{
    QTemporaryDir folder;
    QString iniPath = folder.filePath(QStringLiteral("preferences.ini"));
    std::optional<QString> user = QStringLiteral("@me:hs.example");

    std::unique_ptr<MediaAiConsentStore> makeStore()
    {
        return std::make_unique<MediaAiConsentStore>(std::make_shared<host::SettingsPreferences>(iniPath),
                                                     [this] { return user; });
    }
};

} // namespace zv::test

#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace zv::test {

// The first visible widget of that type and object name anywhere in the application, once it shows up.
template <class W = QWidget>
W* waitForWidget(const QString& objectName, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    W* found = nullptr;
    waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const auto candidates = top->findChildren<W*>(objectName);
            for (W* candidate : candidates) {
                if (candidate->isVisible()) {
                    found = candidate;
                    return true;
                }
            }
            if (auto* self = qobject_cast<W*>(top); self && self->objectName() == objectName && self->isVisible()) {
                found = self;
                return true;
            }
        }
        return false;
    }, limit);
    return found;
}

// Clicks the visible button of that object name; false when none shows up.
inline bool clickButton(const QString& objectName)
{
    auto* button = waitForWidget<QAbstractButton>(objectName);
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace zv::test
