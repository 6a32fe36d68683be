// Profiles, user search and media addresses against the local homeserver, with the viewer's remembered
// identities over a real preferences file.
#include "core/matrix/profiles/matrix_profile_service.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zv;
using zv::test::runTask;

namespace {

// The Matrix session as the test switches it between clients.
class SwitchableSession : public ProfileSession
{
public:
    matrix::Client* currentClient() const override { return client; }
    matrix::Client* client = nullptr;
};

class ProfilesSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(zv::test::registerUser(u"prof-me"_s));
        session_->client = clients_.open(&me_);
        runTask(identities_.loadForViewer(me_.userId));
    }

    MatrixProfileService::Dependencies dependencies()
    {
        return {session_, &identities_, QUrl(u"https://default.example"_s)};
    }

    // Sets a user's display name on the server through that user's own session.
    static void setName(const zv::test::TestUser& user, const QString& name)
    {
        matrix::Api api(nullptr, zv::test::homeserverUrl(), user.accessToken);
        runTask(matrix::setDisplayName(api, user.userId, name));
    }

    // A room of the signed-in user that `guest` joins; the client syncs until it holds the guest's membership.
    void shareRoomWith(const zv::test::TestUser& guest)
    {
        matrix::Client& client = *session_->client;
        const nlohmann::json body{{"preset", "public_chat"}, {"name", "Phòng chung"}};
        const nlohmann::json answer = runTask(
            client.request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        const QString roomId = platform::json::readString(answer, "room_id");
        matrix::Api guestApi(nullptr, zv::test::homeserverUrl(), guest.accessToken);
        runTask(guestApi.request("POST", matrix::Api::clientPath({u"join"_s, roomId}), {}, nlohmann::json::object()));
        const auto holdsGuest = [&] {
            const auto room = client.room(roomId);
            return room && room->member(guest.userId).has_value();
        };
        for (int i = 0; i < 10 && !holdsGuest(); ++i)
            runTask(client.oneShotSync(10s), 20s);
        ASSERT_TRUE(holdsGuest());
    }

    static QStringList idsOf(const QList<MatrixProfile>& profiles)
    {
        QStringList ids;
        for (const auto& profile : profiles)
            ids << profile.userId;
        return ids;
    }

    zv::test::SignedInClients clients_;
    ViewerPeerIdentityStore identities_{clients_.preferences()};
    std::shared_ptr<SwitchableSession> session_ = std::make_shared<SwitchableSession>();
    zv::test::TestUser me_;
};

// -- own profile --

TEST_F(ProfilesSynapse, OwnNameAndPictureChangeOnTheServerAndInTheCachedProfile)
{
    MatrixProfileService service(dependencies());
    runTask(service.updateDisplayName(u"Lan Phạm"_s));
    ASSERT_TRUE(service.cachedCurrentUserProfile());
    EXPECT_EQ(service.cachedCurrentUserProfile()->displayName, u"Lan Phạm"_s);

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    runTask(service.updateAvatar(png, u"lan.png"_s));
    const auto cached = service.cachedCurrentUserProfile();
    ASSERT_TRUE(cached && cached->avatarUrl);
    EXPECT_EQ(cached->displayName, u"Lan Phạm"_s);

    // A fresh service reads both back from the server; the picture's address is the authenticated media
    // API of the homeserver, and it serves the same bytes to the access token.
    MatrixProfileService fresh(dependencies());
    const auto profile = runTask(fresh.getCurrentUserProfile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->userId, me_.userId);
    EXPECT_EQ(profile->displayName, u"Lan Phạm"_s);
    EXPECT_EQ(profile->avatarUrl, cached->avatarUrl);
    EXPECT_EQ(profile->availability, PeerAvailabilityStatus::active);
    const QUrl address(*profile->avatarUrl);
    EXPECT_TRUE(address.path().startsWith(u"/_matrix/client/v1/media/download/localhost/"_s)) << address.toString().toStdString();

    platform::http::HttpClient http;
    platform::http::HttpRequest request;
    request.url = address;
    request.headers.set("Authorization", "Bearer " + me_.accessToken.toUtf8());
    const auto response = runTask(http.send(request));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(QImage::fromData(response.body).pixelColor(1, 1), QColor(Qt::darkCyan));

    // Remembered for the next start.
    const auto remembered = identities_.get(me_.userId);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->displayName, u"Lan Phạm"_s);
}

