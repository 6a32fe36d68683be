#include "app/router_view.h"

#include "app/route_table.h"
#include "platform/router/router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Routes whose screen depends on whether the window is wide.
bool dependsOnWidth(const platform::router::RouteState& state)
{
    return state.fullPath == u"/chats/:chatId"_s || state.fullPath == u"/chat/:chatId"_s;
}

} // namespace

RouterView::RouterView(platform::router::Router& router, QWidget* parent, bool buildPages)
    : QStackedWidget(parent), router_(router)
{
    setObjectName(u"RouterView"_s);
    setFocusPolicy(Qt::StrongFocus);
    if (buildPages)
        start();
}

void RouterView::start()
{
    if (started_)
        return;
    started_ = true;
    connect(&router_, &platform::router::Router::locationChanged, this, &RouterView::sync);
    sync();
}

QList<QWidget*> RouterView::pageWidgets() const
{
    QList<QWidget*> widgets;
    for (const QString& key : keys_) {
        if (QWidget* widget = widgetsByKey_.value(key))
            widgets.append(widget);
    }
    return widgets;
}

void RouterView::sync()
{
    const QList<platform::router::RouteState> pages = router_.pages();
    QStringList keys;
    for (const auto& page : pages)
        keys.append(page.pageKey);

    // A page can leave the stack from inside one of its own handlers (a button that navigates), so the widgets
    // of pages that left are deleted once control is back in the event loop.
    for (const QString& key : std::as_const(keys_)) {
        if (keys.contains(key))
            continue;
        if (QWidget* widget = widgetsByKey_.take(key)) {
            removeWidget(widget);
            widget->deleteLater();
        }
    }
    keys_ = keys;
    for (int i = 0; i < pages.size(); ++i) {
        if (!widgetsByKey_.value(keys_[i]))
            widgetsByKey_.insert(keys_[i], build(i));
    }
    if (QWidget* top = widgetsByKey_.value(keys_.last()))
        setCurrentWidget(top);
    builtWide_ = isWideWindow(window()->size());

    // Escape must reach this view when nothing holds the focus, or when the focus stayed on a page that is no
    // longer in front; the focus of an overlay outside the pages is left where it is.
    QWidget* focus = QApplication::focusWidget();
    const bool onHiddenPage = focus && isAncestorOf(focus) && !(currentWidget() && currentWidget()->isAncestorOf(focus));
    if (!focus || onHiddenPage)
        setFocus(Qt::OtherFocusReason);
}

QWidget* RouterView::build(int index)
{
    const platform::router::RouteState state = router_.pages().at(index);
    const platform::router::PageBuilder& builder = router_.pageBuilder(state);
    QWidget* widget = builder ? builder(state) : nullptr;
    if (!widget)
        widget = new QWidget;
    addWidget(widget);
    return widget;
}

void RouterView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat()) {
        QStackedWidget::keyPressEvent(event);
        return;
    }
    if (router_.canPop())
        router_.pop();
    event->accept();
}

void RouterView::resizeEvent(QResizeEvent* event)
{
    QStackedWidget::resizeEvent(event);
    const bool wide = isWideWindow(window()->size());
    if (wide == builtWide_ || keys_.isEmpty())
        return;
    builtWide_ = wide;
    const int top = keys_.size() - 1;
    if (!dependsOnWidth(router_.pages().at(top)))
        return;
    // The room page switches between the three-pane shell and the single room screen.
    if (QWidget* old = widgetsByKey_.take(keys_[top])) {
        removeWidget(old);
        old->deleteLater();
    }
    QWidget* rebuilt = build(top);
    widgetsByKey_.insert(keys_[top], rebuilt);
    setCurrentWidget(rebuilt);
}

} // namespace zv
