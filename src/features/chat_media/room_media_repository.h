#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "platform/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace zv {

class MatrixRoomService;
class RoomTimelines;
class TimelineSubscription;

// A live, newest-first list of one room's pictures and videos for the room media viewer. Seeded from the room
// service's cached messages of the room, it follows the room's message stream (which keeps the room's timeline
// open while the repository lives), so that new and changed media appear and redacted ones go at once, and it
// pages older history when the viewer nears the end of the list. Messages that drop out of the stream stay
// listed; only a redaction removes one. changed() follows every change of the list or of its loading state.
// Never throws: a failed page or a stream error only notifies, and a failed page may be tried again.
//
// The viewer makes one per opening and disposes of it when it closes. Main thread only.
class RoomMediaRepository : public QObject
{
    Q_OBJECT

public:
    // `rooms` may be null: the list then stays empty and nothing ever loads.
    RoomMediaRepository(QString roomId, MatrixRoomService* rooms, QObject* parent = nullptr);
    ~RoomMediaRepository() override;

    const QString& roomId() const { return roomId_; }
    // The media messages, newest first.
    const std::vector<TimelineMessage>& items() const { return items_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    bool hasMore() const { return hasMore_; }
    bool isDisposed() const { return disposed_; }

    // The position of the first item with that event id; -1 when it is not listed.
    int indexOfEvent(const QString& eventId) const;
    // Loads a page when `index` is among the last three items and paging can go on.
    void checkAndLoadMoreIfNeeded(int index);
    // Whether a page of older history was loaded; callers during a load share its answer.
    QCoro::Task<bool> loadMore();
    // Stops following the room (releasing its timeline) and notifying; a page still loading completes quietly.
    void dispose();

    static bool isMediaMessage(const TimelineMessage& message);

signals:
    void changed();

private:
    RoomTimelines* timelines() const;
    void absorb(const std::vector<TimelineMessage>& messages, bool replaceEqual);
    void onTimeline(const std::vector<TimelineMessage>& messages);
    void rebuild();
    void notify();
    QCoro::Task<bool> loadPage();

    QString roomId_;
    QPointer<MatrixRoomService> rooms_;
    QHash<QString, TimelineMessage> media_;
    std::vector<TimelineMessage> items_;
    bool isLoadingMore_ = false;
    bool hasMore_ = true;
    platform::async::SharedTask<bool> pendingLoad_;
    std::unique_ptr<TimelineSubscription> subscription_;
    bool disposed_ = false;
    // Shared with running page loads, which outlive a disposed repository only in this flag.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
