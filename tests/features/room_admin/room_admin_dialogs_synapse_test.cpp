// The room settings and add-member dialogs over the real room administration and room service of an account
// signed in on the local homeserver: what the dialogs write is read back from the server.
#include "tests/core/matrix/room_admin/room_admin_fixture.h"

#include "app/room_admin_wiring.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "features/room_admin/room_settings_dialog.h"
#include "features/room_admin/smart_add_member_dialog.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

// Another person's raw requests on the homeserver.
json call(const TestUser& user, const char* method, const QStringList& path, json body = json::object())
{
    matrix::Api api(nullptr, homeserverUrl(), user.accessToken);
    std::optional<json> sent;
    if (QByteArray(method) != "GET")
        sent = std::move(body);
    return runTask(api.request(method, matrix::Api::clientPath(path), {}, std::move(sent)));
}

class RoomAdminDialogsSynapse : public RoomAdministrationFixture
{
protected:
    void SetUp() override
    {
        RoomAdministrationFixture::SetUp();
        page_.resize(900, 700);
        page_.show();
    }

    QString membershipOf(const TestUser& viewer, const QString& roomId, const QString& userId)
    {
        return platform::json::readString(call(viewer, "GET", {u"rooms"_s, roomId, u"state"_s, u"m.room.member"_s, userId}),
            "membership");
    }

    QWidget page_;
};

TEST_F(RoomAdminDialogsSynapse, InvitesOneByOneAndSummarisesTheSentAndTheRefused)
{
    const TestUser owner = runTask(registerUser(u"dlg-owner"_s));
    const TestUser known = runTask(registerUser(u"dlg-known"_s));
    const TestUser typed = runTask(registerUser(u"dlg-typed"_s));
    const TestUser banned = runTask(registerUser(u"dlg-banned"_s));
    // `known` shares another room with the owner; `banned` was banned from the target room.
    const QString shared = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        {{"preset", "private_chat"}, {"invite", {known.userId.toStdString()}}}), "room_id");
    call(known, "POST", {u"join"_s, shared});
    const QString roomId = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        {{"name", "Dự án"}, {"preset", "private_chat"}, {"invite", {banned.userId.toStdString()}}}), "room_id");
    call(owner, "POST", {u"rooms"_s, roomId, u"ban"_s}, {{"user_id", banned.userId.toStdString()}});
    signIn(owner);
    ASSERT_TRUE(waitForRoom(roomId));
    ASSERT_TRUE(waitForRoom(shared, [&](const matrix::Room& room) {
        return room.member(known.userId) && room.member(known.userId)->membership() == matrix::Membership::Join;
    }));

    auto* dialog = new SmartAddMemberDialog(administration_.get(), roomId, QString(), &page_);
    dialog->show();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    const auto& candidates = dialog->knownCandidates();
    const auto knownRow = std::find_if(candidates.begin(), candidates.end(),
        [&](const MemberCandidate& candidate) { return candidate.userId == known.userId; });
    ASSERT_NE(knownRow, candidates.end());
    EXPECT_FALSE(knownRow->alreadyInRoom);
    dialog->toggleCandidate(*knownRow);
    // Typed without a server part: the owner's own server completes it.
    dialog->inviteManualId(typed.localpart);
    dialog->inviteManualId(banned.userId);
    ASSERT_EQ(dialog->selected().size(), 3u);
    EXPECT_EQ(dialog->selected()[1].userId, typed.userId);

    QSignalSpy finished(dialog, &SmartAddMemberDialog::invitationsFinished);
    QTest::mouseClick(dialog->inviteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    EXPECT_EQ(finished.at(0).at(1).toStringList(), QStringList{banned.localpart});
    EXPECT_EQ(SnackBarOverlay::current(&page_)->text(), u"Đã gửi lời mời tham gia tới 2 thành viên"_s);
    EXPECT_EQ(membershipOf(owner, roomId, known.userId), u"invite"_s);
    EXPECT_EQ(membershipOf(owner, roomId, typed.userId), u"invite"_s);
    EXPECT_EQ(membershipOf(owner, roomId, banned.userId), u"ban"_s);
}

