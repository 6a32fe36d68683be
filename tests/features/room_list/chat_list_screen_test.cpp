// The narrow room list screen over a scripted session: which rows it shows for a search and a quick filter,
// its empty and state views, the header's controls, the next page of the fast list, taps and marking all
// read; and the rows rule itself as a table.
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/notifications/room_open_mode.h"
#include "features/room_list/chat_list_rows.h"
#include "features/room_list/chat_list_screen.h"
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_list_services.h"
#include "features/room_list/room_list_view.h"
#include "features/room_list/room_tile_delegate.h"
#include "features/room_list_controls/quick_room_filter_menu.h"
#include "platform/router/router.h"
#include "shared/widgets/snack_bar_overlay.h"

#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/features/room_list/room_records.h"
#include "tests/core/matrix/providers/test_services.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/case_names.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

RoomInfo room(const QString& id, const QString& name)
{
    return test::roomRecord(id, name);
}

RoomInfo invite(const QString& id, const QString& name)
{
    RoomInfo info = room(id, name);
    info.membership = matrix::Membership::Invite;
    return info;
}

std::vector<SlidingRoomListItem> rowsOf(std::initializer_list<SlidingRoomListItem> items)
{
    return std::vector<SlidingRoomListItem>(items);
}

// -- the rows rule --

struct RowsCase
{
    std::string what;
    QString query;
    QuickRoomFilter filter;
    ChatListRows expected;
};

class ChatListRowsRule : public ::testing::TestWithParam<RowsCase>
{
};

// Invites 0 and 3, a placeholder 2, an unread group 1, a read direct room 4.
std::vector<SlidingRoomListItem> mixedRows()
{
    RoomInfo unread = room(u"!u:hs"_s, u"Nhóm Kế toán"_s);
    unread.unreadCount = 2;
    unread.isUnread = true;
    RoomInfo dm = room(u"!d:hs"_s, u"Lê Văn Tám"_s);
    dm.isDirect = true;
    return rowsOf({SlidingRoomListItem::fromRoomInfo(invite(u"!i1:hs"_s, u"Mời A"_s)),
                   SlidingRoomListItem::fromRoomInfo(unread),
                   SlidingRoomListItem::placeholder(u"!p:hs"_s, u"Phòng chờ"_s, 1),
                   SlidingRoomListItem::fromRoomInfo(invite(u"!i2:hs"_s, u"Mời B"_s)),
                   SlidingRoomListItem::fromRoomInfo(dm)});
}

