// Pages and group walls against the local homeserver, with an owner, an editor and a member signed in on their
// own clients: a public and a private page as created (the request on the wire, the state, levels, alias and
// directory listing the server holds, the invitations, the page index, the owner's silent settings), the
// refusals before anything is sent, discovery in the public room directory, joining and leaving, the rights of
// each role, settings changes of a page and of a group wall, appointing editors, invitations, members, the
// group chats offered as walls, and power levels by room version.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/core/matrix/social_service/room_settings_reads.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using socialpages::SocialPageConfig;
using socialpages::SocialPageSummary;
using test::runTask;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Keeps the body of every /createRoom request as it went out.
class CreateRoomBodies final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (request.method == "POST" && request.url.path().endsWith(u"/createRoom"_s))
            bodies.push_back(request.body);
        co_return platform::http::HttpDecision::proceed();
    }
    std::vector<QByteArray> bodies;
};

// One account: its client, a room service over it and its social service.
struct Account
{
    test::TestUser user;
    matrix::Client* client = nullptr;
    std::unique_ptr<MatrixService> matrix;
    std::unique_ptr<MatrixRoomServiceImpl> rooms;
    std::unique_ptr<MatrixSocialService> social;
};

class SocialPagesSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        open(owner_, u"pg-owner"_s, wire_);
        open(editor_, u"pg-editor"_s);
        open(member_, u"pg-member"_s);
        // A word only this run's rooms carry, for the directory search.
        token_ = owner_.user.localpart.section(u'-', -1);
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    void open(Account& account, const QString& prefix, std::shared_ptr<platform::http::HttpInterceptor> wire = {})
    {
        account.user = runTask(test::registerUser(prefix));
        account.client = clients_.open(&account.user, std::move(wire));
        account.matrix = std::make_unique<MatrixService>(MatrixService::Dependencies{});
        account.rooms = std::make_unique<MatrixRoomServiceImpl>(*account.matrix);
        matrix::Client* client = account.client;
        account.rooms->setClientSource([client] { return client; });
        account.social = std::make_unique<MatrixSocialService>([client] { return client; });
        account.social->attachRoomService(account.rooms.get());
    }

    static void sync(Account& account) { runTask(account.client->oneShotSync(30s)); }

    static json state(Account& account, const QString& roomId, const QString& type, const QString& key = {})
    {
        return runTask(matrix::getStateEvent(account.client->api(), roomId, type, key));
    }

    static std::optional<json> stateIfAny(Account& account, const QString& roomId, const QString& type)
    {
        try {
            return state(account, roomId, type);
        } catch (const matrix::MatrixException& error) {
            if (error.is("M_NOT_FOUND"))
                return std::nullopt;
            throw;
        }
    }

    static QString membership(Account& reader, const QString& roomId, const Account& whom)
    {
        return QString::fromStdString(
            state(reader, roomId, u"m.room.member"_s, whom.user.userId).value("membership", ""));
    }

    static bool muted(Account& account, const QString& roomId) { return test::isMutedOnServer(*account.client, roomId); }

    static QStringList tags(Account& account, const QString& roomId)
    {
        return test::roomTagsOnServer(*account.client, roomId);
    }

    QString createPage(const QString& name, const QString& visibility, const QString& postingMode,
        bool allowComments, const QString& category, QStringList editors = {}, QStringList members = {},
        const QString& topic = {})
    {
        MatrixSocialService::NewSocialPage page;
        page.allowComments = allowComments;
        page.category = category;
        page.editorUserIds = std::move(editors);
        page.memberUserIds = std::move(members);
        page.name = name;
        page.postingMode = postingMode;
        page.topic = topic;
        page.visibilityMode = visibility;
        return runTask(owner_.social->createSocialPage(std::move(page)));
    }

    // Waits for every earlier write of the page index (the writes of one type run in call order).
    static void settleIndex(Account& account)
    {
        runTask(account.social->mutateAccountData(u"app.social.pages"_s,
            [](const std::optional<json>& stored) { return ordered_json(stored.value_or(json::object())); }));
    }

    static QStringList roomIds(const std::vector<SocialPageSummary>& list)
    {
        QStringList ids;
        for (const auto& page : list)
            ids.append(page.roomId);
        return ids;
    }

    test::SignedInClients clients_;
    std::shared_ptr<CreateRoomBodies> wire_ = std::make_shared<CreateRoomBodies>();
    Account owner_;
    Account editor_;
    Account member_;
    QString token_;
};

