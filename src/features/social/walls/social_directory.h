#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/rooms/room_info.h"
#include "core/matrix/social/social_pages.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/social/walls/social_wall_services.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QTextEdit;

namespace zv {

class DraggableSheet;
class SocialRowDelegate;
class SocialRowModel;
class ToggleSwitch;

// What the strips, the directory and page creation read and ask: the social service's local lists and its
// server lookups (the application's own over the signed-in account; tests put delayed answers in).
class SocialDirectorySource
{
public:
    virtual ~SocialDirectorySource() = default;
    virtual QString viewerId() const = 0;
    virtual std::vector<MatrixProfile> knownColleagues(const QString& query) = 0;
    virtual std::vector<socialpages::SocialPageSummary> joinedPages(const QString& query) = 0;
    virtual std::vector<RoomInfo> joinedGroups(const QString& query) = 0;
    virtual QCoro::Task<std::vector<socialpages::SocialPageSummary>> discoverPages(QString term) = 0;
    virtual QCoro::Task<QList<MatrixProfile>> searchUsers(QString text) = 0;
    virtual QCoro::Task<bool> followOrJoinPage(QString roomId) = 0;
    virtual QCoro::Task<QString> createPage(MatrixSocialService::NewSocialPage page) = 0;
};

// The source over the wall services' social service and people search.
std::shared_ptr<SocialDirectorySource> serviceDirectorySource(std::shared_ptr<SocialWallServices> services);

// The pages strip of the feed: "Trang thông tin & Fanpage (<n>)", the create card and one card per joined page.
// It reads the service afresh on every feed change.
class SocialPagesStrip : public QWidget
{
    Q_OBJECT

public:
    SocialPagesStrip(std::shared_ptr<SocialWallServices> services, std::shared_ptr<SocialDirectorySource> source,
        QWidget* parent = nullptr);
    void reload();
    QString headerText() const;
    // The cards' names after the create card.
    QStringList cardNames() const;
    QAbstractButton* createCard() const { return create_; }

private:
    std::shared_ptr<SocialWallServices> services_;
    std::shared_ptr<SocialDirectorySource> source_;
    QLabel* header_ = nullptr;
    QHBoxLayout* cards_ = nullptr;
    QAbstractButton* create_ = nullptr;
};

// The joined-groups strip: "Truy cập nhanh Tường nhóm (<n>)" and one card per group room; hidden without any.
class JoinedGroupsStrip : public QWidget
{
    Q_OBJECT

public:
    JoinedGroupsStrip(std::shared_ptr<SocialWallServices> services, std::shared_ptr<SocialDirectorySource> source,
        QWidget* parent = nullptr);
    void reload();
    QString headerText() const;
    QStringList cardNames() const;
    bool hasGroups() const { return hasGroups_; }

private:
    std::shared_ptr<SocialWallServices> services_;
    std::shared_ptr<SocialDirectorySource> source_;
    QLabel* header_ = nullptr;
    QHBoxLayout* cards_ = nullptr;
    bool hasGroups_ = false;
};

// The directory sheet: colleagues, pages and group walls under one search field; local lists at once, the page
// directory on every text, server people from two characters; only the newest text's answers are applied.
class SocialDirectorySheet : public QWidget
{
    Q_OBJECT

public:
    static SocialDirectorySheet* open(QWidget* context, std::shared_ptr<SocialWallServices> services,
        std::shared_ptr<SocialDirectorySource> source, int initialTabIndex = 0);

    QLineEdit* searchField() const { return search_; }
    QTabBar* tabs() const { return tabs_; }
    int currentTab() const;
    const std::vector<MatrixProfile>& colleagues() const { return colleagues_; }
    const std::vector<socialpages::SocialPageSummary>& pages() const { return pages_; }
    const std::vector<RoomInfo>& groups() const { return groups_; }
    SocialRowModel* model(int tab) const;
    QString emptyText(int tab) const;
    // Opens the row of a tab as a tap does.
    void openRow(int tab, const QString& key);
    DraggableSheet* sheet() const { return sheet_; }

