#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace zv {

class ScreenRegistry;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The birthdays list on "/ai/birthdays".
void registerBirthdaysScreens(ScreenRegistry& screens);

// The banners the room list and a direct chat place: today's birthdays, and the peer's.
std::function<QWidget*(QWidget* parent)> birthdayTodayBannerMaker(platform::state::ProviderContainer& providers,
                                                                  platform::router::Router* router);
std::function<QWidget*(QWidget* parent, const QString& peerUserId)>
chatBirthdayBannerMaker(platform::state::ProviderContainer& providers, platform::router::Router* router);

} // namespace zv
