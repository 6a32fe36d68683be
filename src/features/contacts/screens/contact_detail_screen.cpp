#include "features/contacts/screens/contact_detail_screen.h"

#include "core/theme/app_colors.h"
#include "features/contacts/screens/contacts_theme.h"
#include "platform/router/router.h"
#include "shared/widgets/glyph_button.h"
#include "features/contacts/screens/contacts_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

ContactDetailScreen::ContactDetailScreen(platform::state::ProviderContainer& providers,
                                         platform::router::Router* router, UserProfileServices services,
                                         const QString& id, QWidget* parent)
    : QWidget(parent), router_(router)
{
    setObjectName(u"ContactDetailScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    // The dark surface in the dark theme, the background otherwise.
    const QWidget* self = this;
    colours_ = std::make_unique<ContactsThemeColours>(this, [self](const AppThemeData& current) {
        return WidgetTheme::isDark(self) ? AppColors::surface(current) : AppColors::background(current);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 8, 0);
    auto* back = new GlyphButton(glyph::arrowBack, u"Back"_s, bar);
    back->setObjectName(u"contact_detail_back"_s);
    connect(back, &QAbstractButton::clicked, this, &ContactDetailScreen::goBack);
    back_ = back;
    barLayout->addWidget(back);
    QLabel* title = WidgetTheme::plainLabel(u"Thông tin liên hệ"_s, 700, 17, AppColors::textPrimary(theme), bar);
    colours_->text(title, ContactsThemeColours::Tone::primaryText);
    barLayout->addWidget(title, 1);
    layout->addWidget(bar);
    auto* body = new QHBoxLayout();
    view_ = new UserProfileView(providers, router, std::move(services),
                                {.userId = id, .showCloseButton = false, .host = UserProfileHost::page}, this);
    view_->setMaximumWidth(kMaxWidth);
    body->addWidget(view_, 1, Qt::AlignHCenter);
    layout->addLayout(body, 1);
    colours_->apply();
}

ContactDetailScreen::~ContactDetailScreen() = default;

void ContactDetailScreen::goBack()
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop();
    else
        router_->go(u"/contacts"_s);
}

} // namespace zv
