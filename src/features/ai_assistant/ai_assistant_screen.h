#pragma once

#include "core/ai/ai_chat_messages.h"
#include "features/ai_assistant/ai_message_list.h"
#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QDialog;
class QLabel;
class QListView;
class QStackedWidget;

namespace zv {

namespace platform::router {
class Router;
}

class AIAssistantComposer;
class AISessionDrawer;
class ThemeChangeWatcher;

// The chat with the AI assistant: the app bar with the provider and model, the set-up banner, the start screen
// with its prompt chips or the conversation (a painted list), the composer, and the conversations drawer. The
// conversation, the stored sessions and the configuration live in their state holders; the screen reads them
// and calls their operations. Its own state is the composer's and which answer is being read aloud.
class AIAssistantScreen : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // The clock the drawer's relative times are read from.
        std::function<QDateTime()> now;
        // Opens the full-size viewer over `context` with an image's bytes; none shows the screen's own.
        std::function<void(QWidget* context, const QByteArray& bytes)> openImage;
    };

    struct PromptChip
    {
        const char* icon;
        const char* label;
        const char* prompt;
    };
    static const PromptChip kPromptChips[4];

    AIAssistantScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                      QWidget* parent = nullptr, Options options = {});
    ~AIAssistantScreen() override;

    // "<m>p trước" under an hour, "<h>h trước" under a day, else "<day>/<month>".
    static QString formatTime(const QDateTime& time, const QDateTime& now);

    QString title() const;
    QString providerChipText() const;
    QString modelText() const;
    bool showsSetupBanner() const;
    bool showsStartScreen() const;
    QString connectionLine() const;

    QListView* messageList() const { return list_; }
    AIMessageListModel* messageModel() const { return model_; }
    AIMessageDelegate* messageDelegate() const { return delegate_; }
    AIAssistantComposer* composer() const { return composer_; }
    AISessionDrawer* drawer() const { return drawer_; }
    QWidget* startScreen() const { return startScreen_; }
    QAbstractButton* historyButton() const { return historyButton_; }
    QAbstractButton* newChatButton() const { return newChatButton_; }
    QAbstractButton* hubButton() const { return hubButton_; }
    QAbstractButton* settingsButton() const { return settingsButton_; }
    QAbstractButton* backButton() const { return backButton_; }
    QAbstractButton* bannerButton() const { return bannerButton_; }

    void openDrawer();
    // Starts or stops reading an answer aloud.
    QCoro::Task<void> toggleSpeakMessage(ChatMessage message);
    const std::optional<QDateTime>& speakingTimestamp() const { return speakingTimestamp_; }
    // The rename dialog of a stored conversation.
    QDialog* showRenameDialog(const QString& sessionId);
    // Asks, then deletes the conversation (and starts a new one when it was the current one).
    QDialog* confirmDeleteSession(const QString& sessionId);
    // Asks, then clears every conversation and starts a new one.
    QDialog* confirmClearAll();
    void showImageDialog(const QString& base64);
    // Runs a row's action as a click on it does.
    void triggerAction(int row, AIMessageAction action, int image = -1);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildAppBar();
    QWidget* buildSetupBanner();
    QWidget* buildStartScreen();
    void applyTheme();
    void refresh();
    void elideBar();
    void refreshSessions();
    void showSaveError();
    void scrollToBottom();
    void goBack();
    void notify(const QString& text, int durationMs);
    void deleteSession(const QString& id);
    void clearAllSessions();
    QDialog* confirm(const QString& title, std::function<void()> yes);
    QDateTime now() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    Options options_;
    std::optional<QDateTime> speakingTimestamp_;
    quint64 speakGeneration_ = 0;

    QWidget* appBar_ = nullptr;
    QAbstractButton* backButton_ = nullptr;
    QLabel* barBadge_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* providerChip_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QToolButton* historyButton_ = nullptr;
    QToolButton* newChatButton_ = nullptr;
    QToolButton* hubButton_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QAbstractButton* bannerButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* startScreen_ = nullptr;
    QLabel* startBadge_ = nullptr;
    QLabel* startHeading_ = nullptr;
    QLabel* startConnection_ = nullptr;
    QLabel* startSuggestions_ = nullptr;
    QList<QAbstractButton*> promptChips_;
    QListView* list_ = nullptr;
    AIMessageListModel* model_ = nullptr;
    AIMessageDelegate* delegate_ = nullptr;
    AIAssistantComposer* composer_ = nullptr;
    AISessionDrawer* drawer_ = nullptr;
    ThemeChangeWatcher* themeWatcher_ = nullptr;
    QString title_;
    QString modelId_;
    bool theming_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
