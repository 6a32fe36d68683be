#include "app/root_view.h"

#include "app/app_router.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "core/l10n/l10n_providers.h"
#include "core/updates/app_update_provider.h"
#include "features/shortcuts/logic/layout_safe_reading_order_traversal_policy.h"
#include "features/updates/app_update_prompt_overlay.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/connection_status_banner_wrapper.h"
#include "shared/widgets/vanu_toast.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Tab and Shift+Tab in reading order over the whole window.
class ReadingOrderFocusScope : public QWidget
{
public:
    explicit ReadingOrderFocusScope(QWidget* inside)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(inside);
    }

protected:
    bool focusNextPrevChild(bool next) override
    {
        return shortcuts::LayoutSafeReadingOrderTraversalPolicy::moveFocus(this, next)
               || QWidget::focusNextPrevChild(next);
    }
};

QWidget* wrap(const RootWrappers::Wrap& wrapper, QWidget* inside)
{
    if (!wrapper)
        return inside;
    QWidget* outside = wrapper(inside);
    return outside ? outside : inside;
}

} // namespace

RootWrappers applicationWrappers()
{
    RootWrappers wrappers;
    wrappers.focusTraversal = [](QWidget* inside) -> QWidget* { return new ReadingOrderFocusScope(inside); };
    wrappers.connectionBanner = [](QWidget* inside) -> QWidget* { return new ConnectionStatusBannerWrapper(inside); };
    return wrappers;
}

RootView::RootView(platform::state::ProviderContainer& providers, AppRouter& router, RootWrappers wrappers,
                   QWidget* parent)
    : QWidget(parent), providers_(providers)
{
    setObjectName(u"RootView"_s);
    // The room pages and the main page choose their form by the size of the window that shows them. The router
    // view builds the first page as it is made, so the window is known before: the page is built in its form
    // alone rather than in the form of an empty size and again when shown.
    QPointer<RootView> self = this;
    router.context().viewSize = [self]() -> QSize { return self ? self->window()->size() : QSize(); };
    // The pages are built once the wrappers are around the router view: a page built first would be restyled
    // whole by each wrapper that takes it in.
    routerView_ = new RouterView(router.router(), nullptr, false);

    // From the inside out.
    QWidget* layer = routerView_;
    layer = wrap(wrappers.secureStorageGate, layer);
    layer = wrap(wrappers.snackBarTheme, layer);
    layer = wrap(wrappers.floatingChatBubble, layer);
    layer = wrap(wrappers.encryptionSetupGate, layer);
    layer = wrap(wrappers.verificationListener, layer);
    layer = wrap(wrappers.inAppNotifications, layer);
    layer = wrap(wrappers.badgeSynchronizer, layer);
    auto& updates = providers.read(appUpdateProvider);
    auto* updatePrompt = new AppUpdatePromptOverlay(layer, updates, nullptr);
    const auto followLanguage = [this, updatePrompt] {
        updatePrompt->setLanguage(providers_.read(l10nProvider)->languageCode());
    };
    followLanguage();
    providers.listen(l10nProvider, updatePrompt, followLanguage);
    layer = updatePrompt;
    layer = wrap(wrappers.connectionBanner, layer);
    layer = wrap(wrappers.focusTraversal, layer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(layer);
    routerView_->start();
    updates.startLifecycleMonitoring();

    connect(&router, &AppRouter::loginLinkRefused, this, &RootView::showRefusedLoginLink);
}

void RootView::showRefusedLoginLink()
{
    VanuToast::show(this, refusedLoginLinkText(providers_.read(l10nProvider)));
}

} // namespace zv
