#pragma once

#include "core/matrix/accounts/peer_availability_status.h"
#include "core/matrix/presence/presence_presentation.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace matrix {
class Client;
class Room;
}

namespace zv {

class SocialProfileService;
class ViewerPeerIdentityStore;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// Where a profile view is shown: beside the contact list (it never closes a route), in a dialog or as a page
// (both close themselves before they open another screen).
enum class UserProfileHost { embedded, dialog, page };
// "UserProfileHost.embedded", "UserProfileHost.dialog", "UserProfileHost.page".
QString toString(UserProfileHost host);

// A group chat both users may share: its room, its title and which of the two ids have joined it.
struct SharedGroup
{
    QString roomId;
    QString title;
    QSet<QString> joinedMembers;

    // The trimmed title, or "Nhóm trò chuyện" when the title is a raw id or no name at all.
    QString safeTitle() const;
};

// The groups whose joined members hold both ids, in the given order.
std::vector<SharedGroup> sharedGroupsFor(const std::vector<SharedGroup>& groups, const QString& userId,
                                         const QString& currentUserId);

// Every joined room of the client without a direct-chat peer, as a SharedGroup of the two ids, in the client's
// order; empty without a client or a signed-in id.
std::vector<SharedGroup> groupRoomsOf(const std::vector<std::shared_ptr<matrix::Room>>& rooms,
                                      const QString& userId, const QString& currentUserId);

// The room the account's direct-chat list names for the user, provided the own membership in it is join and its
// direct-chat peer is exactly that user; null otherwise.
std::shared_ptr<matrix::Room> existingJoinedDirectRoom(const matrix::Client& client, const QString& userId);

// A one-to-one call the view asks to place.
struct ProfileCallRequest
{
    QString roomId;
    QString peerUserId;
    QString peerName;
    std::optional<QString> peerAvatarUrl;
    bool isVideo = false;
};

// What the view needs beyond the session's providers: the room service's one-to-one rules and room creation,
// the screens it opens, the social profile record. The app shell fills it from the running services.
struct UserProfileServices
{
    // The user's one-to-one room id, reused or created; none when the room service does not exist yet.
    std::function<QCoro::Task<std::optional<QString>>(QString userId)> directRoom;
    // Whether the room service counts the room as a one-to-one chat.
    std::function<bool(const matrix::Room& room)> isDirectChatRoom;
    std::function<void()> notifyRoomListChanged;
    std::function<void(QWidget* context, const ProfileCallRequest& request)> openCall;
    std::function<void(QWidget* context, const QString& userId)> openSocialWall;
    std::shared_ptr<SocialProfileService> social;
    // The peer identities remembered for the viewer; null for the process-wide store.
    ViewerPeerIdentityStore* identities = nullptr;
};

// The profile card of any user: identity (avatar, name, presence or availability), the actions (message, voice
// and video call, social wall), the work and contact record with its phone, e-mail and address rows, the Matrix
// id, the encryption state of the conversation, the shared groups and the block toggle. Names and values of
// other users are plain text.
//
// Loading runs when the view is made, when its user or room changes and when the direct-peer profile session
// is bound anew. A load's result is applied only while it is current: same generation, user id, both session
// revisions and client object; anything later is dropped.
class UserProfileView : public QWidget
{
    Q_OBJECT

public:
    struct Arguments
    {
        QString userId;
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
        std::optional<QString> roomId;
        bool showCloseButton = false;
        UserProfileHost host = UserProfileHost::embedded;
    };

    UserProfileView(platform::state::ProviderContainer& providers, platform::router::Router* router,
                    UserProfileServices services, Arguments arguments, QWidget* parent = nullptr);
    ~UserProfileView() override;

    // New arguments: another user or room resets the view and loads again; other changes only redraw.
    void setArguments(Arguments arguments);

    // The host's way to close its route (the dialog's or the page's); unset in the embedded host.
    void setCloseRoute(std::function<void()> close) { closeRoute_ = std::move(close); }

    const Arguments& arguments() const { return arguments_; }
    bool isLoading() const { return loading_; }
    bool isIdentityLoading() const { return identityLoading_; }
    bool isBlocked() const { return blocked_; }
    bool isBusy() const { return busy_; }
    PeerAvailabilityStatus availability() const { return availability_; }
    bool isOwnProfile() const;
    // The name and avatar drawn now.
    QString shownName() const;
    std::optional<QString> shownAvatarUrl() const;
    // The encryption row's text now.
    QString encryptionText() const;

signals:
    // A load reached its end (basic part or identity record), for screens and tests that wait on it.
    void loadSettled();
    // The block toggle finished (changed or failed).
    void blockToggled();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Profile
    {
        QString userId;
        QString displayName;
        std::optional<QUrl> avatar;
    };
    struct LoadStamp
    {
        quint64 generation = 0;
        QString userId;
        int peerRevision = 0;
        int presenceRevision = 0;
        const matrix::Client* client = nullptr;
    };

    const matrix::Client* currentClient() const;
    LoadStamp stamp() const;
    bool isCurrent(const LoadStamp& stamp) const;
    QCoro::Task<void> loadData();
    void resetForNewTarget();

    QCoro::Task<void> openDirectChat();
    QCoro::Task<void> startCall(bool video);
    void openSocialWall();
    void openSharedGroup(const QString& roomId);
    QCoro::Task<void> toggleBlockUser();
    void navigate(const std::function<void()>& navigation);
    void dismiss();

    void rebuild();
    void buildIdentity(QVBoxLayout* column);
    void buildActions(QVBoxLayout* column);
    void buildInformation(QVBoxLayout* column);
    void buildSharedGroups(QVBoxLayout* column);
    void buildBlockToggle(QVBoxLayout* column);
    std::shared_ptr<matrix::Room> encryptionRoom() const;
    std::vector<SharedGroup> sharedGroups() const;
    // What the card shows of the rooms: the encryption row and the shared groups.
    QString roomsSignature() const;
    PresencePresentation presence() const;
    void showSnack(const QString& text);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    UserProfileServices services_;
    Arguments arguments_;
    std::function<void()> closeRoute_;

    std::optional<Profile> profile_;
    bool loading_ = true;
    bool identityLoading_ = true;
    bool blocked_ = false;
    PeerAvailabilityStatus availability_ = PeerAvailabilityStatus::active;
    std::map<QString, QString> identity_;
    quint64 generation_ = 0;
    bool busy_ = false;
    int shownPeerRevision_ = 0;
    // Whether "Xem tất cả" was pressed, for the user it was pressed for.
    QString expandedGroupsFor_;
    QString shownRoomsSignature_;

    QWidget* content_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool rebuildQueued_ = false;
    std::shared_ptr<bool> alive_;
};

} // namespace zv
