#include "platform/state/future_provider.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/state_holder.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace zv::platform::state;
using namespace Qt::StringLiterals;

namespace {

// A result the test hands over by hand, so the test decides when an asynchronous build ends.
class Gate {
public:
    // What a build co_awaits; it may be copied on the way, so it points at its gate.
    struct Awaiter {
        Gate* gate;
        bool await_ready() const { return gate->result_.has_value() || gate->failure_; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->waiter_ = waiter; }
        int await_resume() const
        {
            if (gate->failure_)
                std::rethrow_exception(gate->failure_);
            return *gate->result_;
        }
    };

    Awaiter wait() { return Awaiter{this}; }

    void open(int value)
    {
        result_ = value;
        resume();
    }
    void fail(std::exception_ptr failure)
    {
        failure_ = std::move(failure);
        resume();
    }

private:
    void resume()
    {
        if (auto waiter = std::exchange(waiter_, {}))
            waiter.resume();
    }

    std::optional<int> result_;
    std::exception_ptr failure_;
    std::coroutine_handle<> waiter_;
};

using Gates = std::vector<std::shared_ptr<Gate>>;

FutureProvider<int> gatedProvider(Gates& gates)
{
    return FutureProvider<int>([&gates](Ref&) -> QCoro::Task<int> {
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        co_return co_await gate->wait();
    });
}

} // namespace

TEST(FutureProvider, LoadsUntilTheTaskEndsThenHoldsItsValue)
{
    Gates gates;
    auto profile = gatedProvider(gates);
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(profile, [&] { ++calls; });
    EXPECT_TRUE(container.read(profile).isLoading());

    gates.at(0)->open(5);

    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(container.read(profile).hasValue());
    EXPECT_EQ(container.read(profile).value(), 5);
}

TEST(FutureProvider, FailureBecomesAnErrorValue)
{
    Gates gates;
    auto profile = gatedProvider(gates);
    ProviderContainer container;
    auto subscription = container.listen(profile, [] {});

    gates.at(0)->fail(std::make_exception_ptr(std::runtime_error("offline")));

    const auto value = container.read(profile);
    ASSERT_TRUE(value.hasError());
    EXPECT_THROW(value.value(), std::runtime_error);
}

TEST(FutureProvider, ResultOfWorkStartedBeforeAnInvalidationIsDropped)
{
    for (const bool newerFinishesFirst : {false, true}) {
        SCOPED_TRACE(newerFinishesFirst ? "newer work finishes first" : "older work finishes first");
        Gates gates;
        auto profile = gatedProvider(gates);
        ProviderContainer container;
        auto subscription = container.listen(profile, [] {});

        container.invalidate(profile);
        ASSERT_EQ(gates.size(), 2u); // listened to, so the work starts again at once

        if (newerFinishesFirst) {
            gates[1]->open(2);
            gates[0]->open(1);
        } else {
            gates[0]->open(1);
            EXPECT_TRUE(container.read(profile).isLoading());
            gates[1]->open(2);
        }
        EXPECT_EQ(container.read(profile).value(), 2);
    }
}

TEST(FutureProvider, ResultReadyAtOnceIsThereWithoutWaiting)
{
    FutureProvider<int> ready([](Ref&) -> QCoro::Task<int> { co_return 9; });
    ProviderContainer container;

    const auto value = container.read(ready);

    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(value.value(), 9);
}

TEST(FutureProvider, DependencyChangeStartsTheWorkAgainForTheNewInput)
{
    NotifierProvider<StateHolder<int>> userNumber([](Ref&) { return std::make_unique<StateHolder<int>>(1); });
    std::vector<std::pair<int, std::shared_ptr<Gate>>> started;
    FutureProvider<int> profile([&](Ref& ref) -> QCoro::Task<int> {
        const int user = ref.watch(userNumber).value();
        auto gate = std::make_shared<Gate>();
        started.emplace_back(user, gate);
        co_return user * 100 + co_await gate->wait();
    });
    ProviderContainer container;
    auto subscription = container.listen(profile, [] {});

    container.read(userNumber).set(2);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].first, 2);

    started[0].second->open(1);
    EXPECT_TRUE(container.read(profile).isLoading());
    started[1].second->open(1);
    EXPECT_EQ(container.read(profile).value(), 201);
}

TEST(FutureProvider, RefUsedAfterItsBuildWasDiscardedThrows)
{
    Provider<int> other([](Ref&) { return 1; });
    Gates gates;
    bool refRefused = false;
    FutureProvider<int> late([&](Ref& ref) -> QCoro::Task<int> {
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        const int value = co_await gate->wait();
        try {
            co_return value + ref.read(other);
        } catch (const std::logic_error&) {
            refRefused = true;
            throw;
        }
    });
    ProviderContainer container;
    auto subscription = container.listen(late, [] {});

    container.invalidate(late);
    gates.at(0)->open(1);

    EXPECT_TRUE(refRefused);
    EXPECT_TRUE(container.read(late).isLoading());
    gates.at(1)->open(1);
    EXPECT_EQ(container.read(late).value(), 2);
}