TEST_F(RoomAdminDialogsSynapse, SettingsWriteNameTopicAndPushLevelAndReadThemBack)
{
    const TestUser owner = runTask(registerUser(u"dlg-settings"_s));
    const QString roomId = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        {{"name", "Phòng cũ"}, {"topic", "Chủ đề cũ"}, {"preset", "private_chat"}}), "room_id");
    signIn(owner);
    ASSERT_TRUE(waitForRoom(roomId, [](const matrix::Room& room) { return room.topic() == u"Chủ đề cũ"_s; }));
    const std::optional<RoomInfo> info = rooms_->getRoomInfoById(roomId);
    ASSERT_TRUE(info);
    std::shared_ptr<RoomSettingsServices> services = makeRoomSettingsServices(rooms_.get());
    RoomSettingsDialog dialog({administration_.get(), services.get(), L10n::Language::vi}, true, *info, &page_);
    dialog.show();
    EXPECT_EQ(dialog.topicField()->toPlainText(), u"Chủ đề cũ"_s);

    dialog.nameField()->setText(u"Phòng mới"_s);
    dialog.topicField()->setPlainText(u"Chủ đề mới"_s);
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog.isSaving(); }, 30s));
    EXPECT_EQ(SnackBarOverlay::current(&dialog)->text(), u"Đã lưu thông tin phòng"_s);
    EXPECT_EQ(call(owner, "GET", {u"rooms"_s, roomId, u"state"_s, u"m.room.name"_s, QString()})["name"], "Phòng mới");
    EXPECT_EQ(call(owner, "GET", {u"rooms"_s, roomId, u"state"_s, u"m.room.topic"_s, QString()})["topic"], "Chủ đề mới");

    using Level = RoomSettingsServices::Level;
    for (const Level level : {Level::dontNotify, Level::mentionsOnly, Level::notify}) {
        runTask(dialog.updateNotification(level), 30s);
        EXPECT_EQ(dialog.notificationLevel(), level);
        EXPECT_EQ(SnackBarOverlay::current(&dialog)->text(), u"Đã cập nhật thông báo cho phòng này"_s);
        // The account's push rules on the server give the same level back once the sync brought them (the next
        // change starts from what the account's rules say).
        const matrix::PushRuleState expected = level == Level::dontNotify ? matrix::PushRuleState::DontNotify
            : level == Level::mentionsOnly                                  ? matrix::PushRuleState::MentionsOnly
                                                                            : matrix::PushRuleState::Notify;
        ASSERT_TRUE(waitUntil([&] { return matrix_->client().room(roomId)->pushRuleState() == expected; }, 30s));
        EXPECT_EQ(services->notificationLevel(roomId), level);
    }
}

TEST_F(RoomAdminDialogsSynapse, QuickSuccessiveLevelChoicesLeaveOnlyTheLastOnesRule)
{
    const TestUser owner = runTask(registerUser(u"dlg-quick"_s));
    const QString roomId = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        {{"name", "Nhanh"}, {"preset", "private_chat"}}), "room_id");
    signIn(owner);
    ASSERT_TRUE(waitForRoom(roomId));
    const std::optional<RoomInfo> info = rooms_->getRoomInfoById(roomId);
    ASSERT_TRUE(info);
    std::shared_ptr<RoomSettingsServices> services = makeRoomSettingsServices(rooms_.get());
    RoomSettingsDialog dialog({administration_.get(), services.get(), L10n::Language::vi}, false, *info, &page_);
    dialog.show();

    // Muted, then at once mentions only: no waiting for the first change's echo.
    QTest::mouseClick(dialog.notificationRows().at(2), Qt::LeftButton);
    QTest::mouseClick(dialog.notificationRows().at(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return dialog.notificationLevel() == RoomSettingsServices::Level::mentionsOnly;
    }, 30s));
    const auto ruleIds = [&](const char* kind) {
        QStringList ids;
        matrix::Api api(nullptr, homeserverUrl(), owner.accessToken);
        const json rules = runTask(api.request("GET", u"/_matrix/client/v3/pushrules/"_s, {}, std::nullopt));
        for (const json& rule : rules["global"][kind])
            ids.append(QString::fromStdString(rule["rule_id"].get<std::string>()));
        return ids;
    };
    EXPECT_FALSE(ruleIds("override").contains(roomId));
    EXPECT_TRUE(ruleIds("room").contains(roomId));
    EXPECT_TRUE(waitUntil([&] {
        return matrix_->client().room(roomId)->pushRuleState() == matrix::PushRuleState::MentionsOnly;
    }, 30s));
}

} // namespace
} // namespace zv::test
