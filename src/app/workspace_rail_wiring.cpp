#include "app/workspace_rail_wiring.h"

#include "app/client_room_feed.h"
#include "app/screen_registry.h"
#include "app/shell_services.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/server/own_profile_revision.h"
#include "core/matrix/session/matrix_service.h"
#include "features/office/office_launcher.h"
#include "features/sign_in/screens/login_screen.h"
#include "features/workspace_rail/account_switcher_sheet.h"
#include "features/workspace_rail/matrix_account_switcher_services.h"
#include "features/workspace_rail/web_navigation_rail.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

RailRoom::Membership railMembership(const QString& membership)
{
    if (membership == u"invite"_s)
        return RailRoom::Membership::invite;
    if (membership == u"leave"_s)
        return RailRoom::Membership::leave;
    if (membership == u"ban"_s)
        return RailRoom::Membership::ban;
    if (membership == u"knock"_s)
        return RailRoom::Membership::knock;
    return RailRoom::Membership::join;
}

// The rail's services over the shell's room feed, the process's room service and the office launcher.
class ShellRailServices final : public WorkspaceRailServices
{
public:
    ShellRailServices(ShellServices& shell, platform::state::ProviderContainer& providers,
                      platform::router::Router* router, std::function<void(QWidget*)> openSwitcher, QObject* parent)
        : WorkspaceRailServices(parent), shell_(shell), providers_(providers), router_(router),
          openSwitcher_(std::move(openSwitcher))
    {
        ClientRoomFeed& feed = shell_.rooms();
        connect(&feed, &ClientRoomFeed::roomsChanged, this, &WorkspaceRailServices::roomsChanged);
        connect(&feed, &ClientRoomFeed::userChanged, this, &WorkspaceRailServices::roomsChanged);
        connect(&feed, &ClientRoomFeed::sessionStateChanged, this, [this] {
            if (shell_.rooms().matrix().state() == MatrixServiceState::loggedIn)
                emit signedIn();
        });
        connect(&shell_.office(), &OfficeLauncher::changed, this, &WorkspaceRailServices::officeChanged);
        providers_.listen(ownProfileRevisionProvider, this, [this] { emit ownProfileChanged(); });
    }

    std::optional<QString> currentUserId() const override { return shell_.rooms().userId(); }

    QList<RailRoom> rooms() const override
    {
        QList<RailRoom> rooms;
        for (const ShellRoom& room : shell_.rooms().rooms().value_or(QList<ShellRoom>())) {
            rooms.append({.id = room.id,
                          .membership = railMembership(room.membership),
                          .isDirect = room.isDirect,
                          .isSpace = room.isSpace,
                          .unreadCount = room.unreadCount});
        }
        return rooms;
    }

    QList<RailSpace> spaces() const override
    {
        QList<RailSpace> spaces;
        if (MatrixRoomServiceImpl* service = roomService()) {
            for (const RoomInfo& space : service->creation().getSpaces())
                spaces.append({space.roomId, space.name});
        }
        return spaces;
    }

    QStringList roomsInSpace(const QString& spaceId) const override
    {
        QStringList ids;
        MatrixRoomServiceImpl* service = roomService();
        if (!service)
            return ids;
        try {
            for (const RoomInfo& room : service->creation().getRoomsInSpace(spaceId))
                ids.append(room.roomId);
        } catch (const std::exception&) {
            // A room that stopped being a space has no rooms.
        }
        return ids;
    }

    QCoro::Task<std::optional<QString>> createSpace(bool isPublic, QString name, QString topic) override
    {
        MatrixRoomServiceImpl* service = roomService();
        if (!service)
            co_return std::nullopt;
        std::optional<QString> givenTopic;
        if (!topic.isEmpty())
            givenTopic = topic;
        auto creating = service->creation().createSpace(isPublic, name, givenTopic);
        QString roomId = co_await std::move(creating);
        co_return roomId;
    }

    QCoro::Task<std::optional<RailProfile>> currentUserProfile() override { return readOwnProfile(providers_); }

