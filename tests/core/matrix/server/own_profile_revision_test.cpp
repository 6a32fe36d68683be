#include "core/matrix/server/own_profile_revision.h"

#include "platform/state/provider.h"
#include "platform/state/provider_container.h"

#include <gtest/gtest.h>

namespace {

using zv::ownProfileRevisionProvider;
using zv::platform::state::Provider;
using zv::platform::state::ProviderContainer;
using zv::platform::state::Ref;

// A screen showing the own profile: it loads again whenever the revision moves.
int screenLoads = 0;
const Provider<int> ownProfileScreen([](Ref& ref) {
    ++screenLoads;
    return ref.watch(ownProfileRevisionProvider).value();
});

TEST(OwnProfileRevision, ScreensWatchingItReloadAfterEachSave)
{
    screenLoads = 0;
    ProviderContainer container;
    int notified = 0;
    const auto subscription = container.listen(ownProfileScreen, [&notified] { ++notified; });
    EXPECT_EQ(container.read(ownProfileScreen), 0);
    EXPECT_EQ(screenLoads, 1);

    container.read(ownProfileRevisionProvider).bump();
    container.read(ownProfileRevisionProvider).bump();
    EXPECT_EQ(container.read(ownProfileScreen), 2);
    EXPECT_EQ(screenLoads, 3);
    EXPECT_EQ(notified, 2);

    ProviderContainer other;
    EXPECT_EQ(other.read(ownProfileRevisionProvider).value(), 0) << "each container starts from 0";
}

} // namespace