TEST_P(ChatListRowsRule, KeepsAndOrdersTheRows)
{
    EXPECT_EQ(chatListRows(mixedRows(), GetParam().query, GetParam().filter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChatListRowsRule, ::testing::Values(
    RowsCase{"all with invites puts them first under the header", u""_s, QuickRoomFilter::all,
             {.rows = {0, 3, 1, 2, 4}, .inviteHeader = true, .inviteCount = 2}},
    RowsCase{"filter invites hides the header", u""_s, QuickRoomFilter::invites,
             {.rows = {0, 3}, .inviteHeader = false, .inviteCount = 2}},
    RowsCase{"a query hides the header and keeps the order", u"m"_s, QuickRoomFilter::all,
             {.rows = {0, 1, 3, 4}, .inviteHeader = false, .inviteCount = 2}},
    RowsCase{"placeholders only under all", u""_s, QuickRoomFilter::unread,
             {.rows = {0, 3, 1}, .inviteHeader = true, .inviteCount = 2}},
    RowsCase{"accent folded search on the title", u"le van"_s, QuickRoomFilter::all, {.rows = {4}}},
    RowsCase{"search on the preview when the title misses", u"tin của nhóm"_s, QuickRoomFilter::all,
             {.rows = {1}}},
    RowsCase{"a placeholder matches on its name", u"chờ"_s, QuickRoomFilter::all, {.rows = {2}}},
    RowsCase{"direct filter", u""_s, QuickRoomFilter::direct, {.rows = {4}}},
    RowsCase{"nothing pinned", u""_s, QuickRoomFilter::pinned, {.filteredEmpty = true}},
    RowsCase{"no match", u"zzz"_s, QuickRoomFilter::all, {.filteredEmpty = true}}),
    test::CaseName());

TEST(ChatListRowsRule, NoRowsAtAllIsTheEmptyViewAndSpacesAreNoQuery)
{
    EXPECT_EQ(chatListRows({}, u""_s, QuickRoomFilter::unread), ChatListRows{.empty = true});
    EXPECT_EQ(chatListQuery(u"   "_s), u""_s);
    EXPECT_EQ(chatListQuery(u"  Lan "_s), u"lan"_s);
}

// -- the screen --

// The fast list's controller as the test scripts it: its rows, whether more windows exist, and the
// next-page requests it received.
class ScriptedSlidingController final : public SlidingRoomListController
{
public:
    const SlidingRoomListState& state() const override { return current; }
    bool hasMore() const override { return more; }
    void loadInitial() override {}
    void loadNextPage() override
    {
        ++nextPages;
        current.loading = true;
        emit changed();
    }
    std::vector<SlidingRoomListItem> mergeSdkRooms(const RoomInfoList& sorted,
        const std::function<bool(const QString&)>&, bool) const override
    {
        std::vector<SlidingRoomListItem> rows;
        for (const auto& placeholder : placeholders)
            rows.push_back(placeholder);
        for (const RoomInfo& info : sorted)
            rows.push_back(SlidingRoomListItem::fromRoomInfo(info));
        return rows;
    }
    void finishLoading()
    {
        current.loading = false;
        emit changed();
    }

    SlidingRoomListState current{.rows = {}, .serverCount = 0, .loading = false, .failed = false};
    std::vector<SlidingRoomListItem> placeholders;
    bool more = false;
    int nextPages = 0;
};

// The room actions the screen asked for, answered at once.
class RecordingRoomListServices final : public RoomListServices
{
public:
    void markAsReadInBackground(const QString& roomId) override { markedInBackground.append(roomId); }
    QCoro::Task<void> markAsRead(QString roomId) override
    {
        marked.append(roomId);
        co_return;
    }
    QCoro::Task<int> markAllRoomsAsRead() override
    {
        ++markAllCalls;
        co_return markAllAnswer;
    }
    QCoro::Task<void> markRoomUnread(QString) override { co_return; }
    QCoro::Task<void> toggleFavorite(QString) override { co_return; }
    QCoro::Task<void> movePinnedRoomToTop(QString) override { co_return; }
    QCoro::Task<bool> setMuted(QString, bool) override { co_return true; }
    QCoro::Task<bool> leaveRoom(QString) override { co_return true; }
    void startSyncManually() override { ++syncStarts; }

    QStringList markedInBackground;
    QStringList marked;
    int markAllCalls = 0;
    int markAllAnswer = 0;
    int syncStarts = 0;
};

std::unique_ptr<platform::router::Router> roomListRouter()
{
    platform::router::RouterConfig config;
    for (const QString& path : {u"/"_s, u"/chats/:chatId"_s, u"/ai"_s, u"/profile"_s, u"/profile/qr-code"_s,
                                u"/tasks"_s, u"/contacts"_s, u"/create-group"_s, u"/add-friend"_s,
                                u"/ai/birthdays"_s, u"/matrix-login"_s})
        config.routes.push_back({.path = path, .builder = [](const auto&) { return nullptr; }});
    config.initialLocation = u"/"_s;
    return std::make_unique<platform::router::Router>(config);
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class ChatListScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.rooms = &rooms;
        session.makeSlidingController = [this](SlidingSyncFetch) {
            auto made = std::make_unique<ScriptedSlidingController>();
            made->placeholders = placeholders;
            made->more = more;
            controller = made.get();
            return made;
        };
        session.assign(MatrixServiceState::syncing);
        env.container->overrideWith(matrixServiceProvider,
                                    [this](platform::state::Ref&) -> MatrixSessionAccess* { return &session; });
        router = roomListRouter();
    }

    void TearDown() override
    {
        screen.reset();
        router.reset();
    }

    ChatListScreen& open(std::vector<RoomInfo> list, QSize size = {400, 760},
                         std::function<QWidget*(QWidget*)> birthdayBanner = {})
    {
        rooms.rooms = std::move(list);
        screen = std::make_unique<ChatListScreen>(ChatListScreen::Dependencies{
            .providers = *env.container, .router = router.get(), .services = services,
            .birthdayBanner = std::move(birthdayBanner)});
        screen->resize(size);
        screen->show();
        settle();
        return *screen;
    }

    QStringList keys() const
    {
        QStringList shown;
        for (int row = 0; row < screen->model()->rowCount(); ++row)
            shown.append(screen->model()->keyAt(row));
        return shown;
    }

    template <class T>
    T* child(const QString& key) const
    {
        return screen->findChild<T*>(key);
    }

    QStringList stack() const
    {
        QStringList locations;
        for (const auto& page : router->pages())
            locations.append(page.location);
        return locations;
    }

    WorkspaceEnvironment env;
    test::ScriptedSession session;
    test::TestRoomService rooms;
    ScriptedSlidingController* controller = nullptr;
    std::vector<SlidingRoomListItem> placeholders;
    bool more = false;
    std::shared_ptr<RecordingRoomListServices> services = std::make_shared<RecordingRoomListServices>();
    std::unique_ptr<platform::router::Router> router;
    std::unique_ptr<ChatListScreen> screen;
};

struct FilteredEmptyCase
{
    std::string what;
    QuickRoomFilter filter;
    QString text;
};

class FilteredEmpty : public ChatListScreenTest, public ::testing::WithParamInterface<FilteredEmptyCase>
{
};

TEST_P(FilteredEmpty, SaysWhatIsMissingAndOffersEveryRoom)
{
    // One read group: every filter but all and groups leaves nothing.
    open({room(u"!g:hs"_s, u"Nhóm"_s)});
    screen->setCurrentFilter(GetParam().filter);
    auto* text = child<QLabel>(u"chat_list_filtered_empty"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), GetParam().text);
    auto* showAll = child<QPushButton>(u"chat_list_show_all_button"_s);
    ASSERT_TRUE(showAll && showAll->isVisible());
    showAll->click();
    EXPECT_EQ(screen->currentFilter(), QuickRoomFilter::all);
    EXPECT_EQ(keys(), QStringList{u"room:!g:hs"_s});
}

