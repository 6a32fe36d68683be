#pragma once

#include "core/ai/ai_response_style.h"
#include "core/ai/ai_text_stream.h"
#include "features/ai_compose/ai_compose_prompt.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace zv {

namespace platform::router {
class Router;
}

class BusySpinner;
class EncryptedDraftStore;
class ThemeChangeWatcher;
class VanuAppBar;

// The AI writer: the user picks a kind of text, a tone and a length (both default to the answer style of the AI
// configuration), names a recipient if any and types the main points; the language model's answer streams into
// an editable result, which can be stopped, copied, written again, or handed over to a chat room. The hand-over
// sends nothing: the text joins the room's encrypted composer draft and the room opens for the user to review it.
//
// Follows the signed-in user's AI configuration and waits for it to load before asking. At most one answer
// streams at a time; a new one cancels the previous first. Leaving the screen cancels the answer; nothing that
// arrives afterwards touches it. Main thread only.
class SmartComposeScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxContentWidth = 760;

    enum class Phase { idle, generating, done, failed };

    // `drafts`: where the hand-over writes (none: the process's draft store).
    SmartComposeScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                       QWidget* parent = nullptr, EncryptedDraftStore* drafts = nullptr);
    ~SmartComposeScreen() override;

    Phase phase() const { return phase_; }
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<QString>& fallbackNotice() const { return fallback_; }
    bool isStopped() const { return stopped_; }
    ComposeKind kind() const { return kind_; }
    // The tone and length the next request asks for: the chosen ones, else the configuration's.
    AITone effectiveTone() const;
    AILength effectiveLength() const;

    QLineEdit* recipientField() const { return recipient_; }
    QPlainTextEdit* briefField() const { return brief_; }
    QPlainTextEdit* resultField() const { return result_; }

    // The actions of the screen's buttons.
    QCoro::Task<void> generate();
    void stop();
    void copy();
    QCoro::Task<void> sendToRoom();

    void chooseKind(ComposeKind kind);
    void chooseTone(AITone tone);
    void chooseLength(AILength length);

private:
    void build();
    QWidget* buildChipRow(const QString& label, const std::vector<std::pair<QString, QString>>& chips,
                          std::vector<QPushButton*>& made, const std::function<void(int)>& onChoose);
    void refresh();
    void applyTheme();
    void goBack();
    EncryptedDraftStore& draftStore() const;
    void showSnack(const QString& text);
    AIResponseStyle configStyle() const;
    // Ends listening to the running answer, if any.
    void cancelStream();
    void onChunk(const QString& piece);
    void onFailed(std::exception_ptr error);
    void onCompleted();
    void setResultText(const QString& text);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    EncryptedDraftStore* drafts_ = nullptr;

    ComposeKind kind_ = ComposeKind::email;
    std::optional<AITone> chosenTone_;
    std::optional<AILength> chosenLength_;
    Phase phase_ = Phase::idle;
    std::optional<QString> error_;
    std::optional<QString> fallback_;
    bool stopped_ = false;
    AiTextStreamPtr stream_;
    QString buffer_;
    // Set while the screen itself writes the result, so that only the user's edits count as edits.
    bool writingResult_ = false;
    bool theming_ = false;

    VanuAppBar* appBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QFrame* configNotice_ = nullptr;
    QLabel* configNoticeIcon_ = nullptr;
    QLabel* configNoticeText_ = nullptr;
    QPushButton* configButton_ = nullptr;
    std::vector<QLabel*> sectionLabels_;
    std::vector<QPushButton*> kindChips_;
    std::vector<QPushButton*> toneChips_;
    std::vector<QPushButton*> lengthChips_;
    QLineEdit* recipient_ = nullptr;
    QPlainTextEdit* brief_ = nullptr;
    QLabel* briefError_ = nullptr;
    QPushButton* generateButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QLabel* fallbackLabel_ = nullptr;
    QFrame* errorBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QWidget* resultSection_ = nullptr;
    QLabel* resultTitle_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QLabel* stoppedLabel_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
    QLabel* resultNote_ = nullptr;
    QWidget* actions_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QLabel* sendNote_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
    std::vector<platform::state::Subscription> follows_;
};

} // namespace zv
