// The room administration of a real account against the local homeserver: what each write sends is read back
// from the server, and what the server refuses leaves the room as it was. Other people act through raw requests.
#include "tests/core/matrix/room_admin/room_admin_fixture.h"

#include "core/matrix/rooms/matrix_permission_exception.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <QSignalSpy>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

// One user's raw requests on the homeserver.
class Person
{
public:
    explicit Person(TestUser user) : user(std::move(user)), api_(nullptr, homeserverUrl(), this->user.accessToken) {}

    json call(const char* method, const QStringList& path, json body = json::object())
    {
        std::optional<json> sent;
        if (QByteArray(method) != "GET")
            sent = std::move(body);
        return runTask(api_.request(method, matrix::Api::clientPath(path), {}, std::move(sent)));
    }
    QString createRoom(json body)
    {
        return platform::json::readString(call("POST", {u"createRoom"_s}, std::move(body)), "room_id");
    }
    void join(const QString& roomId) { call("POST", {u"join"_s, roomId}); }
    json state(const QString& roomId, const QString& type, const QString& key = {})
    {
        return call("GET", {u"rooms"_s, roomId, u"state"_s, type, key});
    }
    void putState(const QString& roomId, const QString& type, json content)
    {
        call("PUT", {u"rooms"_s, roomId, u"state"_s, type, QString()}, std::move(content));
    }
    QString membershipOf(const QString& roomId, const QString& userId)
    {
        return platform::json::readString(state(roomId, u"m.room.member"_s, userId), "membership");
    }
    void setDisplayName(const QString& name)
    {
        call("PUT", {u"profile"_s, user.userId, u"displayname"_s}, {{"displayname", name.toStdString()}});
    }

    TestUser user;

private:
    matrix::Api api_;
};

