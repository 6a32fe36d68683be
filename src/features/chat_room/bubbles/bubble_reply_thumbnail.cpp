#include "features/chat_room/bubbles/bubble_reply_thumbnail.h"

namespace zv {

namespace {

std::shared_ptr<BubbleReplyThumbnails>& slot()
{
    static std::shared_ptr<BubbleReplyThumbnails> thumbnails;
    return thumbnails;
}

} // namespace

BubbleReplyThumbnails* BubbleReplyThumbnails::installed()
{
    return slot().get();
}

void BubbleReplyThumbnails::install(std::shared_ptr<BubbleReplyThumbnails> thumbnails)
{
    slot() = std::move(thumbnails);
}

} // namespace zv
