#pragma once

#include "features/updates/app_update_prompt_texts.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zv {

class AppUpdateService;
class MandatoryUpdateDialog;
class OptionalUpdateCard;

// Wraps a page and shows the update prompt above it: the blocking dialog of a mandatory update, or the card of
// an optional one that was not put off. Nothing is shown during a call. It starts the update service's
// schedule once its first frame has been drawn.
class AppUpdatePromptOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideWindow = 640;
    static constexpr int kMaxCardWidth = 400;

    // `callInProgress` holds true while a call runs (the call manager is not idle and the Matrix service has a
    // client); null when there are no calls.
    AppUpdatePromptOverlay(QWidget* child, AppUpdateService& service,
                           const platform::state::StateHolder<bool>* callInProgress = nullptr, QWidget* parent = nullptr);

    // The language of the text catalogue; none gives the Vietnamese texts.
    void setLanguage(const std::optional<QString>& languageCode);

    QWidget* child() const { return child_; }
    // The prompt shown now, or null.
    MandatoryUpdateDialog* mandatoryDialog() const;
    OptionalUpdateCard* optionalCard() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void layoutPrompt();
    void showMandatory();
    void showOptional();
    void hidePrompts();
    void firstFrameDrawn();

    QWidget* child_;
    AppUpdateService& service_;
    QPointer<const platform::state::StateHolder<bool>> callInProgress_;
    std::optional<QString> language_;
    MandatoryUpdateDialog* mandatory_ = nullptr;
    OptionalUpdateCard* optional_ = nullptr;
    std::optional<qint64> lastBuild_;
    bool firstFrameSeen_ = false;
};

} // namespace zv
