#pragma once

#include "core/matrix/room_administration.h"
#include "core/matrix/room_members.h"
#include "features/room_info/direct_peer_card.h"
#include "features/room_info/room_info_rules.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zv {

class GlyphButton;
class ListAvatarPainter;
class MatrixPresenceRepository;
class RoomInfoServices;
class RoomInfoMemberDelegate;
class RoomInfoMemberModel;
class VanuAvatar;

// A picture chosen for the room's avatar, already scaled to fit 800 × 800.
struct PickedRoomImage
{
    QByteArray bytes;
    QString fileName;
    QString mimeType;
};

// Who the member profile shows.
struct MemberProfileRequest
{
    QString userId;
    QString displayName;
    QString avatarUrl;
    QString roomId;
};

// What the room info tab hands to the rest of the application. A missing hook leaves its control without an
// effect (the control still shows).
struct RoomInfoTabHooks
{
    // The pane shows another of its tabs (search, pinned).
    std::function<void(RightPanelTab)> onTabChanged;
    // The user left or deleted the room: the workspace drops it from the selection.
    std::function<void()> onRoomGone;
    // The room settings dialog over `context`'s window; `mayEdit` is whether it offers the edits.
    std::function<void(QWidget* context, bool mayEdit)> openRoomSettings;
    // The add-member dialog for the room.
    std::function<void(QWidget* context)> openAddMember;
    // The member's full profile.
    std::function<void(QWidget* context, const MemberProfileRequest&)> showMemberProfile;
    // Opens the direct chat with the user (made when there is none) in the workspace; its room id, "" when
    // there is none to open. Throws what fails.
    std::function<QCoro::Task<QString>(QString userId)> startDirectChat;
    // The room's media gallery on one of its tabs (0 photos and videos, 3 polls).
    std::function<void(QWidget* context, int tabIndex)> openMediaGallery;
    // The peer's social profile wall (direct rooms) and the group's social wall (groups).
    std::function<void(const QString& peerUserId)> openPeerWall;
    std::function<void(const QString& groupName, const QString& avatarUrl)> openGroupWall;
    // Asks the user for the room's new picture; none when nothing was chosen. The default asks with a file
    // chooser and scales the image to at most 800 × 800 (JPEG, quality 85).
    std::function<std::optional<PickedRoomImage>(QWidget* context)> pickAvatarImage;
    // The address of the web client that opens room links; the copy-link control is hidden while it is empty.
    QString webClientBaseUrl;
};

// What the tab reads and changes the room through.
struct RoomInfoTabServices
{
    // Room state, members, and every state write and membership change.
    RoomAdministration* administration = nullptr;
    // Marking read, the threads, leaving, the notification level and the session generation.
    RoomInfoServices* rooms = nullptr;
    // What the direct peer's card reads.
    DirectPeerCardSources peer;
};

// The room information tab of the workspace's right pane, for one room: header (avatar, name, topic, the
// viewer's role, copy link), quick actions, the direct peer's card or, for a group, the administration block
// (moderators and up) and the members block (search from 4 members, joined members in pages of 20, invited and
// banned groups, a menu per member decided by both levels), the encryption row, mark read, and leave or delete.
// Every change goes through `services.administration` or `services.rooms` and is reported in a snack bar.
//
// Built by the right pane for `roomId` and rebuilt for another room. It follows the room's state
// (RoomAdministration::roomStateChanged), its member snapshot and presentation (through `providers`), and
// keeps the levels it set itself until a newer m.room.power_levels replaces them. Work that finishes after the
// tab is gone is dropped. `services` must outlive the tab. Main thread only.
class RoomInfoTab : public QWidget
{
    Q_OBJECT

public:
    // The tab of `roomId`. `providers` gives the room's presentation, member snapshot and full-member loader, the
    // presence repository and the text catalogue; `services` the room's state and writes (RoomAdministration) and
    // the room service's actions (RoomInfoServices), both kept by the caller for the tab's lifetime; `hooks` what
    // lives elsewhere (settings and add-member dialogs, member profile, direct chat, galleries, walls, tab
    // changes, the notice that the room is gone). The application builds it with makeRoomInfoTab
    // (app/room_info_wiring.h).
    RoomInfoTab(platform::state::ProviderContainer& providers, RoomInfoTabServices services, QString roomId,
        RoomInfoTabHooks hooks, QWidget* parent = nullptr);
    ~RoomInfoTab() override;

    QString roomId() const { return roomId_; }

    // What the tab decided at its last refresh.
    qint64 ownPowerLevel() const { return ownLevel_; }
    bool isDirect() const { return direct_; }
    bool canEdit() const { return canEdit_; }
    bool canInvite() const { return canInvite_; }
    QString roleChipText() const;
    // Whether a part is shown: "notFound", "peerCard", "adminBlock", "membersBlock", "memberSearch",
    // "memberLoading", "encryption", "addTopic", "topic", "copyLink", "cameraButton", "renamePencil",
    // "inviteButton", and the quick action cells "diary", "groupWall", "search", "media", "polls", "pinned",
    // "notifications", "addMember".
    bool shows(const QString& part) const;
    // The text of a part: "title", "topic", "membersHeading", "memberLoading", "leaveButton".
    QString textOf(const QString& part) const;
    // The member lines as listed now.
    RoomInfoMemberModel* memberModel() const { return memberModel_; }
    QListView* memberView() const { return memberView_; }
    QLineEdit* memberSearchField() const { return search_; }
    QPushButton* memberRetryButton() const { return retry_; }
    // The keys of the member's menu as it would open now; empty when the member is not listed.
    QStringList memberMenuKeysFor(const QString& userId) const;
    // Opens the member's menu (not blocking) at `at` (global; the pointer when none), inside the window; its
    // actions are named by their keys.
    QMenu* openMemberMenu(const QString& userId, std::optional<QPoint> at = std::nullopt);
    // Runs one member menu entry by key, as choosing it in the menu does.
    void runMemberAction(const QString& key, const QString& userId);
    // Taps of the controls, as a click does.
    void activate(const QString& part);
    // The dialog the tab opened last while it is open.
    QWidget* openDialog() const { return dialog_; }
    // Raises the number of joined members shown by 20, as the "Xem thêm" link does.
    void showMoreMembers();

