#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/social/social_pages.h"
#include "core/vanu/social_records.h"
#include "features/social/walls/social_wall_services.h"
#include "features/social/widgets/wheel_pull.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QListView;
class QPushButton;

namespace zv {

class BusySpinner;
class FeedListModel;
class FeedNotifier;
class FeedPictures;
class FeedPostDelegate;
class ListAvatarPainter;
class PlainPostCardPainter;
class VanuAvatar;
struct FeedState;

// Who opens a wall, and with what.
struct GroupWallArguments
{
    QString groupId;
    QString groupName;
    bool openedFromChat = false;
    std::optional<QString> avatarUrl;
};

// What a wall shows, read afresh from the feed, the room and the social service on every rebuild.
struct GroupWallValues
{
    QString wallName;
    std::optional<QString> avatarUrl;
    bool isPage = false;
    socialpages::SocialPageConfig config;
    int ownLevel = 0;
    bool joined = false;
    bool canManage = false;
    bool canPost = false;
    std::vector<MatrixProfile> members;
    int memberCount = 1;
    QString topic;
    QString description;
    std::shared_ptr<const QList<PostDto>> posts;
};

// The social wall of one room (a group chat's wall or a page): the app bar with its actions and the bell, the
// cover card (kind, visibility and posting chips, follow or leave, settings, invitations, the description or
// "Giới thiệu", the first 20 members), the composer card or the announcement notice, then the room's posts of
// the feed as painted cards (or the empty-wall card). It rebuilds on every feed change; after its first frame
// it loads the members and the room's history once.
class GroupSocialFeedScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 680;
    static constexpr int kFloatingAfter = 340;
    static constexpr int kMembersInStrip = 20;

    GroupSocialFeedScreen(std::shared_ptr<SocialWallServices> services, GroupWallArguments arguments,
        QWidget* parent = nullptr);
    ~GroupSocialFeedScreen() override;

    const GroupWallArguments& arguments() const { return args_; }
    const GroupWallValues& values() const { return values_; }
    const std::shared_ptr<SocialWallServices>& services() const { return services_; }

    // For tests and the benchmark.
    QListView* list() const { return list_; }
    FeedListModel* model() const { return model_; }
    QString titleText() const;
    QString subtitleText() const;
    QAbstractButton* bellButton() const { return bell_; }
    QString bellBadgeText() const;
    QAbstractButton* inviteButton() const { return invite_; }
    QAbstractButton* settingsButton() const { return settings_; }
    QAbstractButton* chatButton() const { return chat_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    QPushButton* floatingPostButton() const { return floating_; }
    bool isRefreshing() const { return refreshing_; }
    // The labels of the cover's action row, in order.
    QStringList coverActions() const;
    // Presses the cover's action of that label.
    void triggerCoverAction(const QString& label);
    QStringList coverChips() const;
    QString descriptionBoxText() const;
    QString membersHeading() const;
    QString membersLink() const;
    QStringList stripMembers() const;
    // The announcement notice stands in for the composer card.
    bool showsNotice() const;
    bool showsComposer() const;
    QString emptyWallTitle() const;
    bool emptyWallHasButton() const;
    // Wall time of the last rebuild (values, blocks and the list's changes), in ms.
    double lastApplyMs() const { return lastApplyMs_; }

    // The sheets.
    void showAllGroupMembersSheet();
    void showInviteMembersSheet();
    void showWallAboutDetailsSheet();
    void showWallSettingsSheet();

    // Reloads the members and resyncs the feed for this room.
    QCoro::Task<void> refreshGroupWall();
    void rebuild();
    void openComposer(const QString& initialAction);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FeedNotifier& feed() const;
    MatrixSocialService& social() const;
    GroupWallValues computeValues() const;
    QWidget* buildAppBar();
    void applyAppBar();
    QWidget* makeBlock(const QString& block);
    void fillCover(QWidget* cover);
    void fillComposer(QWidget* composer);
    void placeRowWidgets();
    void onScrollChanged();
    void placeFloating();
    void openChat();
    static QCoro::Task<void> followFlow(QPointer<GroupSocialFeedScreen> wall);
    static QCoro::Task<void> leaveFlow(QPointer<GroupSocialFeedScreen> wall);

    std::shared_ptr<SocialWallServices> services_;
    GroupWallArguments args_;
    GroupWallValues values_;
    FeedListModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    FeedPictures* pictures_ = nullptr;
    std::unique_ptr<PlainPostCardPainter> painter_;
    FeedPostDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    VanuAvatar* barAvatar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QAbstractButton* invite_ = nullptr;
    QAbstractButton* settings_ = nullptr;
    QAbstractButton* chat_ = nullptr;
    QAbstractButton* bell_ = nullptr;
    QLabel* bellBadge_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    BusySpinner* refreshSpinner_ = nullptr;
    QPushButton* floating_ = nullptr;
    QWidget* cover_ = nullptr;
    QWidget* composer_ = nullptr;
    QWidget* emptyWall_ = nullptr;
    bool refreshing_ = false;
    bool showFloating_ = false;
    WheelPull pull_;
    double lastApplyMs_ = 0;
};

} // namespace zv