// The text of the error a call ends with; empty when it succeeds.
template <class Call>
QString failureOf(Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

class RoomAdministrationSynapse : public RoomAdministrationFixture
{
protected:
    // A group of the owner at that room version, every other person invited and joined.
    static QString groupOf(Person& owner, const char* version, std::vector<Person*> others, json overrides = nullptr)
    {
        json body{{"name", "Nhóm"}, {"preset", "private_chat"}, {"room_version", version}};
        json invites = json::array();
        for (Person* other : others)
            invites.push_back(other->user.userId.toStdString());
        body["invite"] = invites;
        if (!overrides.is_null())
            body["power_level_content_override"] = overrides;
        const QString roomId = owner.createRoom(body);
        for (Person* other : others)
            other->join(roomId);
        return roomId;
    }
};

TEST_F(RoomAdministrationSynapse, EachWriteLandsAndEachRefusalChangesNothing)
{
    Person owner(runTask(registerUser(u"adm-owner"_s)));
    Person moderator(runTask(registerUser(u"adm-mod"_s)));
    Person member(runTask(registerUser(u"adm-member"_s)));
    Person target(runTask(registerUser(u"adm-target"_s)));
    // The moderator may kick, ban and set the topic; the name and the avatar need 100.
    const json levels{{"users", {{owner.user.userId.toStdString(), 100}, {moderator.user.userId.toStdString(), 50}}},
        {"events", {{"m.room.name", 100}, {"m.room.avatar", 100}, {"m.room.topic", 50}}}, {"kick", 50}, {"ban", 50}};
    const QString roomId = groupOf(owner, "10", {&moderator, &member, &target}, levels);
    owner.putState(roomId, u"m.room.topic"_s, {{"topic", "Trước"}});

    auto& admin = signIn(moderator.user);
    ASSERT_TRUE(waitForRoom(roomId, [&](const matrix::Room& room) { return room.topic() == u"Trước"_s; }));
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

    struct Write
    {
        const char* name;
        std::function<void()> run;
        // Empty when the write is allowed; else the error code the server answers with.
        const char* refusal;
        // What the server then holds.
        std::function<bool()> holds;
    };
    const std::vector<Write> writes{
        {"rename needs 100", [&] { runTask(admin.setName(roomId, u"Tên mới"_s)); }, "M_FORBIDDEN",
            [&] { return owner.state(roomId, u"m.room.name"_s)["name"] == "Nhóm"; }},
        {"avatar needs 100", [&] { runTask(admin.setAvatar(roomId, png, u"a.png"_s, u"image/png"_s)); }, "M_FORBIDDEN",
            [&] { return failureOf([&] { owner.state(roomId, u"m.room.avatar"_s); }).contains(u"M_NOT_FOUND"_s); }},
        {"topic at 50", [&] { runTask(admin.setTopic(roomId, u"Chủ đề mới"_s)); }, "",
            [&] { return owner.state(roomId, u"m.room.topic"_s)["topic"] == "Chủ đề mới"; }},
        {"emptied topic", [&] { runTask(admin.setTopic(roomId, QString())); }, "",
            [&] { return owner.state(roomId, u"m.room.topic"_s)["topic"] == ""; }},
        {"kick", [&] { runTask(admin.kick(roomId, target.user.userId)); }, "",
            [&] { return owner.membershipOf(roomId, target.user.userId) == u"leave"_s; }},
        {"ban", [&] { runTask(admin.ban(roomId, target.user.userId)); }, "",
            [&] { return owner.membershipOf(roomId, target.user.userId) == u"ban"_s; }},
        {"unban", [&] { runTask(admin.unban(roomId, target.user.userId)); }, "",
            [&] { return owner.membershipOf(roomId, target.user.userId) == u"leave"_s; }},
        {"kick the owner above", [&] { runTask(admin.kick(roomId, owner.user.userId)); }, "M_FORBIDDEN",
            [&] { return owner.membershipOf(roomId, owner.user.userId) == u"join"_s; }},
        {"raise a member above oneself", [&] { runTask(admin.setMemberPowerLevel(roomId, member.user.userId, 100)); },
            "M_FORBIDDEN", [&] { return !owner.state(roomId, u"m.room.power_levels"_s)["users"].contains(
                                    member.user.userId.toStdString()); }},
    };
    for (const Write& write : writes) {
        const QString failure = failureOf(write.run);
        if (QByteArray(write.refusal).isEmpty())
            EXPECT_TRUE(failure.isEmpty()) << write.name << ": " << failure.toStdString();
        else
            EXPECT_TRUE(failure.contains(QString::fromUtf8(write.refusal))) << write.name << ": " << failure.toStdString();
        EXPECT_TRUE(write.holds()) << write.name;
    }
}

TEST_F(RoomAdministrationSynapse, OwnerRenamesAndSetsTheAvatarAndSyncAnnouncesTheChange)
{
    Person owner(runTask(registerUser(u"adm-rename"_s)));
    const QString roomId = groupOf(owner, "10", {});
    auto& admin = signIn(owner.user);
    ASSERT_TRUE(waitForRoom(roomId));
    QSignalSpy changed(&admin, &RoomAdministration::roomStateChanged);

    runTask(admin.setName(roomId, u"Phòng Kế toán"_s));
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    const QString url = runTask(admin.setAvatar(roomId, png, u"logo.png"_s, u"image/png"_s));

    EXPECT_EQ(owner.state(roomId, u"m.room.name"_s)["name"], "Phòng Kế toán");
    EXPECT_TRUE(url.startsWith(u"mxc://"_s));
    EXPECT_EQ(platform::json::readString(owner.state(roomId, u"m.room.avatar"_s), "url"), url);
    // The sync brings both back: the state reads them and the change is announced for the room.
    ASSERT_TRUE(waitUntil([&] {
        const auto state = admin.roomState(roomId);
        return state && state->name == u"Phòng Kế toán"_s && state->avatarUrl == url;
    }, 30s));
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant>& args) {
            return args.value(0).toString() == roomId;
        });
    }, 10s));
    EXPECT_FALSE(admin.roomState(u"!unknown:localhost"_s).has_value());
}

