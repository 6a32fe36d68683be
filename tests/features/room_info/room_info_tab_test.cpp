// The room info tab on real widgets over the in-memory room administration and recording room services: what
// each viewer level sees, the member block's search, pages and loading line, every dialog's outcome (success
// toast, refusal with its prefix and nothing changed), the levels the tab keeps until newer power levels, the
// direct peer's card, and screenshots of the tab and its dialogs in both themes.
#include "core/l10n/l10n_catalogues.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/contact_value_parser.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "features/room_admin/dialog_barrier.h"
#include "features/room_info/room_info_dialogs.h"
#include "features/room_info/room_info_tab.h"
#include "features/room_info/room_info_member_list.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"
#include "tests/core/matrix/server/admin_test_doubles.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/fake_room_administration.h"
#include "tests/support/wait_until.h"

#include <QCoroTimer>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

using matrix::Membership;

const QString kRoom = u"!group:vanu.example"_s;
const QString kDirect = u"!direct:vanu.example"_s;
const QString kMe = u"@me:vanu.example"_s;
const QString kPeer = u"@lan.tran:vanu.example"_s;

class RecordingRooms : public RoomInfoServices
{
public:
    bool roomServiceExists() const override { return true; }
    bool isPersonalRoom(const QString&) const override { return false; }
    int unreadThreadCount(const QString&) const override { return 0; }
    QCoro::Task<bool> markAsRead(QString roomId) override
    {
        marked.append(roomId);
        co_return true;
    }
    QCoro::Task<void> markAllThreadsOpened(QString roomId) override
    {
        threadsMarked.append(roomId);
        co_return;
    }
    QCoro::Task<bool> leaveRoom(QString roomId) override
    {
        left.append(roomId);
        if (switchAccountWhileLeaving)
            ++generation;
        if (leaveThrows)
            throw std::runtime_error("M_UNKNOWN: boom");
        co_return leaveResult;
    }
    qint64 sessionGeneration() const override { return generation; }
    QCoro::Task<void> setNotifyState(QString, RoomNotifyState state) override
    {
        if (notifyFails)
            throw std::runtime_error("push rules refused");
        notifySet.append(state);
        co_return;
    }

    QStringList marked;
    QStringList threadsMarked;
    QStringList left;
    QList<RoomNotifyState> notifySet;
    bool leaveResult = true;
    bool leaveThrows = false;
    bool switchAccountWhileLeaving = false;
    bool notifyFails = false;
    qint64 generation = 1;
};

// Splits the way the contacts subsystem will: phones and e-mails at , ; | / and line breaks, addresses at ; | and
// line breaks.
class SplittingParser : public ContactValueParser
{
public:
    QStringList parseMultiValues(const QString& value) const override
    {
        return split(value, QRegularExpression(u"[,;|/\\n]"_s));
    }
    QStringList parseMultiAddresses(const QString& value) const override
    {
        return split(value, QRegularExpression(u"[;|\\n]"_s));
    }

private:
    static QStringList split(const QString& value, const QRegularExpression& separators)
    {
        QStringList parts;
        for (const QString& part : value.split(separators)) {
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        }
        return parts;
    }
};

RoomAdminMember person(const QString& id, const QString& name, Membership membership = Membership::Join)
{
    return {id, name, {}, membership, 0};
}

class RoomInfoTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.container->overrideWith(roomMembersSnapshotProvider,
            [this](platform::state::Ref&, const QString&) { return snapshot; });
        env.container->overrideWith(roomPresentationProvider,
            [this](platform::state::Ref&, const QString&) { return presentation; });
        env.container->overrideWith(ensureFullRoomMembersProvider, [this](platform::state::Ref&) -> EnsureFullMembers {
            return [this](QString roomId) -> QCoro::Task<RoomMembersSnapshot> {
                ++fullLoads;
                if (fullLoadFails)
                    throw std::runtime_error("members unavailable");
                co_return snapshotOf(roomId, true);
            };
        });
        env.container->overrideWith(matrixPresenceRepositoryProvider,
            [](platform::state::Ref&) -> MatrixPresenceRepository* { return nullptr; });
        window.resize(400, 980);
        window.setObjectName(u"window"_s);
    }

    // A group where the viewer has `ownLevel`, with `others` joined members besides the viewer.
    void group(qint64 ownLevel, int others, const QString& topic = {})
    {
        RoomAdminState state;
        state.roomId = kRoom;
        state.name = u"Dự án Zentrivo"_s;
        state.topic = topic;
        state.ownUserId = kMe;
        state.encrypted = true;
        state.power.users = {{kMe, ownLevel}};
        state.power.eventId = u"$levels1"_s;
        admin.states[kRoom] = state;
        std::vector<RoomAdminMember> members{person(kMe, u"Minh Anh"_s)};
        for (int i = 0; i < others; ++i)
            members.push_back(person(u"@user%1:vanu.example"_s.arg(i, 2, 10, QChar(u'0')),
                                     u"Đồng nghiệp %1"_s.arg(i, 2, 10, QChar(u'0'))));
        admin.roomMembers[kRoom] = members;
        presentation = RoomPresentation::group(static_cast<int>(members.size()));
        presentation.title = state.name;
        presentation.joinedMemberCount = static_cast<int>(members.size());
        snapshot = snapshotOf(kRoom, true);
    }

    RoomMembersSnapshot snapshotOf(const QString& roomId, bool complete) const
    {
        std::vector<RoomMemberEntry> entries;
        for (const RoomAdminMember& member : admin.roomMembers.value(roomId))
            entries.push_back({member.userId, member.membership});
        return RoomMembersSnapshot::of(std::move(entries), QDateTime::currentDateTime(), complete);
    }

    void direct()
    {
        RoomAdminState state;
        state.roomId = kDirect;
        state.isDirect = true;
        state.directPeerId = kPeer;
        state.ownUserId = kMe;
        state.power.users = {{kMe, 100}, {kPeer, 100}};
        admin.states[kDirect] = state;
        admin.roomMembers[kDirect] = {person(kMe, u"Minh Anh"_s), person(kPeer, u"Trần Lan"_s)};
        presentation = RoomPresentation::group(2);
        presentation.title = u"Trần Lan"_s;
        presentation.isDirect = true;
        snapshot = snapshotOf(kDirect, true);
    }

    RoomInfoTab* open(const QString& roomId = kRoom)
    {
        RoomInfoTabServices services;
        services.administration = &admin;
        services.rooms = &rooms;
        services.peer.social = social;
        services.peer.merger = std::make_shared<SimpleContactMerger>();
        services.peer.parser = std::make_shared<SplittingParser>();
        services.peer.fetchExtendedProfile = [this](QString, QString) -> QCoro::Task<std::map<QString, QString>> {
            if (profileFails)
                throw std::runtime_error("profile unavailable");
            co_return extendedProfile;
        };
        RoomInfoTabHooks hooks;
        hooks.onRoomGone = [this] { ++roomGone; };
        hooks.onTabChanged = [this](RightPanelTab tab) { tabs.append(tab); };
        hooks.openAddMember = [this](QWidget*) { ++addMemberOpened; };
        hooks.openRoomSettings = [this](QWidget*, bool mayEdit) { settingsOpened.append(mayEdit); };
        hooks.showMemberProfile = [this](QWidget*, const MemberProfileRequest& request) { profiles.append(request.userId); };
        hooks.openMediaGallery = [this](QWidget*, int tab) { galleryTabs.append(tab); };
        hooks.startDirectChat = [this](QString userId) -> QCoro::Task<QString> {
            directChats.append(userId);
            co_return u"!dm:vanu.example"_s;
        };
        hooks.pickAvatarImage = [](QWidget*) -> std::optional<PickedRoomImage> {
            return PickedRoomImage{QByteArray(64, 'x'), u"logo.jpg"_s, u"image/jpeg"_s};
        };
        hooks.webClientBaseUrl = u"https://chat.vanu.example/"_s;
        env.container->invalidate(roomMembersSnapshotProvider(roomId));
        env.container->invalidate(roomPresentationProvider(roomId));
        tab = new RoomInfoTab(*env.container, services, roomId, hooks, &window);
        tab->setGeometry(window.rect());
        tab->show();
        window.show();
        QCoreApplication::processEvents();
        return tab;
    }

    QString snack() const
    {
        const SnackBarOverlay* overlay = SnackBarOverlay::current(&window);
        return overlay ? overlay->text() : QString();
    }

    template <typename Dialog>
    Dialog* dialog() const
    {
        return qobject_cast<Dialog*>(tab->openDialog());
    }

    // Confirms the dialog the tab opened last.
    void confirm()
    {
        QWidget* open = tab->openDialog();
        ASSERT_NE(open, nullptr);
        QPushButton* button = static_cast<RoomInfoDialog*>(open)->confirmButton();
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
    }

    void shot(QWidget& widget, const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(env.screenshot(widget, u"room_info_"_s + name));
    }

    WorkspaceEnvironment env;
    FakeRoomAdministration admin;
    RecordingRooms rooms;
    std::shared_ptr<SimpleSocialProfiles> social = std::make_shared<SimpleSocialProfiles>();
    std::map<QString, QString> extendedProfile;
    bool profileFails = false;
    std::optional<RoomMembersSnapshot> snapshot;
    RoomPresentation presentation = RoomPresentation::group(0);
    int fullLoads = 0;
    bool fullLoadFails = false;
    QWidget window;
    RoomInfoTab* tab = nullptr;
    int roomGone = 0;
    int addMemberOpened = 0;
    QList<RightPanelTab> tabs;
    QList<bool> settingsOpened;
    QStringList profiles;
    QList<int> galleryTabs;
    QStringList directChats;
};

