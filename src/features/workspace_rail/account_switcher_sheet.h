#pragma once

#include "core/matrix/accounts/matrix_account_session.h"
#include "shared/widgets/draggable_sheet.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zv {

class AccountSwitcherServices;
class BusySpinner;

class GlyphButton;
class VanuAvatar;

// One saved account in the switcher: avatar (with a green dot for the active account), short name with the
// homeserver pill, the full user id, and at the end a spinner while switching to it, a check mark for the active
// account, or the sign-out button for the others.
class AccountCard : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Trailing { spinner, check, signOut };
    static constexpr int kHeight = 68;

    AccountCard(const MatrixAccountSession& account, bool active, Trailing trailing, QWidget* parent = nullptr);

    const MatrixAccountSession& account() const { return account_; }
    bool isActive() const { return active_; }
    Trailing trailing() const { return trailing_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* homeserverPill() const { return pill_; }
    QLabel* userIdLabel() const { return userId_; }
    GlyphButton* signOutButton() const { return signOut_; }

signals:
    void signOutClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MatrixAccountSession account_;
    bool active_;
    Trailing trailing_;
    QLabel* name_ = nullptr;
    QLabel* pill_ = nullptr;
    QLabel* userId_ = nullptr;
    GlyphButton* signOut_ = nullptr;
};

// The sheet of the accounts saved on this device: the active one marked, a tap switches to another, the sign-out
// button removes one (after a confirmation), and "Thêm tài khoản Matrix / SSO khác" leads to the sign-in page.
// Every change of the active user resets the account-bound state, a fallback to a third account included.
class AccountSwitcherSheet : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kAddAccountResult = QStringLiteral("add_account");

    // Opens the sheet over `context`'s window; when it closes with kAddAccountResult and `context` still exists,
    // the sign-in page follows.
    static AccountSwitcherSheet* show(QWidget* context, std::shared_ptr<AccountSwitcherServices> services);

    AccountSwitcherSheet(std::shared_ptr<AccountSwitcherServices> services, QWidget* parent = nullptr);

    bool isLoading() const { return isLoading_; }
    const QList<MatrixAccountSession>& accounts() const { return accounts_; }
    std::optional<QString> switchingUserId() const { return switchingUserId_; }
    const QList<AccountCard*>& cards() const { return cards_; }
    AccountCard* cardFor(const QString& userId) const;
    QLabel* emptyLabel() const { return empty_; }
    QAbstractButton* addAccountButton() const { return add_; }
    QAbstractButton* closeButton() const { return close_; }
    DraggableSheet* hostSheet() const { return sheet_; }
    // Whether the sheet is still open.
    bool isOpen() const;

    QCoro::Task<void> loadAccounts();
    QCoro::Task<void> switchAccount(QString userId);
    QCoro::Task<void> removeAccount(QString userId);

signals:
    // The sheet closed with this result (empty: none).
    void finished(const QString& result);

private:
    void rebuildCards();
    void finish(const QString& result = {});
    void showSnack(const QString& text, bool error, int durationMs = 4000);

    std::shared_ptr<AccountSwitcherServices> services_;
    QPointer<DraggableSheet> sheet_;
    QPointer<QWidget> page_;
    QList<MatrixAccountSession> accounts_;
    bool isLoading_ = true;
    std::optional<QString> switchingUserId_;
    bool closed_ = false;

    QVBoxLayout* list_ = nullptr;
    BusySpinner* progress_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<AccountCard*> cards_;
    QAbstractButton* add_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

} // namespace zv
