#include "features/thread_view/room_service_thread_access.h"

#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/media_send_intent.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/media/files/media_file_actions.h"
#include "core/media_saver/media_saver.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "features/chat_room/drafts/composer_draft_session.h"
#include "platform/state/provider_container.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

RoomServiceThreadAccess::RoomServiceThreadAccess(MatrixService& matrix, RoomServiceLookup rooms,
    platform::state::ProviderContainer& providers, std::shared_ptr<ComposerAccess> composerAccess,
    MediaUploadQueueLookup queue)
    : matrix_(matrix)
    , rooms_(std::move(rooms))
    , providers_(providers)
    , composerAccess_(std::move(composerAccess))
    , queue_(queue ? std::move(queue) : roomServiceUploadQueue(rooms_))
{
    signedInUser_ = signedInUserId();
    connect(&matrix_, &MatrixService::stateChanged, this, [this] {
        const QString user = signedInUserId();
        if (user == signedInUser_)
            return;
        signedInUser_ = user;
        // Another account's timelines are followed afresh by the views that still show them.
        watched_.clear();
        emit signedInUserChanged();
    });
}

RoomServiceThreadAccess::~RoomServiceThreadAccess() = default;

MatrixRoomServiceImpl* RoomServiceThreadAccess::rooms() const
{
    return rooms_ ? rooms_() : nullptr;
}

MatrixRoomServiceImpl& RoomServiceThreadAccess::requireRooms() const
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        throw std::runtime_error("Matrix client not initialized");
    return *service;
}

bool RoomServiceThreadAccess::roomServiceExists() const
{
    return rooms() != nullptr;
}

QString RoomServiceThreadAccess::signedInUserId() const
{
    return matrix_.currentUserId().value_or(QString());
}

qint64 RoomServiceThreadAccess::sessionGeneration() const
{
    return matrix_.sessionGeneration();
}

std::function<bool()> RoomServiceThreadAccess::captureMediaIntent(const QString& roomId)
{
    const MediaSendIntent intent = MediaSendIntent::capture(matrix_, matrix_.currentUserId(), roomId);
    MatrixService* matrix = &matrix_;
    return [intent, matrix] { return intent.isCurrent(*matrix, matrix->currentUserId()); };
}

void RoomServiceThreadAccess::watchTimeline(const QString& roomId)
{
    if (watched_.contains(roomId))
        return;
    auto subscription = std::make_shared<platform::state::Subscription>(
        providers_.listen(timelineNotifierProvider(roomId), [this, roomId] { emit timelineChanged(roomId); }));
    watched_.insert(roomId, std::move(subscription));
}

ThreadTimelineState RoomServiceThreadAccess::timelineState(const QString& roomId) const
{
    if (!watched_.contains(roomId))
        return {};
    const TimelineNotifier& notifier = providers_.read(timelineNotifierProvider(roomId));
    return {notifier.value().messages, notifier.value().isLoading};
}

std::vector<TimelineMessage> RoomServiceThreadAccess::cachedThreadReplies(const QString& threadRootId) const
{
    MatrixRoomServiceImpl* service = rooms();
    return service ? service->threads().getThreadReplies(threadRootId) : std::vector<TimelineMessage>{};
}

std::optional<TimelineMessage> RoomServiceThreadAccess::fetchedThreadRoot(const QString& threadRootId) const
{
    MatrixRoomServiceImpl* service = rooms();
    return service ? service->threads().getThreadRoot(threadRootId) : std::nullopt;
}

std::optional<QString> RoomServiceThreadAccess::threadRepliesNextBatch(const QString& roomId,
    const QString& threadRootId) const
{
    MatrixRoomServiceImpl* service = rooms();
    return service ? service->threads().getThreadRepliesNextBatch(roomId, threadRootId) : std::nullopt;
}

bool RoomServiceThreadAccess::hasThreadRootFetchFailure(const QString& roomId, const QString& threadRootId) const
{
    MatrixRoomServiceImpl* service = rooms();
    return service && service->threads().hasThreadRootFetchFailure(roomId, threadRootId);
}

QCoro::Task<bool> RoomServiceThreadAccess::fetchThreadRepliesPage(QString roomId, QString threadRootId, bool loadMore)
{
    MatrixRoomServiceImpl& service = requireRooms();
    const bool loaded = co_await service.threads().fetchThreadRepliesPage(std::move(roomId), std::move(threadRootId),
        loadMore);
    co_return loaded;
}

QCoro::Task<bool> RoomServiceThreadAccess::loadMoreMessages(QString roomId)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        co_return false;
    const bool loaded = co_await service->timelines().loadMoreMessages(std::move(roomId));
    co_return loaded;
}

bool RoomServiceThreadAccess::isReadSurfaceActive() const
{
    MatrixRoomServiceImpl* service = rooms();
    return !service || service->readState().isReadSurfaceActive();
}

QCoro::Task<void> RoomServiceThreadAccess::markThreadOpened(QString roomId, QString threadRootId,
    std::optional<QString> latestReplyEventId)
{
    try {
        co_await zv::markThreadOpened(providers_, std::move(roomId), std::move(threadRootId),
            std::move(latestReplyEventId));
    } catch (...) {
        // The marker stays for the next look; a receipt that did not go out is retried by the gate later.
    }
}

void RoomServiceThreadAccess::trimTimelines()
{
    if (MatrixRoomServiceImpl* service = rooms())
        service->timelines().trimTimelinesLru();
}

