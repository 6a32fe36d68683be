#pragma once

#include "features/ai_config/ai_config_form.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/draggable_sheet.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zv {

namespace platform::router {
class Router;
}

class AIResponseStyleSection;
class BusySpinner;
class GlyphButton;
class VanuAppBar;

// The signed-in user's AI configuration in eight sections: the primary provider, its key, base URL and model with
// a connection test; the fallback providers; the media adapters, image model and voice; the persona, system
// prompt and answer style; the temperature. Every edit stays on the screen until the user saves; leaving it any
// other way drops the edits. A save goes through the configuration holder and, on its own route, returns to the
// screen that opened it; embedded in the settings dashboard it stays on the page.
//
// Keys are never sent in the clear: a base URL "http://" to another machine, primary or backup, is marked under
// its field and neither saved nor tested until it is changed; the built-in provider always runs at the built-in
// address, which is not editable, so the built-in key never reaches another host.
//
// Opened before the configuration has loaded, the screen waits for the holder's first load (failed or not)
// behind a progress indicator. Results that arrive after the screen closed change nothing. Closing stops a voice
// preview that plays.
class AIConfigScreen : public QWidget
{
    Q_OBJECT

public:
    AIConfigScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                   bool embedded = false, QWidget* parent = nullptr);
    ~AIConfigScreen() override;

    bool isLoading() const { return isLoading_; }
    bool isTesting() const { return isTesting_; }
    bool isPreviewingVoice() const { return isPreviewingVoice_; }
    const std::optional<QString>& testResult() const { return testResult_; }
    bool testSuccess() const { return testSuccess_; }
    bool isEmbedded() const { return embedded_; }
    // The values on screen, as a save would compose them.
    AIConfigForm form() const;
    // The backup sheet while it is open.
    DraggableSheet* backupSheet() const { return sheet_.data(); }
    AIResponseStyleSection* styleSection() const { return styleSection_; }

    // The actions of the screen's buttons.
    QCoro::Task<void> saveConfig();
    QCoro::Task<void> testConnection();
    QCoro::Task<void> previewVoice();
    // Opens the backup sheet: to add an entry, or to edit the entry at `index`.
    DraggableSheet* showAddBackupDialog(std::optional<int> index = std::nullopt);

private:
    void build();
    void buildProviderSections(QVBoxLayout* column);
    void buildFallbackSection(QVBoxLayout* column);
    void buildMediaSection(QVBoxLayout* column);
    void buildPersonaSection(QVBoxLayout* column);
    void buildTemperatureSection(QVBoxLayout* column);
    // One block of the media panel: its icon tile, title and description with `trailing` at the end of the
    // title row; the column below for its controls.
    QVBoxLayout* buildMediaBlock(QVBoxLayout* panel, const QString& icon, const QString& title,
                                 const QString& description, QWidget* trailing = nullptr);
    // A row of model chips that fill `field`, followed by the field under its label.
    QWidget* buildModelChoices(const QStringList& chips, QLineEdit* field, const QString& label, QWidget* parent);

    void applyTheme();
    void populateFrom(const AIConfig& config);
    void populateFrom(const AIConfigForm& form);
    QCoro::Task<void> waitForLoad();
    void showSignedInUser();
    void onProviderChanged(AIProvider provider);
    void onPersonaChanged(const QString& id, const QString& prompt);

    // Shows the state on the controls that follow it.
    void showProvider();
    void showModelChips();
    void showTestState();
    void showBaseUrlCheck();
    void showBackups();
    void showMedia();
    void showPersonas();
    void showTemperature();

    // Whether an address would receive a key in the clear: the primary's, and with `withBackups` every backup's;
    // the first such field is brought into view.
    bool refuseUnsafeUrls(bool withBackups);
    void showSnack(const QString& text, bool failure);
    void goBack();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    bool embedded_ = false;

    // What the screen holds besides the texts of its fields.
    AIConfigForm state_;
    bool obscureApiKey_ = true;
    bool isLoading_ = false;
    bool isTesting_ = false;
    std::optional<QString> testResult_;
    bool testSuccess_ = false;
    bool isPreviewingVoice_ = false;
    // Which preview is playing: an earlier one that ends late leaves a newer one's mark alone.
    quint64 previewRun_ = 0;

    VanuAppBar* appBar_ = nullptr;
    GlyphButton* saveIcon_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;

    QComboBox* providerCombo_ = nullptr;
    QLabel* defaultBadge_ = nullptr;
    QFrame* builtInKeyBox_ = nullptr;
    QWidget* keyBlock_ = nullptr;
    QLineEdit* apiKeyField_ = nullptr;
    QAction* obscureAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QLabel* keyPageLine_ = nullptr;
    QLineEdit* baseUrlField_ = nullptr;
    QAction* resetBaseUrlAction_ = nullptr;
    QLabel* baseUrlError_ = nullptr;
    QWidget* modelChips_ = nullptr;
    std::vector<QPushButton*> modelChipButtons_;
    QLineEdit* modelField_ = nullptr;
    QPushButton* testButton_ = nullptr;
    BusySpinner* testSpinner_ = nullptr;
    QFrame* testPanel_ = nullptr;
    QLabel* testIcon_ = nullptr;
    QLabel* testText_ = nullptr;

    QAbstractButton* autoFallbackSwitch_ = nullptr;
    QWidget* backupList_ = nullptr;
    QPointer<DraggableSheet> sheet_;

    QAbstractButton* visionSwitch_ = nullptr;
    QWidget* visionChoices_ = nullptr;
    QLineEdit* visionModelField_ = nullptr;
    QAbstractButton* audioSwitch_ = nullptr;
    QWidget* audioChoices_ = nullptr;
    QLineEdit* audioModelField_ = nullptr;
    QLineEdit* imageModelField_ = nullptr;
    std::vector<std::pair<QPushButton*, QLineEdit*>> mediaChips_;
    QPushButton* systemEngine_ = nullptr;
    QPushButton* aiEngine_ = nullptr;
    QWidget* voiceChoices_ = nullptr;
    std::vector<std::pair<QPushButton*, QString>> voiceChips_;
    QLineEdit* ttsModelField_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    BusySpinner* previewSpinner_ = nullptr;

    std::vector<std::pair<QToolButton*, QString>> personaCards_;
    QPlainTextEdit* systemPromptField_ = nullptr;
    AIResponseStyleSection* styleSection_ = nullptr;
    QLabel* temperatureHeader_ = nullptr;
    QSlider* temperatureSlider_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
