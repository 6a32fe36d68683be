#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QListView;
class QStackedWidget;

namespace zv {

class ListAvatarPainter;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The blocked user ids, one row each, in list order.
class BlockedUsersModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setUsers(const QStringList& users);
    const QStringList& users() const { return users_; }

private:
    QStringList users_;
};

// "/blocked-users": the account's ignore list ("Blocked Users"), each user with "Unblock". Its texts are English.
// Loads on start and after every unblock; a failed load keeps the list shown and says so in a snack bar.
class BlockListScreen : public QWidget
{
    Q_OBJECT

public:
    BlockListScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                    QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    QStringList blockedUsers() const { return model_->users(); }
    QListView* list() const { return list_; }

    QCoro::Task<void> loadBlockedUsers();
    QCoro::Task<void> unblockUser(QString userId);

signals:
    // A load finished, successfully or not.
    void settled();
    // An unblock finished: its snack bar is shown.
    void unblockSettled();

private:
    void showState();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    BlockedUsersModel* model_;
    ListAvatarPainter* avatars_;
    QStackedWidget* stack_ = nullptr;
    QListView* list_ = nullptr;
    bool loading_ = true;
};

} // namespace zv
