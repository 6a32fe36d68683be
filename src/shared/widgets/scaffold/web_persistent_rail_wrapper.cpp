#include "shared/widgets/scaffold/web_persistent_rail_wrapper.h"

#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

WebPersistentRailWrapper::WebPersistentRailWrapper(QWidget* screen, std::optional<WebNavSection> highlightedSection,
                                                   platform::state::ProviderContainer& providers,
                                                   platform::router::Router* router, RailSlot rail, QWidget* parent)
    : QWidget(parent)
    , screen_(screen)
    , highlightedSection_(highlightedSection)
    , providers_(providers)
    , router_(router)
    , railSlot_(std::move(rail))
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    if (screen_) {
        screen_->setParent(this);
        row_->addWidget(screen_, 1);
    }
    if (!highlightedSection_) {
        providers_.listen(webActiveSectionProvider, this, [this] {
            if (rail_)
                rebuildRail();
        });
    }
}

void WebPersistentRailWrapper::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshRail();
}

void WebPersistentRailWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshRail();
}

void WebPersistentRailWrapper::paintEvent(QPaintEvent*)
{
    if (!rail_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background(WidgetTheme::of(this)));
}

void WebPersistentRailWrapper::refreshRail()
{
    const bool wanted = railSlot_ && isWideWindow(window()->size()) && !webRailPresentAbove(this);
    if (wanted == railWanted_)
        return;
    railWanted_ = wanted;
    setProperty(kWebRailPresentProperty, wanted);
    if (wanted) {
        rebuildRail();
    } else if (rail_) {
        rail_->hide();
        rail_->deleteLater();
        rail_ = nullptr;
    }
    QWidget::update();
}

void WebPersistentRailWrapper::rebuildRail()
{
    RailInputs inputs;
    inputs.activeSection = highlightedSection_.value_or(providers_.read(webActiveSectionProvider).value());
    inputs.spacesEnabled = false;
    QPointer<WebPersistentRailWrapper> self = this;
    inputs.onSectionChanged = [self](WebNavSection section) {
        if (self)
            self->returnToShell(section);
    };
    inputs.onSpaceSelected = [](const std::optional<QString>&) {};
    QWidget* next = railSlot_(inputs);
    if (rail_) {
        rail_->hide();
        rail_->deleteLater();
    }
    rail_ = next;
    if (rail_)
        row_->insertWidget(0, rail_);
}

void WebPersistentRailWrapper::returnToShell(WebNavSection section)
{
    providers_.read(webActiveSectionProvider).set(section);
    if (!router_)
        return;
    if (router_->canPop()) {
        while (router_->canPop())
            router_->pop();
    } else {
        router_->go(u"/"_s);
    }
}

QWidget* wrapInWebRail(QWidget* screen, const QString& section, platform::state::ProviderContainer& providers,
                       platform::router::Router* router, WebPersistentRailWrapper::RailSlot rail)
{
    return new WebPersistentRailWrapper(screen, webNavSectionFromString(section), providers, router, std::move(rail));
}

} // namespace zv
