#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/social/social_pages.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace zv {

class DraggableSheet;
class GroupSocialFeedScreen;
class SocialRowDelegate;
class SocialRowModel;
class ToggleSwitch;
struct GroupWallValues;

// The members sheet of a wall: every member given, a search field, role badges, the owner's role menu, and a
// link to each member's profile.
class GroupMembersSheet : public QWidget
{
    Q_OBJECT

public:
    static GroupMembersSheet* open(GroupSocialFeedScreen* wall, const QString& wallName,
        std::vector<MatrixProfile> members, bool isPage);

    QString title() const;
    QLineEdit* searchField() const { return search_; }
    SocialRowModel* model() const { return model_; }
    QString emptyText() const;
    // The role menu's one entry for a member, and choosing it.
    QString roleEntryFor(const QString& userId) const;
    QCoro::Task<void> chooseRole(QString userId);
    QAbstractButton* inviteMoreButton() const { return inviteMore_; }
    DraggableSheet* sheet() const { return sheet_; }
    void rebuild();

private:
    GroupMembersSheet(GroupSocialFeedScreen* wall, const QString& wallName, std::vector<MatrixProfile> members,
        bool isPage, DraggableSheet* sheet);
    QString rowName(const MatrixProfile& member) const;

    QPointer<GroupSocialFeedScreen> wall_;
    DraggableSheet* sheet_;
    QString wallName_;
    std::vector<MatrixProfile> members_;
    bool isPage_;
    QString ownId_;
    bool owner_ = false;
    bool manager_ = false;
    QLabel* title_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAbstractButton* inviteMore_ = nullptr;
    SocialRowModel* model_ = nullptr;
    SocialRowDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
};

// The invitation sheet: the known people who are not members yet, ticked in order, invited with one button.
class GroupInviteSheet : public QWidget
{
    Q_OBJECT

public:
    static GroupInviteSheet* open(GroupSocialFeedScreen* wall, const QString& wallName,
        const std::vector<MatrixProfile>& members);

    QLineEdit* searchField() const { return search_; }
    SocialRowModel* model() const { return model_; }
    QPushButton* sendButton() const { return send_; }
    const QStringList& selection() const { return selection_; }
    QString emptyText() const;
    void toggle(const QString& userId);
    // Presses the button: invites the selection, closes, tells the count, refreshes the wall.
    QCoro::Task<void> send();
    DraggableSheet* sheet() const { return sheet_; }

private:
    GroupInviteSheet(GroupSocialFeedScreen* wall, const QString& wallName, const std::vector<MatrixProfile>& members,
        DraggableSheet* sheet);
    void rebuild();

    QPointer<GroupSocialFeedScreen> wall_;
    DraggableSheet* sheet_;
    std::vector<MatrixProfile> candidates_;
    QStringList selection_;
    bool sending_ = false;
    QLineEdit* search_ = nullptr;
    SocialRowModel* model_ = nullptr;
    SocialRowDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* send_ = nullptr;
};

// The about sheet: the description and the working rules of the wall, with the member list and, for managers,
// the settings.
class WallAboutSheet : public QWidget
{
    Q_OBJECT

public:
    static WallAboutSheet* open(GroupSocialFeedScreen* wall, bool canManage, const GroupWallValues& values);

    // The texts shown, top to bottom (for tests).
    QStringList texts() const;
    QAbstractButton* editButton() const { return edit_; }
    QAbstractButton* membersButton() const { return members_; }
    bool descriptionIsPlaceholder() const { return placeholder_; }

private:
    WallAboutSheet(GroupSocialFeedScreen* wall, bool canManage, const GroupWallValues& values, DraggableSheet* sheet);

    QPointer<GroupSocialFeedScreen> wall_;
    DraggableSheet* sheet_;
    QAbstractButton* edit_ = nullptr;
    QAbstractButton* members_ = nullptr;
    bool placeholder_ = false;
};

// The settings sheet: name, description, category, visibility, posting mode and the comment switch, written only
// by "Lưu cài đặt chế độ".
class WallSettingsSheet : public QWidget
{
    Q_OBJECT

public:
    static WallSettingsSheet* open(GroupSocialFeedScreen* wall, const socialpages::SocialPageConfig& config,
        const QString& wallName, const QString& topic, bool isPage);

    QLineEdit* nameField() const { return name_; }
    QTextEdit* descriptionField() const { return description_; }
    QString category() const { return category_; }
    void chooseCategory(const QString& category);
    // The chip of the chosen category, empty when none is (an unknown value).
    QString selectedChip() const;
    void setVisibility(const QString& mode);
    void setPostingMode(const QString& mode);
    void setAllowComments(bool allow);
    QString commentLine() const;
    QPushButton* saveButton() const { return save_; }
    QCoro::Task<void> save();
    DraggableSheet* sheet() const { return sheet_; }

private:
    WallSettingsSheet(GroupSocialFeedScreen* wall, const socialpages::SocialPageConfig& config,
        const QString& wallName, const QString& topic, bool isPage, DraggableSheet* sheet);
    void applyChoices();

    QPointer<GroupSocialFeedScreen> wall_;
    DraggableSheet* sheet_;
    QString roomId_;
    QString category_;
    QString visibility_;
    QString posting_;
    bool allowComments_ = true;
    bool saving_ = false;
    QLineEdit* name_ = nullptr;
    QTextEdit* description_ = nullptr;
    std::vector<QPushButton*> chips_;
    QRadioButton* public_ = nullptr;
    QRadioButton* private_ = nullptr;
    QRadioButton* adminsOnly_ = nullptr;
    QRadioButton* allMembers_ = nullptr;
    ToggleSwitch* comments_ = nullptr;
    QLabel* commentLine_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Shared by the sheets: a sheet over the wall's window with the header row (title, optional button, close).
DraggableSheet* openSocialSheet(QWidget* context, double initial, double min, double max);
// The text form of a failure as snack bars show it.
QString socialErrorText(const std::exception& error);

} // namespace zv
