// The own social profile against the local homeserver: what a publication writes (both profile states of the
// public wall, the friends wall's, the profile field) and that it writes nothing when nothing changed; whose
// room state another account's merge believes; and the hidden birthday.
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_people.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/core/matrix/social_service/account_data_faults.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using json = nlohmann::json;

std::string asUtf8(const QString& text)
{
    return text.toStdString();
}

// Counts the writes of the published profile; account-data writes fail while `fail` is set.
class ProfileWrites final : public test::AccountDataWriteFaults
{
public:
    using AccountDataWriteFaults::AccountDataWriteFaults;
    int profileWrites = 0;

protected:
    void onPut(const QString& path) override
    {
        if (path.contains(u"/state/app.social.profile"_s) || path.endsWith(u"/im.vanu.profile"_s))
            ++profileWrites;
    }
};

class SocialProfileSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(test::registerUser(u"profile-me"_s));
        other_ = runTask(test::registerUser(u"profile-other"_s));
        admin_ = runTask(test::registerUser(u"profile-admin"_s));
        client_ = clients_.open(&me_, writes_);
        otherClient_ = clients_.open(&other_);
        adminClient_ = clients_.open(&admin_);
        MatrixSocialService::configure({{}, {admin_.userId}});
        service_ = std::make_unique<MatrixSocialService>([this] { return client_; });
        otherService_ = std::make_unique<MatrixSocialService>([this] { return otherClient_; });

        publicWall_ = wall(u"public"_s);
        friendsWall_ = wall(u"friends"_s);
        runTask(service_->mutateAccountData(u"app.social.spaces"_s, [this](const std::optional<json>&) {
            return nlohmann::ordered_json{{"public_room_id", asUtf8(publicWall_)}, {"friends_room_id", asUtf8(friendsWall_)}};
        }));
        runTask(matrix::joinRoom(otherClient_->api(), publicWall_));
        sync();
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    QString wall(const QString& partition)
    {
        matrix::CreateRoomOptions room;
        room.preset = matrix::RoomPreset::PublicChat;
        room.initialState.push_back(
            {u"app.social.partition"_s, QString(), {{"partition", asUtf8(partition)}, {"owner", asUtf8(me_.userId)}}});
        return runTask(matrix::createRoom(client_->api(), room));
    }

    void sync()
    {
        for (matrix::Client* client : {client_, otherClient_, adminClient_})
            runTask(client->oneShotSync(30s));
    }

    json profileState(const QString& roomId, const QString& stateKey)
    {
        return runTask(matrix::getStateEvent(client_->api(), roomId, u"app.social.profile"_s, stateKey));
    }

    json profileField()
    {
        return runTask(matrix::getProfileField(client_->api(), me_.userId, u"im.vanu.profile"_s)).value_or(json());
    }

    test::SignedInClients clients_;
    test::FaultServer faults_;
    std::shared_ptr<ProfileWrites> writes_ = std::make_shared<ProfileWrites>(faults_);
    test::TestUser me_;
    test::TestUser other_;
    test::TestUser admin_;
    matrix::Client* client_ = nullptr;
    matrix::Client* otherClient_ = nullptr;
    matrix::Client* adminClient_ = nullptr;
    QString publicWall_;
    QString friendsWall_;
    std::unique_ptr<MatrixSocialService> service_;
    std::unique_ptr<MatrixSocialService> otherService_;
};

TEST_F(SocialProfileSynapse, APublicationWritesBothWallStatesTheFriendsWallAndTheFieldAndNothingWhenUnchanged)
{
    runTask(service_->saveUserBio(u"Thích leo núi"_s));
    EXPECT_EQ(writes_->profileWrites, 4);

    for (const auto& [roomId, key] : {std::pair{publicWall_, QString()}, std::pair{publicWall_, me_.userId},
             std::pair{friendsWall_, QString()}}) {
        const json state = profileState(roomId, key);
        EXPECT_EQ(state.at("bio"), "Thích leo núi") << roomId.toStdString() << " " << key.toStdString();
        EXPECT_EQ(state.at("public_room_id"), asUtf8(publicWall_));
        EXPECT_TRUE(state.contains("updated_at"));
    }
    const json field = profileField();
    ASSERT_TRUE(field.is_object()) << field.dump();
    EXPECT_EQ(field.at("bio"), "Thích leo núi");

    // The same profile again, only later: nothing is written.
    sync();
    runTask(service_->publishProfileStateToMyTimeline(json::object()));
    EXPECT_EQ(writes_->profileWrites, 4);

    // Another member of the wall reads it from the wall's state.
    EXPECT_EQ(otherService_->getSocialProfileData(me_.userId).value("bio", ""), "Thích leo núi");
    EXPECT_EQ(otherService_->getUserContactAndEmployeeInfo(me_.userId).at("bio"), "Thích leo núi");
}

