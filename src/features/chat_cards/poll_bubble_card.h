#pragma once

#include "core/media_saver/snack_bar_host.h"
#include "core/theme/app_theme.h"
#include "features/chat_cards/poll_card_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zv {

class ThemeChangeWatcher;

// What the poll card sends through the room service: the user's choice of a poll (an empty list withdraws the
// vote) and its closing. Both are awaited; a failure throws.
struct PollCardActions
{
    std::function<QCoro::Task<void>(QStringList optionIds)> vote;
    std::function<QCoro::Task<void>()> close;
};

// The card a conversation shows for a poll message: question, options with counts and bars, totals and state.
// A tap votes (single choice) or changes the choice (multiple choice, sent by the vote button); the voters line
// opens the voters dialog; the poll's sender may close it. Votes and closes come back only as a new poll
// object (setPoll). Texts of other users are shown as plain text.
class PollBubbleCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 300;

    PollBubbleCard(std::shared_ptr<const MatrixPoll> poll, QString userId, PollCardActions actions,
        QWidget* parent = nullptr);

    void setPoll(std::shared_ptr<const MatrixPoll> poll);
    void setUserId(const QString& userId);
    // Draws in this theme instead of the application's (a card painted into a row of another theme).
    void setTheme(const AppThemeData& theme);
    // Where the card's messages go; none shows nothing.
    void setMessenger(SnackBarHost* messenger) { messenger_ = messenger; }
    // The window its dialogs open over when the card itself is drawn elsewhere (a painted conversation row).
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }
    void setClock(std::function<QDateTime()> now);

    const PollCardState& state() const { return *state_; }
    // Taps an option as the user does.
    void tapOption(const QString& optionId);
    void pressVote();
    void toggleShowAll();
    // Opens the voters dialog / the close confirmation (non-modal in tests: the caller reads and closes them).
    QWidget* openVotersDialog();
    QWidget* openCloseConfirmation();
    QPushButton* voteButton() const { return vote_; }
    QPushButton* toggleButton() const { return toggle_; }
    QToolButton* closeButton() const { return close_; }

signals:
    // What the card shows changed (its height may have too).
    void changed();

private:
    QWidget* dialogWindow() const;
    void refresh();
    void notify(const QString& text, SnackBar::Style style, int ms);
    QCoro::Task<void> send(QStringList ids);
    QCoro::Task<void> closePoll();

    std::unique_ptr<PollCardState> state_;
    PollCardActions actions_;
    QPointer<SnackBarHost> messenger_;
    QPointer<QWidget> dialogParent_;
    QVBoxLayout* column_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* endChip_ = nullptr;
    QLabel* anonymousChip_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* question_ = nullptr;
    QLabel* info_ = nullptr;
    QPushButton* voters_ = nullptr;
    QWidget* options_ = nullptr;
    QLabel* hidden_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QPushButton* vote_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
};

} // namespace zv
