#pragma once

// The rail's and the switcher's services as a test sets them: the session, room and feed services behind them
// are exercised against the real homeserver in the synapse tests.

#include "core/matrix/accounts/matrix_service_error.h"
#include "features/workspace_rail/account_switcher_services.h"
#include "features/workspace_rail/workspace_rail_services.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace zv::test {

// The social feed: its badges as set, and the visits recorded.
class FakeFeed : public FeedBadgeSource
{
public:
    SocialFeedBadges state() const override { return badges; }
    void markFeedAsSeen() override { ++seen; }
    void resetForAccount() override { ++resets; }

    void set(SocialFeedBadges value)
    {
        badges = value;
        emit changed();
    }

    SocialFeedBadges badges;
    int seen = 0;
    int resets = 0;
};

class FakeRailServices : public WorkspaceRailServices
{
public:
    std::optional<QString> currentUserId() const override { return userId; }
    QList<RailRoom> rooms() const override { return roomList; }
    QList<RailSpace> spaces() const override { return spaceList; }
    QStringList roomsInSpace(const QString& spaceId) const override { return children.value(spaceId); }
    QCoro::Task<std::optional<QString>> createSpace(bool isPublic, QString name, QString topic) override
    {
        created.append({isPublic, name, topic});
        if (createFailure)
            throw std::runtime_error(createFailure->toStdString());
        std::optional<QString> id = createdId;
        co_return id;
    }
    QCoro::Task<std::optional<RailProfile>> currentUserProfile() override
    {
        std::optional<RailProfile> copy = profile;
        co_return copy;
    }
    bool officeAvailable() const override { return office; }
    void goToOffice(QWidget*) override { ++officeOpened; }
    void showAccountSwitcher(QWidget* context) override { switcherOpenedOver.append(context); }

    void setRooms(QList<RailRoom> rooms)
    {
        roomList = std::move(rooms);
        emit roomsChanged();
    }

    struct Creation
    {
        bool isPublic;
        QString name;
        QString topic;
    };

    std::optional<QString> userId = QStringLiteral("@linh.tran:company.vn");
    QList<RailRoom> roomList;
    QList<RailSpace> spaceList;
    QHash<QString, QStringList> children;
    std::optional<RailProfile> profile;
    bool office = false;
    int officeOpened = 0;
    QList<QWidget*> switcherOpenedOver;
    QList<Creation> created;
    std::optional<QString> createdId;
    std::optional<QString> createFailure;
};

// Saved accounts and a session whose switches land where the test says.
class FakeAccountServices : public AccountSwitcherServices
{
public:
    QCoro::Task<QList<MatrixAccountSession>> getSavedAccounts() override
    {
        ++loads;
        // A copy: the member must survive the return.
        QList<MatrixAccountSession> copy = saved;
        co_return copy;
    }
    std::optional<QString> currentUserId() const override { return current; }
    std::optional<MatrixAccountSession> currentSessionEntry() const override
    {
        if (!current)
            return std::nullopt;
        MatrixAccountSession entry;
        entry.userId = *current;
        entry.homeserver = QStringLiteral("https://matrix.company.vn/");
        entry.displayName = MatrixAccountSession::localPartOf(*current);
        return entry;
    }
    QCoro::Task<std::optional<RailProfile>> currentUserProfile() override
    {
        std::optional<RailProfile> copy = profile;
        co_return copy;
    }
    QCoro::Task<void> switchAccount(QString userId) override
    {
        switches.append(userId);
        if (switchFailure)
            throw *switchFailure;
        current = landsOn.value_or(userId);
        co_return;
    }
    QCoro::Task<void> removeSavedAccount(QString userId) override
    {
        removals.append(userId);
        remove(userId);
        // The active account went, but the switch to the next saved one failed: nobody is signed in.
        if (fallbackFailure && !current && !saved.isEmpty())
            throw std::runtime_error(fallbackFailure->toStdString());
        co_return;
    }
    void resetAfterAccountChange() override { ++resets; }
    void openAddAccount(QWidget* context) override { addAccountOver.append(context); }
    void goToLogin() override { ++loginRoutes; }

    // As the session does it: a refusal changes nothing; the active account's removal falls back to the first other
    // saved account, or signs out.
    void remove(const QString& userId)
    {
        if (removeFailure)
            throw std::runtime_error(removeFailure->toStdString());
        QList<MatrixAccountSession> kept;
        for (const MatrixAccountSession& account : saved) {
            if (account.userId != userId)
                kept.append(account);
        }
        saved = kept;
        if (current != userId)
            return;
        current.reset();
        if (!saved.isEmpty() && !fallbackFailure)
            current = saved.first().userId;
    }

    QList<MatrixAccountSession> saved;
    std::optional<QString> current;
    std::optional<RailProfile> profile;
    // Where a switch ends up; none: on the chosen account.
    std::optional<QString> landsOn;
    std::optional<MatrixServiceError> switchFailure;
    std::optional<QString> removeFailure;
    std::optional<QString> fallbackFailure;
    int loads = 0;
    int resets = 0;
    int loginRoutes = 0;
    QStringList switches;
    QStringList removals;
    QList<QWidget*> addAccountOver;
};

inline MatrixAccountSession savedAccount(const QString& userId, std::optional<QString> name = std::nullopt,
                                         const QString& homeserver = QStringLiteral("https://matrix.company.vn/"))
{
    MatrixAccountSession account;
    account.userId = userId;
    account.homeserver = homeserver;
    account.accessToken = QStringLiteral("token");
    account.deviceId = QStringLiteral("DEVICE");
    account.displayName = std::move(name);
    return account;
}

} // namespace zv::test