// -- the two kinds of page as created --

struct PageKind
{
    const char* name;
    const char* visibility;
    // The /createRoom body with <OWNER>, <EDITOR>, <MEMBER>, <ALIAS> and <CREATED> for what differs per run.
    const char* body;
    const char* joinRule;
    const char* directoryVisibility;
};

class PageKinds : public SocialPagesSynapse, public ::testing::WithParamInterface<PageKind>
{};

TEST_P(PageKinds, AreMadeWithTheirLevelsConfigInvitationsAndIndexAndTheAliasOnlyWhenPublic)
{
    const PageKind& kind = GetParam();
    const QString name = QString::fromUtf8(kind.name) + u' ' + token_;
    // The editors repeat the owner, a blank and a member: each is invited once, the owner not at all.
    const QString roomId = createPage(name, QString::fromLatin1(kind.visibility), u"ADMINS_ONLY"_s, false,
        u"PROJECT"_s, {editor_.user.userId, u"  "_s, owner_.user.userId, member_.user.userId},
        {u" "_s + member_.user.userId}, u"  "_s);
    ASSERT_FALSE(roomId.isEmpty());

    // The request as it went out, key by key, with the values that differ per run put back as placeholders.
    ASSERT_EQ(wire_->bodies.size(), 1u);
    ordered_json body = ordered_json::parse(wire_->bodies[0].toStdString());
    const bool isPublic = QLatin1StringView(kind.visibility) == u"PUBLIC";
    QString alias;
    if (isPublic) {
        alias = QString::fromStdString(body.at("room_alias_name").get<std::string>());
        EXPECT_TRUE(QRegularExpression(u"^social_page_[a-z0-9_]*"_s + token_ + u"_[0-9]{1,5}$"_s).match(alias).hasMatch())
            << utf8(alias);
        body["room_alias_name"] = "<ALIAS>";
    } else {
        EXPECT_FALSE(body.contains("room_alias_name"));
    }
    ordered_json& partition = body.at("initial_state").at(0).at("content");
    EXPECT_FALSE(partition.at("created_at").get<std::string>().empty());
    partition["created_at"] = "<CREATED>";
    std::string expected = kind.body;
    for (const auto& [placeholder, value] : {std::pair{"<OWNER>", owner_.user.userId},
             std::pair{"<EDITOR>", editor_.user.userId}, std::pair{"<MEMBER>", member_.user.userId},
             std::pair{"<NAME>", name}}) {
        for (std::size_t at; (at = expected.find(placeholder)) != std::string::npos;)
            expected.replace(at, std::strlen(placeholder), utf8(value));
    }
    EXPECT_EQ(body.dump(), expected);

    // What the server made of it.
    EXPECT_EQ(state(owner_, roomId, u"m.room.join_rules"_s).value("join_rule", ""), kind.joinRule);
    const json listed = runTask(owner_.client->request("GET",
        matrix::Api::clientPath({u"directory"_s, u"list"_s, u"room"_s, roomId})));
    EXPECT_EQ(listed.value("visibility", ""), kind.directoryVisibility);
    const auto canonical = stateIfAny(owner_, roomId, u"m.room.canonical_alias"_s);
    if (isPublic) {
        ASSERT_TRUE(canonical);
        EXPECT_EQ(canonical->value("alias", ""), "#" + utf8(alias) + ":localhost");
    } else {
        EXPECT_FALSE(canonical && canonical->contains("alias"));
    }
    const json levels = state(owner_, roomId, u"m.room.power_levels"_s);
    EXPECT_EQ(levels.at("users"), (json{{utf8(editor_.user.userId), 50}, {utf8(member_.user.userId), 50}}));
    EXPECT_EQ(state(owner_, roomId, u"app.social.page.config"_s),
        (json{{"category", "PROJECT"}, {"visibility_mode", kind.visibility}, {"posting_mode", "ADMINS_ONLY"},
            {"allow_comments", false}, {"is_standalone_page", true}}));
    EXPECT_EQ(state(owner_, roomId, u"app.social.partition"_s).value("owner", ""), utf8(owner_.user.userId));
    EXPECT_EQ(membership(owner_, roomId, editor_), u"invite"_s);
    EXPECT_EQ(membership(owner_, roomId, member_), u"invite"_s);

    // The owner's page index knows it before any sync; the owner's copy of the room is silent and low.
    const json entry = runTask(matrix::getAccountData(owner_.client->api(), owner_.user.userId, u"app.social.pages"_s))
                           .at("pages")
                           .at(utf8(roomId));
    EXPECT_EQ(entry.value("name", ""), utf8(name));
    EXPECT_EQ(entry.value("topic", "?"), "");
    EXPECT_EQ(entry.value("posting_mode", ""), "ADMINS_ONLY");
    EXPECT_EQ(entry.value("visibility_mode", ""), kind.visibility);
    EXPECT_TRUE(entry.contains("created_at"));
    EXPECT_TRUE(muted(owner_, roomId));
    EXPECT_TRUE(tags(owner_, roomId).contains(u"app.social.space"_s));
    EXPECT_TRUE(tags(owner_, roomId).contains(u"m.lowpriority"_s));

    // Before the room's state arrives the page index says it is a page; once synced, the room does.
    EXPECT_TRUE(owner_.social->isSocialPageRoomId(roomId));
    sync(owner_);
    EXPECT_TRUE(owner_.social->isSocialPageRoomId(roomId));
    const SocialPageConfig config = owner_.social->getRoomSocialConfig(roomId);
    EXPECT_EQ(config, (SocialPageConfig{u"PROJECT"_s, QString::fromLatin1(kind.visibility), u"ADMINS_ONLY"_s, false,
                          std::nullopt, true}));
    EXPECT_EQ(owner_.social->getMyPowerLevelInRoom(roomId), 100);
    EXPECT_EQ(owner_.social->getUserPowerLevelInRoom(roomId, editor_.user.userId), 50);
    EXPECT_EQ(owner_.social->isPublicSocialPage(roomId), isPublic);
    const auto pages = owner_.social->getJoinedSocialPages(token_);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name, name);
    // Created without a topic, the page carries the directory's mark as its topic.
    EXPECT_EQ(pages[0].topic, std::optional<QString>(u"[PAGE]"_s));
    EXPECT_TRUE(pages[0].isManaged());
    EXPECT_TRUE(pages[0].canPost());
}

