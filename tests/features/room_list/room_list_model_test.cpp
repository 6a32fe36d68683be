// The room list's model, its painting delegate and its view: rows keyed by room, identity across re-orders,
// presentations and presence asked only for the rows near the visible ones, and tap, long press and right
// click on the rows.
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_list_view.h"
#include "features/room_list/room_tile_delegate.h"

#include "tests/features/room_list/room_records.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

RoomInfo roomNamed(const QString& id, const QString& name)
{
    return test::roomRecord(id, name, 300);
}

RoomListModel::Items itemsOf(std::vector<SlidingRoomListItem> items)
{
    return std::make_shared<const std::vector<SlidingRoomListItem>>(std::move(items));
}

// `count` direct rooms "!r<i>:hs" with peers "@p<i>:hs".
RoomListModel::Items directRooms(int count)
{
    std::vector<SlidingRoomListItem> items;
    for (int i = 0; i < count; ++i) {
        RoomInfo room = roomNamed(u"!r%1:hs"_s.arg(i), u"Phòng %1"_s.arg(i));
        room.isDirect = true;
        room.directPeerUserId = u"@p%1:hs"_s.arg(i);
        items.push_back(SlidingRoomListItem::fromRoomInfo(room));
    }
    return itemsOf(std::move(items));
}

QStringList keysOf(const RoomListModel& model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.data(model.index(row), RoomListModel::KeyRole).toString());
    return keys;
}

TEST(RoomListModel, KeysRowsByRoomAndKeepsTheirIdentityAcrossAReorder)
{
    RoomListModel model;
    auto items = itemsOf({SlidingRoomListItem::fromRoomInfo(roomNamed(u"!a:hs"_s, u"An"_s)),
                          SlidingRoomListItem::placeholder(u"!p:hs"_s, u"Đang chờ"_s, 3),
                          SlidingRoomListItem::fromRoomInfo(roomNamed(u"!b:hs"_s, u"Bình"_s))});
    model.setRows(items, {0, 1, 2}, true, 1);
    EXPECT_EQ(keysOf(model), (QStringList{u"invite-header"_s, u"room:!a:hs"_s, u"room:!p:hs"_s, u"room:!b:hs"_s}));
    EXPECT_EQ(model.kindAt(0), RoomListModel::RowKind::inviteHeader);
    EXPECT_EQ(model.kindAt(2), RoomListModel::RowKind::placeholder);
    EXPECT_EQ(model.data(model.index(2)).toString(), u"Đang chờ"_s);
    // The model shares the list it was given: its rows are the list's own records.
    EXPECT_EQ(model.itemAt(1), &(*items)[0]);

    QPersistentModelIndex bin(model.index(3));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    auto reordered = itemsOf({(*items)[2], (*items)[1], (*items)[0]});
    model.setRows(reordered, {0, 1, 2}, true, 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(bin.row(), 1);
    EXPECT_EQ(bin.data(RoomListModel::KeyRole).toString(), u"room:!b:hs"_s);

    // A row that goes away changes the count: the model starts again.
    model.setRows(reordered, {0, 2});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(keysOf(model), (QStringList{u"room:!b:hs"_s, u"room:!a:hs"_s}));
}

// One list of rooms "!<letter>:hs" shown after another: what the model tells its views, where a row of a room
// both lists show ends up, and the key index against the rows.
struct ListChange
{
    const char* name;
    QString before;
    QString after;
    // "data", "move", "insert", "remove", "layout" or "reset".
    const char* told;
};

class RoomListModelChange : public ::testing::TestWithParam<ListChange>
{
};

// The rows of `letters`, a '*' standing for the invite header.
void showLetters(RoomListModel& model, const RoomListModel::Items& items, const QString& letters)
{
    std::vector<int> rows;
    for (QChar letter : letters) {
        if (letter != u'*')
            rows.push_back(int(letter.unicode() - u'a'));
    }
    model.setRows(items, std::move(rows), letters.startsWith(u'*'), 1);
}

TEST_P(RoomListModelChange, TellsTheNarrowestChangeAndKeepsTheKeyIndex)
{
    const ListChange& change = GetParam();
    std::vector<SlidingRoomListItem> rooms;
    for (char16_t letter = u'a'; letter <= u'z'; ++letter)
        rooms.push_back(SlidingRoomListItem::fromRoomInfo(roomNamed(u"!%1:hs"_s.arg(QChar(letter)), QString(QChar(letter)))));
    const auto items = itemsOf(std::move(rooms));
    RoomListModel model;
    showLetters(model, items, change.before);
    const int tracked = int(change.before.indexOf(u'c'));
    QPersistentModelIndex followed(model.index(tracked));

    QStringList told;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { told.append(u"data"_s); });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { told.append(u"move"_s); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { told.append(u"insert"_s); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { told.append(u"remove"_s); });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { told.append(u"layout"_s); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { told.append(u"reset"_s); });
    showLetters(model, items, change.after);

    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first(), QString::fromLatin1(change.told));
    if (change.before.contains(u'c') && change.after.contains(u'c')
        && QString::fromLatin1(change.told) != u"reset"_s)
        EXPECT_EQ(followed.row(), change.after.indexOf(u'c'));
    ASSERT_EQ(model.rowCount(), change.after.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        const QChar letter = change.after.at(row);
        const QString key = letter == u'*' ? RoomListModel::inviteHeaderKey()
                                           : RoomListModel::keyOf(u"!%1:hs"_s.arg(letter));
        EXPECT_EQ(model.keyAt(row), key) << row;
        EXPECT_EQ(model.rowOfKey(key), row) << row;
        if (letter != u'*')
            EXPECT_EQ(model.itemAt(row), &(*items)[std::size_t(letter.unicode() - u'a')]);
    }
    for (QChar letter : change.before) {
        if (letter != u'*' && !change.after.contains(letter))
            EXPECT_EQ(model.rowOfKey(RoomListModel::keyOf(u"!%1:hs"_s.arg(letter))), -1) << letter.toLatin1();
    }
    if (!change.after.startsWith(u'*'))
        EXPECT_EQ(model.rowOfKey(RoomListModel::inviteHeaderKey()), -1);
}

