#pragma once

#include "core/vanu/social_records.h"
#include "features/contacts/screens/contact_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace zv {

class ContactsThemeColours;
class ListAvatarPainter;
class MatrixPresenceRepository;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The top of the friend screens: a back arrow, the title and the action buttons.
QWidget* friendScreenBar(QWidget* screen, platform::router::Router* router, QLabel** title,
                         const QList<QWidget*>& actions);

// "/friends": the friends with a search over names and ids, "Tất cả (<n>)" and "Đang online", a chat per friend,
// and a menu per friend (chat, profile, end the friendship).
class FriendListScreen : public QWidget
{
    Q_OBJECT

public:
    FriendListScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                     QWidget* parent = nullptr);
    ~FriendListScreen() override;

    QLabel* title() const { return title_; }
    QTabBar* tabBar() const { return tabs_; }
    QLineEdit* searchField() const { return search_; }
    ContactRowsView* list(bool onlineOnly) const { return lists_[onlineOnly ? 1 : 0]; }
    // The page shown: "loading", "error", "lists".
    QString shownState() const;
    QLabel* errorLabel() const { return error_; }

    QCoro::Task<void> startChat(QString userId);
    void showUserMenu(const FriendDto& friendEntry);
    // Asks for the confirmation; on yes ends the friendship.
    void confirmUnfriend(const FriendDto& friendEntry);
    QCoro::Task<void> unfriend(QString userId);

signals:
    void unfriendSettled();

private:
    void refresh();
    void refreshPresence(const QString& userId);
    void followRepository();
    QList<ContactRow> rowsFor(const QList<FriendDto>& friends, bool onlineOnly) const;
    void rowTapped(bool onlineOnly, int row, ContactRowHit hit);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    ListAvatarPainter* avatars_;
    std::unique_ptr<ContactsThemeColours> colours_;
    QLabel* title_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QStackedWidget* tabPages_ = nullptr;
    QLabel* error_ = nullptr;
    std::array<ContactRowsView*, 2> lists_{};
    QList<FriendDto> shown_;
    QString query_;
    QPointer<MatrixPresenceRepository> repository_;
    QMetaObject::Connection presenceChanges_;
};

// "/friend-requests": received requests ("Chấp nhận", "Từ chối") and sent ones ("Đang chờ phản hồi").
class FriendRequestsScreen : public QWidget
{
    Q_OBJECT

public:
    FriendRequestsScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                         QWidget* parent = nullptr);
    ~FriendRequestsScreen() override;

    QTabBar* tabBar() const { return tabs_; }
    ContactRowsView* list(bool sent) const { return lists_[sent ? 1 : 0]; }
    // The state one tab shows: "loading", "error", "empty", "list".
    QString shownState(bool sent) const;
    QString stateText(bool sent) const;

    QCoro::Task<void> acceptRequest(QString roomId);
    QCoro::Task<void> rejectRequest(QString roomId);
    // Reads the tab's list again (the desktop form of pulling the list down).
    void refreshTab(bool sent);

signals:
    void actionSettled();

private:
    struct ResolvedUser
    {
        std::optional<QString> avatarUrl;
        QString displayName;
    };
    ResolvedUser resolveUser(const QString& userId, const QString& roomId) const;
    void refresh(bool sent);
    void rowTapped(int row, ContactRowHit hit);
    QCoro::Task<void> answer(QString roomId, bool accept);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    ListAvatarPainter* avatars_;
    std::unique_ptr<ContactsThemeColours> colours_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* tabPages_ = nullptr;
    std::array<QStackedWidget*, 2> stacks_{};
    std::array<QLabel*, 2> texts_{};
    std::array<ContactRowsView*, 2> lists_{};
};

} // namespace zv
