#pragma once

#include "features/room_admin/member_candidates.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

#include <QCoro/QCoroTask>

#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace zv {

class BusySpinner;
class ListAvatarPainter;
class RoomAdministration;

// The rows of the add-member dialog (visible candidates) or of its selection chips.
class MemberCandidateModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { UserIdRole = Qt::UserRole + 1, AvatarUrlRole, InRoomRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setCandidates(std::vector<MemberCandidate> candidates);
    void setSelected(QSet<QString> selected);
    const std::vector<MemberCandidate>& candidates() const { return candidates_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MemberCandidate> candidates_;
    QSet<QString> selected_;
};

// Paints a candidate row: the avatar, the name (dimmed for someone already in the room) over the user id, and a
// check box or the grey tag "Đã trong nhóm"; a selected row is tinted. Names are plain text.
class MemberCandidateDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 56;

    explicit MemberCandidateDelegate(ListAvatarPainter* avatars, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ListAvatarPainter* avatars_;
};

// Invites people into one room: the people the user shares rooms with, filtered locally as the user types, the
// homeserver's user directory from two characters, and typed Matrix ids or user names. The picked people are
// invited one after another; the dialog then closes and the page beneath reports how many invitations went out
// and whose failed. People already in the room are listed and cannot be picked.
class SmartAddMemberDialog : public QDialog
{
    Q_OBJECT

public:
    // `defaultDomain` completes typed names without a server part; empty: the signed-in user's server name.
    SmartAddMemberDialog(RoomAdministration* administration, QString roomId, QString defaultDomain,
        QWidget* parent = nullptr);
    ~SmartAddMemberDialog() override;

    using QDialog::show;
    // Opens the dialog over the window of `context` behind a dimmed barrier (a click on it closes the dialog); it
    // deletes itself once closed.
    static SmartAddMemberDialog* show(QWidget* context, RoomAdministration* administration, QString roomId,
        QString defaultDomain);

    QLineEdit* searchField() const { return search_; }
    QPushButton* manualRow() const { return manual_; }
    QListView* candidateList() const { return list_; }
    QListView* chipList() const { return chips_; }
    QLabel* emptyState() const { return empty_; }
    QPushButton* inviteButton() const { return invite_; }
    QPushButton* cancelButton() const { return cancel_; }
    const std::vector<MemberCandidate>& knownCandidates() const { return known_; }
    const std::vector<MemberCandidate>& visibleCandidates() const { return visible_.candidates(); }
    const std::vector<MemberCandidate>& selected() const { return selected_; }
    bool isInviting() const { return inviting_; }
    // The people of the user's rooms are still being read.
    bool isLoading() const { return loading_; }
    QString defaultDomain() const { return defaultDomain_; }

    void toggleCandidate(const MemberCandidate& candidate);
    void inviteManualId(const QString& text);
    QCoro::Task<void> inviteSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // An invitation run ended: how many invitations went out and the names of those whose failed.
    void invitationsFinished(int sent, const QStringList& failedNames);

private:
    void buildUi();
    QCoro::Task<void> loadKnownMembers();
    QCoro::Task<void> onSearchChanged();
    void showVisible(std::vector<MemberCandidate> candidates);
    void refreshSelection();
    void fitChips();
    void refreshManualRow();

    QPointer<RoomAdministration> administration_;
    QString roomId_;
    QString ownUserId_;
    QString defaultDomain_;
    std::vector<MemberCandidate> known_;
    std::vector<MemberCandidate> selected_;
    bool inviting_ = false;
    bool loading_ = true;

    MemberCandidateModel visible_;
    MemberCandidateModel chipModel_;
    ListAvatarPainter* avatars_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListView* chips_ = nullptr;
    QWidget* chipDivider_ = nullptr;
    QPushButton* manual_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* emptyBox_ = nullptr;
    QWidget* loadingBox_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* invite_ = nullptr;
    BusySpinner* spinner_ = nullptr;
};

} // namespace zv
