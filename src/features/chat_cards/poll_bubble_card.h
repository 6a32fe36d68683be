#pragma once

#include "features/chat_cards/embedded_card.h"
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
class PollBubbleCard : public EmbeddedCard
{
    Q_OBJECT

public:
    static constexpr int kWidth = 300;

    PollBubbleCard(std::shared_ptr<const MatrixPoll> poll, QString userId, PollCardActions actions,
        QWidget* parent = nullptr);

    void setPoll(std::shared_ptr<const MatrixPoll> poll);
    void setUserId(const QString& userId);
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

protected:
    void restyle() override { refresh(); }

private:
    void refresh();
    QCoro::Task<void> send(QStringList ids);
    QCoro::Task<void> closePoll();

    std::unique_ptr<PollCardState> state_;
    PollCardActions actions_;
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
