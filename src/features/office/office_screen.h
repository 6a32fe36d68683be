#pragma once

#include "features/office/office_launcher.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace zv {

class OfficeLauncher;
class VanuAppBar;

// Builds the view that shows the office web app for `url`; `key` changes when the view must be created afresh.
using OfficeEmbedBuilder = std::function<QWidget*(const QUrl& url, bool isEmbedded, const QString& key, QWidget* parent)>;

// Stands in for an embedded browser: the office address and a button that opens it in the browser.
class DesktopFallbackView : public QWidget
{
    Q_OBJECT

public:
    DesktopFallbackView(OfficeLauncher& launcher, const QUrl& url, const QString& key, QWidget* parent = nullptr);

    QString key() const { return key_; }
    QLabel* addressLabel() const { return address_; }
    QAbstractButton* openButton() const { return open_; }

private:
    QPointer<OfficeLauncher> launcher_;
    QString key_;
    QLabel* address_ = nullptr;
    QAbstractButton* open_ = nullptr;
};

// The in-app office screen: the office view for the account it was opened for, or a notice that the office
// is not available for the account signed in now.
class OfficeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit OfficeScreen(OfficeLauncher& launcher, QWidget* parent = nullptr, OfficeEmbedBuilder embed = {});

    bool showsOffice() const;
    int reloadCount() const { return reloadCount_; }
    // The office view shown now; null while the notice is shown.
    QWidget* officeView() const { return view_; }
    QLabel* unavailableLabel() const { return unavailable_; }
    VanuAppBar* appBar() const { return bar_; }
    QToolButton* reloadButton() const { return reload_; }
    QToolButton* popOutButton() const { return popOut_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyBackground();
    void refresh();
    void handleReload();
    void rebuildView();

    QPointer<OfficeLauncher> launcher_;
    OfficeEmbedBuilder embed_;
    OfficeAccountIdentity openingAccount_;
    int reloadCount_ = 0;
    VanuAppBar* bar_ = nullptr;
    QToolButton* reload_ = nullptr;
    QToolButton* popOut_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QWidget* viewHolder_ = nullptr;
    QPointer<QWidget> view_;
    QLabel* unavailable_ = nullptr;
};

// The office screen as the route registry mounts it.
QWidget* createOfficeScreen(OfficeLauncher& launcher, QWidget* parent = nullptr);

} // namespace zv