INSTANTIATE_TEST_SUITE_P(Lists, RoomListModelChange,
    ::testing::Values(ListChange{"SameRows", u"abcdef"_s, u"abcdef"_s, "data"},
                      ListChange{"LastRoomToTheTop", u"abcdef"_s, u"fabcde"_s, "move"},
                      ListChange{"RoomUnderTheHeaderToTheTop", u"*abcdef"_s, u"*eabcdf"_s, "move"},
                      ListChange{"FirstRoomDown", u"abcdef"_s, u"bcdeaf"_s, "move"},
                      ListChange{"RoomInserted", u"abcdef"_s, u"abxcdef"_s, "insert"},
                      ListChange{"HeaderArrives", u"abcdef"_s, u"*abcdef"_s, "insert"},
                      ListChange{"RunRemoved", u"abcdef"_s, u"abef"_s, "remove"},
                      ListChange{"LastRoomsRemoved", u"abcdef"_s, u"abc"_s, "remove"},
                      ListChange{"TwoRoomsSwapped", u"abcdef"_s, u"fbcdea"_s, "layout"},
                      ListChange{"RoomReplaced", u"abcdef"_s, u"abxdef"_s, "layout"},
                      ListChange{"OtherRooms", u"abcdef"_s, u"ce"_s, "reset"},
                      ListChange{"FromEmpty", u""_s, u"abc"_s, "insert"},
                      ListChange{"ToEmpty", u"abc"_s, u""_s, "remove"}),
    [](const auto& info) { return std::string(info.param.name); });

class RoomListViewTest : public ::testing::Test
{
protected:
    WorkspaceEnvironment env;
};

TEST_F(RoomListViewTest, AsksForPresentationsAndPresenceOnlyNearTheVisibleRows)
{
    RoomListModel model(env.container.get());
    RoomListView view(&model);
    view.resize(360, 720);
    view.show();
    model.setItems(directRooms(200));
    QCoreApplication::processEvents();

    // 720 px visible and 400 px below: rows 0 to 15 (1120 / 72).
    QStringList expected;
    QStringList peers;
    for (int i = 0; i <= 1120 / RoomTileDelegate::kRowHeight; ++i) {
        expected.append(u"!r%1:hs"_s.arg(i));
        peers.append(u"@p%1:hs"_s.arg(i));
    }
    expected.sort();
    peers.sort();
    EXPECT_EQ(model.watchedRoomIds(), expected);
    EXPECT_EQ(model.watchedPeerIds(), peers);

    // Scrolled to row 100: 400 px above and below the visible rows, nothing of the top any more.
    view.verticalScrollBar()->setValue(100 * RoomTileDelegate::kRowHeight);
    QCoreApplication::processEvents();
    const QStringList watched = model.watchedRoomIds();
    const int first = (100 * RoomTileDelegate::kRowHeight - 400) / RoomTileDelegate::kRowHeight;
    const int last = (100 * RoomTileDelegate::kRowHeight + 720 + 400) / RoomTileDelegate::kRowHeight;
    EXPECT_EQ(watched.size(), last - first + 1);
    EXPECT_TRUE(watched.contains(u"!r%1:hs"_s.arg(first)));
    EXPECT_TRUE(watched.contains(u"!r%1:hs"_s.arg(last)));
    EXPECT_FALSE(watched.contains(u"!r%1:hs"_s.arg(first - 1)));
    EXPECT_FALSE(watched.contains(u"!r0:hs"_s));
    // Rows away from the window keep their record's title.
    EXPECT_EQ(model.data(model.index(0)).toString(), u"Phòng 0"_s);
}

