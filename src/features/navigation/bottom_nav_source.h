#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace zv {

// What the bottom bar counts about one room.
struct BottomNavRoom
{
    QString id;
    QString membership; // "invite", "join", "leave", "ban", "knock"
    int unreadCount = 0;
    bool isSpace = false;

    bool operator==(const BottomNavRoom&) const = default;
};

// What the bottom bar shows about the social feed.
struct FeedBadgeState
{
    int unreadNotificationsCount = 0;
    bool hasUnreadFeedContent = false;

    bool operator==(const FeedBadgeState&) const = default;
};

// The room and feed services as the bottom bar reads them. The application connects it to the room list
// stream, the room list value and the feed state.
class BottomNavSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The latest value of the room list stream; none while the stream has given none.
    virtual std::optional<QList<BottomNavRoom>> streamedRooms() const = 0;
    // The room list value; none while it is not known.
    virtual std::optional<QList<BottomNavRoom>> roomList() const = 0;
    virtual FeedBadgeState feed() const = 0;
    virtual void markFeedAsSeen() = 0;

signals:
    // Any of the values above changed.
    void changed();
};

} // namespace zv