INSTANTIATE_TEST_SUITE_P(Filters, FilteredEmpty, ::testing::Values(
    FilteredEmptyCase{"unread", QuickRoomFilter::unread, u"Bạn đã đọc hết tin nhắn"_s},
    FilteredEmptyCase{"direct", QuickRoomFilter::direct, u"Chưa có cuộc trò chuyện cá nhân nào"_s},
    FilteredEmptyCase{"pinned", QuickRoomFilter::pinned, u"Chưa ghim cuộc trò chuyện nào"_s},
    FilteredEmptyCase{"invites", QuickRoomFilter::invites, u"Không có lời mời nào"_s}),
    test::CaseName());

TEST_F(ChatListScreenTest, TheBirthdayBannerHandedInStandsBetweenTheSortBannerAndTheList)
{
    QWidget* made = nullptr;
    open({}, {400, 760}, [&made](QWidget* parent) {
        made = new QLabel(u"🎂"_s, parent);
        return made;
    });
    ASSERT_NE(made, nullptr);
    auto* column = qobject_cast<QBoxLayout*>(screen->layout());
    ASSERT_NE(column, nullptr);
    const int at = column->indexOf(made);
    ASSERT_GE(at, 2);
    EXPECT_EQ(column->count(), at + 2) << "the list follows the banner";
    // Without one nothing takes its place.
    open({});
    EXPECT_EQ(qobject_cast<QBoxLayout*>(screen->layout())->count(), at + 1);
}

TEST_F(ChatListScreenTest, AQueryWithoutMatchesOffersNoButtonAndOneCharacterSearchesNoMessages)
{
    open({room(u"!g:hs"_s, u"Nhóm"_s), room(u"!q:hs"_s, u"Quỳnh"_s)});
    screen->searchField()->setText(u"q"_s);
    EXPECT_EQ(keys(), QStringList{u"room:!q:hs"_s});
    EXPECT_EQ(screen->messageResults(), nullptr);
    EXPECT_FALSE(child<QLabel>(u"chat_list_rooms_heading"_s)->isVisible());

    screen->searchField()->setText(u"zz"_s);
    EXPECT_EQ(child<QLabel>(u"chat_list_filtered_empty"_s)->text(), u"Không tìm thấy kết quả"_s);
    EXPECT_FALSE(child<QPushButton>(u"chat_list_show_all_button"_s)->isVisible());

    // Spaces only are no query: every row again.
    screen->searchField()->setText(u"   "_s);
    EXPECT_EQ(screen->query(), u""_s);
    EXPECT_EQ(keys().size(), 2);
}

