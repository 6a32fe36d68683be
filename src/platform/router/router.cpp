#include "platform/router/router.h"

#include <coroutine>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv::platform::router {

namespace detail {

// The result a pushed page hands back when it goes, and the coroutine waiting for it.
struct PendingPop {
    std::optional<std::optional<QVariant>> result;
    std::coroutine_handle<> waiter;

    void complete(std::optional<QVariant> value)
    {
        if (result)
            return;
        result.emplace(std::move(value));
        if (auto resumed = std::exchange(waiter, {}))
            resumed.resume();
    }
};

// Holds a plain pointer: the push coroutine keeps the PendingPop alive, and an awaiter that owns nothing is
// safe against compilers that destroy co_await temporaries twice.
struct PendingPopAwaiter {
    PendingPop* pending;

    bool await_ready() const { return pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) { pending->waiter = waiter; }
    std::optional<QVariant> await_resume() const { return *pending->result; }
};

} // namespace detail

Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), matcher_(config_.routes)
{
    stack_ = resolve(config_.initialLocation, {}).pages;
}

Router::~Router()
{
    for (const Page& page : std::exchange(stack_, {})) {
        if (page.pendingPop)
            page.pendingPop->complete(std::nullopt);
    }
}

void Router::go(const QString& location, const QVariant& extra)
{
    replaceStack(resolve(location, extra).pages);
}

QCoro::Task<std::optional<QVariant>> Router::push(QString location, QVariant extra)
{
    auto pending = std::make_shared<detail::PendingPop>();
    Page page = std::move(resolve(location, extra).pages.back());
    page.pendingPop = pending;
    stack_.push_back(std::move(page));
    emit locationChanged();
    std::optional<QVariant> result = co_await detail::PendingPopAwaiter{pending.get()};
    co_return result;
}

QCoro::Task<std::optional<QVariant>> Router::pushReplacement(QString location, QVariant extra)
{
    auto pending = std::make_shared<detail::PendingPop>();
    Page page = std::move(resolve(location, extra).pages.back());
    page.pendingPop = pending;
    Page replaced = std::move(stack_.back());
    stack_.back() = std::move(page);
    emit locationChanged();
    if (replaced.pendingPop)
        replaced.pendingPop->complete(std::nullopt);
    std::optional<QVariant> result = co_await detail::PendingPopAwaiter{pending.get()};
    co_return result;
}

void Router::pop(std::optional<QVariant> result)
{
    if (!canPop())
        return;
    Page top = std::move(stack_.back());
    stack_.pop_back();
    emit locationChanged();
    if (top.pendingPop)
        top.pendingPop->complete(std::move(result));
}

bool Router::canPop() const
{
    return stack_.size() > 1;
}

void Router::refresh()
{
    const RouteState current = state();
    Resolution resolution = resolve(current.location, current.extra);
    if (resolution.redirected)
        replaceStack(std::move(resolution.pages));
}

const RouteState& Router::state() const
{
    return stack_.back().state;
}

QString Router::location() const
{
    return state().location;
}

QList<RouteState> Router::pages() const
{
    QList<RouteState> states;
    for (const Page& page : stack_)
        states.append(page.state);
    return states;
}

const PageBuilder& Router::pageBuilder(const RouteState& state) const
{
    return state.route ? state.route->builder : config_.errorBuilder;
}

QString Router::namedLocation(const QString& name, const QMap<QString, QString>& pathParameters,
                              const QMap<QString, QString>& queryParameters) const
{
    return matcher_.namedLocation(name, pathParameters, queryParameters);
}

Router::Resolution Router::resolve(const QString& location, const QVariant& extra)
{
    Resolution resolution;
    QString current = location;
    int redirects = 0;
    for (;;) {
        const RouteMatch match = matcher_.match(current);
        std::optional<QString> next;
        if (config_.redirect) {
            const RouteState state = match.matched() ? stateFor(current, match, match.chain.back(), extra)
                                                     : stateFor(current, match, MatchedRoute{}, extra);
            next = config_.redirect(state);
        }
        // A redirect that names the location it was given means "stay".
        for (const MatchedRoute& level : match.chain) {
            if (next && *next != current)
                break;
            if (level.route->redirect)
                next = level.route->redirect(stateFor(current, match, level, extra));
        }

        if (next && *next != current) {
            resolution.redirected = true;
            if (++redirects > config_.redirectLimit) {
                const QString error = u"more than %1 redirects, stopped at %2"_s.arg(config_.redirectLimit).arg(*next);
                resolution.pages = {errorPage(location, error, extra)};
                return resolution;
            }
            current = *next;
            continue;
        }
        if (!match.matched())
            resolution.pages = {errorPage(current, u"no route matches %1"_s.arg(current), extra)};
        else
            resolution.pages = pagesFor(current, match, extra);
        return resolution;
    }
}

std::vector<Router::Page> Router::pagesFor(const QString& location, const RouteMatch& match, const QVariant& extra)
{
    std::vector<Page> pages;
    for (const MatchedRoute& level : match.chain) {
        RouteState state = stateFor(location, match, level, extra);
        // A parent page of a nested location stands for its own part of the path.
        if (&level != &match.chain.back())
            state.location = level.matchedLocation;
        state.pageKey = u"page-%1"_s.arg(++nextPageKey_);
        pages.push_back(Page{std::move(state), nullptr});
    }
    return pages;
}

Router::Page Router::errorPage(const QString& location, const QString& error, const QVariant& extra)
{
    RouteState state = stateFor(location, matcher_.match(location), MatchedRoute{}, extra);
    state.error = error;
    state.pageKey = u"page-%1"_s.arg(++nextPageKey_);
    return Page{std::move(state), nullptr};
}

RouteState Router::stateFor(const QString& location, const RouteMatch& match, const MatchedRoute& level,
                            const QVariant& extra) const
{
    RouteState state;
    state.location = location;
    state.path = match.path;
    state.queryParameters = match.queryParameters;
    state.extra = extra;
    if (level.route) {
        state.route = level.route;
        state.name = level.route->name;
        state.matchedLocation = level.matchedLocation;
        state.fullPath = level.fullPath;
        state.pathParameters = match.pathParameters;
    }
    return state;
}

void Router::replaceStack(std::vector<Page> pages)
{
    const std::vector<Page> dropped = std::exchange(stack_, std::move(pages));
    emit locationChanged();
    for (const Page& page : dropped) {
        if (page.pendingPop)
            page.pendingPop->complete(std::nullopt);
    }
}

} // namespace zv::platform::router
