#include "core/matrix/rooms/room_sends.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_send_support.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/storage/encrypted_draft_store.h"
#include "core/ui_logic/message_link_policy.h"
#include "platform/async/shared_task.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QCoreApplication>
#include <QPointer>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A result completed by hand, once, and awaited by any number of coroutines (each gets its copy, or the
// failure rethrown). A waiter whose frame goes first leaves the queue.
template <class T>
class Completer
{
public:
    bool isCompleted() const { return outcome_->finished(); }

    template <class... V>
    void complete(V&&... value)
    {
        if (outcome_->finished())
            return;
        outcome_->setValue(std::forward<V>(value)...);
        outcome_->finish();
    }
    void fail(std::exception_ptr error)
    {
        if (outcome_->finished())
            return;
        outcome_->setError(std::move(error));
        outcome_->finish();
    }

    class Awaiter : private platform::async::detail::SharedWaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<platform::async::detail::SharedOutcome<T>> outcome)
            : outcome_(std::move(outcome))
        {
        }
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter()
        {
            if (queued)
                outcome_->forget(this);
        }
        bool await_ready() const noexcept { return outcome_->finished(); }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            handle = awaiting;
            outcome_->wait(this);
        }
        auto await_resume() const { return outcome_->result(); }

    private:
        std::shared_ptr<platform::async::detail::SharedOutcome<T>> outcome_;
    };
    Awaiter operator co_await() const { return Awaiter(outcome_); }

private:
    std::shared_ptr<platform::async::detail::SharedOutcome<T>> outcome_
        = std::make_shared<platform::async::detail::SharedOutcome<T>>();
};

// Resumes the coroutine from the event loop, behind the events posted before it (and ahead of timers and of
// what is posted later, such as the continuation of a sync that started after the send).
struct NextEventLoopTurn
{
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> awaiting) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [awaiting] { awaiting.resume(); },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

// One call of sendEventWithEchoFirst: what it sends, what it captured for its currency test, and where its
// outcome stands.
struct RoomSends::SendRun
{
    QString roomId;
    std::shared_ptr<matrix::Room> room;
    matrix::Client* client = nullptr;
    QPointer<matrix::Client> clientAlive;
    nlohmann::ordered_json content;
    std::function<void()> onEcho;
    std::optional<matrix::Event> inReplyTo;
    qint64 sessionGeneration = 0;
    quint64 roomGeneration = 0;
    QString userId;
    Pending record;

    Completer<std::optional<QString>> result;
    Completer<void> echoSettled;
    bool echoSeen = false;
    bool outcomeDelivered = false;
    // Echo work items run one after the other; pendingEchoWork counts those not yet done and echoDrained
    // completes whenever it falls to zero.
    int pendingEchoWork = 0;
    std::shared_ptr<Completer<void>> echoDrained;
    std::unique_ptr<RoomServiceTimer> timer;
    QMetaObject::Connection subscription;
    platform::async::SharedTask<void> echoChain;
};

RoomSends::RoomSends(MatrixRoomServiceImpl& service)
    : service_(service)
{
}

RoomSends::~RoomSends() = default;

MatrixTextContent RoomSends::buildTextContent(const matrix::Room& room, const QString& text) const
{
    std::vector<MentionableMember> candidates;
    for (const matrix::Member& member : room.participants()) {
        QString name = member.displayName().trimmed();
        if (name.isEmpty())
            continue;
        QString userId = member.userId();
        if (userId.isEmpty())
            userId = u"@unknown:unknown"_s;
        candidates.push_back({std::move(userId), std::move(name)});
    }
    const QString ownUserId = service_.client().userId();
    return MatrixTextContent::fromPayload(
        buildMentionPayload(std::move(candidates), ownUserId, text, MessageLinkPolicy::permalinkHost()));
}

