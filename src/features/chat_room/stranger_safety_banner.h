#pragma once

#include "core/l10n/l10n.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace zv {

// The texts of the invitation card: a group invitation or a direct invitation from a stranger.
struct InvitationTexts
{
    QString heading;
    QString title;
    QString advice;
    QString decline;
    QString accept;

    static InvitationTexts of(bool group, const QString& chatName, L10n::Language language);
};

// What the confirmation of a decline asks.
struct DeclineConfirmationTexts
{
    QString title;
    QString body;
    QString confirm;

    static DeclineConfirmationTexts of(bool group, const QString& chatName);
};

// The card shown under the header while the user is only invited to the room: a blue card for a group, an
// amber one for a direct invitation from a stranger, with the advice and the decline and accept buttons.
class StrangerSafetyBanner : public QWidget
{
    Q_OBJECT

public:
    StrangerSafetyBanner(bool group, const QString& chatName, L10n::Language language, QWidget* parent = nullptr);

    bool isGroup() const { return group_; }
    const InvitationTexts& texts() const { return texts_; }
    QAbstractButton* acceptButton() const { return accept_; }
    QAbstractButton* declineButton() const { return decline_; }
    // While an answer runs, both buttons are off.
    void setBusy(bool busy);

signals:
    void acceptRequested();
    void declineRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();

    bool group_;
    InvitationTexts texts_;
    QLabel* icon_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* advice_ = nullptr;
    QAbstractButton* decline_ = nullptr;
    QAbstractButton* accept_ = nullptr;
};

} // namespace zv
