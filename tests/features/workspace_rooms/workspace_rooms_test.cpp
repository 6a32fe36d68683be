// The room column of the workspace and the room options over a scripted session: the section's filter, the
// search box, taps, narrow repaints on a sync, the options' entries, placement and outcomes.
#include "core/l10n/l10n_catalogues.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/room_presentation.h"
#include "core/matrix/providers/room_providers.h"
#include "core/shortcuts/chat_shortcut_bus.h"
#include "core/theme/theme_providers.h"
#include "features/room_list/room_list_services.h"
#include "features/room_list_controls/quick_room_filter_bar.h"
#include "features/workspace_rooms/room_options_menu.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_list_pane.h"
#include "features/workspace_rooms/web_room_row_delegate.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/snack_bar_overlay.h"

#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/core/matrix/providers/test_services.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/recording_peer_profiles.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// The room list actions as a user's choices reach them; each can be told to fail.
class RecordingRooms final : public RoomListServices
{
public:
    void markAsReadInBackground(const QString& roomId) override { calls.append(u"read-bg:"_s + roomId); }
    QCoro::Task<void> markAsRead(QString roomId) override
    {
        calls.append(u"read:"_s + roomId);
        co_return;
    }
    QCoro::Task<int> markAllRoomsAsRead() override
    {
        calls.append(u"read-all"_s);
        co_return markedAll;
    }
    QCoro::Task<void> markRoomUnread(QString roomId) override
    {
        calls.append(u"unread:"_s + roomId);
        if (failing)
            throw std::runtime_error("M_FORBIDDEN: no");
        co_return;
    }
    QCoro::Task<void> toggleFavorite(QString roomId) override
    {
        calls.append(u"favourite:"_s + roomId);
        if (failing)
            throw std::runtime_error("M_FORBIDDEN: no");
        co_return;
    }
    QCoro::Task<void> movePinnedRoomToTop(QString roomId) override
    {
        calls.append(u"top:"_s + roomId);
        if (failing)
            throw std::runtime_error("M_FORBIDDEN: no");
        co_return;
    }
    QCoro::Task<bool> setMuted(QString roomId, bool muted) override
    {
        calls.append((muted ? u"mute:"_s : u"unmute:"_s) + roomId);
        co_return !failing;
    }
    QCoro::Task<bool> leaveRoom(QString roomId) override
    {
        calls.append(u"leave:"_s + roomId);
        if (onLeave)
            onLeave();
        if (throwOnLeave)
            throw std::runtime_error("M_UNKNOWN: server down");
        co_return !failing;
    }
    void startSyncManually() override {}
    QSet<QString> roomIdsInSpace(const QString& spaceId) const override { return spaces.value(spaceId); }

    QStringList calls;
    bool failing = false;
    bool throwOnLeave = false;
    int markedAll = 0;
    std::function<void()> onLeave;
    QHash<QString, QSet<QString>> spaces;
};

RoomInfo room(const QString& id, const QString& name)
{
    RoomInfo info;
    info.roomId = id;
    info.name = name;
    info.explicitRoomName = name;
    info.lastMessage = u"Tin của "_s + name;
    info.lastMessageTime = QDateTime::currentDateTime().addSecs(-600);
    return info;
}

// Counts the paint events a widget receives.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