TEST_F(SocialProfileSynapse, AnotherUsersMergeBelievesOnlyTheUsersOwnStateAndAdministratorsRecords)
{
    // A room of the other user claiming to hold my profile, and a governance state there from a non-administrator.
    matrix::CreateRoomOptions room;
    room.preset = matrix::RoomPreset::PublicChat;
    const QString squat = runTask(matrix::createRoom(otherClient_->api(), room));
    runTask(matrix::putStateEvent(otherClient_->api(), squat, u"app.social.profile"_s, QString(),
        {{"job_title", "Giả mạo"}}));
    runTask(matrix::putStateEvent(otherClient_->api(), squat, u"app.social.partition"_s, QString(),
        {{"partition", "public"}, {"owner", asUtf8(me_.userId)}}));
    runTask(matrix::putStateEvent(otherClient_->api(), squat, u"app.social.admin.config"_s, QString(),
        {{"user_profiles", {{asUtf8(me_.userId), {{"department", "Phòng giả"}}}}}}));
    // An administrator's room with its record of me.
    const QString adminRoom = runTask(matrix::createRoom(adminClient_->api(), room));
    runTask(matrix::putStateEvent(adminClient_->api(), adminRoom, u"app.social.admin.config"_s, QString(),
        {{"user_profiles", {{asUtf8(me_.userId), {{"company_name", "Công ty Thật"}}}}}}));
    runTask(matrix::putStateEvent(adminClient_->api(), adminRoom, u"app.social.directory"_s,
        directoryShardKey(me_.userId), {{"users", {{asUtf8(me_.userId), {{"employee_code", "NV042"}}}}}}));
    for (const QString& id : {squat, adminRoom})
        runTask(matrix::joinRoom(client_->api(), id));
    sync();

    const json merged = service_->getSocialProfileData(me_.userId);
    EXPECT_EQ(merged.value("company_name", ""), "Công ty Thật");
    EXPECT_EQ(merged.value("employee_code", ""), "NV042");
    EXPECT_FALSE(merged.contains("job_title")) << merged.dump();
    EXPECT_FALSE(merged.contains("department")) << merged.dump();
}

TEST_F(SocialProfileSynapse, AHiddenBirthdayStaysOutOfEveryPublicationUntilShownAgain)
{
    socialprofile::ContactProfileInput input;
    input.fullName = u"Nguyễn Văn An"_s;
    input.birthday = u"1990-05-01"_s;
    input.department = u"Kế toán"_s;
    int saved = 0;
    QObject::connect(service_.get(), &MatrixSocialService::ownProfileSaved, [&saved] { ++saved; });
    runTask(service_->saveMyExtendedContactProfile(input));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(profileState(publicWall_, QString()).at("birthday"), "1990-05-01");

    sync();
    runTask(service_->setMyBirthdayHidden(true));
    EXPECT_TRUE(service_->isMyBirthdayHidden());
    const auto own = runTask(matrix::getAccountData(client_->api(), me_.userId, u"im.vanu.social.profile"_s));
    EXPECT_EQ(own.at("birthday_hidden"), true);

    // A later save publishes again: the flag is kept and the birthday stays out everywhere.
    sync();
    runTask(service_->saveWorkStatus(u"Đang họp"_s));
    for (const json& published : {profileState(publicWall_, QString()), profileState(publicWall_, me_.userId),
             profileState(friendsWall_, QString()), profileField()}) {
        EXPECT_EQ(published.value("work_status", ""), "Đang họp") << published.dump();
        EXPECT_EQ(published.at("birthday_hidden"), true);
        EXPECT_FALSE(published.contains("birthday")) << published.dump();
    }

    sync();
    runTask(service_->setMyBirthdayHidden(false));
    sync();
    EXPECT_FALSE(service_->isMyBirthdayHidden());
    EXPECT_EQ(profileState(publicWall_, QString()).at("birthday"), "1990-05-01");
}

TEST_F(SocialProfileSynapse, LikesLiveInTheLikersPreferencesAndFollowersAreTheWallsOtherMembers)
{
    EXPECT_TRUE(runTask(otherService_->toggleProfileLike(u" %1 "_s.arg(me_.userId))));
    EXPECT_TRUE(otherService_->isProfileLikedByMe(me_.userId));
    EXPECT_EQ(otherService_->getProfileLikesCount(me_.userId), 1);
    const auto stored = runTask(matrix::getAccountData(otherClient_->api(), other_.userId, u"im.vanu.social.preferences"_s));
    EXPECT_EQ(stored.at("liked_profiles"), json::array({asUtf8(me_.userId)}));
    EXPECT_FALSE(runTask(otherService_->toggleProfileLike(me_.userId)));
    EXPECT_EQ(otherService_->getProfileLikesCount(me_.userId), 0);

    // The other user is a member of my public wall, not of the friends wall; I am not my own follower.
    EXPECT_EQ(service_->getProfileFollowersCount(me_.userId), 1);
    EXPECT_EQ(otherService_->getProfileFollowersCount(me_.userId), 1);
    EXPECT_EQ(service_->getProfileFollowersCount(u""_s), 0);
}

