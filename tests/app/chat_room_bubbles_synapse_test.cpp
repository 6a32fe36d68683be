// The conversation rows' services over a real signed-in account: which forwarded links count as the
// homeserver's own media, and the manual key request of an event no open timeline holds.
#include "app/chat_room_bubbles_adapter.h"
#include "app/shell_services.h"
#include "tests/app/shell_over_account.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class BubblesOverAccount : public test::ShellOverAccountFixture
{
};

TEST_F(BubblesOverAccount, OnlyTheSignedInHomeserversMediaPathsBecomeMxcAndUnknownEventsAskNoKey)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"bubbles-alice"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    ChatRoomBubblesAdapter adapter(shell_->rooms());

    const QString mxc = test::runTask(test::uploadMedia(alice, QByteArray("bao cao"), "text/plain"), 60s);
    ASSERT_TRUE(mxc.startsWith(u"mxc://"_s));
    const QString serverAndId = mxc.mid(QStringLiteral("mxc://").size());
    const QUrl home = test::homeserverUrl();

    const auto mxcOf = [&](const QString& link) { return adapter.homeserverMediaMxc(QUrl(link)); };
    EXPECT_EQ(mxcOf(home.resolved(QUrl(u"/_matrix/media/v3/download/"_s + serverAndId)).toString()),
              std::optional<QString>(mxc));
    EXPECT_EQ(mxcOf(home.resolved(QUrl(u"/_matrix/client/v1/media/download/"_s + serverAndId)).toString()),
              std::optional<QString>(mxc));
    // Another host, another port, another path of the homeserver: no media.
    QUrl otherHost = home.resolved(QUrl(u"/_matrix/media/v3/download/"_s + serverAndId));
    otherHost.setHost(u"evil.example"_s);
    EXPECT_FALSE(mxcOf(otherHost.toString()).has_value());
    QUrl otherPort = home.resolved(QUrl(u"/_matrix/media/v3/download/"_s + serverAndId));
    otherPort.setPort(home.port() + 1);
    EXPECT_FALSE(mxcOf(otherPort.toString()).has_value());
    EXPECT_FALSE(mxcOf(home.resolved(QUrl(u"/_matrix/client/v3/account/whoami"_s)).toString()).has_value());

    // An event in no open timeline: nothing is asked and nothing is still undecryptable.
    EXPECT_EQ(test::runTask(adapter.requestKeyForMessage(u"!nowhere:hs"_s, u"$none"_s), 60s),
              BubbleServices::KeyRequestOutcome::unavailable);
    EXPECT_FALSE(adapter.isEventStillUndecrypted(u"!nowhere:hs"_s, u"$none"_s));
}

} // namespace
} // namespace zv