class WorkspaceRooms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RoomInfo group = room(u"!g:hs"_s, u"Nhóm dự án"_s);
        group.ownPowerLevel = 100;
        group.isEncrypted = true;
        RoomInfo direct = room(u"!d:hs"_s, u"Lan"_s);
        direct.isDirect = true;
        direct.directPeerUserId = u"@lan:hs"_s;
        direct.unreadCount = 3;
        direct.isUnread = true;
        RoomInfo pinned = room(u"!p:hs"_s, u"Ghim"_s);
        pinned.isFavourite = true;
        RoomInfo invite = room(u"!i:hs"_s, u"Mời"_s);
        invite.membership = matrix::Membership::Invite;
        rooms.rooms = {group, direct, pinned, invite};
        session.rooms = &rooms;
        session.assign(MatrixServiceState::syncing);
        env.container->overrideWith(matrixServiceProvider,
                                    [this](platform::state::Ref&) -> MatrixSessionAccess* { return &session; });
        env.container->overrideWith(directPeerProfileRepositoryProvider,
            [this](platform::state::Ref&) -> DirectPeerProfileRepository* { return &peers; });
        workspace.setRooms({{u"!p:hs"_s, false}, {u"!i:hs"_s, false}, {u"!g:hs"_s, false}, {u"!d:hs"_s, true}});
        controller = std::make_unique<WebWorkspaceController>(*env.container, &workspace, env.preferences(),
                                                              std::nullopt);
        RoomOptionsActions options;
        options.openSettings = [this](QWidget*, const RoomInfo& info) { opened.append(u"settings:"_s + info.roomId); };
        options.openDiary = [this](QWidget*, const QString& userId) { opened.append(u"diary:"_s + userId); };
        options.openProfile = [this](QWidget*, const QString& userId, const RoomInfo&) {
            opened.append(u"profile:"_s + userId);
        };
        options.openGroupWall = [this](QWidget*, const RoomInfo& info) { opened.append(u"wall:"_s + info.roomId); };
        options.openBubble = [this](const RoomInfo& info) { opened.append(u"bubble:"_s + info.roomId); };
        options.sessionGeneration = [this] { return generation; };
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        pane = new WebRoomListPane({.providers = *env.container, .controller = *controller, .services = services,
                                    .push = [this](const QString& location) { pushed.append(location); },
                                    .options = options, .now = {}},
                                   window.get());
        pane->setGeometry(0, 0, 360, 700);
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        window.reset();
        controller.reset();
    }

    QStringList keys() const
    {
        QStringList shown;
        for (int row = 0; row < pane->model()->rowCount(); ++row)
            shown.append(pane->model()->keyAt(row));
        return shown;
    }

    QString snack() const
    {
        const SnackBarOverlay* shown = SnackBarOverlay::current(window.get());
        return shown ? shown->text() : QString();
    }

    QRect rowRect(const QString& roomId) const
    {
        const int row = pane->model()->rowOfKey(WebRoomListModel::keyOf(roomId));
        return pane->listView()->visualRect(pane->model()->index(row));
    }

    test::WorkspaceEnvironment env;
    test::ScriptedSession session;
    test::TestRoomService rooms;
    test::TestWorkspaceServices workspace;
    test::RecordingPeerProfiles peers;
    std::shared_ptr<RecordingRooms> services = std::make_shared<RecordingRooms>();
    std::unique_ptr<WebWorkspaceController> controller;
    std::unique_ptr<QWidget> window;
    WebRoomListPane* pane = nullptr;
    QStringList pushed;
    QStringList opened;
    quint64 generation = 1;
};

TEST_F(WorkspaceRooms, TheSectionSetsTheFilterAndAChipHoldsUntilTheNextSection)
{
    // The test room service orders by id, descending.
    EXPECT_EQ(keys(), (QStringList{u"header:invitations"_s, u"room:!i:hs"_s, u"spacer:invitations"_s,
                                   u"header:pinned"_s, u"room:!p:hs"_s, u"spacer:pinned"_s, u"header:rest"_s,
                                   u"room:!g:hs"_s, u"room:!d:hs"_s}));
    EXPECT_EQ(pane->titleText(), u"Tất cả cuộc trò chuyện"_s);
    controller->onSectionChanged(WebNavSection::directMessages);
    EXPECT_EQ(pane->currentFilter(), QuickRoomFilter::direct);
    EXPECT_EQ(pane->titleText(), u"Tin nhắn cá nhân"_s);
    EXPECT_EQ(keys(), QStringList{u"room:!d:hs"_s});
    QTest::mouseClick(pane->filterBar()->chip(QuickRoomFilter::groups), Qt::LeftButton);
    EXPECT_EQ(pane->currentFilter(), QuickRoomFilter::groups);
    controller->setActiveSpace(u"!space:hs"_s);
    EXPECT_EQ(pane->currentFilter(), QuickRoomFilter::groups);
    EXPECT_EQ(pane->emptyText(), localizedEmptyMessage(QuickRoomFilter::groups, lookupL10n(u"vi"_s)));
    services->spaces.insert(u"!space2:hs"_s, {u"!g:hs"_s});
    controller->setActiveSpace(u"!space2:hs"_s);
    EXPECT_EQ(keys(), QStringList{u"room:!g:hs"_s});
    controller->onSectionChanged(WebNavSection::groups);
    EXPECT_EQ(pane->titleText(), u"Nhóm trò chuyện"_s);
    controller->onSectionChanged(WebNavSection::allChats);
    EXPECT_EQ(pane->currentFilter(), QuickRoomFilter::all);
}