QCoro::Task<QString> RoomSends::sendTextMessage(QString roomId, QString text, std::function<void()> onEcho)
{
    service_.ensureDirectPeerIsActive(roomId);
    const auto room = service_.getRoomById(roomId);
    if (!room)
        throw MessageSendException::roomNotFound();
    QPointer<RoomSends> self(this);
    std::exception_ptr failure;
    try {
        nlohmann::ordered_json content = buildTextContent(*room, text).toEventContent();
        std::shared_ptr<matrix::Room> target = room;
        const std::optional<QString> eventId = co_await sendEventWithEchoFirst(target, std::move(content),
            std::move(onEcho));
        const QString id = requireSentEvent(eventId);
        qInfo().noquote() << u"✅ Sent text message: "_s + id;
        co_return id;
    } catch (const MessageSendException&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        service_.timelines().emitTimeline(roomId, true);
    throw MessageSendException(describeSendFailure(failure), std::nullopt, failure);
}

QCoro::Task<QString> RoomSends::sendReply(QString text, QString replyToEventId, QString roomId,
    std::function<void()> onEcho)
{
    service_.ensureDirectPeerIsActive(roomId);
    const auto room = service_.getRoomById(roomId);
    if (!room)
        throw MessageSendException::roomNotFoundShort();
    QPointer<RoomSends> self(this);
    std::shared_ptr<matrix::Room> target = room;
    QString replyId = replyToEventId;
    const matrix::Event replyTarget = co_await validateReply(target, replyId);
    if (!self)
        throw MessageSendException::sendTimeout();
    std::exception_ptr failure;
    try {
        nlohmann::ordered_json content = buildTextContent(*room, text).toEventContent();
        std::optional<matrix::Event> inReplyTo(replyTarget);
        const std::optional<QString> eventId = co_await sendEventWithEchoFirst(target, std::move(content),
            std::move(onEcho), std::move(inReplyTo));
        const QString id = requireSentEvent(eventId);
        qInfo().noquote() << u"✅ Sent reply: "_s + id;
        co_return id;
    } catch (const MessageSendException&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        service_.timelines().emitTimeline(roomId, true);
    throw MessageSendException(describeSendFailure(failure), std::nullopt, failure);
}

QCoro::Task<std::optional<QString>> RoomSends::sendMessage(QString text, QString roomId,
    nlohmann::ordered_json extraContent)
{
    const auto room = service_.getRoomById(roomId);
    if (!room)
        co_return std::nullopt;
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["msgtype"] = "m.text";
    content["body"] = text.toStdString();
    if (extraContent.is_object()) {
        for (const auto& [key, value] : extraContent.items())
            content[key] = value;
    }
    std::shared_ptr<matrix::Room> target = room;
    co_return co_await sendEventWithEchoFirst(target, std::move(content));
}

QCoro::Task<matrix::Event> RoomSends::validateReply(std::shared_ptr<matrix::Room> room, QString eventId)
{
    if (!isServerReplyId(eventId))
        throw MessageSendException::invalidReplyUnconfirmed();
    QString roomId = room->id();
    QString id = eventId;
    const std::optional<matrix::Event> found = co_await findEvent(roomId, id);
    if (!found || !isServerReplyId(found->id()))
        throw MessageSendException::invalidReplyUnusable();
    const auto status = found->status();
    if (status != matrix::Event::Status::Sent && status != matrix::Event::Status::Synced)
        throw MessageSendException::invalidReplyUnusable();
    co_return *found;
}

QCoro::Task<std::optional<matrix::Event>> RoomSends::findEvent(QString roomId, QString eventId)
{
    if (auto* timeline = service_.timelines().openTimeline(roomId)) {
        if (const auto index = timeline->indexOf(eventId)) {
            const matrix::Event& event = timeline->events().at(*index);
            if (event.id() == eventId)
                co_return event;
        }
    }
    matrix::Client& client = service_.client();
    co_return co_await client.getEventById(std::move(roomId), std::move(eventId));
}

bool RoomSends::isCurrent(const SendRun& run) const
{
    if (service_.generation() != run.roomGeneration)
        return false;
    const auto pending = pending_.constFind(run.roomId);
    if (pending != pending_.constEnd() && pending->attempt != run.record.attempt)
        return false;
    if (service_.matrix().sessionGeneration() != run.sessionGeneration)
        return false;
    matrix::Client& client = service_.client();
    if (&client != run.client || run.clientAlive.isNull())
        return false;
    if (client.userId() != run.userId)
        return false;
    return client.room(run.roomId) == run.room;
}

QCoro::Task<std::optional<QString>> RoomSends::sendEventWithEchoFirst(std::shared_ptr<matrix::Room> room,
    nlohmann::ordered_json content, std::function<void()> onEcho, std::optional<matrix::Event> inReplyTo)
{
    matrix::Client& client = service_.client();
    if (!room->encryptionAlgorithm().isEmpty() && !client.hasSendEncryption())
        throw MessageSendException::encryptionNotReady();
    const QString roomId = room->id();
    if (pending_.contains(roomId))
        throw MessageSendException::sendPending();

    auto run = std::make_shared<SendRun>();
    run->roomId = roomId;
    run->room = room;
    run->client = &client;
    run->clientAlive = &client;
    run->content = std::move(content);
    run->onEcho = std::move(onEcho);
    run->inReplyTo = std::move(inReplyTo);
    run->sessionGeneration = service_.matrix().sessionGeneration();
    run->roomGeneration = service_.generation();
    run->userId = client.userId();
    run->record = Pending{++attemptCounter_, matrix::Client::newTransactionId()};
    pending_.insert(roomId, run->record);

    QPointer<RoomSends> self(this);
    const quint64 attempt = run->record.attempt;
    std::weak_ptr<SendRun> weakRun = run;
    run->timer = service_.clock().startTimer(kSendTimeout, [self, weakRun] {
        const auto expired = weakRun.lock();
        if (self && expired)
            self->deliverTimeout(expired);
    });
    cancels_.insert(attempt, [self, weakRun] {
        const auto cancelled = weakRun.lock();
        if (!self || !cancelled)
            return;
        if (cancelled->timer)
            cancelled->timer->cancel();
        self->deliverTimeout(cancelled);
    });
    qInfo().noquote() << u"send stage=1 attempt="_s + QString::number(attempt);

    run->subscription = connect(&client, &matrix::Client::timelineEvent, this,
        [this, weakRun](const QString& eventRoomId, const matrix::Event& event) {
            if (const auto live = weakRun.lock())
                onTimelineEvent(live, eventRoomId, event);
        });
    observe(run);

    std::shared_ptr<SendRun> running = run;
    std::optional<QString> eventId;
    std::exception_ptr failure;
    try {
        eventId = co_await running->result;
    } catch (...) {
        failure = std::current_exception();
    }
    running->outcomeDelivered = true;
    running->echoSettled.complete();
    if (running->timer)
        running->timer->cancel();
    if (self)
        cancels_.remove(attempt);
    if (failure)
        std::rethrow_exception(failure);
    co_return eventId;
}

void RoomSends::onTimelineEvent(const std::shared_ptr<SendRun>& run, const QString& roomId, const matrix::Event& event)
{
    if (roomId != run->roomId || event.sender() != run->userId || event.transactionId() != run->record.transactionId)
        return;
    try {
        if (!isCurrent(*run))
            return;
    } catch (...) {
        return;
    }
    ++run->pendingEchoWork;
    if (!run->echoDrained || run->echoDrained->isCompleted())
        run->echoDrained = std::make_shared<Completer<void>>();
    run->echoChain = platform::async::SharedTask<void>(echoWork(run));
}

QCoro::Task<void> RoomSends::echoWork(std::shared_ptr<SendRun> run)
{
    QPointer<RoomSends> self(this);
    // Runs after the work queued before it; its own failures never fail the send.
    const platform::async::SharedTask<void> previous = run->echoChain;
    try {
        // The echo is announced to every listener of the library in one go, the room's open timeline among
        // them: the work starts once that announcement is over, so the rebuilt list holds the echo.
        co_await NextEventLoopTurn{};
        if (previous.isValid())
            co_await previous;
    } catch (...) {
    }
    try {
        if (self && run->clientAlive) {
            matrix::MatrixStore& store = run->clientAlive->store();
            co_await store.barrier();
        }
        if (self && !run->outcomeDelivered && !run->echoSeen && isCurrent(*run)) {
            run->echoSeen = true;
            service_.timelines().emitTimeline(run->roomId, true);
            if (run->onEcho)
                run->onEcho();
        }
    } catch (...) {
    }
    if (--run->pendingEchoWork == 0 && run->echoDrained)
        run->echoDrained->complete();
}

QCoro::Task<void> RoomSends::observe(std::shared_ptr<SendRun> run)
{
    QPointer<RoomSends> self(this);
    std::optional<QString> eventId;
    std::exception_ptr failure;
    try {
        ForegroundSendScope scope(service_);
        QString roomId = run->roomId;
        QString transactionId = run->record.transactionId;
        nlohmann::ordered_json content = run->content;
        std::optional<matrix::Event> inReplyTo = run->inReplyTo;
        matrix::EventSender& sender = run->client->sender();
        QString sent = co_await sender.sendEvent(roomId, u"m.room.message"_s, std::move(content),
            std::move(transactionId), std::move(inReplyTo));
        if (!sent.isEmpty())
            eventId = std::move(sent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        run->result.fail(std::make_exception_ptr(MessageSendException::sendTimeout()));
        co_return;
    }
    const QString attempt = QString::number(run->record.attempt);
    if (failure)
        qInfo().noquote() << u"send stage=4 attempt="_s + attempt;
    else
        qInfo().noquote() << u"send stage=2 attempt="_s + attempt;
    bool current = false;
    try {
        current = isCurrent(*run);
    } catch (...) {
    }
    if (current)
        service_.timelines().emitTimeline(run->roomId, true);
    const auto pending = pending_.constFind(run->roomId);
    if (pending != pending_.constEnd() && pending->attempt == run->record.attempt)
        pending_.remove(run->roomId);
    disconnect(run->subscription);
    co_await finish(run, std::move(eventId), std::move(failure));
}

QCoro::Task<void> RoomSends::finish(std::shared_ptr<SendRun> run, std::optional<QString> eventId,
    std::exception_ptr error)
{
    // The echo work queued so far runs first, unless the outcome was already delivered.
    if (run->pendingEchoWork > 0 && !run->echoSettled.isCompleted()) {
        auto either = std::make_shared<Completer<void>>();
        auto relay = [](std::shared_ptr<Completer<void>> source, std::shared_ptr<Completer<void>> target)
            -> QCoro::Task<void> {
            co_await *source;
            target->complete();
        };
        // echoSettled lives in the run; the relay holds the run.
        auto forwardSettled = [](std::shared_ptr<SendRun> owner, std::shared_ptr<Completer<void>> target)
            -> QCoro::Task<void> {
            co_await owner->echoSettled;
            target->complete();
        };
        relay(run->echoDrained, either);
        forwardSettled(run, either);
        co_await *either;
    }
    if (run->result.isCompleted())
        co_return;
    if (!error) {
        run->result.complete(std::move(eventId));
        co_return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const MessageSendException&) {
        run->result.fail(error);
        co_return;
    } catch (...) {
    }
    run->result.fail(std::make_exception_ptr(MessageSendException(describeSendFailure(error), std::nullopt, error)));
}

void RoomSends::deliverTimeout(const std::shared_ptr<SendRun>& run)
{
    run->outcomeDelivered = true;
    if (run->result.isCompleted())
        return;
    qInfo().noquote() << u"send stage=3 attempt="_s + QString::number(run->record.attempt);
    run->result.fail(std::make_exception_ptr(MessageSendException::sendTimeout()));
}

void RoomSends::reset()
{
    const auto cancels = std::exchange(cancels_, {});
    for (const auto& cancel : cancels)
        cancel();
    pending_.clear();
}

} // namespace zv