TEST_F(RoomListViewTest, TapLongPressAndRightClick)
{
    RoomListModel model;
    RoomListView view(&model);
    view.resize(360, 400);
    view.show();
    model.setRows(directRooms(3), {0, 1, 2}, true, 0);
    QCoreApplication::processEvents();
    QSignalSpy taps(&view, &RoomListView::rowTapped);
    QSignalSpy options(&view, &RoomListView::optionsRequested);
    const auto centreOf = [&](int row) { return view.visualRect(model.index(row)).center(); };

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(1));
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.takeFirst().at(0).toInt(), 1);
    // The header is no room.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(taps.count(), 0);

    // Held for longer than the long press: the options, and no tap on release.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    QTest::qWait(RoomListView::kLongPressMs + 150);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    ASSERT_EQ(options.count(), 1);
    EXPECT_EQ(options.takeFirst().at(0).toInt(), 2);
    EXPECT_EQ(taps.count(), 0);

    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, centreOf(1), view.viewport()->mapToGlobal(centreOf(1)));
    QCoreApplication::sendEvent(view.viewport(), &rightClick);
    ASSERT_EQ(options.count(), 1);
    EXPECT_EQ(options.takeFirst().at(0).toInt(), 1);
}

// Rooms of every look a row can take, for the screenshots.
RoomListModel::Items roomsOfEveryLook()
{
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<SlidingRoomListItem> items;
    RoomInfo invite = roomNamed(u"!inv:hs"_s, u"Nhóm Marketing"_s);
    invite.membership = matrix::Membership::Invite;
    invite.lastMessage.reset();
    invite.lastMessageTime = now.addSecs(-40);
    items.push_back(SlidingRoomListItem::fromRoomInfo(invite));
    RoomInfo pinned = roomNamed(u"!pin:hs"_s, u"Dự án Zentrivo"_s);
    pinned.isFavourite = true;
    pinned.ownPowerLevel = 100;
    pinned.unreadCount = 120;
    pinned.highlightCount = 3;
    pinned.isUnread = true;
    pinned.isEncrypted = true;
    pinned.lastMessageSenderName = u"Lan"_s;
    pinned.lastMessageTime = now.addSecs(-5 * 60);
    items.push_back(SlidingRoomListItem::fromRoomInfo(pinned));
    RoomInfo dm = roomNamed(u"!dm:hs"_s, u"Trần Minh"_s);
    dm.isDirect = true;
    dm.isMuted = true;
    dm.isUnread = true;
    dm.lastMessageTime = now.addDays(-1);
    items.push_back(SlidingRoomListItem::fromRoomInfo(dm));
    items.push_back(SlidingRoomListItem::placeholder(u"!wait:hs"_s, u"Phòng kỹ thuật"_s, 4));
    RoomInfo gone = roomNamed(u"!gone:hs"_s, u"Phạm Hà"_s);
    gone.isDirect = true;
    gone.peerAvailability = PeerAvailabilityStatus::deactivated;
    gone.lastMessageTime = now.addDays(-3);
    items.push_back(SlidingRoomListItem::fromRoomInfo(gone));
    RoomInfo mod = roomNamed(u"!mod:hs"_s, u"Hỗ trợ khách hàng"_s);
    mod.ownPowerLevel = 50;
    mod.isLastMessageFromMe = true;
    mod.lastMessageTime = now.addDays(-40);
    items.push_back(SlidingRoomListItem::fromRoomInfo(mod));
    return itemsOf(std::move(items));
}

TEST_F(RoomListViewTest, PaintsEveryLookInBothThemes)
{
    RoomListModel model;
    RoomListView view(&model);
    view.resize(400, 7 * RoomTileDelegate::kRowHeight);
    model.setRows(roomsOfEveryLook(), {0, 1, 2, 3, 4, 5}, true, 1);
    view.show();
    for (const auto& [mode, name] : {std::pair{ThemeMode::dark, u"room-list-tiles-dark"_s},
                                     std::pair{ThemeMode::light, u"room-list-tiles-light"_s}}) {
        env.setThemeMode(mode);
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(view, name));
    }
}

// The delegate keeps lines laid out for the fonts it drew them in: after the application font changes, a list
// painted before looks as one painted for the first time.
TEST_F(RoomListViewTest, RepaintsInANewApplicationFontAsAFreshList)
{
    const QFont original = QGuiApplication::font();
    RoomListModel model;
    const QDateTime now = QDateTime::currentDateTime();
    const auto paint = [&](RoomListView& view) {
        view.tileDelegate()->setClock([now] { return now; });
        view.resize(400, 7 * RoomTileDelegate::kRowHeight);
        view.show();
        QCoreApplication::processEvents();
        return view.grab().toImage();
    };
    model.setRows(roomsOfEveryLook(), {0, 1, 2, 3, 4, 5}, true, 1);
    RoomListView painted(&model);
    const QImage before = paint(painted);
    EXPECT_GT(painted.tileDelegate()->cachedLineCount(), 0);
    EXPECT_GT(painted.tileDelegate()->cachedTagCount(), 0);

    QFont larger = original;
    larger.setPixelSize(18);
    QGuiApplication::setFont(larger);
    const QImage again = paint(painted);
    RoomListView fresh(&model);
    const QImage first = paint(fresh);
    QGuiApplication::setFont(original);

    EXPECT_NE(again, before);
    EXPECT_EQ(again, first);
}

} // namespace
} // namespace zv