struct LevelCase
{
    qint64 level;
    const char* chip;
    bool editControls;
    bool invite;
};

class RoomInfoTabLevels : public RoomInfoTabTest, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(RoomInfoTabLevels, ShowTheControlsTheViewersLevelAllows)
{
    const LevelCase& c = GetParam();
    group(c.level, 2);
    open();
    EXPECT_EQ(tab->roleChipText(), QString::fromUtf8(c.chip));
    for (const char* part : {"cameraButton", "renamePencil", "addTopic", "adminBlock"})
        EXPECT_EQ(tab->shows(QString::fromUtf8(part)), c.editControls) << part;
    EXPECT_EQ(tab->shows(u"addMember"_s), c.invite);
    EXPECT_EQ(tab->shows(u"inviteButton"_s), c.invite);
    // A plain member sees no topic line at all when there is none.
    EXPECT_FALSE(tab->shows(u"topic"_s));
    for (const char* part : {"groupWall", "polls", "membersBlock", "encryption", "copyLink"})
        EXPECT_TRUE(tab->shows(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(tab->shows(u"diary"_s));
    EXPECT_FALSE(tab->shows(u"peerCard"_s));
    EXPECT_EQ(tab->textOf(u"leaveButton"_s), u"Rời khỏi phòng trò chuyện"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomInfoTabLevels, ::testing::Values(
    LevelCase{100, "👑 Bạn là Trưởng nhóm", true, true}, LevelCase{50, "⭐ Bạn là Phó nhóm", true, true},
    LevelCase{49, "Thành viên", false, true}, LevelCase{0, "Thành viên", false, true},
    LevelCase{-1, "Thành viên", false, false}));

struct LanguageCase
{
    const char* code;
    const char* heading;
    const char* invite;
};

class RoomInfoTabLanguages : public RoomInfoTabTest, public ::testing::WithParamInterface<LanguageCase>
{
};

TEST_P(RoomInfoTabLanguages, TheMembersBlockFollowsTheCatalogue)
{
    env.container->overrideWith(l10nProvider,
        [code = QString::fromUtf8(GetParam().code)](platform::state::Ref&) -> const L10n* { return &lookupL10n(code); });
    group(100, 2);
    open();
    EXPECT_EQ(tab->textOf(u"membersHeading"_s), QString::fromUtf8(GetParam().heading));
    EXPECT_EQ(tab->findChild<QPushButton*>(u"inviteMembersButton"_s)->text(), QString::fromUtf8(GetParam().invite));
}

INSTANTIATE_TEST_SUITE_P(Table, RoomInfoTabLanguages, ::testing::Values(
    LanguageCase{"vi", "THÀNH VIÊN (3)", "Mời TV"}, LanguageCase{"en", "MEMBERS (3)", "Invite"},
    LanguageCase{"zh", "成员 (3)", "邀请成员"}, LanguageCase{"km", "សមាជិក (3)", "អញ្ជើញ"}));

TEST_F(RoomInfoTabTest, AnUnknownRoomShowsOnlyTheNotFoundLine)
{
    open(u"!nowhere:vanu.example"_s);
    EXPECT_TRUE(tab->shows(u"notFound"_s));
    EXPECT_FALSE(tab->shows(u"membersBlock"_s));
}

TEST_F(RoomInfoTabTest, ADirectRoomShowsThePeersCardInsteadOfGroupAdministration)
{
    direct();
    social->profiles[kPeer] = {{"organization", "Phòng Kỹ thuật"}, {"company_name", "phòng kỹ thuật"},
        {"phone", "0901 234 567; 0912 000 111"}, {"bio", "Kết nối và chia sẻ giá trị tích cực mỗi ngày"}};
    extendedProfile = {{u"fullName"_s, u"Trần Lan"_s}, {u"jobTitle"_s, u"Kỹ sư"_s}, {u"email"_s, u"lan@vanu.example"_s}};
    open(kDirect);
    EXPECT_EQ(tab->roleChipText(), u"💬 Trò chuyện 1-1"_s);
    EXPECT_TRUE(tab->shows(u"peerCard"_s));
    EXPECT_TRUE(tab->shows(u"diary"_s));
    for (const char* part : {"adminBlock", "membersBlock", "polls", "groupWall", "addMember", "cameraButton"})
        EXPECT_FALSE(tab->shows(QString::fromUtf8(part))) << part;
    EXPECT_EQ(tab->textOf(u"leaveButton"_s), u"Xóa cuộc trò chuyện"_s);

    auto* card = tab->findChild<DirectPeerContactCard*>();
    ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
    // The full name equals the room's title and the company the department: neither is repeated; the
    // placeholder biography is hidden; two stored phones become two rows.
    EXPECT_EQ(card->shownLabels(), (QStringList{u"Đơn vị / Phòng ban"_s, u"Chức vụ / Vị trí"_s,
        u"SỐ ĐIỆN THOẠI (2)"_s, u"0901 234 567"_s, u"0912 000 111"_s, u"ĐỊA CHỈ EMAIL"_s, u"lan@vanu.example"_s,
        u"Matrix ID"_s}));
    card->detailsButton()->click();
    EXPECT_EQ(profiles, QStringList{kPeer});
}

TEST_F(RoomInfoTabTest, AFailedPeerProfileLeavesTheCardOnTheSocialData)
{
    direct();
    profileFails = true;
    social->profiles[kPeer] = {{"job_title", "Trưởng nhóm QA"}};
    open(kDirect);
    auto* card = tab->findChild<DirectPeerContactCard*>();
    ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
    EXPECT_EQ(card->shownLabels(), (QStringList{u"Chức vụ / Vị trí"_s, u"Matrix ID"_s}));
    EXPECT_TRUE(card->detailsButton()->isVisibleTo(card));
}

TEST_F(RoomInfoTabTest, APeerCardDropsTheProfileOfAnEarlierPeer)
{
    auto firstAnswered = std::make_shared<bool>(false);
    DirectPeerCardSources sources;
    sources.fetchExtendedProfile = [firstAnswered](QString userId, QString) -> QCoro::Task<std::map<QString, QString>> {
        // The first peer's profile comes late, after the card moved on to the second peer.
        auto answered = firstAnswered;
        if (userId == u"@first:vanu.example"_s) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            *answered = true;
        }
        co_return std::map<QString, QString>{{u"jobTitle"_s, u"Chức vụ của "_s + userId}};
    };
    DirectPeerContactCard card(sources, &window);
    card.setPeer(u"@first:vanu.example"_s, u"Một"_s, QString(), kDirect);
    EXPECT_TRUE(card.isLoading());
    EXPECT_FALSE(card.detailsButton()->isVisibleTo(&card));
    card.setPeer(u"@second:vanu.example"_s, u"Hai"_s, QString(), kDirect);
    ASSERT_TRUE(waitUntil([&] { return !card.isLoading() && *firstAnswered; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(card.fields().jobTitle, u"Chức vụ của @second:vanu.example"_s);
}

TEST_F(RoomInfoTabTest, MembersAreSearchedFromFourAndListedInPagesOfTwenty)
{
    group(100, 2);
    open();
    EXPECT_FALSE(tab->shows(u"memberSearch"_s)); // three members
    delete tab;

    group(100, 44);
    admin.roomMembers[kRoom].push_back(person(u"@moi:vanu.example"_s, u"Người mới"_s, Membership::Invite));
    admin.roomMembers[kRoom].push_back(person(u"@chan:vanu.example"_s, u"Bị chặn"_s, Membership::Ban));
    snapshot = snapshotOf(kRoom, true);
    open();
    EXPECT_TRUE(tab->shows(u"memberSearch"_s));
    EXPECT_EQ(tab->textOf(u"membersHeading"_s), u"THÀNH VIÊN (45)"_s);
    const auto lines = [this] {
        QStringList texts;
        for (int row = 0; row < tab->memberModel()->rowCount(); ++row)
            texts.append(tab->memberModel()->index(row).data().toString());
        return texts;
    };
    QStringList shown = lines();
    EXPECT_EQ(shown.first(), u"Minh Anh"_s); // the viewer first
    EXPECT_EQ(shown.size(), 20 + 1 + 2 + 2);
    EXPECT_TRUE(shown.contains(u"Xem thêm 25 thành viên"_s));
    EXPECT_TRUE(shown.contains(u"ĐANG CHỜ THAM GIA (1)"_s));
    EXPECT_TRUE(shown.contains(u"ĐÃ BỊ CHẶN KHỎI NHÓM (1)"_s));

    // The link under the page, clicked where it is drawn.
    const int more = lines().indexOf(u"Xem thêm 25 thành viên"_s);
    const QRect linkRect = tab->memberView()->visualRect(tab->memberModel()->index(more));
    QTest::mouseClick(tab->memberView()->viewport(), Qt::LeftButton, {}, linkRect.center());
    EXPECT_TRUE(lines().contains(u"Xem thêm 5 thành viên"_s));
    tab->showMoreMembers();
    EXPECT_FALSE(lines().join(u'|').contains(u"Xem thêm"_s));

    // Typing resets the page; a query that matches nothing says so; clearing lists everyone again.
    QTest::keyClicks(tab->memberSearchField(), u"dong nghiep 4"_s);
    EXPECT_EQ(lines().size(), 4);
    tab->memberSearchField()->setText(u"không có ai"_s);
    EXPECT_EQ(lines(), QStringList{u"Không tìm thấy thành viên phù hợp"_s});
    tab->memberSearchField()->clear();
    EXPECT_TRUE(lines().contains(u"Xem thêm 25 thành viên"_s));
}

TEST_F(RoomInfoTabTest, AFailedMemberLoadOffersReloadAndAFailedReloadKeepsOffering)
{
    group(0, 3);
    snapshot = snapshotOf(kRoom, false);
    presentation.joinedMemberCount = 40;
    fullLoadFails = true;
    open();
    ASSERT_TRUE(waitUntil([&] { return fullLoads == 1 && tab->shows(u"memberLoading"_s) && tab->memberRetryButton()->isVisibleTo(tab); }));
    EXPECT_EQ(tab->textOf(u"memberLoading"_s), u"Chưa tải đủ thành viên (4/40)."_s);
    tab->memberRetryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return fullLoads == 2 && tab->memberRetryButton()->isVisibleTo(tab); }));
    EXPECT_TRUE(tab->shows(u"memberLoading"_s));

    // A load that succeeds: the complete snapshot arrives and the line goes.
    fullLoadFails = false;
    tab->memberRetryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return fullLoads == 3; }));
    snapshot = snapshotOf(kRoom, true);
    env.container->invalidate(roomMembersSnapshotProvider(kRoom));
    ASSERT_TRUE(waitUntil([&] { return !tab->shows(u"memberLoading"_s); }));
}

