#include "core/voip/call_manager.h"
#include "core/voip/matrix_voip_service.h"

#include "call_test_doubles.h"
#include "tests/core/matrix/providers/offline_providers_fixture.h"

#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class CallProviders : public test::OfflineProvidersFixture
{
protected:
    CallProviders() : OfflineProvidersFixture(u"call providers test"_s) {}

    void SetUp() override
    {
        OfflineProvidersFixture::SetUp();
        WebRTCService::setInstanceForTesting(&media_);
    }
    void TearDown() override
    {
        container_.invalidate(callManagerProvider);
        WebRTCService::setInstanceForTesting(nullptr);
        OfflineProvidersFixture::TearDown();
    }

    test::FakeWebRTCService media_;
};

TEST_F(CallProviders, EachSessionGenerationGetsItsOwnManager)
{
    auto subscription = container_.listen(isInCallProvider, [] {});
    CallManager& signedOut = container_.read(callManagerProvider);
    EXPECT_EQ(signedOut.signalling(), nullptr);
    EXPECT_FALSE(container_.read(isInCallProvider));
    EXPECT_EQ(container_.read(webrtcServiceProvider), &media_);

    // Without a client a start ends at once, and counts as in a call.
    test::runTask(signedOut.startVoiceCall(u"!dm:example.org"_s, u"@peer:example.org"_s));
    EXPECT_EQ(container_.read(callStateProvider), VanuCallState::ended);
    EXPECT_TRUE(container_.read(isInCallProvider));

    // A session restored at start-up brings its client without a new generation.
    const QPointer<CallManager> first(&signedOut);
    session_.client = offlineClient(u"@lan:example.org"_s);
    session_.assign(MatrixServiceState::loggedIn);
    QTest::qWait(20);
    CallManager& signedIn = container_.read(callManagerProvider);
    EXPECT_TRUE(first.isNull()) << "the previous generation's manager is gone";
    ASSERT_NE(signedIn.signalling(), nullptr);
    EXPECT_EQ(container_.read(callStateProvider), VanuCallState::idle);
    EXPECT_FALSE(container_.read(isInCallProvider));

    // Later state changes keep the manager; an account switch replaces it.
    const QPointer<CallManager> second(&signedIn);
    session_.assign(MatrixServiceState::syncing);
    QTest::qWait(20);
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(&container_.read(callManagerProvider), second.data());

    session_.switchTo(offlineClient(u"@mai:example.org"_s));
    QTest::qWait(20);
    EXPECT_TRUE(second.isNull());
    EXPECT_NE(container_.read(callManagerProvider).signalling(), nullptr);
    EXPECT_EQ(container_.read(matrixSessionGenerationProvider), session_.generation);
}

} // namespace
} // namespace zv