TEST_F(WorkspaceRooms, TheSearchBoxFiltersFindsMessagesAndLetsGo)
{
    QLineEdit* field = pane->searchField();
    auto* keyHint = pane->findChild<QLabel*>(u"web_room_search_key_hint"_s);
    auto* clear = pane->findChild<QToolButton*>(u"web_room_search_clear"_s);
    field->setText(u"   "_s);
    EXPECT_TRUE(pane->query().isEmpty());
    EXPECT_TRUE(keyHint->isVisible());
    EXPECT_EQ(pane->model()->rowCount(), 9);

    field->setText(u"L"_s);
    EXPECT_EQ(keys(), QStringList{u"room:!d:hs"_s});
    EXPECT_FALSE(pane->showsRoomsHeading());
    EXPECT_EQ(pane->messageResults(), nullptr);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_FALSE(keyHint->isVisible());

    field->setText(u"nhom du"_s);
    EXPECT_EQ(keys(), QStringList{u"room:!g:hs"_s});
    EXPECT_TRUE(pane->showsRoomsHeading());
    ASSERT_NE(pane->messageResults(), nullptr);
    EXPECT_EQ(pane->messageResults()->query(), u"nhom du"_s);
    EXPECT_FALSE(pane->messageResults()->roomId().has_value());
    field->setText(u"zzz"_s);
    EXPECT_EQ(pane->emptyText(), u"Không tìm thấy kết quả phù hợp"_s);

    // Escape clears and lets go of the focus; the shortcut takes it back with the text selected.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(pane->messageResults(), nullptr);
    field->setText(u"Lan"_s);
    field->clearFocus();
    env.container->read(chatShortcutBusProvider)->dispatch(ChatShortcutAction::focusRoomSearch);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, 2s));
    EXPECT_EQ(field->selectedText(), u"Lan"_s);
}

TEST_F(WorkspaceRooms, AHitOpensItsRoomAtTheMessageOrItsThread)
{
    pane->searchField()->setText(u"Kế hoạch"_s);
    MessageSearchHit inThread{.roomId = u"!g:hs"_s, .eventId = u"$reply"_s, .senderName = u"Lan"_s,
                              .body = u"kế hoạch quý"_s, .timestamp = 1, .threadRootId = u"$root"_s,
                              .roomName = u"Nhóm dự án"_s};
    pane->openSearchHit(inThread);
    EXPECT_EQ(controller->selectedRoomId(), std::optional<QString>(u"!g:hs"_s));
    EXPECT_EQ(controller->threadRootId(), std::optional<QString>(u"$root"_s));
    EXPECT_EQ(controller->threadFocusEventId(), std::optional<QString>(u"$reply"_s));
    EXPECT_EQ(controller->threadHighlightQuery(), std::optional<QString>(u"kế hoạch"_s));
    EXPECT_FALSE(env.container->read(chatJumpToEventProvider).value().has_value());

    MessageSearchHit inRoom = inThread;
    inRoom.roomId = u"!d:hs"_s;
    inRoom.eventId = u"$message"_s;
    inRoom.threadRootId.reset();
    pane->openSearchHit(inRoom);
    EXPECT_EQ(controller->selectedRoomId(), std::optional<QString>(u"!d:hs"_s));
    ASSERT_TRUE(test::waitUntil([&] { return env.container->read(chatJumpToEventProvider).value().has_value(); }, 2s));
    EXPECT_EQ(env.container->read(chatJumpToEventProvider).value(),
              std::optional<JumpToEventTarget>(JumpToEventTarget{u"!d:hs"_s, u"$message"_s, std::nullopt, u"kế hoạch"_s}));
}

TEST_F(WorkspaceRooms, ATapSelectsTheRoomAndMarksOnlyJoinedRoomsRead)
{
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {}, rowRect(u"!d:hs"_s).center());
    EXPECT_EQ(controller->selectedRoomId(), std::optional<QString>(u"!d:hs"_s));
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {}, rowRect(u"!i:hs"_s).center());
    EXPECT_EQ(controller->selectedRoomId(), std::optional<QString>(u"!i:hs"_s));
    EXPECT_EQ(services->calls, QStringList{u"read-bg:!d:hs"_s});

    QTest::mouseClick(pane->findChild<QAbstractButton*>(u"web_room_list_new_group"_s), Qt::LeftButton);
    EXPECT_EQ(pushed, QStringList{u"/create-group"_s});
}