    // The level the tab uses for the user (its own override first).
    qint64 levelOf(const QString& userId) const;

signals:
    // The tab finished a refresh (tests and the benchmark wait on it).
    void refreshed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    // Builds the widgets again in the theme now in force, keeping the search, the page and the scroll position.
    void rebuildForTheme();
    void buildHeader(QVBoxLayout* column);
    void buildQuickActions(QVBoxLayout* column);
    void buildAdminBlock(QVBoxLayout* column);
    void buildMembersBlock(QVBoxLayout* column);
    void buildBottom(QVBoxLayout* column);
    void follow();
    // Reads the room again; `membersChanged` rebuilds the member rows too (the room's state or its member
    // snapshot changed), else they are only filtered and listed again.
    void refresh(bool membersChanged = true);
    void refreshMembers(bool rebuildRows);
    void applyMemberQuery(const QString& text);
    void maybeAutoLoadMembers();
    QCoro::Task<void> loadFullMembers(bool automatic);

    // Dialogs and actions.
    void showLeaveRoomDialog();
    void showEditRoomNameDialog();
    void showEditRoomTopicDialog();
    QCoro::Task<void> changeRoomAvatar();
    void showMuteDialog();
    QCoro::Task<void> setRoomNotificationLevel(int level);
    // A removal or ban confirmed in its dialog.
    void changeMembership(QCoro::Task<void> (RoomAdministration::*change)(QString, QString), const QString& userId,
        const QString& successText, const QString& errorPrefix);
    void showKickMemberDialog(const RoomInfoMember& member);
    void showBanMemberDialog(const RoomInfoMember& member);
    void showSetPowerLevelDialog(const RoomInfoMember& member, qint64 level, const QString& roleLabel);
    QCoro::Task<void> startDirectChat(QString userId);
    QCoro::Task<void> unbanMember(QString userId, QString displayName);
    QCoro::Task<void> markRead();
    QCoro::Task<void> leaveRoom();
    void copyRoomLink();
    void openSettingsFromMenu();
    // Runs a confirmed change: on success `onSuccess` then the toast, on failure the prefix and the error.
    QCoro::Task<void> runChange(std::function<QCoro::Task<void>()> change, std::function<void()> onSuccess,
        QString successText, QString errorPrefix);
    void toast(const QString& text, int durationMs = 4000);
    void openDialogWidget(QWidget* dialog);
    const RoomInfoMember* memberRow(const QString& userId) const;
    QString languagePick(const QString& vi, const QString& en, const QString& km, const QString& zh) const;

    platform::state::ProviderContainer& providers_;
    RoomInfoTabServices services_;
    QString roomId_;
    RoomInfoTabHooks hooks_;

    // The room as last read.
    std::optional<RoomAdminState> state_;
    std::optional<RoomMembersSnapshot> snapshot_;
    QString title_;
    // The header's picture: the room's own, or a direct room's peer's.
    QString avatarUrl_;
    std::optional<int> joinedTotal_;
    int loadedCount_ = 0;
    qint64 ownLevel_ = 0;
    bool direct_ = false;
    bool canEdit_ = false;
    bool canInvite_ = false;
    PowerLevelOverrides overrides_;

    // The members block: the search text (trimmed, lower case) and the page size.
    QString memberSearchQuery_;
    int visibleMemberCount_ = 20;
    std::vector<RoomInfoMember> memberRows_;
    // memberRows_ grouped and sorted; a search filters these.
    MemberGroups sortedMembers_;
    // The members that passed the last search, and its text.
    MemberGroups filteredMembers_;
    std::optional<QString> filteredQuery_;
    // The loading section's flags.
    bool membersLoading_ = false;
    bool autoLoadFailed_ = false;
    bool autoLoadRequested_ = false;
    int loadToken_ = 0;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* notFound_ = nullptr;
    VanuAvatar* avatar_ = nullptr;
    QToolButton* camera_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    GlyphButton* renamePencil_ = nullptr;
    QLabel* topic_ = nullptr;
    GlyphButton* topicPencil_ = nullptr;
    QPushButton* addTopic_ = nullptr;
    QLabel* chip_ = nullptr;
    QPushButton* copyLink_ = nullptr;
    QWidget* quickBar_ = nullptr;
    std::map<QString, QWidget*> quickCells_;
    DirectPeerContactCard* peerCard_ = nullptr;
    QWidget* adminBlock_ = nullptr;
    QList<QLabel*> adminTexts_;
    QWidget* membersBlock_ = nullptr;
    QLabel* membersHeading_ = nullptr;
    QPushButton* invite_ = nullptr;
    QWidget* loadingSection_ = nullptr;
    QLabel* loadingLine_ = nullptr;
    QWidget* loadingSpinner_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* searchClear_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    RoomInfoMemberModel* memberModel_ = nullptr;
    RoomInfoMemberDelegate* memberDelegate_ = nullptr;
    QListView* memberView_ = nullptr;
    QWidget* encryptionRow_ = nullptr;
    QPushButton* markRead_ = nullptr;
    QPushButton* leave_ = nullptr;
    QPointer<QWidget> dialog_;
    QPointer<MatrixPresenceRepository> presence_;
    std::vector<platform::state::Subscription> follows_;
};

} // namespace zv
