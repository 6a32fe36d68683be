// The directory search through the session's gateway against the local homeserver's user directory.
#include "core/matrix/contacts/matrix_directory_search.h"

#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/client/client.h"
#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

class DirectorySearchSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A word only this test's users carry, so the answers hold them alone.
        tag_ = u"dir"_s + QUuid::createUuid().toString(QUuid::Id128).left(8);
        me_ = runTask(test::registerUser(tag_ + u"me"_s));
        lan_ = runTask(test::registerUser(tag_ + u"lan"_s));
        client_ = clients_.open(&me_);
        session_.client = client_;
        session_.assign(MatrixServiceState::loggedIn);
        matrix::Api lanApi(nullptr, test::homeserverUrl(), lan_.accessToken);
        runTask(matrix::setDisplayName(lanApi, lan_.userId, u"Lan "_s + tag_));
    }

    QString tag_;
    test::TestUser me_;
    test::TestUser lan_;
    test::SignedInClients clients_;
    test::ScriptedSession session_;
    matrix::Client* client_ = nullptr;
};

TEST_F(DirectorySearchSynapse, FindsOthersButNeverTheViewer)
{
    MatrixDirectorySearchNotifier notifier(std::make_shared<SessionDirectorySearchGateway>(&session_));
    // The directory indexes a new name shortly after it is set.
    QList<MatrixProfile> results;
    ASSERT_TRUE(test::waitUntil([&] {
        runTask(notifier.search(tag_));
        results = notifier.value().results;
        return !results.isEmpty();
    }, 20s));
    EXPECT_EQ(notifier.value().failure, std::nullopt);
    QStringList ids;
    for (const MatrixProfile& profile : results)
        ids.append(profile.userId);
    EXPECT_TRUE(ids.contains(lan_.userId));
    EXPECT_FALSE(ids.contains(me_.userId));
}

TEST_F(DirectorySearchSynapse, SigningOutWhileARequestRunsLeavesTheStateIdle)
{
    MatrixDirectorySearchNotifier notifier(std::make_shared<SessionDirectorySearchGateway>(&session_));
    auto searching = notifier.search(tag_);
    session_.switchTo(nullptr, MatrixServiceState::loggedOut);
    runTask(std::move(searching));
    EXPECT_TRUE(notifier.value().isIdle());
    // The old session's gateway answers nothing more: each search ends idle, with no failure to show.
    runTask(notifier.search(tag_));
    EXPECT_TRUE(notifier.value().isIdle());
    EXPECT_EQ(notifier.value().failure, std::nullopt);
}

} // namespace
} // namespace zv
