#include "features/updates/app_update_prompt_overlay.h"

#include "core/updates/app_update_service.h"
#include "features/updates/mandatory_update_dialog.h"
#include "features/updates/optional_update_card.h"

#include <QEvent>
#include <QTimer>

namespace zv {

AppUpdatePromptOverlay::AppUpdatePromptOverlay(QWidget* child, AppUpdateService& service,
                                               const platform::state::StateHolder<bool>* callInProgress, QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , service_(service)
    , callInProgress_(callInProgress)
{
    child_->setParent(this);
    child_->installEventFilter(this);
    connect(&service_, &platform::state::StateHolderBase::changed, this, &AppUpdatePromptOverlay::refresh);
    if (callInProgress)
        connect(callInProgress, &platform::state::StateHolderBase::changed, this, &AppUpdatePromptOverlay::refresh);
    refresh();
}

void AppUpdatePromptOverlay::setLanguage(const std::optional<QString>& languageCode)
{
    language_ = languageCode;
    refresh();
}

MandatoryUpdateDialog* AppUpdatePromptOverlay::mandatoryDialog() const
{
    return mandatory_ && mandatory_->isVisibleTo(this) ? mandatory_ : nullptr;
}

OptionalUpdateCard* AppUpdatePromptOverlay::optionalCard() const
{
    return optional_ && optional_->isVisibleTo(this) ? optional_ : nullptr;
}

void AppUpdatePromptOverlay::refresh()
{
    const AppUpdateState& state = service_.value();
    const std::optional<qint64> build =
        state.latestRelease ? std::optional<qint64>(state.latestRelease->buildCode) : std::nullopt;
    if (build != lastBuild_) {
        lastBuild_ = build;
        if (optional_)
            optional_->setNotesExpanded(false);
    }

    const bool inCall = callInProgress_ && callInProgress_->value();
    if (inCall || !state.latestRelease || !state.shouldShowPrompt(service_.now())) {
        hidePrompts();
        return;
    }
    if (state.isMandatory())
        showMandatory();
    else
        showOptional();
}

void AppUpdatePromptOverlay::showMandatory()
{
    if (optional_)
        optional_->hide();
    if (!mandatory_) {
        mandatory_ = new MandatoryUpdateDialog(this);
        connect(mandatory_, &MandatoryUpdateDialog::applyRequested, this, [this] { service_.applyUpdate(); });
    }
    mandatory_->setContent(service_.value(), AppUpdatePromptTexts::forLanguage(language_));
    // The page stays drawn underneath but takes no input while the dialog is up.
    child_->setEnabled(false);
    layoutPrompt();
    mandatory_->show();
    mandatory_->raise();
    mandatory_->setFocus();
}

void AppUpdatePromptOverlay::showOptional()
{
    if (mandatory_)
        mandatory_->hide();
    child_->setEnabled(true);
    if (!optional_) {
        optional_ = new OptionalUpdateCard(this);
        connect(optional_, &OptionalUpdateCard::applyRequested, this, [this] { service_.applyUpdate(); });
        connect(optional_, &OptionalUpdateCard::snoozeRequested, this, [this] { service_.snoozeCurrentUpdate(); });
    }
    optional_->setContent(service_.value(), AppUpdatePromptTexts::forLanguage(language_));
    optional_->show();
    optional_->raise();
    layoutPrompt();
}

void AppUpdatePromptOverlay::hidePrompts()
{
    if (mandatory_)
        mandatory_->hide();
    if (optional_)
        optional_->hide();
    child_->setEnabled(true);
}

void AppUpdatePromptOverlay::layoutPrompt()
{
    child_->setGeometry(rect());
    if (mandatory_)
        mandatory_->setGeometry(rect());
    if (optional_) {
        int x = 12;
        int y = 8;
        int cardWidth = width() - 24;
        if (width() >= kWideWindow) {
            cardWidth = std::min(kMaxCardWidth, width() - 32);
            x = width() - 16 - cardWidth;
            y = 16;
        }
        cardWidth = std::max(cardWidth, 1);
        optional_->setGeometry(x, y, cardWidth, optional_->heightForWidth(cardWidth));
    }
}

void AppUpdatePromptOverlay::resizeEvent(QResizeEvent*)
{
    layoutPrompt();
}

// The card asks for another size when its notes expand or collapse.
bool AppUpdatePromptOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        layoutPrompt();
    return QWidget::event(event);
}

void AppUpdatePromptOverlay::paintEvent(QPaintEvent*)
{
    firstFrameDrawn();
}

// The page usually covers the overlay, so its paint counts as the overlay's first frame too.
bool AppUpdatePromptOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == child_ && event->type() == QEvent::Paint)
        firstFrameDrawn();
    return QWidget::eventFilter(watched, event);
}

void AppUpdatePromptOverlay::firstFrameDrawn()
{
    if (firstFrameSeen_)
        return;
    firstFrameSeen_ = true;
    // Once the frame is on screen, and only while this overlay still exists.
    QTimer::singleShot(0, this, [this] { service_.startLifecycleMonitoring(); });
}

} // namespace zv
