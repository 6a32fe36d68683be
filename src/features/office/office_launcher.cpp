#include "features/office/office_launcher.h"

#include "core/media_saver/snack_bar_host.h"
#include "features/office/matrix_session_source.h"
#include "features/office/office_availability.h"
#include "features/office/office_screen.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

#include <QDebug>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kLaunchFailed = u"Không mở được Korvo"_s;

void showLaunchFailure(SnackBarHost* host)
{
    if (!host)
        return;
    SnackBar bar;
    bar.text = kLaunchFailed;
    bar.duration = std::chrono::milliseconds(OfficeLauncher::kSnackBarMs);
    host->show(bar);
}

} // namespace

QCoro::Task<bool> defaultOfficeLaunch(QUrl url, OfficeLaunchMode, std::optional<QString>)
{
    // The desktop has one way to open an address: the system's handler for it, outside the application.
    const auto launcher = platform::registry().service<platform::UrlLauncherService>(platform::names::urlLauncher);
    if (!launcher || !url.isValid())
        co_return false;
    co_return launcher->launch(url);
}

OfficeLauncher::OfficeLauncher(OfficeSettings settings, MatrixSessionSource* session, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , session_(session)
    , launch_(defaultOfficeLaunch)
{
    if (session)
        connect(session, &MatrixSessionSource::stateChanged, this, &OfficeLauncher::recompute);
    recompute();
}

void OfficeLauncher::setLaunchFn(OfficeLaunchFn launch)
{
    launch_ = launch ? std::move(launch) : OfficeLaunchFn(defaultOfficeLaunch);
}

void OfficeLauncher::recompute()
{
    const QString url = session_ ? session_->homeserverUrl() : QString();
    const QString user = session_ ? session_->userId() : QString();
    host_ = officeHomeserverHost(url);
    const bool available = isOfficeAvailable(host_, settings_.companyDomain);
    OfficeAccountIdentity identity{host_, user.isEmpty() ? std::nullopt : std::optional<QString>(user)};
    if (available == available_ && identity == identity_)
        return;
    available_ = available;
    identity_ = std::move(identity);
    emit changed();
}

void OfficeLauncher::goToOffice(QWidget* context)
{
    if (!available_)
        return;
    if (platform_ == OfficeEntryPlatform::mobile) {
        QWidget* window = context ? context->window() : nullptr;
        auto* screen = new OfficeScreen(*this, window);
        screen->setAttribute(Qt::WA_DeleteOnClose);
        if (window)
            screen->setGeometry(window->rect());
        screen->show();
        screen->raise();
        return;
    }
    launchOfficeFromUi(context);
}

QCoro::Task<void> OfficeLauncher::launchOfficeFromUi(QWidget* context)
{
    if (!available_)
        co_return;
    QPointer<QWidget> view(context);
    QPointer<SnackBarHost> host(nearestSnackBarHost(context));
    const bool web = platform_ == OfficeEntryPlatform::web;
    auto launch = launch_;
    const QUrl address = settings_.address;
    const OfficeLaunchMode mode = web ? OfficeLaunchMode::platformDefault : OfficeLaunchMode::externalApplication;
    const std::optional<QString> windowName = web ? std::optional<QString>(u"_blank"_s) : std::nullopt;

    std::optional<QCoro::Task<bool>> pending;
    try {
        if (!address.isValid() || address.isEmpty())
            throw std::runtime_error("the office address is not set");
        pending.emplace(launch(address, mode, windowName));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Office launch failed: %1"_s.arg(QString::fromUtf8(error.what()));
        showLaunchFailure(host);
        co_return;
    }

    bool opened = false;
    try {
        opened = co_await std::move(*pending);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Office launch failed: %1"_s.arg(QString::fromUtf8(error.what()));
    }
    if (opened)
        co_return;
    if (view && host)
        showLaunchFailure(host);
}

QCoro::Task<bool> OfficeLauncher::openOffice()
{
    auto launch = launch_;
    const QUrl root = settings_.rootAddress();
    try {
        if (!root.isValid() || root.host().isEmpty())
            co_return false;
        const std::optional<QString> noWindow;
        auto pending = launch(root, OfficeLaunchMode::externalApplication, noWindow);
        const bool opened = co_await std::move(pending);
        co_return opened;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Office open failed: %1"_s.arg(QString::fromUtf8(error.what()));
        co_return false;
    }
}

SnackBarHost* OfficeLauncher::nearestSnackBarHost(const QWidget* widget)
{
    // A page's snack-bar host is a child object of one of the page's direct children (its overlay).
    for (const QWidget* page = widget; page; page = page->parentWidget()) {
        for (QObject* child : page->children()) {
            if (auto* host = dynamic_cast<SnackBarHost*>(child))
                return host;
            for (QObject* grandchild : child->children())
                if (auto* host = dynamic_cast<SnackBarHost*>(grandchild))
                    return host;
        }
    }
    return nullptr;
}

} // namespace zv
