#include "features/chat_cards/message_send_state.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

QString MessageSendState::retryFailedText()
{
    return u"Gửi thất bại. Tin nhắn vẫn được giữ lại."_s;
}

MessageSendState::Face MessageSendState::faceOf(MessageStatus status, bool seen, bool retrying, bool hasRetryAction)
{
    if (status == MessageStatus::sending || retrying)
        return {Mark::spinner, u"Đang gửi"_s, false};
    if (status == MessageStatus::error)
        return {Mark::failed, u"Gửi thất bại"_s, hasRetryAction};
    if (seen)
        return {Mark::seen, u"Đã xem"_s, false};
    return {Mark::sent, u"Gửi thành công tới máy chủ"_s, false};
}

MessageSendState::MessageSendState(MessageStatus status, bool seen,
    std::optional<RoomSends::RetryAction> retryAction, QObject* parent)
    : QObject(parent)
    , status_(status)
    , seen_(seen)
    , retryAction_(std::move(retryAction))
{
}

void MessageSendState::setStatus(MessageStatus status)
{
    if (status_ == status)
        return;
    status_ = status;
    emit changed();
}

void MessageSendState::setSeen(bool seen)
{
    if (seen_ == seen)
        return;
    seen_ = seen;
    emit changed();
}

void MessageSendState::setRetryAction(std::optional<RoomSends::RetryAction> retryAction)
{
    retryAction_ = std::move(retryAction);
    emit changed();
}

MessageSendState::Face MessageSendState::face() const
{
    return faceOf(status_, seen_, retrying_, retryAction_.has_value());
}

void MessageSendState::retry()
{
    if (retrying_ || !retryAction_)
        return;
    retrying_ = true;
    emit changed();
    runRetry(*retryAction_);
}

QCoro::Task<void> MessageSendState::runRetry(RoomSends::RetryAction action)
{
    QPointer<MessageSendState> self(this);
    bool failed = false;
    try {
        const std::optional<QString> eventId = co_await action();
        // A send that gives no event id did not reach the room.
        failed = !eventId.has_value();
    } catch (const std::exception&) {
        failed = true;
    }
    // A mark that left the screen meanwhile drops the outcome.
    if (!self)
        co_return;
    if (failed)
        emit retryFailed(retryFailedText());
    retrying_ = false;
    emit changed();
}

} // namespace zv
