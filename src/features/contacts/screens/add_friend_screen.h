#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "features/contacts/screens/contact_rows.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QGridLayout;
class QBoxLayout;

namespace zv {

class ContactListScheduler;
class ContactsThemeColours;
class ContactListScheduledTask;
class ListAvatarPainter;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The own QR card's code: the payload exactly as given, dark square modules with the three finder patterns in
// `finderColour`, on white, `size` pixels wide.
QImage renderAddFriendQrCode(const QString& payload, int size, const QColor& finderColour);

// What the app hands the add-friend screen.
struct AddFriendServices
{
    // The user search; without one, the application's profile search over the session's client.
    std::function<QCoro::Task<QList<MatrixProfile>>(QString)> searchUsers;
    // The server part of ids typed without one; empty: the signed-in user's server.
    QString defaultServerName;
    // Opens the social wall of a user as a page over `context`.
    std::function<void(QWidget* context, const QString& userId)> openSocialWall;
    // Where the search waits for the typing to pause; a timer on the event loop without one.
    std::shared_ptr<ContactListScheduler> scheduler;
};

// "/add-friend": search 350 ms after the typing pauses, a direct card for the typed id when nothing is found, a
// friend request as the one-to-one room plus a greeting, the own QR card, and three quick options. Two columns
// from 720 px.
class AddFriendScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 350;
    static constexpr int kTwoColumns = 720;
    static constexpr int kQrSize = 150;

    AddFriendScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                    AddFriendServices services, QWidget* parent = nullptr);
    ~AddFriendScreen() override;

    QLineEdit* searchField() const { return search_; }
    bool isSearching() const { return searching_; }
    bool hasSearched() const { return hasSearched_; }
    const QList<MatrixProfile>& results() const { return results_; }
    ContactRowsView* resultsList() const { return resultsList_; }
    QWidget* directCard() const { return directCard_; }
    QString directCardTarget() const;
    QWidget* quickOptions() const { return quickOptions_; }
    QWidget* qrCard() const { return qrCard_; }
    QLabel* qrImage() const { return qrImage_; }
    QString ownId() const;
    QString serverName() const;
    bool isTwoColumns() const { return twoColumns_; }
    QWidget* button(const QString& name) const;
    // How many searches reached the search service.
    int searchesStarted() const { return searchesStarted_; }

    QCoro::Task<void> performSearch(QString query);
    QCoro::Task<void> startChat(QString userId);
    QCoro::Task<void> sendFriendRequest(MatrixProfile profile);

signals:
    void searchSettled();
    void friendRequestSettled();
    void chatSettled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildSearchBar(QWidget* parent);
    void buildResults(QWidget* parent);
    void buildQuickOptions(QWidget* parent);
    void buildQrCard(QWidget* parent);
    void onSearchInputChanged();
    void resetSearch();
    void refreshResults();
    void refreshQrCard();
    void arrange();
    void resultTapped(int row, ContactRowHit hit);
    void snack(const QString& text, const std::optional<QColor>& background, int durationMs = 4000);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    AddFriendServices services_;
    ListAvatarPainter* avatars_;
    std::unique_ptr<ContactsThemeColours> colours_;
    std::unique_ptr<ContactListScheduledTask> pending_;
    QLineEdit* search_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QWidget* resultsSection_ = nullptr;
    QLabel* searchingLabel_ = nullptr;
    QLabel* resultsHeading_ = nullptr;
    ContactRowsView* resultsList_ = nullptr;
    QWidget* directCard_ = nullptr;
    QLabel* directTarget_ = nullptr;
    QWidget* quickOptions_ = nullptr;
    QWidget* qrCard_ = nullptr;
    QLabel* qrImage_ = nullptr;
    QLabel* qrName_ = nullptr;
    QLabel* qrId_ = nullptr;
    QWidget* qrAvatar_ = nullptr;
    QWidget* content_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QHash<QString, QWidget*> buttons_;
    bool searching_ = false;
    bool hasSearched_ = false;
    bool twoColumns_ = false;
    bool arranged_ = false;
    int searchesStarted_ = 0;
    QList<MatrixProfile> results_;
    QString shownQrId_;
};

} // namespace zv