TEST_F(ChatListScreenTest, InviteHeaderAboveTheInvitesAndPlaceholdersOnlyUnderAll)
{
    placeholders = {SlidingRoomListItem::placeholder(u"!wait:hs"_s, u"Đang chờ"_s, 2)};
    open({room(u"!a:hs"_s, u"An"_s), invite(u"!i1:hs"_s, u"Mời 1"_s), invite(u"!i2:hs"_s, u"Mời 2"_s),
          invite(u"!i3:hs"_s, u"Mời 3"_s)});
    // The test room service sorts by id, descending.
    EXPECT_EQ(keys(), (QStringList{u"invite-header"_s, u"room:!i3:hs"_s, u"room:!i2:hs"_s, u"room:!i1:hs"_s,
                                   u"room:!wait:hs"_s, u"room:!a:hs"_s}));
    EXPECT_EQ(screen->model()->inviteCount(), 3);

    screen->setCurrentFilter(QuickRoomFilter::invites);
    EXPECT_EQ(keys(), (QStringList{u"room:!i3:hs"_s, u"room:!i2:hs"_s, u"room:!i1:hs"_s}));
    screen->setCurrentFilter(QuickRoomFilter::unread);
    EXPECT_FALSE(keys().contains(u"room:!wait:hs"_s));
    EXPECT_TRUE(keys().contains(u"invite-header"_s));
}

TEST_F(ChatListScreenTest, NextPageOnceFromEightyPercentAndAgainOnlyAfterTheLoad)
{
    more = true;
    std::vector<RoomInfo> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(room(u"!r%1:hs"_s.arg(i, 3, 10, QChar(u'0')), u"Phòng %1"_s.arg(i)));
    open(many);
    ASSERT_NE(controller, nullptr);
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(int(bar->maximum() * 0.79));
    EXPECT_EQ(controller->nextPages, 0);
    bar->setValue(int(std::ceil(bar->maximum() * 0.8)));
    EXPECT_EQ(controller->nextPages, 1);
    bar->setValue(bar->maximum());
    EXPECT_EQ(controller->nextPages, 1);
    controller->finishLoading();
    bar->setValue(bar->maximum() - 1);
    EXPECT_EQ(controller->nextPages, 2);
}

TEST_F(ChatListScreenTest, TapsMarkJoinedRoomsReadAndOpenTheRoomOrThePendingShell)
{
    placeholders = {SlidingRoomListItem::placeholder(u"!wait:hs"_s, u"Đang chờ"_s, 0)};
    open({room(u"!a:hs"_s, u"An"_s), invite(u"!i:hs"_s, u"Mời"_s)});
    RoomListView* view = screen->listView();
    const auto tap = [&](const QString& key) {
        const int row = screen->model()->rowOfKey(key);
        ASSERT_GE(row, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(screen->model()->index(row)).center());
        settle();
    };
    tap(u"room:!a:hs"_s);
    EXPECT_EQ(services->markedInBackground, QStringList{u"!a:hs"_s});
    EXPECT_EQ(router->location(), u"/chats/!a:hs"_s);
    tap(u"room:!i:hs"_s);
    EXPECT_EQ(services->markedInBackground, QStringList{u"!a:hs"_s});
    EXPECT_EQ(router->location(), u"/chats/!i:hs"_s);
    tap(u"room:!wait:hs"_s);
    EXPECT_EQ(router->location(), u"/chats/!wait:hs"_s);
    EXPECT_EQ(router->pages().last().extra.value<RoomOpenMode>(), RoomOpenMode::pending);
}

TEST_F(ChatListScreenTest, MarkAllReadTellsHowManyRooms)
{
    open({room(u"!a:hs"_s, u"An"_s)});
    services->markAllAnswer = 0;
    screen->markAllAsRead();
    settle();
    ASSERT_NE(SnackBarOverlay::current(screen->window()), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen->window())->text(), u"Tất cả cuộc trò chuyện đã được đánh dấu đã đọc"_s);
    services->markAllAnswer = 2;
    screen->markAllAsRead();
    settle();
    EXPECT_EQ(SnackBarOverlay::current(screen->window())->text(), u"✓ Đã đánh dấu 2 cuộc trò chuyện là đã đọc"_s);
    EXPECT_EQ(services->markAllCalls, 2);
}