INSTANTIATE_TEST_SUITE_P(Table, PageKinds,
    ::testing::Values(
        PageKind{"Phòng Kỹ thuật & QA", "PUBLIC",
            R"({"preset":"public_chat","visibility":"public","name":"<NAME>","topic":"[PAGE]","room_alias_name":"<ALIAS>",)"
            R"("invite":["<MEMBER>","<EDITOR>"],"creation_content":{"type":"app.social.page","m.federate":true},)"
            R"("power_level_content_override":{"users":{"<EDITOR>":50,"<MEMBER>":50},"users_default":0,)"
            R"("events":{"app.social.post":50,"app.social.comment":50,"m.reaction":0,"m.room.redaction":0,)"
            R"("m.room.message":100,"m.room.name":50,"m.room.avatar":50,"m.room.topic":50,"app.social.page.config":50,)"
            R"("app.social.partition":100},"events_default":50,"state_default":50,"invite":0,"kick":50,"ban":50,)"
            R"("redact":50},"initial_state":[{"type":"app.social.partition","state_key":"","content":)"
            R"({"partition":"page","owner":"<OWNER>","created_at":"<CREATED>"}},{"type":"app.social.page.config",)"
            R"("state_key":"","content":{"category":"PROJECT","visibility_mode":"PUBLIC","posting_mode":"ADMINS_ONLY",)"
            R"("allow_comments":false,"is_standalone_page":true}}]})",
            "public", "public"},
        PageKind{"Ban Giám đốc", "PRIVATE",
            R"({"preset":"private_chat","visibility":"private","name":"<NAME>","topic":"[PAGE]",)"
            R"("invite":["<MEMBER>","<EDITOR>"],"creation_content":{"type":"app.social.page","m.federate":true},)"
            R"("power_level_content_override":{"users":{"<EDITOR>":50,"<MEMBER>":50},"users_default":0,)"
            R"("events":{"app.social.post":50,"app.social.comment":50,"m.reaction":0,"m.room.redaction":0,)"
            R"("m.room.message":100,"m.room.name":50,"m.room.avatar":50,"m.room.topic":50,"app.social.page.config":50,)"
            R"("app.social.partition":100},"events_default":50,"state_default":50,"invite":50,"kick":50,"ban":50,)"
            R"("redact":50},"initial_state":[{"type":"app.social.partition","state_key":"","content":)"
            R"({"partition":"page","owner":"<OWNER>","created_at":"<CREATED>"}},{"type":"app.social.page.config",)"
            R"("state_key":"","content":{"category":"PROJECT","visibility_mode":"PRIVATE","posting_mode":"ADMINS_ONLY",)"
            R"("allow_comments":false,"is_standalone_page":true}}]})",
            "invite", "private"}),
    [](const auto& info) { return std::string(info.param.visibility); });

