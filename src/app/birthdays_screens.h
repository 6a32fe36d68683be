#pragma once

#include "features/birthdays/birthday_card_screen.h"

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

// The birthdays list on "/ai/birthdays" and the card composer on "/ai/birthdays/card".
void registerBirthdaysScreens(ScreenRegistry& screens);
// What the card composer sends with: the process's room service, found when a card goes out.
birthdays::BirthdayCardScreen::Dependencies birthdayCardDependencies(platform::state::ProviderContainer& providers,
                                                                     platform::router::Router* router);

// The banners the room list and a direct chat place: today's birthdays, and the peer's.
std::function<QWidget*(QWidget* parent)> birthdayTodayBannerMaker(platform::state::ProviderContainer& providers,
                                                                  platform::router::Router* router);
std::function<QWidget*(QWidget* parent, const QString& peerUserId)>
chatBirthdayBannerMaker(platform::state::ProviderContainer& providers, platform::router::Router* router);

} // namespace zv
