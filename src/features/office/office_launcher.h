#pragma once

#include "features/office/office_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace zv {

class MatrixSessionSource;
class SnackBarHost;

enum class OfficeEntryPlatform { desktop, mobile, web };

// How the browser is asked to open an address.
enum class OfficeLaunchMode { platformDefault, externalApplication };

// Opens an address; true when the system took it.
using OfficeLaunchFn = std::function<QCoro::Task<bool>(QUrl url, OfficeLaunchMode mode, std::optional<QString> windowName)>;

// The homeserver host and user id an office view was opened for.
using OfficeAccountIdentity = std::pair<std::optional<QString>, std::optional<QString>>;

// The office entry of company accounts: whether it is offered (recomputed on every state change of the Matrix
// session) and how it opens. On this system it opens in the browser.
class OfficeLauncher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSnackBarMs = 4000;

    // `session` may be null: nobody is signed in. Without a launch function the URL launcher service opens it.
    OfficeLauncher(OfficeSettings settings, MatrixSessionSource* session, QObject* parent = nullptr);

    const OfficeSettings& settings() const { return settings_; }
    std::optional<QString> homeserverHost() const { return host_; }
    bool isAvailable() const { return available_; }
    OfficeAccountIdentity accountIdentity() const { return identity_; }

    OfficeEntryPlatform entryPlatform() const { return platform_; }
    void setEntryPlatform(OfficeEntryPlatform platform) { platform_ = platform; }
    void setLaunchFn(OfficeLaunchFn launch);

    // The entry point of the office tiles: nothing while unavailable; the in-app office screen over the window
    // of `context` on mobile; the browser otherwise.
    void goToOffice(QWidget* context);

    // Opens the office web app in the browser; a refused or failed launch shows "Không mở được Korvo" in the
    // snack-bar host of `context`, when there is one and both are still there.
    QCoro::Task<void> launchOfficeFromUi(QWidget* context);

    // Opens the office root address in an external application; false on any failure.
    QCoro::Task<bool> openOffice();

    // The snack-bar host of the nearest enclosing page that has one; null when none does.
    static SnackBarHost* nearestSnackBarHost(const QWidget* widget);

signals:
    // Availability or identity changed.
    void changed();

private:
    void recompute();

    OfficeSettings settings_;
    QPointer<MatrixSessionSource> session_;
    OfficeEntryPlatform platform_ = OfficeEntryPlatform::desktop;
    OfficeLaunchFn launch_;
    std::optional<QString> host_;
    bool available_ = false;
    OfficeAccountIdentity identity_;
};

// Opens `url` through the URL launcher service; false when the service is missing or refused it.
QCoro::Task<bool> defaultOfficeLaunch(QUrl url, OfficeLaunchMode mode, std::optional<QString> windowName);

} // namespace zv
