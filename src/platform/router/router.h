#pragma once

#include "platform/router/route.h"
#include "platform/router/route_matcher.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace zv::platform::router {

namespace detail {
struct PendingPop;
}

// The declarative URL router: a stack of pages built from a route table. Every navigation, and every refresh,
// runs the redirects first; a location that matches no route, or a chain of redirects longer than the limit,
// ends on the error page (a page whose state carries the error). The router knows no widgets: a view shows
// its pages, building each through pageBuilder(), and swaps them on locationChanged().
class Router : public QObject {
    Q_OBJECT

public:
    // Navigates to the configuration's initial location. Throws std::invalid_argument for a malformed table.
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    // Pushed pages still waiting for their result complete with none.
    ~Router() override;

    // Replaces the whole stack with the pages of `location` (a nested location shows its parents below).
    // Pushed pages that are dropped complete with none.
    void go(const QString& location, const QVariant& extra = {});

    // Puts the page of `location` on top of the stack. Completes with the result given to pop() when that page
    // is popped, or with none when it goes without a result (pop() without one, go(), a redirect on refresh,
    // the end of the router).
    QCoro::Task<std::optional<QVariant>> push(QString location, QVariant extra = {});

    // Puts the page of `location` in place of the top page, so that going back skips the page it replaces.
    // Whoever pushed the replaced page is completed with none; the new page completes like a pushed one.
    QCoro::Task<std::optional<QVariant>> pushReplacement(QString location, QVariant extra = {});

    // Removes the top page, handing `result` to whoever pushed it. Does nothing when only one page is left.
    void pop(std::optional<QVariant> result = std::nullopt);
    bool canPop() const;

    // Runs the redirects again for the current location; when they send it elsewhere, goes there.
    void refresh();

    // Runs refresh() whenever `signal` of `sender` fires (a session state that changed, for example).
    template <typename Sender, typename Signal>
    void refreshOn(const Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &Router::refresh);
    }

    // The top page's state, and its location.
    const RouteState& state() const;
    QString location() const;
    // Every page, bottom first.
    QList<RouteState> pages() const;

    // The builder of a page's screen: its route's builder, or the error builder on the error page.
    const PageBuilder& pageBuilder(const RouteState& state) const;

    // The location of a named route (see RouteMatcher::namedLocation).
    QString namedLocation(const QString& name, const QMap<QString, QString>& pathParameters = {},
                          const QMap<QString, QString>& queryParameters = {}) const;

signals:
    // The stack changed: go, push, pop, or a redirect on refresh.
    void locationChanged();

private:
    struct Page {
        RouteState state;
        std::shared_ptr<detail::PendingPop> pendingPop;
    };
    struct Resolution {
        std::vector<Page> pages;
        bool redirected = false;
    };

    Resolution resolve(const QString& location, const QVariant& extra);
    std::vector<Page> pagesFor(const QString& location, const RouteMatch& match, const QVariant& extra);
    Page errorPage(const QString& location, const QString& error, const QVariant& extra);
    RouteState stateFor(const QString& location, const RouteMatch& match, const MatchedRoute& level,
                        const QVariant& extra) const;
    void replaceStack(std::vector<Page> pages);

    RouterConfig config_;
    RouteMatcher matcher_;
    std::vector<Page> stack_;
    quint64 nextPageKey_ = 0;
};

} // namespace zv::platform::router
