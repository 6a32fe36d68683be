#include "app/screen_page_overlay.h"

#include "app/route_pages.h"
#include "app/screen_registry.h"
#include "core/theme/app_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/on_screen_watch.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

ScreenPageOverlay::ScreenPageOverlay(QWidget* window)
    : QWidget(window)
{
    setObjectName(u"screen_page_overlay"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    setGeometry(window->rect());
}

ScreenPageOverlay* ScreenPageOverlay::show(QWidget* context, const ScreenRegistry& screens,
    platform::state::ProviderContainer& providers, platform::router::Router* router, const QString& screen,
    const QVariantMap& arguments)
{
    if (!context)
        return nullptr;
    auto* overlay = new ScreenPageOverlay(context->window());
    // What lies below the page, a conversation among it, is no longer on screen while the page is up.
    overlay->setProperty(OnScreenWatch::kCoversWindowProperty, true);
    auto* column = new QVBoxLayout(overlay);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(overlay);
    bar->setObjectName(u"screen_page_bar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    auto* back = new GlyphButton(glyph::arrowBack, u"Quay lại"_s, bar);
    back->setObjectName(u"screen_page_back"_s);
    connect(back, &QAbstractButton::clicked, overlay, &QWidget::close);
    row->addWidget(back);
    row->addStretch(1);
    column->addWidget(bar);

    platform::router::RouteState state;
    state.location = u"/"_s + screen;
    state.path = state.location;
    const ScreenContext screenContext{providers, router, state, arguments, context->window()->size()};
    overlay->page_ = screens.build(screen, screenContext);
    if (!overlay->page_)
        overlay->page_ = new PageNotFoundPage(state.location);
    overlay->page_->setParent(overlay);
    column->addWidget(overlay->page_, 1);
    overlay->QWidget::show();
    overlay->raise();
    overlay->setFocus();
    return overlay;
}

bool ScreenPageOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ScreenPageOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenPageOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background(WidgetTheme::of(this)));
}

} // namespace zv
