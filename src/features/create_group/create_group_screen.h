#pragma once

#include "core/matrix/accounts/matrix_profile.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedLayout;
class QHBoxLayout;

namespace zv {

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

class ChoiceChip;
class FormField;
class GroupAvatarButton;
class GroupCandidateModel;
class ListAvatarPainter;
class MatrixProfileService;
class PillButton;
class SnackBarOverlay;
struct SnackBar;

// The form in which the user creates a group chat: a name (required), a description, a picture, private or public,
// end-to-end encryption for a private group, and the colleagues to invite, from the company directory or found
// by a server search. Once the room service created the group the screen opens it: in a wide window through the
// workspace's selection and the room's location, otherwise in place of this page.
//
// Reads the session, the company directory, the room service and the workspace selection through the providers.
// Texts from other users (names, ids) are drawn as plain text.
class CreateGroupScreen : public QWidget
{
    Q_OBJECT

public:
    // Lets the user choose one image file; an empty text when nothing was chosen.
    using ImageChooser = std::function<QString(QWidget* parent)>;

    CreateGroupScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                      QWidget* parent = nullptr);
    ~CreateGroupScreen() override;

    // Replaces the platform's file dialog (tests give a fixture image).
    void setImageChooser(ImageChooser chooser) { chooseImage_ = std::move(chooser); }

    // -- what the user does --
    void toggleContact(const MatrixProfile& profile);
    void applySuggestedName();
    QCoro::Task<void> pickGroupAvatar();
    QCoro::Task<void> createGroup();

    // -- state --
    bool isCreating() const { return isCreating_; }
    bool isSearching() const { return isSearching_; }
    bool isPublic() const { return isPublic_; }
    bool encryptionEnabled() const { return enableEncryption_; }
    std::optional<QString> searchError() const { return searchError_; }
    QList<MatrixProfile> selectedContacts() const { return selected_; }
    std::optional<QByteArray> avatarBytes() const { return avatarBytes_; }
    std::optional<QString> avatarFileName() const { return avatarFileName_; }
    QString suggestedGroupName() const;

    // -- parts, for tests and accessibility --
    QLineEdit* nameEdit() const;
    QLineEdit* topicEdit() const;
    QLineEdit* searchEdit() const;
    QAbstractButton* backButton() const { return back_; }
    PillButton* createButton() const { return create_; }
    PillButton* floatingButton() const { return fab_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    GroupAvatarButton* avatarButton() const { return avatar_; }
    QAbstractButton* removeAvatarButton() const { return removeAvatar_; }
    QAbstractButton* suggestNameButton() const { return suggest_; }
    QAbstractButton* clearNameButton() const { return clearName_; }
    QAbstractButton* clearSearchButton() const { return clearSearch_; }
    ChoiceChip* privateChip() const { return privateChip_; }
    ChoiceChip* publicChip() const { return publicChip_; }
    ChoiceChip* encryptionChip() const { return encryptionChip_; }
    QWidget* selectedBar() const { return selectedBar_; }
    QLabel* selectedTitleLabel() const { return selectedTitle_; }
    QAbstractButton* clearSelectionButton() const { return clearSelection_; }
    QList<QWidget*> memberChips() const;
    QListView* candidateView() const { return candidates_; }
    GroupCandidateModel* candidateModel() const { return model_; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* emptyLabel() const { return emptyText_; }
    QLabel* emptyErrorLabel() const { return emptyError_; }
    // The centred ring shown while a search runs and nobody is listed.
    QWidget* searchingView() const { return searchingView_; }

signals:
    // A server search started for this text (the debounce let it through).
    void searchStarted(const QString& query);
    // The candidate list was rebuilt.
    void candidatesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildDetailsCard();
    QWidget* buildSelectedBar();
    QWidget* buildSearchBar();
    QWidget* buildCandidates();
    void onFormChanged();
    void onSearchChanged(const QString& text);
    QCoro::Task<void> performSearch(QString query);
    void setPublic(bool isPublic);
    void setLocked(bool locked);
    void refreshSelection();
    void refreshCandidates();
    void rebuildMemberChips();
    void placeFloatingButton();
    void showSnackBar(const SnackBar& snackBar);
    QList<MatrixProfile> currentDirectory() const;
    QString ownUserId() const;
    void openCreatedRoom(const QString& roomId);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    ImageChooser chooseImage_;
    // Shared with the searches in flight, which may outlive the screen.
    std::shared_ptr<MatrixProfileService> profiles_;

    QList<MatrixProfile> selected_; // in order of choice
    QList<MatrixProfile> searchResults_;
    bool isSearching_ = false;
    bool isCreating_ = false;
    bool isPublic_ = false;
    bool enableEncryption_ = false;
    std::optional<QString> searchError_;
    std::optional<QByteArray> avatarBytes_;
    std::optional<QString> avatarFileName_;
    QTimer searchDebounce_;
    QString pendingQuery_;

    QAbstractButton* back_ = nullptr;
    QLabel* subtitle_ = nullptr;
    PillButton* create_ = nullptr;
    PillButton* fab_ = nullptr;
    GroupAvatarButton* avatar_ = nullptr;
    QAbstractButton* removeAvatar_ = nullptr;
    FormField* name_ = nullptr;
    FormField* topic_ = nullptr;
    FormField* search_ = nullptr;
    QAbstractButton* suggest_ = nullptr;
    QAbstractButton* clearName_ = nullptr;
    QAbstractButton* clearSearch_ = nullptr;
    ChoiceChip* privateChip_ = nullptr;
    ChoiceChip* publicChip_ = nullptr;
    ChoiceChip* encryptionChip_ = nullptr;
    QWidget* selectedBar_ = nullptr;
    QLabel* selectedTitle_ = nullptr;
    QAbstractButton* clearSelection_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QLabel* caption_ = nullptr;
    QWidget* captionSpinner_ = nullptr;
    QStackedLayout* listStack_ = nullptr;
    QListView* candidates_ = nullptr;
    GroupCandidateModel* model_ = nullptr;
    ListAvatarPainter* avatarPainter_ = nullptr;
    QPointer<SnackBarOverlay> snackBar_;
    QWidget* searchingView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLabel* emptyError_ = nullptr;
};

} // namespace zv