    bool officeAvailable() const override { return shell_.office().isAvailable(); }
    void goToOffice(QWidget* context) override { shell_.office().goToOffice(context); }
    void showAccountSwitcher(QWidget* context) override
    {
        if (openSwitcher_)
            openSwitcher_(context);
    }
    bool canOpenLocations() const override { return !router_.isNull(); }
    void openLocation(const QString& location) override
    {
        if (router_)
            router_->push(location);
    }

private:
    MatrixRoomServiceImpl* roomService() const
    {
        return qobject_cast<MatrixRoomServiceImpl*>(&shell_.rooms().roomService());
    }

    ShellServices& shell_;
    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::function<void(QWidget*)> openSwitcher_;
};

// A page over the whole window, above the shell: it follows the window's size, and Escape closes it.
class WindowPage : public QWidget
{
public:
    WindowPage(QWidget* window, QWidget* content) : QWidget(window)
    {
        setObjectName(u"AddAccountPage"_s);
        setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
        content->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            deleteLater();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// The sign-in screen in its add-another-account mode as a page over the window. The router cannot show it: its
// redirect sends a signed-in user away from the sign-in route. The page closes through its own back button or
// once the new account is signed in (the workspace follows the change of user by itself).
void openAddAccountPage(QWidget* context, const ScreenRegistry& screens, platform::state::ProviderContainer& providers)
{
    if (!context || !screens.contains(u"LoginScreen"_s))
        return;
    const platform::router::RouteState route;
    QWidget* screen = screens.build(u"LoginScreen"_s, {.providers = providers,
                                                     .router = nullptr,
                                                     .route = route,
                                                     .arguments = {{u"addAccount"_s, true}},
                                                     .viewSize = context->window()->size()});
    if (!screen)
        return;
    auto* page = new WindowPage(context->window(), screen);
    if (auto* login = qobject_cast<sign_in::LoginScreen*>(screen)) {
        QObject::connect(login, &sign_in::LoginScreen::authenticated, page, &QObject::deleteLater);
        if (QAbstractButton* back = login->backButton())
            QObject::connect(back, &QAbstractButton::clicked, page, &QObject::deleteLater);
    }
}

} // namespace

std::function<void(QWidget*)> accountSwitcherOpener(ShellServices& services, platform::state::ProviderContainer& providers,
                                                    platform::router::Router* router, const ScreenRegistry& screens)
{
    QPointer<platform::router::Router> target(router);
    QPointer<FeedBadgeSource> feed(&services.socialFeed());
    const ScreenRegistry* registry = &screens;
    MatrixService* matrix = &services.rooms().matrix();
    auto* container = &providers;
    return [matrix, container, feed, target, registry](QWidget* context) {
        MatrixAccountSwitcherServices::Hooks hooks{
            .openAddAccount = [registry, container](QWidget* caller) { openAddAccountPage(caller, *registry, *container); },
            .goToLogin =
                [target] {
                    if (target)
                        target->go(u"/login"_s);
                },
        };
        AccountSwitcherSheet::show(context, std::make_shared<MatrixAccountSwitcherServices>(*matrix, *container,
                                                                                            feed.data(), std::move(hooks)));
    };
}

QWidget* createWorkspaceRail(ShellServices& services, platform::state::ProviderContainer& providers,
                             platform::router::Router* router, const ScreenRegistry& screens, const RailInputs& inputs)
{
    const std::function<void(QWidget*)> openSwitcher = accountSwitcherOpener(services, providers, router, screens);
    // The settings dashboard and the room list header open the same switcher, also beside pushed screens.
    services.setAccountSwitcher(openSwitcher);
    auto* railServices = new ShellRailServices(services, providers, router, openSwitcher, nullptr);
    auto* rail = new WebNavigationRail(providers, *railServices, &services.socialFeed(), inputs);
    // The services live as long as the rail.
    railServices->setParent(rail);
    return rail;
}

} // namespace zv