// getSocialProfileData keeps its last merge while nothing it was read from changed. After each kind of change
// (the user's wall states, the reader's account data, an administrator's record in a room the reader joins, a
// profile laid over from elsewhere) the next answer shows the change and is what a fresh merge gives.
TEST_F(SocialProfileSynapse, TheKeptProfileAnswersAsAFreshMergeAfterEveryChange)
{
    matrix::CreateRoomOptions room;
    room.preset = matrix::RoomPreset::PublicChat;
    const QString adminRoom = runTask(matrix::createRoom(adminClient_->api(), room));
    const std::string me = asUtf8(me_.userId);
    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* key;
        json expected;
    };
    const std::vector<Step> steps{
        {"the wall's profile state",
            [&] { runTask(matrix::putStateEvent(client_->api(), publicWall_, u"app.social.profile"_s, QString(),
                      {{"bio", "Một"}})); },
            "bio", "Một"},
        {"the wall's profile state under the user's id",
            [&] { runTask(matrix::putStateEvent(client_->api(), publicWall_, u"app.social.profile"_s, me_.userId,
                      {{"work_status", "Đang họp"}})); },
            "work_status", "Đang họp"},
        {"the reader's account data",
            [&] { runTask(otherService_->mutateAccountData(u"im.vanu.user_metadata"_s, [&](const std::optional<json>&) {
                      return nlohmann::ordered_json{{"users", {{me, {{"job_title", "Kế toán"}}}}}};
                  })); },
            "job_title", "Kế toán"},
        {"an administrator's record in a room the reader joins",
            [&] {
                runTask(matrix::putStateEvent(adminClient_->api(), adminRoom, u"app.social.admin.config"_s, QString(),
                    {{"user_profiles", {{me, {{"company_name", "Công ty Vanu"}}}}}}));
                runTask(matrix::joinRoom(otherClient_->api(), adminRoom));
            },
            "company_name", "Công ty Vanu"},
        {"a profile laid over from elsewhere",
            [&] { otherService_->cacheExternalUserProfile(me_.userId, {{"website", "https://vanu.example"}}); },
            "website", "https://vanu.example"},
        {"the wall's profile state again",
            [&] { runTask(matrix::putStateEvent(client_->api(), publicWall_, u"app.social.profile"_s, QString(),
                      {{"bio", "Hai"}})); },
            "bio", "Hai"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Asked before the change, so a merge is kept.
        otherService_->getSocialProfileData(me_.userId);
        otherService_->getSocialProfileData(me_.userId);
        step.change();
        sync();
        const json first = otherService_->getSocialProfileData(me_.userId);
        const json again = otherService_->getSocialProfileData(me_.userId);
        EXPECT_EQ(first.value(step.key, json()), step.expected) << first.dump();
        EXPECT_EQ(again, first);
        EXPECT_EQ(otherService_->mergeSocialProfileData(me_.userId), again);
    }
}

// The people lists read each room's members from what the service keeps of them, made again when the room's
// state changes: a member's new name shows in the colleagues and mentions right after the sync that brings it.
TEST_F(SocialProfileSynapse, TheColleaguesAndMentionsFollowAMembersNewNameAfterTheSync)
{
    const auto nameOf = [this](const QString& userId) -> QString {
        for (const MatrixProfile& person : service_->getKnownColleagues())
            if (person.userId == userId)
                return person.displayName.value_or(QString());
        return {};
    };
    EXPECT_FALSE(nameOf(other_.userId).isEmpty());
    EXPECT_NE(nameOf(other_.userId), u"Trương Thị Mới"_s);

    // The name this room knows the member by (the member event of the wall).
    runTask(matrix::putStateEvent(otherClient_->api(), publicWall_, u"m.room.member"_s, other_.userId,
        {{"membership", "join"}, {"displayname", "Trương Thị Mới"}}));
    sync();
    EXPECT_EQ(nameOf(other_.userId), u"Trương Thị Mới"_s);
    EXPECT_EQ(service_->resolveMentionedUserIdsFromText(u"Nhờ @Trương Thị Mới xem giúp."_s, {}, publicWall_),
        QStringList{other_.userId});
}

// Each person of a people list as the pickers show them, in order, a line each.
std::string shown(const std::vector<MatrixProfile>& people)
{
    QStringList rows;
    for (const MatrixProfile& person : people)
        rows.append(person.userId + u" | "_s + person.displayName.value_or(u"-"_s) + u" | "_s
            + person.avatarUrl.value_or(u"-"_s));
    return rows.join(u'\n').toStdString();
}

