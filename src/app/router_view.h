#pragma once

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

namespace zv {

namespace platform::router {
class Router;
}

// Shows the router's pages: the top page in front, the pages below it kept alive under it, so a page that
// comes back after a pop is the same one the user left. Each page is built once, through the router's page
// builder, when it first enters the stack, and goes when it leaves it. It is also the application's Escape
// fallback: an Escape press that no focused widget took pops the top page when there is one below, and is
// consumed either way.
class RouterView : public QStackedWidget
{
    Q_OBJECT

public:
    // Builds the router's pages right away; with `buildPages` false they wait for start(), so that a view
    // still to be wrapped builds them once inside its final parents rather than have them restyled at each
    // wrapping.
    explicit RouterView(platform::router::Router& router, QWidget* parent = nullptr, bool buildPages = true);

    // Builds the pages and follows the router from now on; once, for a view made with `buildPages` false.
    void start();

    // The widget of the top page.
    QWidget* currentPage() const { return currentWidget(); }
    // The pages' widgets, bottom first.
    QList<QWidget*> pageWidgets() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    QWidget* build(int index);

    platform::router::Router& router_;
    QHash<QString, QPointer<QWidget>> widgetsByKey_;
    QStringList keys_;
    // Whether the window was wide when the top page was built; the room pages choose their screen by it.
    bool builtWide_ = false;
    bool started_ = false;
};

} // namespace zv
