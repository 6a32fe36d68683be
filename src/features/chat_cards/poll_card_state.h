#pragma once

#include "core/matrix/matrix_poll.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// What the poll card holds and decides, apart from drawing: the user's choice in the card (sent or not), the
// sending and show-all flags, and what a tap, the vote button, the bars and the header show. The card learns
// of votes and closes only through a new poll object, which resets the choice to the recorded one.
class PollCardState
{
public:
    static constexpr int kCollapsedOptions = 4;

    // What a tap or a press asks the card to do.
    struct Outcome
    {
        // A message for 2 s; none when nothing is said.
        std::optional<QString> message;
        // The option ids to send (empty withdraws); none when nothing is sent.
        std::optional<QStringList> send;
    };

    struct VoteButton
    {
        bool shown = false;
        bool enabled = false;
        bool spinner = false;
        // Red: pressing it withdraws the vote.
        bool danger = false;
        QString label;
    };

    enum class EndChip { none, closed, expired };

    // `now` is the local clock expiry is judged by.
    PollCardState(std::shared_ptr<const MatrixPoll> poll, QString userId,
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); });

    // A new poll object (the room service emitted the message again) resets the choice to its recorded one;
    // the same object changes nothing. Whether anything changed.
    bool setPoll(std::shared_ptr<const MatrixPoll> poll);
    bool setUserId(const QString& userId);
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    const MatrixPoll& poll() const { return *poll_; }

    const QStringList& selected() const { return selected_; }
    bool isSending() const { return sending_; }
    bool showsAll() const { return showAll_; }
    void toggleShowAll() { showAll_ = !showAll_; }

    bool isMultipleChoice() const { return poll_->maxSelections >= 2; }
    bool isExpired() const;
    bool hasEnded() const { return poll_->isClosed || isExpired(); }
    EndChip endChip() const;
    bool hasVoted() const;
    QStringList recordedChoice() const;
    bool choiceChanged() const;
    // The signed-in user created the poll and it has not ended: the close button shows.
    bool offersClose() const;
    int totalVotes() const;
    int totalVoters() const;
    // An option's share of all votes, 0 to 1; 0 without votes.
    double shareOf(const PollOption& option) const;
    // The options the card lists and how many it leaves out.
    int shownOptionCount() const;
    int hiddenOptionCount() const;
    QString infoLine() const;
    QString votersLine() const;
    VoteButton voteButton() const;

    // A tap on an option: the single-choice vote at once, or a change of the multiple choice.
    Outcome tapOption(const QString& optionId);
    // The vote button: sends the multiple choice (an empty one withdraws).
    Outcome pressVote();
    // A vote is on its way / came back.
    void setSending(bool sending) { sending_ = sending; }
    static QString voteDoneText(bool withdrawal);
    static QString voteFailedText(const QString& error);

private:
    Outcome submit(bool allowEmpty);

    std::shared_ptr<const MatrixPoll> poll_;
    QString userId_;
    std::function<QDateTime()> now_;
    QStringList selected_;
    bool sending_ = false;
    bool showAll_ = false;
};

} // namespace zv