TEST_F(SocialPagesSynapse, ACreationWithoutAUserOrANameIsRefusedBeforeAnythingIsSent)
{
    MatrixSocialService signedOut([] { return static_cast<matrix::Client*>(nullptr); });
    MatrixSocialService::NewSocialPage page;
    page.name = u"Trang"_s;
    page.visibilityMode = u"PUBLIC"_s;
    try {
        runTask(signedOut.createSocialPage(page));
        ADD_FAILURE() << "a page without a user";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::unauthenticated);
        EXPECT_EQ(error.message(), u"Vui lòng đăng nhập để tạo Trang mới."_s);
    }
    page.name = u" \t "_s;
    try {
        runTask(owner_.social->createSocialPage(page));
        ADD_FAILURE() << "a page without a name";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::unknown);
        EXPECT_EQ(error.message(), u"Tên Trang không được để trống."_s);
    }
    EXPECT_TRUE(wire_->bodies.empty());
}

// -- discovery, joining, rights, leaving --

TEST_F(SocialPagesSynapse, PagesAreFoundInTheDirectoryJoinedWithTheirRightsAndLeft)
{
    const QString project = createPage(u"Dự án "_s + token_, u"PUBLIC"_s, u"ADMINS_ONLY"_s, false, u"PROJECT"_s,
        {editor_.user.userId});
    const QString news = createPage(u"Kênh "_s + token_, u"PUBLIC"_s, u"ALL_MEMBERS"_s, true, u"ANNOUNCEMENT"_s, {},
        {}, u"[PAGE] Tin mới [PAGE]"_s);
    // A public room of the directory that is no page.
    matrix::CreateRoomOptions chat;
    chat.preset = matrix::RoomPreset::PublicChat;
    chat.visibility = matrix::RoomVisibility::Public;
    chat.name = u"Phòng chat "_s + token_;
    const QString plain = runTask(matrix::createRoom(owner_.client->api(), chat));

    // Someone who has joined none of them finds both pages with the directory's look, and not the chat.
    const auto found = runTask(editor_.social->discoverPublicSocialPages(u"  "_s + token_ + u" "_s));
    QStringList foundIds = roomIds(found);
    foundIds.sort();
    QStringList pageIds{project, news};
    pageIds.sort();
    ASSERT_EQ(foundIds, pageIds) << utf8(plain);
    for (const SocialPageSummary& listed : found) {
        EXPECT_FALSE(listed.isJoined);
        EXPECT_EQ(listed.config, socialpages::directoryPageConfig());
        EXPECT_EQ(listed.memberCount, 1);
        EXPECT_EQ(listed.myPowerLevel, 0);
        EXPECT_EQ(listed.topic, listed.roomId == news ? std::optional<QString>(u"Tin mới"_s) : std::nullopt);
    }

    // Joined, the page is silent for the editor and keeps its joined summary when the directory lists it again.
    ASSERT_TRUE(runTask(editor_.social->followOrJoinSocialPage(u" "_s + project)));
    EXPECT_TRUE(muted(editor_, project));
    EXPECT_TRUE(tags(editor_, project).contains(u"app.social.space"_s));
    ASSERT_TRUE(runTask(member_.social->followOrJoinSocialPage(project)));
    EXPECT_FALSE(runTask(member_.social->followOrJoinSocialPage(u"!nowhere:localhost"_s)));
    sync(editor_);
    sync(member_);
    const auto again = runTask(editor_.social->discoverPublicSocialPages(token_));
    ASSERT_EQ(roomIds(again), (QStringList{project, news}));
    EXPECT_TRUE(again[0].isJoined);
    EXPECT_EQ(again[0].config.category, u"PROJECT"_s);
    EXPECT_EQ(again[0].memberCount, 3);
    EXPECT_EQ(again[0].myPowerLevel, 50);

    // Posting on an admins-only page and commenting where comments are off are for level 50 only.
    struct Right
    {
        Account* who;
        bool post;
        bool comment;
    };
    for (const Right& row : {Right{&editor_, true, true}, Right{&member_, false, false}}) {
        EXPECT_EQ(row.who->social->canUserPostToSocialWall(project), row.post) << utf8(row.who->user.userId);
        EXPECT_EQ(row.who->social->canUserCommentOnSocialWall(project), row.comment) << utf8(row.who->user.userId);
    }
    // A room the client does not hold and its index does not know is open to post; once joined, an open page
    // is too, and the announcement page's label finds it.
    EXPECT_TRUE(editor_.social->canUserPostToSocialWall(news));
    ASSERT_TRUE(runTask(member_.social->followOrJoinSocialPage(news)));
    sync(member_);
    EXPECT_TRUE(member_.social->canUserPostToSocialWall(news));
    sync(owner_);
    EXPECT_EQ(roomIds(owner_.social->getJoinedSocialPages(u"THÔNG BÁO"_s)), QStringList{news});

    ASSERT_TRUE(runTask(member_.social->leaveSocialPage(project)));
    EXPECT_EQ(membership(owner_, project, member_), u"leave"_s);
    EXPECT_TRUE(runTask(member_.social->leaveSocialPage(u"!never-held:localhost"_s)));
}

