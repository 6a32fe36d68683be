#include "app/chat_room_media_send_adapter.h"

#include "app/chat_room_screen_adapter.h"
#include "core/matrix/room_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "features/media_send/media_send_flow.h"
#include "features/media_send/pending_media_list.h"
#include "features/media_send/reply_media_thumbnail.h"
#include "features/media_send/reply_quote_thumbnails.h"
#include "features/media_send/room_service_media_send.h"

#include <QPointer>

namespace zv {

namespace {

MediaSendFlow::PickKind pickKindOf(ChatMediaPick kind)
{
    switch (kind) {
    case ChatMediaPick::camera:
        return MediaSendFlow::PickKind::camera;
    case ChatMediaPick::images:
        return MediaSendFlow::PickKind::images;
    case ChatMediaPick::video:
        return MediaSendFlow::PickKind::video;
    case ChatMediaPick::audio:
        return MediaSendFlow::PickKind::audio;
    case ChatMediaPick::files:
        break;
    }
    return MediaSendFlow::PickKind::files;
}

class AppChatMediaSender final : public ChatMediaSender
{
public:
    AppChatMediaSender(std::shared_ptr<MediaSendPort> port, MediaUploadQueueLookup queue, ChatMediaSendContext context)
        : context_(std::move(context))
    {
        list_ = new PendingMediaList(std::move(queue), context_.roomId, context_.screen);
        MediaSendFlow::Screen screen;
        screen.view = context_.screen;
        screen.composerText = context_.composerText;
        screen.clearComposer = context_.clearComposer;
        screen.showSnack = context_.showSnack;
        screen.scrollToBottom = context_.scrollToBottom;
        screen.isMounted = context_.isMounted;
        if (context_.isSendingText)
            screen.isSendingText = context_.isSendingText;
        QPointer<PendingMediaList> list = list_;
        screen.keepPreview = [list](const QString& jobId, const QByteArray& bytes) {
            return list && list->keepPreview(jobId, bytes);
        };
        flow_ = std::make_unique<MediaSendFlow>(std::move(port), context_.roomId, std::move(screen));
    }

    ~AppChatMediaSender() override { delete list_.data(); }

    QWidget* pendingList() const override { return list_; }
    void setRoomId(const QString& roomId) override
    {
        flow_->setRoomId(roomId);
        if (list_)
            list_->setRoomId(roomId);
    }
    void pick(bool pictures) override
    {
        flow_->pickAndSend(pictures ? MediaSendFlow::PickKind::images : MediaSendFlow::PickKind::files);
    }
    bool isSendingMedia() const override { return flow_->isSendingMedia(); }
    void pickMedia(ChatMediaPick kind) override { flow_->pickAndSend(pickKindOf(kind)); }

private:
    ChatMediaSendContext context_;
    QPointer<PendingMediaList> list_;
    std::unique_ptr<MediaSendFlow> flow_;
};

RoomServiceLookup roomServiceLookup(MatrixRoomService& rooms)
{
    QPointer<MatrixRoomService> service = &rooms;
    return [service] { return service ? roomServiceImpl(*service) : nullptr; };
}

} // namespace

ChatReplyThumbnailBinding::ChatReplyThumbnailBinding(MatrixRoomService& rooms, QObject* parent) : QObject(parent)
{
    // One face per replied-to event, shared by every conversation.
    auto thumbnails = std::make_shared<ReplyQuoteThumbnails>(
        std::make_shared<RoomServiceReplyThumbnailSource>(roomServiceLookup(rooms), LocalMediaCacheService::instance()));
    installed_ = thumbnails.get();
    BubbleReplyThumbnails::install(std::move(thumbnails));
}

ChatReplyThumbnailBinding::~ChatReplyThumbnailBinding()
{
    // Another shell's binding may have taken the place since.
    if (BubbleReplyThumbnails::installed() == installed_)
        BubbleReplyThumbnails::install(nullptr);
}

std::shared_ptr<ChatMediaSendHooks> makeChatMediaSendHooks(MatrixService& matrix, MatrixRoomService& rooms,
    MediaUploadQueueLookup queue)
{
    RoomServiceLookup lookup = roomServiceLookup(rooms);
    if (!queue)
        queue = roomServiceUploadQueue(lookup);
    auto port = std::make_shared<RoomServiceMediaSendPort>(matrix, lookup, queue);
    auto thumbnails = std::make_shared<RoomServiceReplyThumbnailSource>(lookup, LocalMediaCacheService::instance());

    auto hooks = std::make_shared<ChatMediaSendHooks>();
    hooks->makeSender = [port, queue](ChatMediaSendContext context) -> std::unique_ptr<ChatMediaSender> {
        return std::make_unique<AppChatMediaSender>(port, queue, std::move(context));
    };
    hooks->makeReplyThumbnail = [thumbnails](QWidget* parent, int side) -> QWidget* {
        return new ReplyMediaThumbnail(thumbnails, side, parent);
    };
    hooks->showReplyThumbnail = [](QWidget* thumbnail, const QString& roomId, const TimelineMessage& message) {
        if (auto* view = qobject_cast<ReplyMediaThumbnail*>(thumbnail))
            view->setMessage(roomId, message);
    };
    return hooks;
}

} // namespace zv
