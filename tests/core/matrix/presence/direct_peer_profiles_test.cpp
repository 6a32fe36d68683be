// The direct-peer profile cache of one client: which ids start a lookup, the newest-first queue with four
// slots, the 60 s block after a lookup without a usable name, names learnt from member state, and `clear`.
#include "core/matrix/presence/direct_peer_profiles.h"
#include "tests/core/matrix/presence/scripted_answers.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

DirectPeerProfile named(const QString& name)
{
    return DirectPeerProfile{name, u"mxc://hs/pic"_s};
}

class DirectPeerQueues : public ::testing::Test
{
protected:
    static QString user(int n) { return u"@p%1:hs"_s.arg(n); }

    std::shared_ptr<ManualRoomServiceClock> clock = std::make_shared<ManualRoomServiceClock>();
    ScriptedAnswers<DirectPeerProfile> answers;
    bool online = true;
    DirectPeerProfileRepositoryImpl repository{answers.operation(), [this] { return online; }, clock};
};

TEST_F(DirectPeerQueues, IdsThatCannotBeAPeerStartNothing)
{
    for (const QString& id : {u"@"_s, u"  @  "_s, u"p1:hs"_s, u""_s}) {
        EXPECT_EQ(runTask(repository.requestVisible(id)), DirectPeerProfile{}) << id.toStdString();
        repository.ingestMemberIdentity(id, named(u"Lan"_s));
    }
    nextTurn();
    EXPECT_TRUE(answers.started().isEmpty());
    EXPECT_EQ(repository.revision(), 0) << "nothing to tell for an unusable id";

    auto padded = repository.requestVisible(u"  @p1:hs \t"_s);
    nextTurn();
    EXPECT_EQ(answers.started(), QStringList{user(1)}) << "blanks around the id are trimmed";
    answers.settle(user(1), named(u"Lan"_s));
    EXPECT_EQ(runTask(std::move(padded)), named(u"Lan"_s));
    EXPECT_EQ(repository.cached(user(1)), named(u"Lan"_s));
}

TEST_F(DirectPeerQueues, FiveRowsShownAtOnceLoadNewestFirst)
{
    std::vector<QCoro::Task<DirectPeerProfile>> requests;
    for (int n = 1; n <= 5; ++n)
        requests.push_back(repository.requestVisible(user(n)));
    auto shared = repository.requestVisible(user(3));
    nextTurn();
    EXPECT_EQ(answers.started(), (QStringList{user(5), user(4), user(3), user(2)}));

    answers.settle(user(3), named(u"Ba"_s));
    EXPECT_EQ(answers.started().mid(4), QStringList{user(1)});
    EXPECT_EQ(runTask(std::move(shared)), named(u"Ba"_s)) << "a second caller shares the lookup";
    EXPECT_EQ(runTask(std::move(requests[2])), named(u"Ba"_s));
    EXPECT_EQ(runTask(repository.requestVisible(user(3))), named(u"Ba"_s)) << "stored: no second lookup";
    EXPECT_EQ(answers.started().count(user(3)), 1);
}

TEST_F(DirectPeerQueues, ALookupWithoutAUsableNameBlocksThePeerForAMinute)
{
    // A raw Matrix id as the name, and a lookup that fails, both count as nothing usable.
    for (const bool fails : {false, true}) {
        const QString id = fails ? user(2) : user(1);
        auto first = repository.requestVisible(id);
        nextTurn();
        if (fails)
            answers.fail(id);
        else
            answers.settle(id, DirectPeerProfile{id, std::nullopt});
        const DirectPeerProfile loaded = fails ? DirectPeerProfile() : DirectPeerProfile{id, std::nullopt};
        EXPECT_EQ(runTask(std::move(first)), loaded)
            << "the caller gets what was loaded";
        EXPECT_FALSE(repository.cached(id));

        clock->advance(59s);
        EXPECT_EQ(runTask(repository.requestVisible(id)), DirectPeerProfile{});
        EXPECT_EQ(answers.started().count(id), 1) << "blocked";
        clock->advance(1s);
        auto again = repository.requestVisible(id);
        nextTurn();
        EXPECT_EQ(answers.started().count(id), 2) << "the block is over";
        answers.settle(id, named(u"Hoa"_s));
        EXPECT_EQ(runTask(std::move(again)), named(u"Hoa"_s));
    }
}

