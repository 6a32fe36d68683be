#pragma once

#include "features/chat_room/chat_media_send_hooks.h"
#include "features/media_send/media_upload_queue_port.h"

#include <QObject>

#include <memory>

namespace zv {

class MatrixRoomService;
class MatrixService;

// The conversation screen's media send views over the process's Matrix service, room service and media cache:
// the pre-send preview and send road behind the picture and file buttons, the room's pending attachments bound
// to the account's upload queue (the queue lookup; the room service's direct sends when it gives none), and the
// reply banner's thumbnail.
std::shared_ptr<ChatMediaSendHooks> makeChatMediaSendHooks(MatrixService& matrix, MatrixRoomService& rooms,
    MediaUploadQueueLookup queue = {});

// Installs the thumbnails that conversation bubbles paint in the reply quotes of replied-to pictures and videos,
// over the room service and the media cache (the reply banner's source); removes them when destroyed.
class ChatReplyThumbnailBinding : public QObject
{
    Q_OBJECT

public:
    ChatReplyThumbnailBinding(MatrixRoomService& rooms, QObject* parent = nullptr);
    ~ChatReplyThumbnailBinding() override;

private:
    QObject* installed_ = nullptr;
};

} // namespace zv
