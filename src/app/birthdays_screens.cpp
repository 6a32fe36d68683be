#include "app/birthdays_screens.h"

#include "app/screen_registry.h"
#include "features/birthdays/birthday_views.h"
#include "platform/router/router.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

void registerBirthdaysScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"BirthdaysScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new birthdays::BirthdaysScreen(context.providers, context.router);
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
