#pragma once

#include "features/contacts/logic/contact_list.h"
#include "features/contacts/screens/contact_rows.h"
#include "features/contacts/user_profile_view.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <memory>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QHBoxLayout;

namespace zv {

class BottomNavSource;
class ListAvatarPainter;
class MatrixPresenceRepository;
class VanuBottomNav;
class ContactsThemeColours;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The detail pane's summary while nobody is picked: "<total> liên hệ", "<online> đang trực tuyến".
class ContactsEmptyDetail : public QWidget
{
    Q_OBJECT

public:
    explicit ContactsEmptyDetail(QWidget* parent = nullptr);
    void setCounts(int total, int online);
    int total() const { return total_; }
    int online() const { return online_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int total_ = 0;
    int online_ = 0;
};

// What the app hands the Contacts screen.
struct ContactsScreenServices
{
    // The embedded profile view's services.
    UserProfileServices profile;
    // Whether the app can open a screen ("AIAssistantScreen", "BirthdaysScreen"): the chips of screens it
    // cannot open stay hidden.
    std::function<bool(const QString& screen)> hasScreen;
    BottomNavSource* badges = nullptr;
};

// "/contacts": header, search with one query per tab, quick access, three tabs (one-to-one chats with the
// invitations, the company directory with the server search, groups), and from a 1024 px body a detail pane
// with the person picked. Presence is asked only for rows painted in the tab shown, once the tab change ended.
class ContactsScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideBody = 1024;
    static constexpr int kListWidth = 440;
    static constexpr int kBottomBarBelow = 768;

    ContactsScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                   ContactsScreenServices services, QWidget* parent = nullptr);
    ~ContactsScreen() override;

    struct Selection
    {
        QString userId;
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
        std::optional<QString> roomId;
    };

    ContactsTab currentTab() const;
    void setCurrentTab(ContactsTab tab);
    QString queryFor(ContactsTab tab) const;
    QLineEdit* searchField() const { return search_; }
    QTabBar* tabBar() const { return tabs_; }
    ContactRowsView* listOf(ContactsTab tab) const { return lists_[size_t(tab)]; }
    bool isWide() const { return wide_; }
    const std::optional<Selection>& selection() const { return selection_; }
    void clearSelection();
    ContactsEmptyDetail* emptyDetail() const { return emptyDetail_; }
    UserProfileView* detailView() const { return detailView_; }
    VanuBottomNav* bottomNav() const { return bottomNav_; }
    QWidget* headerButton(const QString& name) const;
    // The invitations being answered now.
    const QSet<QString>& invitesInFlight() const { return invitesInFlight_; }
    // The tab bar is between two tabs (its change has not settled yet).
    bool isTabChanging() const { return tabChanging_; }

    void openContactProfile(const QString& userId, const std::optional<QString>& avatarUrl,
                            const std::optional<QString>& displayName, const std::optional<QString>& roomId = {});
    QCoro::Task<void> startChat(QString userId);
    QCoro::Task<void> handleInviteAction(QString roomId, bool accept);

signals:
    // An invitation's answer has ended (its snack bar is shown).
    void inviteSettled(const QString& roomId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QWidget* column);
    void buildQuickAccess(QWidget* column);
    void buildTabs(QWidget* column);
    void buildDetailPane();
    void listenToState();
    void followRepository();
    void updateLayout();

    void onSearchChanged(const QString& text);
    void onTabChanged(int index);
    void refreshAll();
    void refreshDirect();
    void refreshGroups();
    void refreshDirectory();
    void refreshSummary();
    void rowTapped(ContactsTab tab, int row, ContactRowHit hit);
    void rowsSeen(ContactsTab tab, const QList<int>& rows);
    void showSortMenu(ContactsTab tab, const QRect& anchor);
    ContactSortMode sortModeOf(ContactsTab tab) const;
    RoomInfoList filteredDirectRoomsFor(const RoomInfoList& rooms, const QString& query);
    ContactRow directRoomRow(const RoomInfo& room, const QString& myId);
    ContactRow inviteRow(const RoomInfo& room) const;
    void prefetchVisible(const QString& userId, ContactsTab tab, bool unavailable);
    void push(const QString& location);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    ContactsScreenServices services_;
    std::unique_ptr<ContactsThemeColours> colours_;
    ListAvatarPainter* avatars_;
    QLineEdit* search_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::array<ContactRowsView*, 3> lists_{};
    QWidget* listColumn_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* detailPane_ = nullptr;
    QStackedWidget* detailStack_ = nullptr;
    ContactsEmptyDetail* emptyDetail_ = nullptr;
    QWidget* detailHost_ = nullptr;
    UserProfileView* detailView_ = nullptr;
    VanuBottomNav* bottomNav_ = nullptr;
    QHash<QString, QWidget*> headerButtons_;

    std::array<QString, 3> queries_;
    bool wide_ = false;
    bool tabChanging_ = false;
    std::optional<Selection> selection_;
    QSet<QString> invitesInFlight_;
    // The direct tab's filtered rooms, reused while the room list and the query are the same.
    RoomInfoList memoRooms_;
    QString memoQuery_;
    RoomInfoList memoResult_;
    bool memoValid_ = false;
    QList<ContactEntry> directoryLocal_;
    // What the directory's orders compare, read from directoryLocal_ and the joined direct rooms.
    ContactSortKeys directorySortKeys_;
    QList<ContactEntry> directoryKnown_;
    QString directoryQuery_;
    bool directoryLocalValid_ = false;
    platform::state::Subscription onlineFirstContacts_;
    platform::state::Subscription onlineFirstRooms_;
    QPointer<MatrixPresenceRepository> repository_;
    QMetaObject::Connection presenceChanges_;
    int presenceRevision_ = -1;
    int peerRevision_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