TEST_F(ProfilesSynapse, UploadGivesAnMxcIdentifierOfThisServer)
{
    MatrixProfileService service(dependencies());
    const QString mxc = runTask(service.uploadFile("report", u"report.txt"_s));
    EXPECT_TRUE(mxc.startsWith(u"mxc://localhost/"_s)) << mxc.toStdString();
}

TEST_F(ProfilesSynapse, AnotherAccountNeverTakesTheCachedProfileOfThePreviousOne)
{
    MatrixProfileService service(dependencies());
    runTask(service.updateDisplayName(u"Tài khoản A"_s));
    const auto second = runTask(zv::test::registerUser(u"prof-b"_s));
    setName(second, u"Tài khoản B"_s);
    session_->client = clients_.open(&second);
    EXPECT_FALSE(service.cachedCurrentUserProfile());
    const auto profile = runTask(service.getCurrentUserProfile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->userId, second.userId);
    EXPECT_EQ(profile->displayName, u"Tài khoản B"_s);
}

TEST_F(ProfilesSynapse, SignedOutServiceRefusesWritesAndReadsNothing)
{
    session_->client = nullptr;
    MatrixProfileService service(dependencies());
    EXPECT_FALSE(runTask(service.getCurrentUserProfile()));
    EXPECT_FALSE(runTask(service.getCurrentProfile()));
    const auto expectNotLoggedIn = [](auto task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "expected Not logged in";
        } catch (const MatrixServiceError& error) {
            EXPECT_EQ(error.message(), u"Not logged in"_s);
        }
    };
    expectNotLoggedIn(service.updateDisplayName(u"x"_s));
    expectNotLoggedIn(service.updateAvatar("x", u"x.png"_s));
    expectNotLoggedIn(service.uploadFile("x", u"x.txt"_s));
    expectNotLoggedIn(service.searchUsers(u"lan"_s));
}

// -- any user's profile --

TEST_F(ProfilesSynapse, UserProfileFallsBackToMemoryAndMarksGoneUsers)
{
    MatrixProfileService service(dependencies());
    const auto named = runTask(zv::test::registerUser(u"prof-named"_s));
    setName(named, u"Minh Trần"_s);
    const auto nameless = runTask(zv::test::registerUser(u"prof-raw"_s));
    setName(nameless, nameless.userId); // a raw id is no name
    const auto rememberedRaw = runTask(zv::test::registerUser(u"prof-memo"_s));
    setName(rememberedRaw, rememberedRaw.userId);
    identities_.remember(std::nullopt, u"Bình Lê"_s, rememberedRaw.userId);
    const QString missing = u"@prof-nobody-%1:localhost"_s.arg(QString::number(QDateTime::currentMSecsSinceEpoch()));
    identities_.remember(std::nullopt, u"Người cũ"_s, missing);

    struct Expect { QString userId; QString name; PeerAvailabilityStatus availability; };
    const std::vector<Expect> table{
        {named.userId, u"Minh Trần"_s, PeerAvailabilityStatus::active},
        {nameless.userId, MatrixProfileService::localPart(nameless.userId), PeerAvailabilityStatus::active},
        {rememberedRaw.userId, u"Bình Lê"_s, PeerAvailabilityStatus::unavailable},
        {missing, u"Người cũ"_s, PeerAvailabilityStatus::unavailable},
    };
    for (const auto& expect : table) {
        const MatrixProfile profile = runTask(service.getUserProfile(expect.userId));
        EXPECT_EQ(profile.userId, expect.userId);
        EXPECT_EQ(profile.displayName, expect.name) << expect.userId.toStdString();
        EXPECT_EQ(profile.availability, expect.availability) << expect.userId.toStdString();
    }
    const MatrixProfile unknown = runTask(service.getUserProfile(u"@prof-never-seen-x:localhost"_s));
    EXPECT_EQ(unknown.availability, PeerAvailabilityStatus::unavailable);
    EXPECT_EQ(unknown.displayName, u"prof-never-seen-x"_s);
}

