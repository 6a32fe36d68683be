#include "features/room_tools/room_tool_page.h"

#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QVBoxLayout>

namespace zv {

RoomToolPage::RoomToolPage(platform::router::Router* router, const QString& title, QWidget* parent,
                           const QList<QWidget*>& actions, QString fallback)
    : QWidget(parent)
    , router_(router)
    , fallback_(std::move(fallback))
{
    const AppThemeData theme = WidgetTheme::of(this);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(background);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new VanuAppBar(title, actions, this);
    bar_->setCanGoBack(true);
    connect(bar_, &VanuAppBar::backRequested, this, [this] { closeWith(std::nullopt); });
    column->addWidget(bar_);
    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    column->addWidget(body_, 1);
}

QVBoxLayout* RoomToolPage::bodyLayout() const
{
    return static_cast<QVBoxLayout*>(body_->layout());
}

void RoomToolPage::closeWith(std::optional<QVariant> result)
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop(std::move(result));
    else
        router_->go(fallback_);
}

} // namespace zv