TEST_F(RoomAdministrationSynapse, RoleChangeSendsTheWholeContentWithOnlyTheMembersLevelChanged)
{
    Person owner(runTask(registerUser(u"adm-pl-owner"_s)));
    Person member(runTask(registerUser(u"adm-pl-member"_s)));
    const json levels{{"users", {{owner.user.userId.toStdString(), 100}}}, {"users_default", 0},
        {"events", {{"m.room.name", 75}, {"m.room.pinned_events", 50}}}, {"state_default", 60}, {"invite", 25},
        {"notifications", {{"room", 40}}}, {"redact", 30}};
    const QString roomId = groupOf(owner, "10", {&member}, levels);
    auto& admin = signIn(owner.user);
    ASSERT_TRUE(waitForRoom(roomId, [&](const matrix::Room& room) {
        return room.member(member.user.userId) && room.member(member.user.userId)->membership() == matrix::Membership::Join;
    }));

    // Raised to moderator, lowered to member, raised again (an equal of the owner could no longer be lowered).
    for (const qint64 level : {qint64(50), qint64(0), qint64(50)}) {
        const json before = owner.state(roomId, u"m.room.power_levels"_s);
        runTask(admin.setMemberPowerLevel(roomId, member.user.userId, level));
        json expected = before;
        expected["users"][member.user.userId.toStdString()] = level;
        EXPECT_EQ(owner.state(roomId, u"m.room.power_levels"_s), expected) << level;
        ASSERT_TRUE(waitUntil([&] {
            const auto members = admin.members(roomId);
            return std::any_of(members.begin(), members.end(), [&](const RoomAdminMember& m) {
                return m.userId == member.user.userId && m.powerLevel == level;
            });
        }, 30s)) << level;
    }
    const auto state = admin.roomState(roomId);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->roomVersion, u"10"_s);
    EXPECT_FALSE(state->power.creatorsUnlimited);
    EXPECT_EQ(state->ownPowerLevel(), 100);
    EXPECT_EQ(state->power.invite, 25);
    EXPECT_EQ(state->power.stateLevel(u"m.room.name"_s), 75);
    EXPECT_EQ(state->power.stateLevel(u"m.room.topic"_s), 60);
    EXPECT_FALSE(state->power.eventId.isEmpty());
}

TEST_F(RoomAdministrationSynapse, VersionTwelveCreatorHoldsUnlimitedPowerAndIsNeverWritten)
{
    Person creator(runTask(registerUser(u"adm-v12-creator"_s)));
    Person member(runTask(registerUser(u"adm-v12-member"_s)));
    const QString roomId = groupOf(creator, "12", {&member});
    auto& admin = signIn(creator.user);
    ASSERT_TRUE(waitForRoom(roomId, [&](const matrix::Room& room) {
        return room.member(member.user.userId) && room.member(member.user.userId)->membership() == matrix::Membership::Join;
    }));

    const auto state = admin.roomState(roomId);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->roomVersion, u"12"_s);
    EXPECT_TRUE(state->power.creatorsUnlimited);
    EXPECT_EQ(state->ownPowerLevel(), RoomPowerView::kUnlimited);
    // The creator counts as administrator for every threshold of the panes.
    EXPECT_GE(state->ownPowerLevel(), 100);
    EXPECT_TRUE(state->canKick());

    const json before = creator.state(roomId, u"m.room.power_levels"_s);
    EXPECT_FALSE(before["users"].contains(creator.user.userId.toStdString()));
    for (const qint64 level : {qint64(0), qint64(50), qint64(100)}) {
        EXPECT_THROW(runTask(admin.setMemberPowerLevel(roomId, creator.user.userId, level)), MatrixPermissionException)
            << level;
    }
    EXPECT_EQ(creator.state(roomId, u"m.room.power_levels"_s), before);

    // Another member's role is written; the creator still is not.
    runTask(admin.setMemberPowerLevel(roomId, member.user.userId, 50));
    const json after = creator.state(roomId, u"m.room.power_levels"_s);
    EXPECT_EQ(after["users"][member.user.userId.toStdString()], 50);
    EXPECT_FALSE(after["users"].contains(creator.user.userId.toStdString()));
}

TEST_F(RoomAdministrationSynapse, InvitesEachPersonAndReportsTheOneTheServerRefuses)
{
    Person owner(runTask(registerUser(u"adm-inv-owner"_s)));
    Person banned(runTask(registerUser(u"adm-inv-banned"_s)));
    Person first(runTask(registerUser(u"adm-inv-first"_s)));
    Person second(runTask(registerUser(u"adm-inv-second"_s)));
    const QString roomId = groupOf(owner, "10", {&banned});
    owner.call("POST", {u"rooms"_s, roomId, u"ban"_s}, {{"user_id", banned.user.userId.toStdString()}});
    auto& admin = signIn(owner.user);
    ASSERT_TRUE(waitForRoom(roomId));

    struct Invite
    {
        QString userId;
        bool refused;
        QString membership;
    };
    const std::vector<Invite> invites{{first.user.userId, false, u"invite"_s},
        {banned.user.userId, true, u"ban"_s}, {second.user.userId, false, u"invite"_s}};
    for (const Invite& invite : invites) {
        const QString failure = failureOf([&] { runTask(admin.invite(roomId, invite.userId)); });
        EXPECT_EQ(!failure.isEmpty(), invite.refused) << invite.userId.toStdString() << failure.toStdString();
        EXPECT_EQ(owner.membershipOf(roomId, invite.userId), invite.membership) << invite.userId.toStdString();
    }
    EXPECT_TRUE(waitUntil([&] {
        const QStringList ids = admin.participantIds(roomId);
        return ids.contains(first.user.userId) && ids.contains(second.user.userId) && !ids.contains(banned.user.userId);
    }, 30s));
}