// -- settings and roles --

TEST_F(SocialPagesSynapse, SettingsChangeOnlyFromFiftyKeepRolesGivenMeanwhileAndReachGroupWalls)
{
    const QString page = createPage(u"Ban Truyền thông "_s + token_, u"PUBLIC"_s, u"ADMINS_ONLY"_s, false,
        u"PROJECT"_s, {editor_.user.userId});
    runTask(editor_.client->joinRoom(page));
    runTask(member_.client->joinRoom(page));
    for (Account* account : {&owner_, &editor_, &member_})
        sync(*account);

    MatrixSocialService::SocialWallSettings settings;
    settings.roomId = page;
    settings.name = u"  Ban Truyền thông mới  "_s;
    settings.topic = u" Tin nội bộ "_s;
    settings.postingMode = u"ALL_MEMBERS"_s;
    settings.allowComments = true;
    settings.visibilityMode = u"PRIVATE"_s;
    // A member at 0 changes nothing; an editor appoints nobody.
    try {
        runTask(member_.social->updateSocialPageOrWallConfig(settings));
        ADD_FAILURE() << "a member changed the settings";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::forbidden);
        EXPECT_EQ(error.message(), u"Chỉ Quản trị viên hoặc Biên tập viên mới có quyền thay đổi cài đặt Trang / Tường nhóm."_s);
    }
    try {
        runTask(editor_.social->setMemberSocialRole(50, page, member_.user.userId));
        ADD_FAILURE() << "an editor appointed someone";
    } catch (const SocialDeletionException& error) {
        EXPECT_EQ(error.code(), SocialDeletionErrorCode::forbidden);
        EXPECT_EQ(error.message(), u"Chỉ Chủ trang / Trưởng nhóm mới có quyền bổ nhiệm Biên tập viên / Phó nhóm."_s);
    }
    EXPECT_EQ(state(owner_, page, u"app.social.page.config"_s).value("posting_mode", ""), "ADMINS_ONLY");

    // The owner appoints the member; the editor changes the settings from a copy of the room that has not seen
    // the appointment yet, which stays.
    runTask(owner_.social->setMemberSocialRole(50, page, u" "_s + member_.user.userId));
    runTask(editor_.social->updateSocialPageOrWallConfig(settings));
    EXPECT_EQ(state(owner_, page, u"m.room.name"_s).value("name", ""), "Ban Truyền thông mới");
    EXPECT_EQ(state(owner_, page, u"m.room.topic"_s).value("topic", ""), "Tin nội bộ");
    EXPECT_EQ(state(owner_, page, u"app.social.page.config"_s),
        (json{{"category", "PROJECT"}, {"visibility_mode", "PRIVATE"}, {"posting_mode", "ALL_MEMBERS"},
            {"allow_comments", true}, {"is_standalone_page", true}}));
    EXPECT_EQ(state(owner_, page, u"m.room.join_rules"_s).value("join_rule", ""), "invite");
    const json levels = state(owner_, page, u"m.room.power_levels"_s);
    EXPECT_EQ(levels.at("events").at("app.social.post"), 0);
    EXPECT_EQ(levels.at("events").at("app.social.comment"), 0);
    EXPECT_EQ(levels.at("events").at("m.room.message"), 100);
    EXPECT_EQ(levels.at("users"), (json{{utf8(editor_.user.userId), 50}, {utf8(member_.user.userId), 50}}));
    // The page index of the one who changed it follows.
    settleIndex(editor_);
    const json entry = editor_.social->readAccountData(u"app.social.pages"_s).value_or(json()).at("pages").at(utf8(page));
    EXPECT_EQ(entry.value("name", ""), "Ban Truyền thông mới");
    EXPECT_EQ(entry.value("topic", ""), "Tin nội bộ");
    EXPECT_TRUE(entry.contains("updated_at"));
    EXPECT_FALSE(entry.contains("created_at"));

    // A group chat whose post level is 50 reads as admins only until its settings are changed; it gets the
    // config state, a community category and no index entry.
    matrix::CreateRoomOptions group;
    group.name = u"Nhóm "_s + token_;
    group.invite = {member_.user.userId};
    group.powerLevelContentOverride = {{"events", {{"app.social.post", 50}}}};
    const QString groupId = runTask(matrix::createRoom(owner_.client->api(), group));
    sync(owner_);
    EXPECT_EQ(owner_.social->getRoomSocialConfig(groupId),
        (SocialPageConfig{u"COMMUNITY"_s, u"PRIVATE"_s, u"ADMINS_ONLY"_s, true, std::nullopt, false}));
    settings.roomId = groupId;
    settings.name = u"Nhóm "_s + token_;
    settings.visibilityMode = u"PRIVATE"_s;
    runTask(owner_.social->updateSocialPageOrWallConfig(settings));
    EXPECT_EQ(state(owner_, groupId, u"app.social.page.config"_s),
        (json{{"category", "COMMUNITY"}, {"visibility_mode", "PRIVATE"}, {"posting_mode", "ALL_MEMBERS"},
            {"allow_comments", true}, {"is_standalone_page", false}}));
    settleIndex(owner_);
    EXPECT_FALSE(owner_.social->readAccountData(u"app.social.pages"_s).value_or(json()).at("pages").contains(utf8(groupId)));
}