std::optional<QString> RoomServiceThreadAccess::senderAccountStatusLabel(const QString& roomId,
    const QString& userId) const
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        return std::nullopt;
    const std::shared_ptr<matrix::Room> room = service->getRoomById(roomId);
    return service->senderAccountStatusLabel(room.get(), userId);
}

MediaUploadQueueLookup RoomServiceThreadAccess::uploadQueue()
{
    return queue_;
}

std::shared_ptr<ThreadReplyDraft> RoomServiceThreadAccess::bindDraft(ThreadDraftBinding binding)
{
    if (!composerAccess_)
        return nullptr;
    std::unique_ptr<ComposerDraftSession> session = bindComposerDraft({
        .controller = binding.controller,
        .isMounted = std::move(binding.isMounted),
        .isCurrentTarget = std::move(binding.isCurrentTarget),
        .messages = std::move(binding.messages),
        .onReplyRestored = std::move(binding.onReplyRestored),
        .roomId = binding.roomId,
        .access = *composerAccess_,
        .threadRootId = binding.threadRootId,
        .clock = draftClock_,
    });
    if (!session)
        return nullptr;
    return std::make_shared<ComposerThreadReplyDraft>(std::move(session));
}

QCoro::Task<QString> RoomServiceThreadAccess::sendThreadReply(QString roomId, QString threadRootId, QString text,
    std::optional<QString> replyTo, std::function<void()> onEcho)
{
    MatrixRoomServiceImpl& service = requireRooms();
    QString eventId = co_await service.threads().sendThreadReply(std::move(roomId), std::move(threadRootId),
        std::move(text), std::move(replyTo), std::move(onEcho));
    co_return eventId;
}

QCoro::Task<QString> RoomServiceThreadAccess::sendThreadImage(QByteArray bytes, std::optional<QString> caption,
    QString fileName, QString roomId, QString threadRootId, std::optional<QString> mimeType)
{
    MatrixRoomServiceImpl& service = requireRooms();
    QString eventId = co_await service.threads().sendThreadImage(std::move(bytes), std::move(caption),
        std::move(fileName), std::move(roomId), std::move(threadRootId), std::move(mimeType));
    co_return eventId;
}

bool RoomServiceThreadAccess::canRedactOthers(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        return false;
    const std::shared_ptr<matrix::Room> room = service->getRoomById(roomId);
    return room && room->membership() == matrix::Membership::Join && room->canRedact();
}

bool RoomServiceThreadAccess::isMessagePinned(const QString& roomId, const QString& eventId) const
{
    MatrixRoomServiceImpl* service = rooms();
    return service && service->stars().isMessagePinned(roomId, eventId);
}

QCoro::Task<bool> RoomServiceThreadAccess::togglePin(QString roomId, QString eventId)
{
    MatrixRoomServiceImpl& service = requireRooms();
    const bool pinned = co_await service.stars().togglePinMessage(std::move(roomId), std::move(eventId));
    co_return pinned;
}

QCoro::Task<void> RoomServiceThreadAccess::sendReaction(QString eventId, QString key, QString roomId)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        co_return;
    co_await service->sends().sendReaction(std::move(eventId), std::move(key), std::move(roomId));
}

QCoro::Task<bool> RoomServiceThreadAccess::deleteMessage(QString eventId, QString roomId)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        co_return false;
    const bool found = co_await service->sends().deleteMessage(std::move(eventId), std::move(roomId));
    co_return found;
}

QCoro::Task<bool> RoomServiceThreadAccess::copyMessage(QObject* context, TimelineMessage message, QString roomId)
{
    const bool copied = co_await MediaFileActions::copyMessageToClipboard(context, std::move(message), std::move(roomId));
    co_return copied;
}

std::optional<TimelineMessage> RoomServiceThreadAccess::messageOf(const QString& roomId, const QString& eventId) const
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        return std::nullopt;
    if (auto message = service->timelines().getMessageById(roomId, eventId))
        return message;
    for (const TimelineMessage& message : service->threads().getCachedThreadMessages(roomId))
        if (message.eventId == eventId)
            return message;
    return std::nullopt;
}

bool RoomServiceThreadAccess::isSeen(const QString& roomId, const QString& eventId) const
{
    MatrixRoomServiceImpl* service = rooms();
    const std::optional<TimelineMessage> message = messageOf(roomId, eventId);
    return service && message && !service->readState().getMessageReaders(roomId, *message).isEmpty();
}

std::optional<RoomSends::RetryAction> RoomServiceThreadAccess::retryAction(const QString& roomId,
    const QString& eventId) const
{
    MatrixRoomServiceImpl* service = rooms();
    const std::optional<TimelineMessage> message = messageOf(roomId, eventId);
    if (!service || !message)
        return std::nullopt;
    return service->sends().messageRetry(roomId, *message);
}

void RoomServiceThreadAccess::downloadAndSave(QWidget* context, const QString& eventId, const QString& fileName,
    const std::optional<QString>& mediaUrl, const QString& roomId)
{
    SnackBarHost* messenger = context ? SnackBarOverlay::hostFor(context) : nullptr;
    if (context && !messenger)
        messenger = (new SnackBarOverlay(context))->host();
    [](QCoro::Task<MediaDownloadResult> saving) -> QCoro::Task<void> {
        // The saver reports its own outcome in snack bars and never throws.
        co_await std::move(saving);
    }(MediaSaver::instance().downloadAndSave(eventId, fileName, mediaUrl, roomId, messenger));
}

} // namespace zv