TEST_F(RoomAdministrationSynapse, DirectorySearchAnswersInTheServersOrderWithinTheLimit)
{
    const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    Person viewer(runTask(registerUser(u"adm-dir-viewer"_s)));
    QStringList found;
    for (int i = 0; i < 4; ++i) {
        Person person(runTask(registerUser(u"adm-dir"_s)));
        person.setDisplayName(u"Kiểm toán %1 %2"_s.arg(tag).arg(i));
        found.append(person.user.userId);
    }
    auto& admin = signIn(viewer.user);

    std::vector<InviteCandidate> hits;
    ASSERT_TRUE(waitUntil([&] {
        hits = runTask(admin.searchUserDirectory(u"Kiểm toán %1"_s.arg(tag), 15));
        return hits.size() == 4;
    }, 30s));
    for (const InviteCandidate& hit : hits) {
        EXPECT_TRUE(hit.displayName.startsWith(u"Kiểm toán %1"_s.arg(tag))) << hit.displayName.toStdString();
        EXPECT_TRUE(found.contains(hit.userId)) << hit.userId.toStdString();
    }
    EXPECT_EQ(runTask(admin.searchUserDirectory(u"Kiểm toán %1"_s.arg(tag), 2)).size(), 2u);
    EXPECT_TRUE(runTask(admin.searchUserDirectory(u"không-ai-có-tên-này-%1"_s.arg(tag), 15)).empty());
}

TEST_F(RoomAdministrationSynapse, KnownPeopleComeFromSharedRoomsWithoutTheViewerOrThoseWhoLeft)
{
    Person viewer(runTask(registerUser(u"adm-known-viewer"_s)));
    Person stays(runTask(registerUser(u"adm-known-stays"_s)));
    Person leaves(runTask(registerUser(u"adm-known-leaves"_s)));
    const QString roomId = groupOf(viewer, "10", {&stays, &leaves});
    leaves.call("POST", {u"rooms"_s, roomId, u"leave"_s});
    auto& admin = signIn(viewer.user);
    ASSERT_TRUE(waitForRoom(roomId, [&](const matrix::Room& room) {
        return room.member(leaves.user.userId) && room.member(leaves.user.userId)->membership() == matrix::Membership::Leave;
    }));

    QStringList ids;
    for (const InviteCandidate& person : admin.knownPeople())
        ids.append(person.userId);
    EXPECT_TRUE(ids.contains(stays.user.userId));
    EXPECT_FALSE(ids.contains(leaves.user.userId));
    EXPECT_FALSE(ids.contains(viewer.user.userId));
    EXPECT_EQ(ids.count(stays.user.userId), 1);
    // Read a slice of rooms at a time, the same people.
    QStringList loaded;
    for (const InviteCandidate& person : runTask(admin.loadKnownPeople()))
        loaded.append(person.userId);
    EXPECT_EQ(loaded, ids);
}

TEST_F(RoomAdministrationSynapse, AfterSignOutNothingIsReadAndWritesNeedAClient)
{
    Person owner(runTask(registerUser(u"adm-out-owner"_s)));
    Person peer(runTask(registerUser(u"adm-out-peer"_s)));
    const QString roomId = groupOf(owner, "10", {&peer});
    auto& admin = signIn(owner.user);
    ASSERT_TRUE(waitForRoom(roomId, [&](const matrix::Room& room) { return room.member(peer.user.userId).has_value(); }));
    ASSERT_TRUE(admin.roomState(roomId));
    ASSERT_FALSE(admin.knownPeople().empty());

    runTask(matrix_->logout(), 60s);
    EXPECT_FALSE(admin.roomState(roomId));
    EXPECT_TRUE(admin.knownPeople().empty());
    EXPECT_TRUE(admin.members(roomId).empty());
    const QString failure = failureOf([&] { runTask(admin.setName(roomId, u"Sau khi đăng xuất"_s)); });
    EXPECT_TRUE(failure.contains(u"Matrix client not initialized"_s)) << failure.toStdString();
    EXPECT_EQ(owner.state(roomId, u"m.room.name"_s)["name"], "Nhóm");
}

} // namespace
} // namespace zv::test
