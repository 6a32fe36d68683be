#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/state_holder.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace zv::platform::state;
using namespace Qt::StringLiterals;

namespace {

using IntHolder = StateHolder<int>;

NotifierProvider<IntHolder> sourceProvider(int initial = 0)
{
    return NotifierProvider<IntHolder>([initial](Ref&) { return std::make_unique<IntHolder>(initial); });
}

} // namespace

TEST(ProviderContainer, BuildsOnFirstReadAndKeepsTheValue)
{
    int builds = 0;
    Provider<int> answer([&](Ref&) { return ++builds * 42; });
    ProviderContainer container;

    EXPECT_FALSE(container.exists(answer));
    EXPECT_EQ(container.read(answer), 42);
    EXPECT_EQ(container.read(answer), 42);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(container.exists(answer));
}

TEST(ProviderContainer, DependencyChangeRecomputesTheDependant)
{
    auto source = sourceProvider(1);
    int builds = 0;
    Provider<int> doubled([&](Ref& ref) {
        ++builds;
        return ref.watch(source).value() * 2;
    });
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(doubled, [&] { ++calls; });

    container.read(source).set(3);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(container.read(doubled), 6);
}

TEST(ProviderContainer, UnobservedDependantIsRecomputedOnItsNextRead)
{
    auto source = sourceProvider(1);
    int builds = 0;
    Provider<int> doubled([&](Ref& ref) {
        ++builds;
        return ref.watch(source).value() * 2;
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(doubled), 2);

    container.read(source).set(5);
    container.read(source).set(7);
    EXPECT_EQ(builds, 1);

    EXPECT_EQ(container.read(doubled), 14);
    EXPECT_EQ(builds, 2);
}

TEST(ProviderContainer, EqualValueStopsTheChangeFromSpreading)
{
    auto source = sourceProvider(1);
    Provider<bool> odd([&](Ref& ref) { return ref.watch(source).value() % 2 == 1; });
    int labelBuilds = 0;
    Provider<QString> label([&](Ref& ref) {
        ++labelBuilds;
        return ref.watch(odd) ? u"odd"_s : u"even"_s;
    });
    ProviderContainer container;
    int oddCalls = 0;
    int labelCalls = 0;
    auto oddSubscription = container.listen(odd, [&] { ++oddCalls; });
    auto labelSubscription = container.listen(label, [&] { ++labelCalls; });

    container.read(source).set(3);
    EXPECT_EQ(oddCalls, 0);
    EXPECT_EQ(labelCalls, 0);
    EXPECT_EQ(labelBuilds, 1);

    container.read(source).set(4);
    EXPECT_EQ(oddCalls, 1);
    EXPECT_EQ(labelCalls, 1);
    EXPECT_EQ(container.read(label), u"even"_s);
}

TEST(ProviderContainer, DiamondIsRecomputedOnceFromConsistentInputs)
{
    auto source = sourceProvider(1);
    Provider<int> plusOne([&](Ref& ref) { return ref.watch(source).value() + 1; });
    Provider<int> timesTen([&](Ref& ref) { return ref.watch(source).value() * 10; });
    std::vector<std::pair<int, int>> seen;
    Provider<int> sum([&](Ref& ref) {
        const int a = ref.watch(plusOne);
        const int b = ref.watch(timesTen);
        seen.emplace_back(a, b);
        return a + b;
    });
    ProviderContainer container;
    auto subscription = container.listen(sum, [] {});

    container.read(source).set(2);

    const std::vector<std::pair<int, int>> expected{{2, 10}, {3, 20}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(container.read(sum), 23);
}

TEST(ProviderContainer, InvalidationDisposesRebuildsAndNotifies)
{
    int builds = 0;
    int disposals = 0;
    Provider<int> counter([&](Ref& ref) {
        ref.onDispose([&] { ++disposals; });
        return ++builds;
    });
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(counter, [&] { ++calls; });

    container.invalidate(counter);

    EXPECT_EQ(disposals, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(container.read(counter), 2);
}

TEST(ProviderContainer, InvalidationWithoutListenersRebuildsOnNextRead)
{
    int builds = 0;
    int disposals = 0;
    Provider<int> counter([&](Ref& ref) {
        ref.onDispose([&] { ++disposals; });
        return ++builds;
    });
    ProviderContainer container;
    container.read(counter);

    container.invalidate(counter);
    EXPECT_EQ(disposals, 1); // the old state is let go at once
    EXPECT_EQ(builds, 1);    // the new one waits for a reader

    EXPECT_EQ(container.read(counter), 2);
}

TEST(ProviderContainer, InvalidatedProviderRebuildsItsWatchersEvenWhenItsValueIsUnchanged)
{
    Provider<QString> service([](Ref&) { return u"the one service"_s; });
    int builds = 0;
    Provider<int> user([&](Ref& ref) {
        ref.watch(service);
        return ++builds;
    });
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(user, [&] { ++calls; });

    container.invalidate(service);

    EXPECT_EQ(builds, 2);
    EXPECT_EQ(calls, 1);
}

TEST(ProviderContainer, BridgedSignalRecomputesAndNotifiesOnlyOnChange)
{
    IntHolder store(1); // a change-notifying object outside the container
    int builds = 0;
    Provider<int> tens(
        [&](Ref& ref) {
            ref.invalidateOn(&store, &StateHolderBase::changed);
            ++builds;
            return store.value() / 10;
        },
        {.autoDispose = true});
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(tens, [&] { ++calls; });

    store.set(2);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(calls, 0);

    store.set(15);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(container.read(tens), 1);

    subscription.close();
    ASSERT_FALSE(container.exists(tens));
    store.set(30);
    EXPECT_EQ(builds, 3); // the disposed provider's connection was cut
}

TEST(ProviderContainer, FailedBuildRethrowsOnReadUntilARebuildSucceeds)
{
    bool fail = true;
    Provider<int> flaky([&](Ref&) {
        if (fail)
            throw std::runtime_error("not ready");
        return 7;
    });
    ProviderContainer container;

    EXPECT_THROW(container.read(flaky), std::runtime_error);
    EXPECT_THROW(container.read(flaky), std::runtime_error);

    fail = false;
    container.invalidate(flaky);
    EXPECT_EQ(container.read(flaky), 7);
}

TEST(ProviderContainer, ProviderThatWatchesItselfFailsInsteadOfRecursing)
{
    Provider<int>* self = nullptr;
    Provider<int> loop([&](Ref& ref) { return ref.watch(*self) + 1; });
    self = &loop;
    ProviderContainer container;

    EXPECT_THROW(container.read(loop), std::logic_error);
}

TEST(ProviderContainer, OverrideReplacesTheBuildInThatContainerOnly)
{
    Provider<QString> server([](Ref&) { return u"https://real.example"_s; });
    Provider<QString> greeting([&](Ref& ref) { return u"connected to "_s + ref.watch(server); });
    ProviderContainer real;
    ProviderContainer test;
    test.overrideWith(server, [](Ref&) { return u"fake"_s; });

    EXPECT_EQ(test.read(greeting), u"connected to fake"_s);
    EXPECT_EQ(real.read(greeting), u"connected to https://real.example"_s);
    EXPECT_THROW(test.overrideWith(server, [](Ref&) { return u"late"_s; }), std::logic_error);
}

TEST(ProviderContainer, FamilyOverrideAppliesToEveryKey)
{
    Family<Provider<QString>, QString> displayName([](Ref&, const QString& id) { return u"real "_s + id; });
    ProviderContainer container;
    container.overrideWith(displayName, [](Ref&, const QString& id) { return u"fake "_s + id; });

    EXPECT_EQ(container.read(displayName(u"@a:x"_s)), u"fake @a:x"_s);
    EXPECT_EQ(container.read(displayName(u"@b:x"_s)), u"fake @b:x"_s);
}

TEST(ProviderContainer, ListenerTiedToAnObjectEndsWithIt)
{
    auto source = sourceProvider(0);
    int disposals = 0;
    Provider<int> shown(
        [&](Ref& ref) {
            ref.onDispose([&] { ++disposals; });
            return ref.watch(source).value();
        },
        {.autoDispose = true});
    ProviderContainer container;
    IntHolder& holder = container.read(source);
    auto widget = std::make_unique<QObject>();
    int calls = 0;
    container.listen(shown, widget.get(), [&] { ++calls; });

    holder.set(1);
    EXPECT_EQ(calls, 1);

    const int disposalsBefore = disposals;
    widget.reset();
    EXPECT_FALSE(container.exists(shown));
    EXPECT_EQ(disposals, disposalsBefore + 1);
    holder.set(2);
    EXPECT_EQ(calls, 1);
}

TEST(ProviderContainer, EndingTheContainerDisposesWatchersBeforeWhatTheyWatch)
{
    std::vector<QString> order;
    Provider<int> service([&](Ref& ref) {
        ref.onDispose([&] { order.push_back(u"service"_s); });
        return 1;
    });
    Provider<int> screen([&](Ref& ref) {
        ref.onDispose([&] { order.push_back(u"screen"_s); });
        return ref.watch(service) + 1;
    });
    auto container = std::make_unique<ProviderContainer>();
    auto subscription = container->listen(screen, [] {});

    container.reset();

    const std::vector<QString> expected{u"screen"_s, u"service"_s};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(subscription.active());
}