// -- invitations, members, group walls --

TEST_F(SocialPagesSynapse, InvitationsSkipBlanksAndTheOwnIdMembersComeLoadedAndGroupChatsServeAsWalls)
{
    const QString page = createPage(u"Câu lạc bộ "_s + token_, u"PRIVATE"_s, u"ALL_MEMBERS"_s, true,
        u"COMMUNITY"_s, {editor_.user.userId});
    runTask(editor_.client->joinRoom(page));
    // Blank ids and the own id send nothing; the editor is already in, so only the member's invitation counts.
    EXPECT_EQ(runTask(owner_.social->inviteMembersToSocialRoom(page,
                  {owner_.user.userId, QString(), u"  "_s + member_.user.userId + u" "_s, editor_.user.userId})),
        1);
    EXPECT_EQ(membership(owner_, page, member_), u"invite"_s);

    // Loaded, the members are the joined ones, the owner last (or not at all).
    const auto members = runTask(owner_.social->loadGroupRoomMembers(page));
    QStringList ids;
    for (const auto& person : members)
        ids.append(person.userId);
    EXPECT_EQ(ids, (QStringList{editor_.user.userId, owner_.user.userId}));
    const auto others = runTask(owner_.social->loadGroupRoomMembers(page, false));
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].userId, editor_.user.userId);

    // Group chats serve as walls; the page and a direct chat do not.
    matrix::CreateRoomOptions group;
    group.name = u"Nhóm dự án "_s + token_;
    group.topic = u"Kế hoạch quý"_s;
    group.invite = {editor_.user.userId, member_.user.userId};
    const QString groupId = runTask(matrix::createRoom(owner_.client->api(), group));
    matrix::CreateRoomOptions direct;
    direct.isDirect = true;
    direct.preset = matrix::RoomPreset::TrustedPrivateChat;
    direct.invite = {editor_.user.userId};
    const QString directId = runTask(matrix::createRoom(owner_.client->api(), direct));
    runTask(editor_.client->joinRoom(directId));
    sync(owner_);
    QStringList groups;
    for (const RoomInfo& row : owner_.social->getJoinedGroupRooms())
        groups.append(row.roomId);
    EXPECT_TRUE(groups.contains(groupId));
    EXPECT_FALSE(groups.contains(page));
    EXPECT_FALSE(groups.contains(directId));
    const auto byTopic = owner_.social->getJoinedGroupRooms(u" KẾ HOẠCH "_s);
    ASSERT_EQ(byTopic.size(), 1u);
    EXPECT_EQ(byTopic[0].roomId, groupId);
    EXPECT_TRUE(owner_.social->getJoinedGroupRooms(u"không có"_s).empty());
}

