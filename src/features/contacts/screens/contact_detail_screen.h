#pragma once

#include "features/contacts/user_profile_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zv {

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

class ContactsThemeColours;

// "/contact-detail/:id": the profile of the user `id` as a page titled "Thông tin liên hệ", at most 680 wide.
// Back leaves the page, or goes to "/contacts" when there is nothing to go back to.
class ContactDetailScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 680;

    ContactDetailScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                        UserProfileServices services, const QString& id, QWidget* parent = nullptr);
    ~ContactDetailScreen() override;

    UserProfileView* view() const { return view_; }
    QWidget* backButton() const { return back_; }
    void goBack();

private:
    QPointer<platform::router::Router> router_;
    std::unique_ptr<ContactsThemeColours> colours_;
    UserProfileView* view_;
    QWidget* back_;
};

} // namespace zv
