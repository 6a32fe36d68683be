#include "app/room_info_wiring.h"

#include "app/social_wall_screens.h"
#include "platform/router/router.h"

#include "app/chat_room_sheets_adapter.h"
#include "app/client_room_feed.h"
#include "app/media_gallery_binding.h"
#include "app/room_admin_wiring.h"
#include "app/shell_services.h"
#include "app/social_service_setup.h"
#include "app/user_profile_wiring.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/providers/admin_providers.h"
#include "core/matrix/room_admin/room_administration_provider.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/server/matrix_admin_service.h"
#include "core/utils/contact_interaction_utils.h"
#include "features/room_info/room_info_tab.h"
#include "shared/widgets/shared_widget_services.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <stdexcept>

#ifndef ZV_WEB_CLIENT_BASE_URL
#define ZV_WEB_CLIENT_BASE_URL ""
#endif

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Coroutines of their own, taking everything by value: the hooks' lambdas may be gone before they finish.
QCoro::Task<std::map<QString, QString>> fetchExtendedProfile(MatrixAdminService* admin, QString userId,
    QString fallbackName)
{
    std::map<QString, QString> profile = co_await admin->fetchUserExtendedProfile(userId, fallbackName);
    co_return profile;
}

QCoro::Task<QString> openDirectChat(QPointer<MatrixRoomService> rooms, std::function<void(const QString&)> selectRoom,
    QString userId)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(rooms.data());
    if (!impl)
        throw std::runtime_error("Matrix client not initialized");
    const QString directId = co_await impl->creation().createDM(userId);
    if (!directId.isEmpty() && selectRoom)
        selectRoom(directId);
    co_return directId;
}

} // namespace

QString webClientBaseUrl()
{
    return QStringLiteral(ZV_WEB_CLIENT_BASE_URL).trimmed();
}

QWidget* makeRoomInfoTab(platform::state::ProviderContainer& providers, ShellServices& services,
    const RightPaneInputs& inputs, std::function<void(const QString& roomId)> selectRoom, QWidget* parent,
    const ScreenRegistry* screens, platform::router::Router* router)
{
    RoomInfoTabServices tabServices;
    try {
        tabServices.administration = providers.read(roomAdministrationProvider);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Room info: no room administration: "_s + QString::fromUtf8(error.what());
    }
    tabServices.rooms = services.roomInfo().get();
    MatrixAdminService* admin = providers.read(matrixAdminServiceProvider);
    tabServices.peer.fetchExtendedProfile = [admin](QString userId, QString fallbackName) {
        return fetchExtendedProfile(admin, std::move(userId), std::move(fallbackName));
    };
    auto contactFields = std::make_shared<ContactInteractionFields>();
    tabServices.peer.merger = contactFields;
    tabServices.peer.parser = contactFields;
    tabServices.peer.social = configuredSocialService().profileService();

    const QString roomId = inputs.roomId;
    RoomInfoTabHooks hooks;
    hooks.onTabChanged = inputs.onTabChanged;
    hooks.onRoomGone = inputs.onRoomGone;
    hooks.openRoomSettings = [&providers, roomId](QWidget* context, bool mayEdit) {
        openRoomSettingsDialog(context, providers, roomId, mayEdit);
    };
    hooks.openAddMember = [&providers, roomId](QWidget* context) {
        openSmartAddMemberDialog(context, providers, roomId);
    };
    hooks.openMediaGallery = [feed = &services.rooms(), &providers, roomId](QWidget* context, int tab) {
        MediaGalleryDialog::open(context, mediaGalleryDependencies(*feed, providers), roomId, tab);
    };
    // A member's profile card, with the name and picture the tab already shows.
    hooks.showMemberProfile = [open = openProfileHook()](QWidget* context, const MemberProfileRequest& request) {
        std::optional<QString> avatar;
        if (!request.avatarUrl.isEmpty())
            avatar = request.avatarUrl;
        open(context, request.userId, request.displayName, avatar, request.roomId);
    };
    hooks.startDirectChat = [rooms = QPointer<MatrixRoomService>(&services.rooms().roomService()),
                                selectRoom](QString userId) { return openDirectChat(rooms, selectRoom, std::move(userId)); };
    hooks.webClientBaseUrl = webClientBaseUrl();
    // The group wall opens over the window the tab is in, once the tab exists.
    auto tab = std::make_shared<QPointer<QWidget>>();
    if (screens) {
        QPointer<platform::router::Router> target = router;
        hooks.openGroupWall = [tab, screens, &providers, target, roomId](const QString& groupName,
                                                                        const QString& avatarUrl) {
            if (!*tab)
                return;
            std::optional<QString> avatar;
            if (!avatarUrl.isEmpty())
                avatar = avatarUrl;
            openGroupWallFromChat(tab->data(), *screens, providers, target.data(), roomId, groupName, avatar);
        };
    }
    auto* widget = new RoomInfoTab(providers, std::move(tabServices), roomId, std::move(hooks), parent);
    *tab = widget;
    return widget;
}

} // namespace zv
