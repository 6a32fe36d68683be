#include "features/chat_cards/poll_card_state.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

PollCardState::PollCardState(std::shared_ptr<const MatrixPoll> poll, QString userId, std::function<QDateTime()> now)
    : poll_(std::move(poll))
    , userId_(std::move(userId))
    , now_(std::move(now))
{
    selected_ = recordedChoice();
}

bool PollCardState::setPoll(std::shared_ptr<const MatrixPoll> poll)
{
    if (!poll || poll == poll_)
        return false;
    poll_ = std::move(poll);
    selected_ = recordedChoice();
    return true;
}

bool PollCardState::setUserId(const QString& userId)
{
    if (userId == userId_)
        return false;
    userId_ = userId;
    selected_ = recordedChoice();
    return true;
}

bool PollCardState::isExpired() const
{
    return poll_->endsAt && now_() > *poll_->endsAt;
}

PollCardState::EndChip PollCardState::endChip() const
{
    if (poll_->isClosed)
        return EndChip::closed;
    return isExpired() ? EndChip::expired : EndChip::none;
}

QStringList PollCardState::recordedChoice() const
{
    if (userId_.isEmpty())
        return {};
    return poll_->getUserSelectedOptionIds(userId_);
}

bool PollCardState::hasVoted() const
{
    return !recordedChoice().isEmpty();
}

bool PollCardState::choiceChanged() const
{
    const QStringList recorded = recordedChoice();
    return QSet<QString>(selected_.begin(), selected_.end()) != QSet<QString>(recorded.begin(), recorded.end());
}

bool PollCardState::offersClose() const
{
    return !userId_.isEmpty() && userId_ == poll_->creatorId && !hasEnded();
}

int PollCardState::totalVotes() const
{
    return poll_->totalVotes();
}

int PollCardState::totalVoters() const
{
    return poll_->totalVoters();
}

double PollCardState::shareOf(const PollOption& option) const
{
    const int total = totalVotes();
    if (total < 1)
        return 0;
    return std::clamp(double(option.voterIds.size()) / total, 0.0, 1.0);
}

int PollCardState::shownOptionCount() const
{
    const int count = int(poll_->options.size());
    return showAll_ ? count : std::min(count, kCollapsedOptions);
}

int PollCardState::hiddenOptionCount() const
{
    return int(poll_->options.size()) - shownOptionCount();
}

QString PollCardState::infoLine() const
{
    const QString choice = isMultipleChoice() ? u"Chọn nhiều phương án"_s : u"Chọn 1 phương án"_s;
    if (!poll_->endsAt)
        return choice;
    return u"Kết thúc lúc "_s + poll_->endsAt->toLocalTime().toString(u"HH:mm dd/MM/yyyy"_s) + u" • "_s + choice;
}

QString PollCardState::votersLine() const
{
    return QString::number(totalVoters())
        + (poll_->isAnonymous ? u" người tham gia (Ẩn danh)"_s : u" người bình chọn"_s);
}

PollCardState::VoteButton PollCardState::voteButton() const
{
    VoteButton button;
    if (!isMultipleChoice())
        return button;
    button.shown = true;
    const bool voted = hasVoted();
    const bool changed = choiceChanged();
    button.enabled = !sending_ && !hasEnded() && ((!voted && !selected_.isEmpty()) || (voted && changed));
    if (sending_) {
        button.spinner = true;
        return button;
    }
    if (!voted) {
        button.label = u"Xác nhận bình chọn"_s;
    } else if (selected_.isEmpty()) {
        button.label = u"Hủy bình chọn"_s;
        button.danger = true;
    } else {
        button.label = changed ? u"Đổi bình chọn"_s : u"Đã bình chọn"_s;
    }
    return button;
}

PollCardState::Outcome PollCardState::tapOption(const QString& optionId)
{
    if (hasEnded()) {
        return {poll_->isClosed ? u"Cuộc bình chọn đã kết thúc, không thể thay đổi phiếu bầu."_s
                                : u"Cuộc bình chọn đã hết hạn, không thể thay đổi phiếu bầu."_s,
            std::nullopt};
    }
    if (sending_)
        return {};
    if (!isMultipleChoice()) {
        if (selected_.size() == 1 && selected_.first() == optionId) {
            selected_.clear();
            return submit(true);
        }
        selected_ = QStringList{optionId};
        return submit(false);
    }
    if (selected_.contains(optionId)) {
        selected_.removeAll(optionId);
    } else if (selected_.size() < poll_->maxSelections) {
        selected_ << optionId;
    } else {
        return {u"Bạn chỉ được chọn tối đa "_s + QString::number(poll_->maxSelections) + u" phương án"_s,
            std::nullopt};
    }
    return {};
}

PollCardState::Outcome PollCardState::pressVote()
{
    if (!voteButton().enabled)
        return {};
    return submit(true);
}

PollCardState::Outcome PollCardState::submit(bool allowEmpty)
{
    if (sending_ || (selected_.isEmpty() && !allowEmpty) || userId_.isEmpty())
        return {};
    sending_ = true;
    return {std::nullopt, selected_};
}

QString PollCardState::voteDoneText(bool withdrawal)
{
    return withdrawal ? u"Đã hủy bình chọn của bạn."_s : u"Đã cập nhật bình chọn của bạn thành công!"_s;
}

QString PollCardState::voteFailedText(const QString& error)
{
    return u"Không thể gửi bình chọn: "_s + error;
}

} // namespace zv