// getKnownColleagues keeps its list (and the mention index made from it) while nothing it was read from changed.
// After each kind of change (a member's state in a room, the account data, a remembered identity, the profile
// cache) the next answer shows the change and is what a fresh collection gives, with and without a prioritised
// room; the mentions read from it are those of the fresh list.
TEST_F(SocialProfileSynapse, TheKeptColleaguesAndMentionsAnswerAsAFreshCollectionAfterEveryChange)
{
    struct Forget
    {
        ~Forget() { ViewerPeerIdentityStore::instance().resetMemory(); }
    } forget;
    const std::string admin = asUtf8(admin_.userId);
    struct Step
    {
        const char* what;
        std::function<void()> change;
        QString userId;
        QString name;
        bool prioritized; // the wall is the prioritised room
    };
    const std::vector<Step> steps{
        {"a member's new name in a room",
            [&] { runTask(matrix::putStateEvent(otherClient_->api(), publicWall_, u"m.room.member"_s, other_.userId,
                      {{"membership", "join"}, {"displayname", "Trương Thị Mới"}})); },
            other_.userId, u"Trương Thị Mới"_s, false},
        {"a friend in the account data",
            [&] { runTask(service_->mutateAccountData(u"im.vanu.social.friends"_s, [&](const std::optional<json>&) {
                      return nlohmann::ordered_json{{"accepted_friends", {admin}}};
                  })); },
            admin_.userId, socialpeople::fallbackName(admin_.userId), true},
        {"a remembered identity",
            [&] { ViewerPeerIdentityStore::instance().remember(std::nullopt, u"Lê Quản Trị"_s, admin_.userId); },
            admin_.userId, u"Lê Quản Trị"_s, false},
        {"the profile cache",
            [&] { service_->cacheProfile(admin_.userId, {std::nullopt, u"Phạm Bộ Nhớ"_s}); },
            admin_.userId, u"Phạm Bộ Nhớ"_s, true},
        {"the member's name again",
            [&] { runTask(matrix::putStateEvent(otherClient_->api(), publicWall_, u"m.room.member"_s, other_.userId,
                      {{"membership", "join"}, {"displayname", "Trương Thị Cũ"}})); },
            other_.userId, u"Trương Thị Cũ"_s, true},
        {"the member's name once more",
            [&] { runTask(matrix::putStateEvent(otherClient_->api(), publicWall_, u"m.room.member"_s, other_.userId,
                      {{"membership", "join"}, {"displayname", "Trương Thị Ba"}})); },
            other_.userId, u"Trương Thị Ba"_s, false},
    };
    for (const Step& step : steps) {
        {
            SCOPED_TRACE(std::string(step.what) + (step.prioritized ? " (the wall prioritised)" : ""));
            const auto prioritized = step.prioritized ? std::optional<QString>(publicWall_) : std::nullopt;
            const QString text = u"Nhờ @"_s + step.name + u" xem giúp."_s;
            const QString roomId = prioritized.value_or(QString());
            // Asked before the change, so a list and its mention index are kept.
            service_->getKnownColleagues(false, prioritized);
            service_->resolveMentionedUserIdsFromText(text, {}, roomId);
            step.change();
            sync();
            const auto first = service_->getKnownColleagues(false, prioritized);
            const auto again = service_->getKnownColleagues(false, prioritized);
            const std::string fresh = shown(service_->collectKnownColleagues(prioritized, QString()));
            const auto person = std::find_if(first.begin(), first.end(),
                [&](const MatrixProfile& p) { return p.userId == step.userId; });
            ASSERT_NE(person, first.end()) << shown(first);
            EXPECT_EQ(person->displayName.value_or(QString()).toStdString(), step.name.toStdString());
            EXPECT_EQ(shown(first), fresh);
            EXPECT_EQ(shown(again), fresh);

            const QStringList mentioned = service_->resolveMentionedUserIdsFromText(text, {}, roomId);
            EXPECT_TRUE(mentioned.contains(step.userId)) << mentioned.join(u' ').toStdString();
            EXPECT_EQ(mentioned.join(u' ').toStdString(),
                socialpeople::resolveMentionedUserIds(text, {}, service_->collectKnownColleagues(prioritized, QString()),
                    me_.userId)
                    .join(u' ')
                    .toStdString());
        }
    }
}

TEST_F(SocialProfileSynapse, AFailedWriteOfTheBirthdayFlagReachesTheCallerAndPublishesNothing)
{
    writes_->fail = true;
    const int before = writes_->profileWrites;
    EXPECT_THROW(runTask(service_->setMyBirthdayHidden(true)), matrix::MatrixException);
    EXPECT_EQ(writes_->profileWrites, before);
}

} // namespace
} // namespace zv