TEST_F(WorkspaceRooms, ALongPressOpensTheOptionsWithoutSelecting)
{
    controller->onRoomSelected(u"!d:hs"_s);
    QWidget* viewport = pane->listView()->viewport();
    const QPoint at = rowRect(u"!g:hs"_s).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    const auto menuShown = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"room_options_context_menu"_s && widget->isVisible())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test::waitUntil(menuShown, 2s));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(controller->selectedRoomId(), std::optional<QString>(u"!d:hs"_s));
    EXPECT_TRUE(services->calls.isEmpty());
}

TEST_F(WorkspaceRooms, ASyncTouchingRoomsRepaintsOnlyTheirRows)
{
    QSignalSpy resets(pane->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(pane->model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(pane->model(), &QAbstractItemModel::dataChanged);
    std::vector<RoomInfo> next = rooms.rooms;
    next[0].lastMessage = u"Tin mới"_s;
    next[1].unreadCount = 4;
    rooms.emitRooms(next);
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    QSet<int> rows;
    for (const QList<QVariant>& change : changes)
        rows.insert(change.at(0).toModelIndex().row());
    EXPECT_EQ(rows, (QSet<int>{pane->model()->rowOfKey(u"room:!g:hs"_s), pane->model()->rowOfKey(u"room:!d:hs"_s)}));
}

TEST_F(WorkspaceRooms, ADirectRowTakesItsPeersProfileOnceThePeerIsKnown)
{
    // A direct room with no name of its own: its peer's name is still the raw id.
    RoomInfo unnamed;
    unnamed.roomId = u"!an:hs"_s;
    unnamed.isDirect = true;
    unnamed.directPeerUserId = u"@an:hs"_s;
    unnamed.directPeerDisplayName = u"@an:hs"_s;
    unnamed.avatarUrl = u"mxc://hs/room-an"_s;
    unnamed.name = resolveRoomTitle(unnamed).text;
    // The same, but its peer has left: never asked about.
    RoomInfo departed = unnamed;
    departed.roomId = u"!gone:hs"_s;
    departed.directPeerUserId = u"@gone:hs"_s;
    departed.directPeerDisplayName = u"@gone:hs"_s;
    departed.peerAvailability = PeerAvailabilityStatus::unavailable;
    std::vector<RoomInfo> next = rooms.rooms;
    next.push_back(unnamed);
    next.push_back(departed);
    rooms.emitRooms(next);
    QCoreApplication::processEvents();
    const auto rowOf = [this](const QString& roomId) -> const RoomInfo& {
        return *pane->model()->entryAt(pane->model()->rowOfKey(WebRoomListModel::keyOf(roomId)))->room;
    };
    ASSERT_GE(pane->model()->rowOfKey(WebRoomListModel::keyOf(u"!an:hs"_s)), 0);

    // Painting the rows asks for the peers whose rows lack a usable name or a picture ("Lan" has no picture);
    // the named room and the departed peer's room are asked nothing more.
    pane->listView()->viewport()->repaint();
    ASSERT_TRUE(test::waitUntil([&] { return peers.requested.contains(u"@an:hs"_s); }, 2s));
    EXPECT_EQ(QSet<QString>(peers.requested.begin(), peers.requested.end()),
              (QSet<QString>{u"@an:hs"_s, u"@lan:hs"_s}));
    const DirectPeerRowLook before = pane->rowDelegate()->titleAndPicture(rowOf(u"!an:hs"_s));
    EXPECT_EQ(before.title, unnamed.name);

    // The profiles arrive: the rows on screen repaint in place, the lines stay as they are.
    QSignalSpy resets(pane->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(pane->model(), &QAbstractItemModel::layoutChanged);
    QCoreApplication::processEvents();
    PaintWatch painted(pane->listView()->viewport());
    peers.profiles.insert(u"@an:hs"_s, {u"Nguyễn An"_s, u"mxc://hs/an"_s});
    peers.profiles.insert(u"@lan:hs"_s, {u"Trần Thị Lan"_s, u"mxc://hs/lan"_s});
    Q_EMIT peers.changed();
    EXPECT_TRUE(test::waitUntil([&] { return painted.paints > 0; }, 2s));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);

    struct Case
    {
        QString roomId;
        DirectPeerRowLook shown;
    };
    const Case cases[] = {
        // The peer's profile name; the room keeps its own picture.
        {u"!an:hs"_s, {u"Nguyễn An"_s, u"mxc://hs/room-an"_s}},
        // A named room keeps its name and takes the missing picture.
        {u"!d:hs"_s, {u"Lan"_s, u"mxc://hs/lan"_s}},
        // A group is never touched.
        {u"!g:hs"_s, {u"Nhóm dự án"_s, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pane->rowDelegate()->titleAndPicture(rowOf(c.roomId)), c.shown) << c.roomId.toStdString();
    EXPECT_FALSE(peers.requested.contains(u"@gone:hs"_s));
}

TEST_F(WorkspaceRooms, MarkAllReadCountsTheRooms)
{
    services->markedAll = 2;
    pane->markAllAsRead();
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 2s));
    EXPECT_EQ(snack(), u"✓ Đã đánh dấu 2 cuộc trò chuyện là đã đọc"_s);
}

TEST_F(WorkspaceRooms, ARightClickOpensTheOptionsInsideTheWindow)
{
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        env.setThemeMode(mode);
        controller->onRoomSelected(u"!g:hs"_s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(
            *window, u"workspace-room-pane-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
    const QPoint nearCorner = window->mapToGlobal(QPoint(880, 650));
    QWidget* menu = pane->openRoomOptions(u"!g:hs"_s, nearCorner);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), window->mapToGlobal(RoomOptionsMenu::menuPosition(window->size(), QPoint(880, 650))));
    EXPECT_NE(menu->findChild<QWidget*>(u"room_option_leave"_s), nullptr);
    menu->close();

    QWidget* shot = pane->openRoomOptions(u"!d:hs"_s, window->mapToGlobal(QPoint(200, 120)));
    ASSERT_NE(shot, nullptr);
    QCoreApplication::processEvents();
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        shot->close();
        env.setThemeMode(mode);
        shot = pane->openRoomOptions(u"!d:hs"_s, window->mapToGlobal(QPoint(200, 120)));
        shot->setWindowOpacity(1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(
            *shot, u"room-options-menu-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
    QTest::mouseClick(shot->findChild<QAbstractButton*>(u"room_option_settings"_s), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{u"settings:!d:hs"_s});
}

TEST_F(WorkspaceRooms, TheSheetShowsThePreviewAndTheSameEntries)
{
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        env.setThemeMode(mode);
        QWidget* sheet = RoomOptionsMenu::showBottomSheet(
            window.get(), [](const std::optional<QDateTime>&) { return u"10:42"_s; }, {}, rooms.rooms[2],
            RoomOptionsActions{.services = services});
        ASSERT_NE(sheet, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->findChild<QLabel*>(u"room_options_time"_s)->text(), u"10:42"_s);
        EXPECT_NE(sheet->findChild<QWidget*>(u"room_option_move_pin_top"_s), nullptr);
        EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(
            *window, u"room-options-sheet-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(u"room_option_move_pin_top"_s), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 2s));
        EXPECT_EQ(snack(), u"📌 Đã đưa \"Ghim\" lên đầu danh sách ghim"_s);
        SnackBarOverlay::current(window.get())->deleteLater();
        QCoreApplication::processEvents();
    }
}

// The entries each kind of room offers, in order.
struct EntriesCase
{
    const char* name;
    bool direct;
    bool favourite;
    bool markedUnread;
    int highlights;
    bool muted;
    std::vector<const char*> labels;
};

class RoomOptionEntries : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(RoomOptionEntries, ListWhatFitsTheRoom)
{
    const EntriesCase& c = GetParam();
    RoomInfo info = room(u"!r:hs"_s, u"Phòng"_s);
    info.isDirect = c.direct;
    info.isFavourite = c.favourite;
    info.isUnread = c.markedUnread;
    info.highlightCount = c.highlights;
    info.isMuted = c.muted;
    QStringList labels;
    for (const RoomOptionEntry& entry : RoomOptionsMenu::buildEntries({}, nullptr, {}, {}, info, {}))
        labels.append(entry.label);
    QStringList expected;
    for (const char* label : c.labels)
        expected.append(QString::fromUtf8(label));
    EXPECT_EQ(labels, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomOptionEntries, ::testing::Values(
    EntriesCase{"ReadGroup", false, false, false, 0, false,
                {"Cài đặt cuộc trò chuyện", "Xem Dadu vu & Tường nhóm", "Đánh dấu đã đọc", "Đánh dấu chưa đọc",
                 "Ghim cuộc trò chuyện lên đầu", "Tắt thông báo", "Bật bong bóng chat nổi",
                 "Rời khỏi nhóm trò chuyện"}},
    EntriesCase{"UnreadFavouriteDirect", true, true, true, 0, false,
                {"Cài đặt cuộc trò chuyện", "Xem thông tin liên hệ & Hồ sơ", "Xem Trang Dadu vu cá nhân",
                 "Đánh dấu đã đọc", "Bỏ ghim cuộc trò chuyện", "Đưa lên đầu danh sách ghim", "Tắt thông báo",
                 "Bật bong bóng chat nổi", "Xóa cuộc trò chuyện"}},
    EntriesCase{"HighlightedMutedGroup", false, false, false, 1, true,
                {"Cài đặt cuộc trò chuyện", "Xem Dadu vu & Tường nhóm", "Đánh dấu đã đọc",
                 "Ghim cuộc trò chuyện lên đầu", "Bật thông báo", "Bật bong bóng chat nổi",
                 "Rời khỏi nhóm trò chuyện"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlacementCase
{
    const char* name;
    QSize overlay;
    QPoint pointer;
    QPoint corner;
};

class RoomOptionsPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(RoomOptionsPlacement, StaysInsideTheWindow)
{
    EXPECT_EQ(RoomOptionsMenu::menuPosition(GetParam().overlay, GetParam().pointer), GetParam().corner);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomOptionsPlacement, ::testing::Values(
    PlacementCase{"RoomEnough", QSize(1200, 800), QPoint(300, 200), QPoint(300, 200)},
    PlacementCase{"NearTheRightEdge", QSize(1200, 800), QPoint(1100, 200), QPoint(924, 200)},
    PlacementCase{"HundredAboveTheBottom", QSize(1200, 800), QPoint(300, 700), QPoint(300, 400)},
    PlacementCase{"NearTheTopOfAShortWindow", QSize(1200, 250), QPoint(300, 100), QPoint(300, 8)},
    PlacementCase{"NarrowWindow", QSize(280, 800), QPoint(100, 100), QPoint(8, 100)}),
    [](const auto& info) { return std::string(info.param.name); });

// What a choice reports, the service answering well or not.
struct OutcomeCase
{
    const char* name;
    const char* roomId;
    const char* key;
    bool failing;
    const char* call;
    const char* snack;
};

class RoomOptionOutcomes : public WorkspaceRooms, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RoomOptionOutcomes, ReportInTheSnackBar)
{
    const OutcomeCase& c = GetParam();
    services->failing = c.failing;
    QWidget* menu = pane->openRoomOptions(QString::fromUtf8(c.roomId), window->mapToGlobal(QPoint(100, 100)));
    ASSERT_NE(menu, nullptr);
    auto* entry = menu->findChild<QAbstractButton*>(QString::fromUtf8(c.key));
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 2s));
    EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
    EXPECT_EQ(services->calls.value(0), QString::fromUtf8(c.call));
}

INSTANTIATE_TEST_SUITE_P(Table, RoomOptionOutcomes, ::testing::Values(
    OutcomeCase{"Pin", "!g:hs", "room_option_toggle_pin", false, "favourite:!g:hs",
                "📌 Đã ghim \"Nhóm dự án\" lên đầu danh sách"},
    OutcomeCase{"Unpin", "!p:hs", "room_option_toggle_pin", false, "favourite:!p:hs", "Đã bỏ ghim \"Ghim\""},
    OutcomeCase{"PinRefused", "!g:hs", "room_option_toggle_pin", true, "favourite:!g:hs", "Lỗi: M_FORBIDDEN: no"},
    OutcomeCase{"MoveRefused", "!p:hs", "room_option_move_pin_top", true, "top:!p:hs", "Lỗi: M_FORBIDDEN: no"},
    OutcomeCase{"MarkUnread", "!g:hs", "room_option_mark_unread", false, "unread:!g:hs",
                "🔵 Đã đánh dấu \"Nhóm dự án\" là chưa đọc"},
    OutcomeCase{"MarkUnreadRefused", "!g:hs", "room_option_mark_unread", true, "unread:!g:hs",
                "Lỗi: M_FORBIDDEN: no"},
    OutcomeCase{"MarkRead", "!d:hs", "room_option_mark_read", false, "read:!d:hs",
                "✓ Đã đánh dấu \"Lan\" là đã đọc"},
    OutcomeCase{"Mute", "!g:hs", "room_option_toggle_mute", false, "mute:!g:hs",
                "🔕 Đã tắt thông báo cho \"Nhóm dự án\""},
    OutcomeCase{"MuteRefused", "!g:hs", "room_option_toggle_mute", true, "mute:!g:hs",
                "Không thể cập nhật thông báo. Vui lòng thử lại."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceRooms, ADirectRoomWithoutPeerOpensNoDiary)
{
    RoomInfo lonely = room(u"!x:hs"_s, u"Không ai"_s);
    lonely.isDirect = true;
    RoomOptionsActions actions;
    actions.openDiary = [this](QWidget*, const QString& userId) { opened.append(u"diary:"_s + userId); };
    actions.openProfile = [this](QWidget*, const QString& userId, const RoomInfo&) {
        opened.append(u"profile:"_s + userId);
    };
    for (const RoomOptionEntry& entry : RoomOptionsMenu::buildEntries({}, pane, {}, {}, lonely, actions)) {
        if (entry.key == u"room_option_wall"_s || entry.key == u"room_option_profile"_s)
            entry.onTap();
    }
    EXPECT_TRUE(opened.isEmpty());
    lonely.directPeerUserId = u"@an:hs"_s;
    for (const RoomOptionEntry& entry : RoomOptionsMenu::buildEntries({}, pane, {}, {}, lonely, actions)) {
        if (entry.key == u"room_option_wall"_s || entry.key == u"room_option_profile"_s)
            entry.onTap();
    }
    EXPECT_EQ(opened, (QStringList{u"profile:@an:hs"_s, u"diary:@an:hs"_s}));
}

// Leaving asks first; what follows depends on the answer, the server and the account.
struct LeaveCase
{
    const char* name;
    const char* roomId;
    bool confirm;
    bool failing;
    bool throwing;
    bool switchAccount;
    const char* title;
    const char* snack;
};

class LeaveOutcomes : public WorkspaceRooms, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveOutcomes, FollowTheConfirmation)
{
    const LeaveCase& c = GetParam();
    services->failing = c.failing;
    services->throwOnLeave = c.throwing;
    if (c.switchAccount)
        services->onLeave = [this] { ++generation; };
    QWidget* menu = pane->openRoomOptions(QString::fromUtf8(c.roomId), window->mapToGlobal(QPoint(100, 100)));
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->findChild<QAbstractButton*>(u"room_option_leave"_s), Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = window->findChild<QDialog*>(u"room_leave_confirm"_s)); }, 2s));
    EXPECT_EQ(dialog->findChild<QLabel*>(u"room_leave_confirm_title"_s)->text(), QString::fromUtf8(c.title));
    if (GetParam().confirm && std::string(c.name) == "GroupLeft") {
        for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
            env.setThemeMode(mode);
            EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(
                *dialog, u"room-leave-confirm-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
        }
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(c.confirm ? u"room_leave_confirm_button"_s
                                                                 : u"room_leave_cancel_button"_s),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    if (!c.confirm) {
        EXPECT_TRUE(services->calls.isEmpty());
        return;
    }
    EXPECT_EQ(services->calls, QStringList{u"leave:"_s + QString::fromUtf8(c.roomId)});
    if (QString::fromUtf8(c.snack).isEmpty()) {
        QTest::qWait(50);
        EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
        return;
    }
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 2s));
    EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveOutcomes, ::testing::Values(
    LeaveCase{"GroupLeft", "!g:hs", true, false, false, false, "Rời khỏi nhóm?", "Đã rời khỏi nhóm"},
    LeaveCase{"DirectDeleted", "!d:hs", true, false, false, false, "Xóa cuộc trò chuyện?", "Đã xóa cuộc trò chuyện"},
    LeaveCase{"Cancelled", "!g:hs", false, false, false, false, "Rời khỏi nhóm?", ""},
    LeaveCase{"Refused", "!g:hs", true, true, false, false, "Rời khỏi nhóm?",
              "Không thể rời khỏi phòng. Vui lòng thử lại."},
    LeaveCase{"Failed", "!g:hs", true, false, true, false, "Rời khỏi nhóm?", "Lỗi: M_UNKNOWN: server down"},
    LeaveCase{"AccountSwitchedMeanwhile", "!g:hs", true, false, false, true, "Rời khỏi nhóm?", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