TEST_F(ChatListScreenTest, HeaderControlsFollowTheWidthAndTheSearchFocus)
{
    open({room(u"!a:hs"_s, u"An"_s)}, {400, 760});
    EXPECT_FALSE(child<QAbstractButton>(u"chat_compact_tasks_button"_s)->isVisible());
    screen->resize(430, 760);
    settle();
    EXPECT_EQ(screen->width(), 430);
    EXPECT_TRUE(child<QAbstractButton>(u"chat_compact_tasks_button"_s)->isVisible());
    child<QAbstractButton>(u"chat_compact_ai_button"_s)->click();
    settle();
    EXPECT_EQ(router->location(), u"/ai"_s);

    EXPECT_FALSE(screen->searchExpanded());
    QTest::mouseClick(screen->searchField(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->searchExpanded());
    EXPECT_TRUE(child<QAbstractButton>(u"chat_compact_search_close_button"_s)->isVisible());
    screen->searchField()->setText(u"an"_s);
    child<QAbstractButton>(u"chat_compact_search_close_button"_s)->click();
    EXPECT_FALSE(screen->searchExpanded());
    EXPECT_EQ(screen->query(), u""_s);
}

TEST_F(ChatListScreenTest, StatesShowSignInConnectingErrorAndEmpty)
{
    open({});
    EXPECT_TRUE(child<QWidget>(u"chat_list_empty"_s)->isVisible());
    session.assign(MatrixServiceState::loggedOut);
    settle();
    auto* signIn = child<QPushButton>(u"chat_list_login_button"_s);
    ASSERT_TRUE(signIn && signIn->isVisible());
    signIn->click();
    EXPECT_EQ(router->location(), u"/matrix-login"_s);
    session.assign(MatrixServiceState::initializing);
    settle();
    EXPECT_TRUE(child<QLabel>(u"chat_list_connecting"_s)->isVisible());
    session.assign(MatrixServiceState::error);
    settle();
    // The scripted session has no client: no address to name.
    EXPECT_EQ(child<QLabel>(u"chat_list_sync_error_text"_s)->text(),
              u"Không thể đồng bộ với server. Vui lòng kiểm tra lại kết nối mạng."_s);
    child<QPushButton>(u"chat_list_retry_button"_s)->click();
    EXPECT_EQ(services->syncStarts, 1);
}

TEST_F(ChatListScreenTest, TheHeaderMenuChoosesTheFilterAndMarksAllRead)
{
    RoomInfo unread = room(u"!u:hs"_s, u"Chưa đọc"_s);
    unread.unreadCount = 1;
    unread.isUnread = true;
    open({unread, room(u"!a:hs"_s, u"An"_s)});
    QuickRoomFilterMenu* menu = screen->filterMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->hasBadge());
    QuickRoomFilterMenuPopup* popup = menu->openMenu();
    ASSERT_NE(popup, nullptr);
    settle();
    for (const auto& [mode, name] : {std::pair{ThemeMode::dark, u"chat-list-filter-menu-dark"_s},
                                     std::pair{ThemeMode::light, u"chat-list-filter-menu-light"_s}}) {
        env.setThemeMode(mode);
        settle();
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(*popup, name));
    }
    QTest::mouseClick(popup->filterEntry(QuickRoomFilter::unread), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->currentFilter(), QuickRoomFilter::unread);
    EXPECT_EQ(keys(), QStringList{u"room:!u:hs"_s});
    EXPECT_TRUE(menu->hasBadge());

    popup = menu->openMenu();
    ASSERT_NE(popup, nullptr);
    settle();
    QTest::mouseClick(popup->markAllEntry(), Qt::LeftButton);
    settle();
    EXPECT_EQ(services->markAllCalls, 1);
}

TEST_F(ChatListScreenTest, ScreenshotsOfTheListInBothThemes)
{
    placeholders = {SlidingRoomListItem::placeholder(u"!wait:hs"_s, u"Phòng kỹ thuật"_s, 4)};
    RoomInfo pinned = room(u"!p:hs"_s, u"Dự án Zentrivo"_s);
    pinned.isFavourite = true;
    pinned.unreadCount = 12;
    pinned.isUnread = true;
    pinned.ownPowerLevel = 100;
    RoomInfo muted = room(u"!m:hs"_s, u"Trần Minh"_s);
    muted.isDirect = true;
    muted.isMuted = true;
    muted.isUnread = true;
    open({pinned, muted, invite(u"!z:hs"_s, u"Nhóm Marketing"_s), room(u"!a:hs"_s, u"Hỗ trợ"_s)}, {400, 760});
    for (const auto& [mode, name] : {std::pair{ThemeMode::dark, u"chat-list-narrow-dark"_s},
                                     std::pair{ThemeMode::light, u"chat-list-narrow-light"_s}}) {
        env.setThemeMode(mode);
        settle();
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(*screen, name));
    }
}

} // namespace
} // namespace zv