TEST_F(ProfilesSynapse, UserProfileWithoutAClientUsesMemoryOnly)
{
    identities_.remember(std::nullopt, u"Hoa Nguyễn"_s, u"@hoa:localhost"_s);
    session_->client = nullptr;
    MatrixProfileService service(dependencies());
    const auto remembered = runTask(service.getUserProfile(u"@hoa:localhost"_s));
    EXPECT_EQ(remembered.displayName, u"Hoa Nguyễn"_s);
    EXPECT_EQ(remembered.availability, PeerAvailabilityStatus::unavailable);
    const auto stranger = runTask(service.getUserProfile(u"@khach:localhost"_s));
    EXPECT_EQ(stranger.displayName, u"khach"_s);
    EXPECT_EQ(stranger.availability, PeerAvailabilityStatus::active);
}

// -- user search --

TEST_F(ProfilesSynapse, SearchCombinesExactIdDirectoryMembersAndGuessWithoutMe)
{
    MatrixProfileService service(dependencies());
    setName(me_, u"Tôi"_s);
    const auto member = runTask(zv::test::registerUser(u"prof-member"_s));
    setName(member, u"Quỳnh Đặng"_s);
    shareRoomWith(member);

    // An exact id the server does not know is still listed, named by its local part.
    const QString ghost = u"@prof-ghost-%1:localhost"_s.arg(QString::number(QDateTime::currentMSecsSinceEpoch()));
    const auto exact = runTask(service.searchUsers(ghost));
    ASSERT_FALSE(exact.isEmpty());
    EXPECT_EQ(exact.front().userId, ghost);
    EXPECT_EQ(exact.front().displayName, MatrixProfileService::localPart(ghost));

    // Members match by a folded name, without diacritics.
    const auto byName = runTask(service.searchUsers(u"quynh dang"_s));
    EXPECT_TRUE(idsOf(byName).contains(member.userId));
    EXPECT_FALSE(idsOf(byName).contains(me_.userId));

    // A bare local part is guessed on this server; with a blank nothing is guessed.
    const auto byLocalPart = runTask(service.searchUsers(member.localpart));
    EXPECT_EQ(idsOf(byLocalPart).count(member.userId), 1);
    const QString loner = runTask(zv::test::registerUser(u"prof-loner"_s)).localpart;
    QList<MatrixProfile> guessed;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        guessed = runTask(service.searchUsers(loner));
        return !guessed.isEmpty();
    }, 10000));
    EXPECT_TRUE(idsOf(guessed).contains(u"@"_s + loner + u":localhost"_s));
    EXPECT_TRUE(runTask(service.searchUsers(loner + u" smith"_s)).isEmpty());

    // A lone at sign lists every known member; never the signed-in user.
    const auto everyone = runTask(service.searchUsers(u"@"_s));
    EXPECT_TRUE(idsOf(everyone).contains(member.userId));
    EXPECT_FALSE(idsOf(everyone).contains(me_.userId));
    EXPECT_FALSE(idsOf(runTask(service.searchUsers(me_.userId))).contains(me_.userId));
    EXPECT_TRUE(runTask(service.searchUsers(u"   "_s)).isEmpty());
}

TEST_F(ProfilesSynapse, DirectoryResultsKeepTheirMxcAvatarAndServerOrder)
{
    MatrixProfileService service(dependencies());
    const QString tag = u"dirq%1"_s.arg(QString::number(QDateTime::currentMSecsSinceEpoch() % 1000000));
    const auto first = runTask(zv::test::registerUser(u"prof-dir"_s));
    setName(first, u"Kiểm thử "_s + tag);
    matrix::Api api(nullptr, zv::test::homeserverUrl(), first.accessToken);
    runTask(matrix::setAvatarUrl(api, first.userId, u"mxc://localhost/avatarid"_s));
    QList<MatrixProfile> found;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        found = runTask(service.searchUsers(tag));
        return idsOf(found).contains(first.userId);
    }, 15000));
    const auto profile = found[idsOf(found).indexOf(first.userId)];
    EXPECT_EQ(profile.avatarUrl, u"mxc://localhost/avatarid"_s);
    EXPECT_EQ(profile.displayName, u"Kiểm thử "_s + tag);
}

} // namespace