struct ChangeCase
{
    const char* name;
    const char* action; // what the test does to open the dialog
    bool refuse;
    const char* call;
    const char* toast;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RoomInfoTabChanges : public RoomInfoTabTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(RoomInfoTabChanges, ReportTheOutcomeAndChangeNothingOnARefusal)
{
    const ChangeCase& c = GetParam();
    group(100, 3, u"Chủ đề cũ"_s);
    open();
    const QString action = QString::fromUtf8(c.action);
    const QString member = u"@user01:vanu.example"_s;
    if (action == u"rename"_s) {
        tab->activate(u"rename"_s);
        dialog<RoomTextEditDialog>()->lineEdit()->setText(u"  Nhóm mới  "_s);
    } else if (action == u"topic"_s) {
        tab->activate(u"topic"_s);
        dialog<RoomTextEditDialog>()->textEdit()->setPlainText(u"   "_s);
    } else {
        tab->runMemberAction(action, member);
    }
    if (c.refuse)
        admin.failNext = u"M_FORBIDDEN: You don't have permission"_s;
    const RoomAdminState before = admin.states[kRoom];
    const auto membersBefore = admin.roomMembers[kRoom];
    confirm();
    ASSERT_FALSE(admin.calls.empty());
    const auto& call = admin.calls.back();
    EXPECT_EQ(call.op + u' ' + call.target + (call.op == u"level"_s ? u' ' + QString::number(call.level) : QString()),
              QString::fromUtf8(c.call));
    EXPECT_EQ(snack(), QString::fromUtf8(c.toast));
    if (c.refuse) {
        EXPECT_EQ(admin.states[kRoom].name, before.name);
        EXPECT_EQ(admin.states[kRoom].topic, before.topic);
        EXPECT_EQ(tab->levelOf(member), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RoomInfoTabChanges, ::testing::Values(
    ChangeCase{"rename", "rename", false, "name Nhóm mới", "Đã cập nhật tên phòng thành công"},
    ChangeCase{"rename refused", "rename", true, "name Nhóm mới",
               "Không thể đổi tên phòng: M_FORBIDDEN: You don't have permission"},
    ChangeCase{"topic emptied", "topic", false, "topic ", "Đã cập nhật mô tả phòng"},
    ChangeCase{"topic refused", "topic", true, "topic ", "Không thể đổi mô tả phòng: M_FORBIDDEN: You don't have permission"},
    ChangeCase{"kick", "kick", false, "kick @user01:vanu.example", "Đã mời Đồng nghiệp 01 ra khỏi phòng"},
    ChangeCase{"kick refused", "kick", true, "kick @user01:vanu.example",
               "Không thể xóa thành viên: M_FORBIDDEN: You don't have permission"},
    ChangeCase{"ban", "ban", false, "ban @user01:vanu.example", "Đã chặn Đồng nghiệp 01 khỏi phòng"},
    ChangeCase{"ban refused", "ban", true, "ban @user01:vanu.example",
               "Không thể chặn thành viên: M_FORBIDDEN: You don't have permission"},
    ChangeCase{"promote", "promote_mod", false, "level @user01:vanu.example 50",
               "Đã cập nhật vai trò của Đồng nghiệp 01 thành Phó nhóm"},
    ChangeCase{"promote refused", "promote_admin", true, "level @user01:vanu.example 100",
               "Không thể thay đổi quyền: M_FORBIDDEN: You don't have permission"}));

TEST_F(RoomInfoTabTest, ABlankNameKeepsTheDialogOpenAndSendsNothing)
{
    group(100, 1);
    open();
    tab->activate(u"rename"_s);
    QPointer<RoomTextEditDialog> rename = dialog<RoomTextEditDialog>();
    EXPECT_EQ(rename->lineEdit()->text(), u"Dự án Zentrivo"_s);
    rename->lineEdit()->setText(u"   "_s);
    rename->confirmButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rename && rename->isVisible());
    EXPECT_TRUE(admin.calls.empty());
    rename->cancelButton()->click();
    EXPECT_TRUE(waitUntilDeleted(rename));
    EXPECT_TRUE(admin.calls.empty());

    // A click on the dimmed window beside a dialog dismisses it without a change.
    tab->activate(u"topic"_s);
    QPointer<QWidget> topic = tab->openDialog();
    auto* barrier = window.findChild<DialogBarrier*>();
    ASSERT_NE(barrier, nullptr);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntilDeleted(topic));
    EXPECT_TRUE(admin.calls.empty());
}

TEST_F(RoomInfoTabTest, ARoleSetHereWinsUntilNewerPowerLevelsArrive)
{
    group(100, 3);
    open();
    const QString member = u"@user02:vanu.example"_s;
    tab->runMemberAction(u"promote_mod"_s, member);
    EXPECT_EQ(dialog<RoomConfirmDialog>()->messageText(),
              u"Bạn có chắc chắn muốn đặt vai trò của \"Đồng nghiệp 02\" thành \"Phó nhóm\"?"_s);
    // The room's state does not carry the new level yet (sync has not echoed it).
    admin.states[kRoom].power.users.remove(member);
    confirm();
    admin.states[kRoom].power.users.remove(member);
    Q_EMIT admin.roomStateChanged(kRoom);
    EXPECT_EQ(tab->levelOf(member), 50);
    EXPECT_EQ(tab->memberMenuKeysFor(member).join(u' '),
              u"view_profile direct_chat copy_id promote_admin demote_member kick ban"_s);
    const int row = tab->memberModel()->rowOf(member);
    EXPECT_EQ(row, 1); // sorted right after the viewer

    // Someone else demoted them meanwhile: the newer power levels count.
    admin.states[kRoom].power.eventId = u"$levels2"_s;
    Q_EMIT admin.roomStateChanged(kRoom);
    EXPECT_EQ(tab->levelOf(member), 0);
}

TEST_F(RoomInfoTabTest, UnbanReportsTheRefusalAndKeepsTheMemberBanned)
{
    group(50, 1);
    admin.roomMembers[kRoom].push_back(person(u"@ban:vanu.example"_s, u"Bị chặn"_s, Membership::Ban));
    snapshot = snapshotOf(kRoom, true);
    open();
    EXPECT_EQ(tab->memberMenuKeysFor(u"@ban:vanu.example"_s).join(u' '), u"view_profile direct_chat copy_id unban"_s);
    admin.failNext = u"M_FORBIDDEN: not allowed"_s;
    tab->runMemberAction(u"unban"_s, u"@ban:vanu.example"_s);
    EXPECT_EQ(snack(), u"Lỗi gỡ chặn: M_FORBIDDEN: not allowed"_s);
    EXPECT_EQ(admin.roomMembers[kRoom].back().membership, Membership::Ban);
    tab->runMemberAction(u"unban"_s, u"@ban:vanu.example"_s);
    EXPECT_EQ(snack(), u"Đã gỡ chặn cho Bị chặn"_s);
}

TEST_F(RoomInfoTabTest, TheMemberMenuOpensWithItsEntriesAndActs)
{
    group(100, 3);
    open();
    const QString member = u"@user00:vanu.example"_s;
    QPointer<QMenu> menu = tab->openMemberMenu(member);
    ASSERT_TRUE(menu);
    QStringList names;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            names.append(action->text());
    }
    EXPECT_EQ(names, (QStringList{u"Xem thông tin"_s, u"Nhắn tin riêng"_s, u"Sao chép ID: @user00:vanu.examp…"_s,
        u"Chuyển quyền Trưởng nhóm"_s, u"Bổ nhiệm làm Phó nhóm"_s, u"Xóa khỏi phòng"_s, u"Chặn khỏi phòng"_s}));
    shot(*menu, u"member_menu_"_s + (WidgetTheme::isDark(tab) ? u"dark"_s : u"light"_s));
    menu->findChild<QAction*>(u"copy_id"_s)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), member);
    menu->close();

    // From the keyboard: Enter on the current line opens its menu.
    ASSERT_TRUE(waitUntilDeleted(menu));
    tab->memberView()->setCurrentIndex(tab->memberModel()->index(tab->memberModel()->rowOf(member)));
    QTest::keyClick(tab->memberView(), Qt::Key_Return);
    QPointer<QMenu> keyboardMenu = tab->findChild<QMenu*>(u"memberMenu"_s);
    ASSERT_TRUE(keyboardMenu);
    EXPECT_NE(keyboardMenu->findChild<QAction*>(u"kick"_s), nullptr);
    keyboardMenu->close();

    tab->runMemberAction(u"direct_chat"_s, member);
    EXPECT_EQ(directChats, QStringList{member});
    EXPECT_EQ(snack(), u"Đã mở cuộc trò chuyện 1-1"_s);
    tab->runMemberAction(u"view_profile"_s, member);
    EXPECT_EQ(profiles, QStringList{member});
}

