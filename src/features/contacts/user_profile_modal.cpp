#include "features/contacts/user_profile_modal.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/widget_theme.h"

#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::unique_ptr<UserProfileHostServices>& installed()
{
    static std::unique_ptr<UserProfileHostServices> services;
    return services;
}

} // namespace

UserProfileModal::UserProfileModal(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                   UserProfileServices services, const QString& userId,
                                   const std::optional<QString>& displayName, const std::optional<QString>& avatarUrl,
                                   const std::optional<QString>& roomId, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"user_profile_modal"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    const AppThemeData theme = WidgetTheme::of(parent);
    setStyleSheet(u"QDialog#user_profile_modal { background: %1; border-top-left-radius: 24px; "
                  u"border-top-right-radius: 24px; }"_s.arg(AppColors::surface(theme).name()));
    setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    view_ = new UserProfileView(providers, router, std::move(services),
                                {.userId = userId,
                                 .displayName = displayName,
                                 .avatarUrl = avatarUrl,
                                 .roomId = roomId,
                                 .showCloseButton = true,
                                 .host = UserProfileHost::dialog},
                                this);
    view_->setCloseRoute([this] { reject(); });
    column->addWidget(view_);
}

QSize UserProfileModal::sizeHint() const
{
    const int height = parentWidget() ? std::min(parentWidget()->height() - 48, 820) : 720;
    return {kMaxWidth, std::max(height, 360)};
}

QWidget* UserProfileModal::show(QWidget* context, const QString& userId, const std::optional<QString>& displayName,
                                const std::optional<QString>& avatarUrl, const std::optional<QString>& roomId)
{
    const std::unique_ptr<UserProfileHostServices>& services = installed();
    if (!services || !services->providers || !context || userId.trimmed().isEmpty())
        return nullptr;
    QWidget* window = context->window();
    if (window->width() >= kDialogWindowWidth) {
        auto* dialog = new UserProfileModal(*services->providers, services->router.data(), services->profile, userId,
                                            displayName, avatarUrl, roomId, window);
        presentInWindow(dialog, window, true);
        return dialog;
    }
    if (!services->presentPage)
        return nullptr;
    return services->presentPage(context, {.userId = userId,
                                           .displayName = displayName,
                                           .avatarUrl = avatarUrl,
                                           .roomId = roomId,
                                           .showCloseButton = false,
                                           .host = UserProfileHost::page});
}

void UserProfileModal::install(UserProfileHostServices services)
{
    installed() = std::make_unique<UserProfileHostServices>(std::move(services));
}

void UserProfileModal::uninstall()
{
    installed().reset();
}

bool UserProfileModal::isInstalled()
{
    return installed() != nullptr;
}

UserProfilePage::UserProfilePage(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 UserProfileServices services, UserProfileView::Arguments arguments, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"user_profile_page"_s);
    arguments.showCloseButton = false;
    arguments.host = UserProfileHost::page;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new UserProfileView(providers, router, std::move(services), std::move(arguments), this);
    column->addWidget(view_);
}

void UserProfilePage::setCloseRoute(std::function<void()> close)
{
    view_->setCloseRoute(std::move(close));
}

} // namespace zv
