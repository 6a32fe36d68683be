#pragma once

#include "features/workspace_rail/rail_badges.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zv {

// A Matrix space of the account as the rail lists it.
struct RailSpace
{
    QString id;
    QString name;

    bool operator==(const RailSpace&) const = default;
};

// The signed-in user's own profile; an avatar may be an "mxc://" identifier or a download address.
struct RailProfile
{
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
};

// What the rail shows of the social feed.
struct SocialFeedBadges
{
    int unreadNotificationsCount = 0;
    bool hasUnreadFeedContent = false;

    bool operator==(const SocialFeedBadges&) const = default;
};

// The social feed's state as the rail and the account switcher use it. The social feed fills it in; until then
// the application's source reports nothing unread.
class FeedBadgeSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual SocialFeedBadges state() const = 0;
    // Records now as the user's last visit of the feed (started, not awaited).
    virtual void markFeedAsSeen() = 0;
    // Drops the previous account's feed so that it is rebuilt for the account active now.
    virtual void resetForAccount() = 0;

signals:
    void changed();
};

// The session, room and office services as the navigation rail reads them.
class WorkspaceRailServices : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The signed-in user id; none while nobody is signed in.
    virtual std::optional<QString> currentUserId() const = 0;
    // The room list stream's latest value; while it has none, the room service's rooms when signed in, else none.
    virtual QList<RailRoom> rooms() const = 0;
    // The joined spaces in the client's order; empty without a room service.
    virtual QList<RailSpace> spaces() const = 0;
    // The joined rooms among the space's children; empty without a room service.
    virtual QStringList roomsInSpace(const QString& spaceId) const = 0;
    // A new space; none when there is no room service. Fails with the server's error.
    virtual QCoro::Task<std::optional<QString>> createSpace(bool isPublic, QString name, QString topic) = 0;
    // The own profile; none when it cannot be read.
    virtual QCoro::Task<std::optional<RailProfile>> currentUserProfile() = 0;
    // Whether the office web app is offered to this account, and opening it.
    virtual bool officeAvailable() const = 0;
    virtual void goToOffice(QWidget* context) = 0;
    // Shows the saved accounts over `context`.
    virtual void showAccountSwitcher(QWidget* context) = 0;
    // Opens a location of the application that has no section of its own ("/calls/history"); none when the
    // rail stands where locations cannot be opened.
    virtual bool canOpenLocations() const { return false; }
    virtual void openLocation(const QString& /*location*/) {}

signals:
    // The room list or the spaces changed.
    void roomsChanged();
    // The session became signed in.
    void signedIn();
    // The user edited the own profile.
    void ownProfileChanged();
    void officeChanged();
};

} // namespace zv