TEST_F(DirectPeerQueues, MemberStateDuringABlockIsStoredAtOnce)
{
    auto first = repository.requestVisible(user(1));
    nextTurn();
    answers.settle(user(1), DirectPeerProfile{u"người dùng"_s, std::nullopt});
    runTask(std::move(first));
    const int revision = repository.revision();

    repository.ingestMemberIdentity(u" @p1:hs "_s, DirectPeerProfile{u"@p1:hs"_s, std::nullopt});
    EXPECT_FALSE(repository.cached(user(1))) << "an unusable name is not stored";
    EXPECT_EQ(repository.revision(), revision + 1) << "but the block is lifted and listeners told";
    auto afterLift = repository.requestVisible(user(1));
    nextTurn();
    EXPECT_EQ(answers.started().count(user(1)), 2);
    answers.settle(user(1), DirectPeerProfile{});
    runTask(std::move(afterLift));

    repository.ingestMemberIdentity(user(1), named(u"Minh"_s));
    EXPECT_EQ(repository.cached(user(1)), named(u"Minh"_s));
    online = false;
    EXPECT_EQ(runTask(repository.requestVisible(user(1))), named(u"Minh"_s)) << "stored profiles serve offline";
    EXPECT_EQ(runTask(repository.requestVisible(user(9))), DirectPeerProfile{});
    nextTurn();
    EXPECT_EQ(answers.started().count(user(9)), 0) << "offline: nothing queued";
}

TEST_F(DirectPeerQueues, ClearCompletesWaitingRequestsAndStoresNothingLate)
{
    std::vector<QCoro::Task<DirectPeerProfile>> requests;
    for (int n = 1; n <= 6; ++n)
        requests.push_back(repository.requestVisible(user(n)));
    nextTurn();
    repository.ingestMemberIdentity(user(9), named(u"Chín"_s));

    repository.clear();
    EXPECT_EQ(runTask(std::move(requests[0])), DirectPeerProfile{}) << "queued";
    EXPECT_EQ(runTask(std::move(requests[1])), DirectPeerProfile{}) << "queued";
    EXPECT_EQ(runTask(std::move(requests[5])), DirectPeerProfile{}) << "running";
    EXPECT_FALSE(repository.cached(user(9)));

    answers.settle(user(6), named(u"Sáu"_s));
    EXPECT_FALSE(repository.cached(user(6))) << "a lookup of before the clear stores nothing";
    std::vector<QCoro::Task<DirectPeerProfile>> fresh;
    for (int n = 11; n <= 14; ++n)
        fresh.push_back(repository.requestVisible(user(n)));
    nextTurn();
    EXPECT_EQ(answers.started().mid(4), (QStringList{user(14), user(13), user(12), user(11)}))
        << "the cleared lookups hold no slot";
    for (int n = 11; n <= 14; ++n)
        answers.settle(user(n), named(u"Mới"_s));
    for (int n = 3; n <= 5; ++n)
        answers.settle(user(n), named(u"Cũ"_s));
    EXPECT_FALSE(repository.cached(user(4)));
    ASSERT_TRUE(repository.cached(user(12)));
    EXPECT_EQ(repository.cached(user(12))->displayName.value_or(QString()).toStdString(), "Mới");
}

TEST(DirectPeerProfileDisplayName, FallsBackUnlessTheNameIsUsable)
{
    const QString fallback = u"Lan (từ danh bạ)"_s;
    const std::vector<std::pair<std::optional<DirectPeerProfile>, QString>> cases{
        {std::nullopt, fallback},
        {DirectPeerProfile{}, fallback},
        {DirectPeerProfile{u"người dùng"_s, std::nullopt}, fallback},
        {DirectPeerProfile{u"@lan:hs"_s, std::nullopt}, fallback},
        {DirectPeerProfile{u"   "_s, std::nullopt}, fallback},
        {DirectPeerProfile{u" Lan Anh "_s, std::nullopt}, u" Lan Anh "_s},
    };
    for (const auto& [profile, expected] : cases)
        EXPECT_EQ(directPeerProfileDisplayName(profile, fallback), expected) << expected.toStdString();
}

} // namespace
} // namespace zv::test
