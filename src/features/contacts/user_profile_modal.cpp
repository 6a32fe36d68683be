#include "features/contacts/user_profile_modal.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/in_window_dialog.h"
#include <QPainter>
#include <QPainterPath>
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
    setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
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

void UserProfileModal::paintEvent(QPaintEvent*)
{
    // The theme's surface with the top corners rounded; the view inside paints the same surface.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    const QRectF box = rect();
    constexpr qreal radius = 24;
    frame.moveTo(box.left(), box.bottom());
    frame.lineTo(box.left(), box.top() + radius);
    frame.quadTo(box.topLeft(), QPointF(box.left() + radius, box.top()));
    frame.lineTo(box.right() - radius, box.top());
    frame.quadTo(box.topRight(), QPointF(box.right(), box.top() + radius));
    frame.lineTo(box.bottomRight());
    frame.closeSubpath();
    painter.fillPath(frame, AppColors::surface(WidgetTheme::of(this)));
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
        // The frame paints its own surface with rounded top corners; nothing fills the corners.
        dialog->setAttribute(Qt::WA_StyledBackground, false);
        dialog->setAutoFillBackground(false);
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