// -- power levels by room version --

struct LevelCase
{
    const char* name;
    const char* roomVersion;
    // The power levels the creator sets after creating the room, with "<OWNER>" for the creator.
    const char* levels;
    bool askOwner;
    int expected;
};

class PowerLevelsInARoom : public SocialPagesSynapse, public ::testing::WithParamInterface<LevelCase>
{};

TEST_P(PowerLevelsInARoom, ComeFromUsersThenTheCreatorThenTheDefault)
{
    const LevelCase& row = GetParam();
    std::string levels = row.levels;
    for (std::size_t at; (at = levels.find("<OWNER>")) != std::string::npos;)
        levels.replace(at, 7, utf8(owner_.user.userId));
    matrix::CreateRoomOptions room;
    room.roomVersion = QString::fromLatin1(row.roomVersion);
    const QString roomId = runTask(matrix::createRoom(owner_.client->api(), room));
    runTask(matrix::putStateEvent(owner_.client->api(), roomId, u"m.room.power_levels"_s, QString(),
        ordered_json::parse(levels)));
    sync(owner_);
    const QString whom = row.askOwner ? owner_.user.userId : member_.user.userId;
    EXPECT_EQ(owner_.social->getUserPowerLevelInRoom(u" "_s + roomId, whom), row.expected);
    EXPECT_EQ(owner_.social->getUserPowerLevelInRoom(roomId, QString()), 0);
    EXPECT_EQ(owner_.social->getUserPowerLevelInRoom(u"!unknown:localhost"_s, whom), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PowerLevelsInARoom,
    ::testing::Values(
        // In an older room a creator who set themselves to 0 is at 0, one who left "users" at 100.
        LevelCase{"CreatorListedAtZero", "10", R"({"users":{"<OWNER>":0}})", true, 0},
        LevelCase{"CreatorNotListed", "10", R"({"users":{},"users_default":20})", true, 100},
        LevelCase{"OtherAtTheDefault", "10", R"({"users":{},"users_default":20})", false, 20},
        // From version 12 on the creator is an owner without being listed.
        LevelCase{"CreatorOfVersion12", "12", R"({"users":{},"users_default":20})", true, 100},
        LevelCase{"OtherInVersion12", "12", R"({"users":{},"users_default":20})", false, 20}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
