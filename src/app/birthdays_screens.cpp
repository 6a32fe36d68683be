#include "app/birthdays_screens.h"

#include "app/screen_registry.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "features/birthdays/birthday_card_screen.h"
#include "features/birthdays/birthday_views.h"
#include "platform/router/router.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Coroutines of their own, taking everything by value: the screen may be gone before they finish.
QCoro::Task<QString> findOrCreateDirectChat(platform::state::ProviderContainer* providers, QString userId)
{
    auto* rooms = qobject_cast<MatrixRoomServiceImpl*>(providers->read(matrixRoomServiceProvider));
    if (!rooms)
        throw std::runtime_error("Matrix client not initialized");
    auto creating = rooms->creation().createDM(std::move(userId));
    co_return co_await std::move(creating);
}

QCoro::Task<void> sendCardImage(platform::state::ProviderContainer* providers, QByteArray bytes, QString caption,
    QString fileName, QString mimeType, QString roomId, int width, int height)
{
    auto* rooms = qobject_cast<MatrixRoomServiceImpl*>(providers->read(matrixRoomServiceProvider));
    if (!rooms)
        throw std::runtime_error("Matrix client not initialized");
    std::optional<QString> shownCaption(std::move(caption));
    auto sending = rooms->media().sendImage(std::move(bytes), std::move(shownCaption), std::move(fileName),
        std::move(mimeType), std::move(roomId), width, height);
    co_await std::move(sending);
}

} // namespace

birthdays::BirthdayCardScreen::Dependencies birthdayCardDependencies(platform::state::ProviderContainer& providers,
                                                                     platform::router::Router* router)
{
    platform::state::ProviderContainer* container = &providers;
    return {
        .providers = providers,
        .router = router,
        .findOrCreateDirectChat = [container](QString userId) { return findOrCreateDirectChat(container, userId); },
        .sendImage = [container](QByteArray bytes, QString caption, QString fileName, QString mimeType, QString roomId,
                         int width, int height) {
            return sendCardImage(container, bytes, caption, fileName, mimeType, roomId, width, height);
        },
        .chatReady = [container] { return container->read(matrixRoomServiceProvider) != nullptr; },
    };
}

void registerBirthdaysScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"BirthdaysScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new birthdays::BirthdaysScreen(context.providers, context.router);
    });
    screens.registerScreen(u"BirthdayCardScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new birthdays::BirthdayCardScreen(birthdayCardDependencies(context.providers, context.router),
                                                 context.arguments.value(u"userId"_s).toString(),
                                                 context.arguments.value(u"name"_s).toString());
    });
}

std::function<QWidget*(QWidget*)> birthdayTodayBannerMaker(platform::state::ProviderContainer& providers,
                                                           platform::router::Router* router)
{
    QPointer<platform::router::Router> target = router;
    return [&providers, target](QWidget* parent) -> QWidget* {
        return new birthdays::BirthdayTodayBanner(providers, target.data(), parent);
    };
}

std::function<QWidget*(QWidget*, const QString&)> chatBirthdayBannerMaker(platform::state::ProviderContainer& providers,
                                                                          platform::router::Router* router)
{
    QPointer<platform::router::Router> target = router;
    return [&providers, target](QWidget* parent, const QString& peer) -> QWidget* {
        return new birthdays::ChatBirthdayBanner(providers, target.data(), peer, parent);
    };
}

} // namespace zv