    // The name a server result is listed under.
    static QString serverPersonName(const MatrixProfile& person);

private:
    SocialDirectorySheet(QWidget* context, std::shared_ptr<SocialWallServices> services,
        std::shared_ptr<SocialDirectorySource> source, int tab, DraggableSheet* sheet);
    // Rebuilds the rows of the lists named.
    void applyLists(bool people = true, bool pages = true, bool groups = true);
    void search(const QString& raw);
    QCoro::Task<void> firstLookup();
    QCoro::Task<void> lookUp(QString text);
    QCoro::Task<void> openPage(socialpages::SocialPageSummary page);

    QPointer<QWidget> context_;
    std::shared_ptr<SocialWallServices> services_;
    std::shared_ptr<SocialDirectorySource> source_;
    DraggableSheet* sheet_;
    QString text_;
    std::vector<MatrixProfile> colleagues_;
    std::vector<socialpages::SocialPageSummary> pages_;
    std::vector<RoomInfo> groups_;
    QLineEdit* search_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pagesStack_ = nullptr;
    SocialRowModel* models_[3] = {};
    SocialRowDelegate* delegates_[3] = {};
    QListView* lists_[3] = {};
    QWidget* empties_[3] = {};
    QStackedWidget* tabStacks_[3] = {};
};

// The page creation sheet.
class CreateSocialPageSheet : public QWidget
{
    Q_OBJECT

public:
    static CreateSocialPageSheet* open(QWidget* context, std::shared_ptr<SocialWallServices> services,
        std::shared_ptr<SocialDirectorySource> source);

    QLineEdit* nameField() const { return name_; }
    QTextEdit* descriptionField() const { return description_; }
    void chooseCategory(const QString& category);
    QString category() const { return category_; }
    QString postingMode() const { return posting_; }
    void setPostingMode(const QString& mode);
    void setPublic(bool on);
    void setCommentsAllowed(bool on);
    void toggleInvitee(const QString& userId);
    void toggleEditor(const QString& userId);
    const QStringList& invitees() const { return invitees_; }
    const QStringList& editors() const { return editors_; }
    QString selectedCountText() const;
    QLineEdit* memberSearch() const { return memberSearch_; }
    SocialRowModel* model() const { return model_; }
    QPushButton* submitButton() const { return submit_; }
    QCoro::Task<void> submit();
    DraggableSheet* sheet() const { return sheet_; }

private:
    CreateSocialPageSheet(QWidget* context, std::shared_ptr<SocialWallServices> services,
        std::shared_ptr<SocialDirectorySource> source, DraggableSheet* sheet);
    void applyChoices();

    QPointer<QWidget> context_;
    std::shared_ptr<SocialWallServices> services_;
    std::shared_ptr<SocialDirectorySource> source_;
    DraggableSheet* sheet_;
    std::vector<MatrixProfile> colleagues_;
    QString category_ = QStringLiteral("COMPANY");
    bool public_ = true;
    QString posting_ = QStringLiteral("ADMINS_ONLY");
    bool comments_ = true;
    QStringList invitees_;
    QStringList editors_;
    bool submitting_ = false;
    QLineEdit* name_ = nullptr;
    QTextEdit* description_ = nullptr;
    std::vector<QPushButton*> chips_;
    ToggleSwitch* publicSwitch_ = nullptr;
    QLabel* publicTitle_ = nullptr;
    QLabel* publicLine_ = nullptr;
    QRadioButton* adminsOnly_ = nullptr;
    QRadioButton* allMembers_ = nullptr;
    ToggleSwitch* commentsSwitch_ = nullptr;
    QLabel* selected_ = nullptr;
    QLineEdit* memberSearch_ = nullptr;
    SocialRowModel* model_ = nullptr;
    SocialRowDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* submit_ = nullptr;
};

} // namespace zv
