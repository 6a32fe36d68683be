#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace zv {

class RoomMediaRepository;

// The media list a room media viewer pages through: newest first, keyed by event id. changed() follows every
// change of the list. Main thread only.
class RoomMediaList : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::vector<TimelineMessage>& items() const = 0;
    // Loads older media when `index` nears the end of the list.
    virtual void checkAndLoadMoreIfNeeded(int index) = 0;

    int indexOfEvent(const QString& eventId) const;

signals:
    void changed();
};

// A list the caller fills: a room's media already at hand.
class HeldRoomMediaList final : public RoomMediaList
{
    Q_OBJECT

public:
    explicit HeldRoomMediaList(std::vector<TimelineMessage> items = {}, QObject* parent = nullptr);

    const std::vector<TimelineMessage>& items() const override { return items_; }
    void checkAndLoadMoreIfNeeded(int index) override;
    // Replaces the list and notifies.
    void setItems(std::vector<TimelineMessage> items);
    // The positions paging was asked for, in order.
    const std::vector<int>& loadRequests() const { return loadRequests_; }

private:
    std::vector<TimelineMessage> items_;
    std::vector<int> loadRequests_;
};

// The room's live list: the room media repository, created and disposed with this object.
class RepositoryRoomMediaList final : public RoomMediaList
{
    Q_OBJECT

public:
    explicit RepositoryRoomMediaList(std::unique_ptr<RoomMediaRepository> repository, QObject* parent = nullptr);
    ~RepositoryRoomMediaList() override;

    const std::vector<TimelineMessage>& items() const override;
    void checkAndLoadMoreIfNeeded(int index) override;
    RoomMediaRepository& repository() const { return *repository_; }

private:
    std::unique_ptr<RoomMediaRepository> repository_;
};

} // namespace zv