// The "⋯" of a member line sits at the pane's right edge, which is the window's: its menu opens leftwards from
// there, and a menu asked for at the window's lower right corner opens up and to the left, inside the window.
TEST_F(RoomInfoTabTest, TheMemberMenuOpensInsideTheWindow)
{
    group(100, 3);
    open();
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QString member = u"@user00:vanu.example"_s;
    QListView* view = tab->memberView();
    const QRect row = view->visualRect(tab->memberModel()->index(tab->memberModel()->rowOf(member)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RoomInfoMemberDelegate::optionsRect(row).center());
    QPointer<QMenu> menu = tab->findChild<QMenu*>(u"memberMenu"_s);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_TRUE(inside.contains(menu->geometry())) << menu->geometry().x() << "," << menu->geometry().y() << " "
                                                  << menu->width() << "x" << menu->height();
    menu->close();
    ASSERT_TRUE(waitUntilDeleted(menu));

    QPointer<QMenu> corner = tab->openMemberMenu(member, inside.bottomRight() - QPoint(2, 2));
    ASSERT_TRUE(corner);
    ASSERT_TRUE(test::waitUntil([&] { return corner->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_TRUE(inside.contains(corner->geometry()));
    corner->close();
}

TEST_F(RoomInfoTabTest, LeavingTellsThePaneUnlessTheAccountChanged)
{
    group(100, 1);
    open();
    tab->activate(u"leave"_s);
    EXPECT_TRUE(dialog<RoomConfirmDialog>()->messageText().startsWith(u"Bạn là Trưởng nhóm của phòng này."_s));
    rooms.switchAccountWhileLeaving = true;
    confirm();
    EXPECT_EQ(rooms.left, QStringList{kRoom});
    EXPECT_EQ(roomGone, 0);
    EXPECT_EQ(snack(), QString());

    rooms.switchAccountWhileLeaving = false;
    rooms.leaveResult = false;
    tab->activate(u"leave"_s);
    confirm();
    EXPECT_EQ(snack(), u"Không thể rời khỏi phòng. Vui lòng thử lại."_s);
    EXPECT_EQ(roomGone, 0);

    rooms.leaveResult = true;
    tab->activate(u"leave"_s);
    confirm();
    EXPECT_EQ(roomGone, 1);
    EXPECT_EQ(snack(), u"Đã rời khỏi phòng trò chuyện"_s);
}

TEST_F(RoomInfoTabTest, TheNotificationDialogSetsTheLevelAndReportsAFailure)
{
    group(50, 1);
    open();
    tab->activate(u"notifications"_s);
    auto* mute = dialog<RoomNotificationDialog>();
    ASSERT_NE(mute, nullptr);
    mute->entries()[1]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(rooms.notifySet, QList<RoomNotifyState>{RoomNotifyState::mentionsOnly});
    EXPECT_EQ(snack(), u"Chỉ thông báo khi bạn được nhắc trong phòng"_s);

    rooms.notifyFails = true;
    tab->activate(u"notifications"_s);
    dialog<RoomNotificationDialog>()->entries()[2]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(snack(), u"Không thể cập nhật thông báo phòng. Vui lòng thử lại."_s);

    // The settings entry follows the state-event levels (a moderator may change the name at 50).
    tab->activate(u"notifications"_s);
    dialog<RoomNotificationDialog>()->entries()[3]->click();
    EXPECT_EQ(settingsOpened, QList<bool>{true});
}

TEST_F(RoomInfoTabTest, QuickActionsMarkReadAndTheRoomLink)
{
    group(100, 1);
    open();
    tab->activate(u"search"_s);
    tab->activate(u"pinned"_s);
    tab->activate(u"polls"_s);
    tab->activate(u"media"_s);
    EXPECT_EQ(tabs, (QList<RightPanelTab>{RightPanelTab::search, RightPanelTab::pinned}));
    EXPECT_EQ(galleryTabs, (QList<int>{3, 0}));
    tab->activate(u"copyLink"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"https://chat.vanu.example/#/room/!group:vanu.example"_s);
    tab->activate(u"markRead"_s);
    EXPECT_EQ(rooms.marked, QStringList{kRoom});
    EXPECT_EQ(rooms.threadsMarked, QStringList{kRoom});
    EXPECT_EQ(snack(), u"✓ Đã đánh dấu \"Dự án Zentrivo\" là đã đọc"_s);
    tab->activate(u"camera"_s);
    EXPECT_EQ(admin.calls.back().op, u"avatar"_s);
    EXPECT_EQ(snack(), u"Đã cập nhật ảnh đại diện phòng"_s);
    tab->activate(u"adminTile4"_s);
    EXPECT_EQ(settingsOpened, QList<bool>{true});
}

TEST_F(RoomInfoTabTest, ANewThemeKeepsTheSearchAndThePage)
{
    env.setThemeMode(ThemeMode::light);
    group(100, 44);
    open();
    tab->showMoreMembers();
    QTest::keyClicks(tab->memberSearchField(), u"dong"_s);
    const int lines = tab->memberModel()->rowCount();
    env.setThemeMode(ThemeMode::dark);
    ASSERT_TRUE(waitUntil([&] { return WidgetTheme::isDark(tab->memberView()); }));
    EXPECT_EQ(tab->memberSearchField()->text(), u"dong"_s);
    EXPECT_EQ(tab->memberModel()->rowCount(), lines);
    // Every line is laid out: the list is as tall as its lines (the tab scrolls, not the list).
    EXPECT_GE(tab->memberView()->height(), lines * RoomInfoMemberDelegate::kLineHeight);
    shot(window, u"group_admin_after_theme_change_dark"_s);
}

// Screenshots of the tab as a member and of every dialog, in both themes.
class RoomInfoTabScreens : public RoomInfoTabTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(RoomInfoTabScreens, TabAndDialogs)
{
    env.setThemeMode(GetParam());
    const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    group(0, 6, u"Kênh trao đổi công việc hằng ngày của nhóm dự án."_s);
    admin.roomMembers[kRoom][2].powerLevel = 100;
    admin.states[kRoom].power.users.insert(u"@user01:vanu.example"_s, 100);
    admin.states[kRoom].power.users.insert(u"@user02:vanu.example"_s, 50);
    admin.roomMembers[kRoom].push_back(person(u"@moi:vanu.example"_s, u"Người mới"_s, Membership::Invite));
    snapshot = snapshotOf(kRoom, true);
    open();
    shot(window, u"group_member_"_s + theme);
    delete tab;
    QCoreApplication::processEvents();

    group(100, 3, u"Chủ đề cũ"_s);
    open();
    const auto dialogShot = [&](const QString& name) {
        QWidget* open = tab->openDialog();
        ASSERT_NE(open, nullptr);
        QCoreApplication::processEvents();
        shot(*open, u"dialog_"_s + name + u"_"_s + theme);
        open->close();
        QCoreApplication::processEvents();
    };
    tab->activate(u"rename"_s);
    dialogShot(u"rename"_s);
    tab->activate(u"topic"_s);
    dialogShot(u"topic"_s);
    tab->activate(u"notifications"_s);
    dialogShot(u"notifications"_s);
    tab->activate(u"leave"_s);
    dialogShot(u"leave"_s);
    tab->runMemberAction(u"kick"_s, u"@user00:vanu.example"_s);
    dialogShot(u"kick"_s);
    tab->runMemberAction(u"ban"_s, u"@user00:vanu.example"_s);
    dialogShot(u"ban"_s);
    tab->runMemberAction(u"promote_mod"_s, u"@user00:vanu.example"_s);
    dialogShot(u"role"_s);
    delete tab;
    QCoreApplication::processEvents();

    group(100, 44);
    admin.roomMembers[kRoom].push_back(person(u"@chan:vanu.example"_s, u"Bị chặn"_s, Membership::Ban));
    snapshot = snapshotOf(kRoom, true);
    open();
    shot(window, u"group_admin_"_s + theme);
    delete tab;
    QCoreApplication::processEvents();

    direct();
    social->profiles[kPeer] = {{"organization", "Phòng Kỹ thuật"}, {"phone", "0901 234 567; 0912 000 111"},
        {"address", "Tầng 5, 12 Nguyễn Huệ, Quận 1"}};
    extendedProfile = {{u"fullName"_s, u"Trần Thị Lan"_s}, {u"jobTitle"_s, u"Kỹ sư kiểm thử"_s},
        {u"email"_s, u"lan@vanu.example"_s}, {u"employeeCode"_s, u"NV-0042"_s}};
    open(kDirect);
    auto* card = tab->findChild<DirectPeerContactCard*>();
    ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
    shot(window, u"direct_"_s + theme);
}

INSTANTIATE_TEST_SUITE_P(Themes, RoomInfoTabScreens, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    [](const auto& info) { return std::string(info.param == ThemeMode::dark ? "dark" : "light"); });

} // namespace
} // namespace zv::test
