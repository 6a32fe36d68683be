#include "features/room_media_viewer/room_media_list.h"

#include "features/chat_media/room_media_repository.h"

namespace zv {

int RoomMediaList::indexOfEvent(const QString& eventId) const
{
    const std::vector<TimelineMessage>& list = items();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].eventId == eventId)
            return int(i);
    }
    return -1;
}

HeldRoomMediaList::HeldRoomMediaList(std::vector<TimelineMessage> items, QObject* parent)
    : RoomMediaList(parent)
    , items_(std::move(items))
{
}

void HeldRoomMediaList::checkAndLoadMoreIfNeeded(int index)
{
    loadRequests_.push_back(index);
}

void HeldRoomMediaList::setItems(std::vector<TimelineMessage> items)
{
    items_ = std::move(items);
    emit changed();
}

RepositoryRoomMediaList::RepositoryRoomMediaList(std::unique_ptr<RoomMediaRepository> repository, QObject* parent)
    : RoomMediaList(parent)
    , repository_(std::move(repository))
{
    connect(repository_.get(), &RoomMediaRepository::changed, this, &RoomMediaList::changed);
}

RepositoryRoomMediaList::~RepositoryRoomMediaList()
{
    repository_->dispose();
}

const std::vector<TimelineMessage>& RepositoryRoomMediaList::items() const
{
    return repository_->items();
}

void RepositoryRoomMediaList::checkAndLoadMoreIfNeeded(int index)
{
    repository_->checkAndLoadMoreIfNeeded(index);
}

} // namespace zv
