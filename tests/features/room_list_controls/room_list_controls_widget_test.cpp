// The room-list controls as a user meets them on the offscreen platform: the chip bar and the header menu of
// the quick filters, and the sort panel in its bottom sheet and popover, the sort button and the banner, over
// the real holder of the order and the real preferences store.
#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "features/room_list_controls/chat_room_sort_button.h"
#include "features/room_list_controls/chat_room_sort_menu.h"
#include "features/room_list_controls/chat_room_sort_panel.h"
#include "features/room_list_controls/quick_room_filter_bar.h"
#include "features/room_list_controls/quick_room_filter_menu.h"
#include "shared/widgets/glyph_button.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/case_names.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using F = QuickRoomFilter;
using M = ChatRoomSortMode;
using test::WorkspaceEnvironment;

const QString kUser = u"@widget:example.org"_s;

class RoomListControlsTest : public ::testing::Test
{
protected:
    RoomListControlsTest()
    {
        // The real holder of one signed-in user, without a room service behind it.
        env.container->overrideWith(chatRoomSortOptionsProvider,
            [](platform::state::Ref&) { return std::make_unique<ChatRoomSortOptionsNotifier>(kUser, nullptr); });
    }

    ChatRoomSortOptionsNotifier& holder() { return env.container->read(chatRoomSortOptionsProvider); }
    QString stored() const
    {
        return QString::fromStdString(env.preferences().getRawString(chatRoomSortPreferencesKey(kUser)));
    }

    // A window of the given size holding `content` at the top.
    QWidget* window(int width, int height)
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(width, height);
        window_->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(window_.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        return window_.get();
    }
    void show()
    {
        static_cast<QVBoxLayout*>(window_->layout())->addStretch(1);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    WorkspaceEnvironment env;
    std::unique_ptr<QWidget> window_;
};

// --- the chip bar ---

TEST_F(RoomListControlsTest, BarOffersItsChipsWithCountsAndHandsATapToItsOwner)
{
    std::vector<F> chosen;
    QWidget* page = window(900, 200);
    auto* bar = new QuickRoomFilterBar(*env.container, F::all, {12, 0}, [&](F filter) { chosen.push_back(filter); }, page);
    page->layout()->addWidget(bar);
    show();

    EXPECT_EQ(bar->objectName(), u"quick_room_filter_bar"_s);
    EXPECT_EQ(bar->height(), 40);
    QStringList offered;
    for (QuickRoomFilterChip* chip : bar->offeredChips()) {
        EXPECT_TRUE(chip->isVisible()) << chip->objectName().toStdString();
        offered << chip->objectName();
    }
    EXPECT_EQ(offered, (QStringList{u"quick_room_filter_all"_s, u"quick_room_filter_unread"_s,
                           u"quick_room_filter_direct"_s, u"quick_room_filter_groups"_s, u"quick_room_filter_pinned"_s}));
    EXPECT_FALSE(bar->chip(F::invites)->isVisible());
    EXPECT_EQ(bar->chip(F::unread)->text(), u"Chưa đọc (12)"_s);
    EXPECT_EQ(bar->chip(F::all)->text(), u"Tất cả"_s);
    EXPECT_TRUE(bar->chip(F::all)->isSelected());

    QTest::mouseClick(bar->chip(F::groups), Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<F>{F::groups});
    EXPECT_TRUE(bar->chip(F::all)->isSelected()) << "the owner decides what is selected";
    bar->setFilter(F::groups);
    EXPECT_TRUE(bar->chip(F::groups)->isSelected());
    EXPECT_FALSE(bar->chip(F::all)->isSelected());

    // An invitation arrives: its chip shows, amber; 100 unread rooms read "99+".
    bar->setCounts({100, 2});
    EXPECT_TRUE(bar->chip(F::invites)->isVisible());
    EXPECT_TRUE(bar->chip(F::invites)->isHighlighted());
    EXPECT_EQ(bar->chip(F::invites)->text(), u"Lời mời (2)"_s);
    EXPECT_EQ(bar->chip(F::unread)->text(), u"Chưa đọc (99+)"_s);

    // With invites chosen and the last one accepted elsewhere, the chip stays, without a count and amber.
    bar->setFilter(F::invites);
    bar->setCounts({0, 0});
    EXPECT_TRUE(bar->chip(F::invites)->isVisible());
    EXPECT_EQ(bar->chip(F::invites)->text(), u"Lời mời"_s);
    EXPECT_FALSE(bar->chip(F::invites)->isHighlighted());

    // Labels follow the language.
    env.container->read(localeProvider).setLocale(u"en"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->chip(F::unread)->text(), u"Unread"_s);
    EXPECT_EQ(bar->chip(F::pinned)->text(), u"Pinned"_s);
}

QWheelEvent wheel(QWidget* target, QPoint pixelDelta, QPoint angleDelta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    return QWheelEvent(at, target->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
}

// A row wider than the bar ends in a fade where it scrolls on, so the chip cut there is not read as a word cut
// in half; the end it cannot scroll past stays sharp.
TEST_F(RoomListControlsTest, TheBarFadesOutAtAnEndItScrollsOnPast)
{
    QWidget* page = window(240, 120);
    auto* bar = new QuickRoomFilterBar(*env.container, F::all, {3, 1}, {}, page);
    page->layout()->addWidget(bar);
    show();
    ASSERT_GT(bar->maximumScrollOffset(), 100);
    // How far a column of the bar stands from the background above the chips at its most different point.
    const auto contrastAt = [&](int x) {
        const QImage picture = page->grab(QRect(bar->pos(), bar->size())).toImage();
        const QColor background = picture.pixelColor(x, 0);
        int most = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            most = std::max(most, std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                                      + std::abs(c.blue() - background.blue()));
        }
        return most;
    };
    // At the start: the first chip's left edge drawn whole, the last column blended into the page.
    EXPECT_GT(contrastAt(14), 60);
    EXPECT_LT(contrastAt(bar->width() - 1), 12);
    // Scrolled to the end: the left end fades, the right one does not cut a chip.
    auto far = wheel(bar->chip(F::direct), {0, -5000}, {0, -5000});
    QApplication::sendEvent(bar->chip(F::direct), &far);
    ASSERT_EQ(bar->scrollOffset(), bar->maximumScrollOffset());
    EXPECT_LT(contrastAt(0), 12);
}

TEST_F(RoomListControlsTest, AWheelOrADragScrollsTheBarSidewaysAndStopsAtItsEnds)
{
    std::vector<F> taps;
    QWidget* page = window(240, 120); // narrower than the chips: the row scrolls
    auto* bar = new QuickRoomFilterBar(*env.container, F::all, {3, 1}, [&](F filter) { taps.push_back(filter); }, page);
    page->layout()->addWidget(bar);
    show();
    ASSERT_GT(bar->maximumScrollOffset(), 100);
    QWidget* chip = bar->chip(F::direct);

    // A vertical wheel moves the row by its vertical delta (downwards scrolls towards the end).
    auto down = wheel(chip, {0, -30}, {0, -120});
    QApplication::sendEvent(chip, &down);
    EXPECT_EQ(bar->scrollOffset(), 30);
    // A sideways trackpad swipe by its horizontal delta, even with some vertical movement.
    auto sideways = wheel(bar->scrollArea()->viewport(), {-45, 8}, {-90, 16});
    QApplication::sendEvent(bar->scrollArea()->viewport(), &sideways);
    EXPECT_EQ(bar->scrollOffset(), 75);
    // A mouse wheel without pixel deltas: a notch is three lines.
    auto notch = wheel(chip, {}, {0, -120});
    QApplication::sendEvent(chip, &notch);
    EXPECT_EQ(bar->scrollOffset(), 75 + QApplication::wheelScrollLines() * 20);
    // Past either end it stops at the end.
    auto far = wheel(chip, {0, -5000}, {0, -5000});
    QApplication::sendEvent(chip, &far);
    EXPECT_EQ(bar->scrollOffset(), bar->maximumScrollOffset());
    auto back = wheel(chip, {0, 9000}, {0, 9000});
    QApplication::sendEvent(chip, &back);
    EXPECT_EQ(bar->scrollOffset(), 0);
    EXPECT_EQ(bar->scrollArea()->verticalScrollBar()->value(), 0);

    // A mouse drag that starts on a chip moves the row and taps nothing; a plain click taps.
    const QPoint start = chip->rect().center();
    const QPoint origin = chip->mapToGlobal(QPoint(0, 0)); // where the chip was when the press began
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(origin + at), button, held, Qt::NoModifier);
        QApplication::sendEvent(chip, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start - QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, start - QPoint(80, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start - QPoint(80, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bar->scrollOffset(), 80);
    EXPECT_TRUE(taps.empty());
    QTest::mouseClick(bar->chip(F::groups), Qt::LeftButton);
    EXPECT_EQ(taps, std::vector<F>{F::groups});
}

// --- the header menu ---

struct BadgeCase
{
    const char* what;
    F filter;
    std::optional<ChatRoomSortOptions> options;
    bool badge;
};

class FilterMenuBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(FilterMenuBadge, ShowsADotForAFilterOrAnOrderThatIsNotTheUsualOne)
{
    QuickRoomFilterMenu menu(GetParam().filter, {}, GetParam().options, {});
    EXPECT_EQ(menu.hasBadge(), GetParam().badge);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterMenuBadge, ::testing::Values(
    BadgeCase{"DefaultOrderAndAll", F::all, ChatRoomSortOptions{}, false},
    BadgeCase{"NoOptionsCountAsDefault", F::all, std::nullopt, false},
    BadgeCase{"GroupsChosen", F::groups, ChatRoomSortOptions{}, true},
    BadgeCase{"PinnedOrderNotKept", F::all, ChatRoomSortOptions{M::latestActivity, false, false}, true},
    BadgeCase{"MutedDown", F::all, ChatRoomSortOptions{M::latestActivity, true, true}, true},
    BadgeCase{"AnotherMode", F::all, ChatRoomSortOptions{M::alphabetical}, true}),
    test::CaseName());

TEST_F(RoomListControlsTest, MenuListsTheOfferedFiltersTheOrderAndMarkAllRead)
{
    std::vector<F> chosen;
    int markAll = 0;
    int openSort = 0;
    QWidget* page = window(420, 600);
    auto* header = new QWidget(page);
    auto* row = new QHBoxLayout(header);
    row->addStretch(1);
    auto* menu = new QuickRoomFilterMenu(F::unread, {100, 2}, ChatRoomSortOptions{M::directFirst, true, true},
        {[&](F filter) { chosen.push_back(filter); }, [&] { ++markAll; }, [&] { ++openSort; }}, header);
    row->addWidget(menu);
    page->layout()->addWidget(header);
    show();
    EXPECT_EQ(menu->toolTip(), u"Lọc & sắp xếp cuộc trò chuyện"_s);
    EXPECT_TRUE(menu->hasBadge());

    QTest::mouseClick(menu, Qt::LeftButton);
    QuickRoomFilterMenuPopup* popup = menu->popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QStringList titles;
    for (QuickRoomFilterMenuEntry* entry : popup->filterEntries()) {
        titles << entry->text();
        EXPECT_EQ(entry->height(), 48);
    }
    EXPECT_EQ(titles, (QStringList{u"Tất cả"_s, u"Chưa đọc (99+)"_s, u"Cá nhân"_s, u"Nhóm"_s, u"Đã ghim"_s,
                          u"Lời mời (2)"_s}));
    EXPECT_EQ(popup->filterEntry(F::unread)->trailing(), QuickRoomFilterMenuEntry::Trailing::check);
    EXPECT_EQ(popup->filterEntry(F::all)->trailing(), QuickRoomFilterMenuEntry::Trailing::none);
    EXPECT_EQ(popup->sortEntry()->objectName(), u"quick_room_open_sort_item"_s);
    EXPECT_EQ(popup->sortEntry()->text(), u"Sắp xếp hội thoại"_s);
    EXPECT_EQ(popup->sortEntry()->subtitle(), u"Cá nhân trước · Hạ ưu tiên tắt TB"_s);
    EXPECT_TRUE(popup->sortEntry()->isEmphasised());
    EXPECT_EQ(popup->markAllEntry()->text(), u"Đánh dấu tất cả đã đọc (99+)"_s);
    EXPECT_TRUE(popup->markAllEntry()->isEnabled());

    // Choosing closes the menu, then hands the choice over.
    QTest::mouseClick(popup->filterEntry(F::groups), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !chosen.empty(); }, 2s));
    EXPECT_EQ(chosen, std::vector<F>{F::groups});
    EXPECT_EQ(menu->popup(), nullptr);

    menu->setFilter(F::all);
    menu->setCounts({0, 0});
    menu->setSortOptions(std::nullopt);
    EXPECT_FALSE(menu->hasBadge());
    popup = menu->openMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(popup->filterEntries().size(), 5) << "no invites to offer";
    EXPECT_EQ(popup->sortEntry()->subtitle(), u"Mới nhất"_s);
    EXPECT_FALSE(popup->sortEntry()->isEmphasised());
    EXPECT_EQ(popup->markAllEntry()->text(), u"Đánh dấu tất cả đã đọc"_s);
    EXPECT_FALSE(popup->markAllEntry()->isEnabled());
    QTest::mouseClick(popup->markAllEntry(), Qt::LeftButton);
    QTest::mouseClick(popup->sortEntry(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return openSort == 1; }, 2s));
    EXPECT_EQ(markAll, 0) << "nothing unread: the entry is disabled";

    // Escape closes the menu without choosing anything.
    popup = menu->openMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::keyClick(popup->filterEntry(F::direct), Qt::Key_Escape);
    EXPECT_EQ(menu->popup(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, std::vector<F>{F::groups});

    menu->setCounts({1, 0});
    popup = menu->openMenu();
    QTest::mouseClick(popup->markAllEntry(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return markAll == 1; }, 2s));
}

// --- the sort panel, button and banner ---

TEST_F(RoomListControlsTest, ThePanelShowsAndChangesTheOrderThroughTheHolder)
{
    int closes = 0;
    QWidget* page = window(400, 800);
    auto* panel = new ChatRoomSortPanel(*env.container, [&] { ++closes; }, page);
    auto* button = new ChatRoomSortButton(*env.container, page);
    auto* banner = new ActiveChatSortBanner(*env.container, {}, page);
    page->layout()->addWidget(button);
    page->layout()->addWidget(banner);
    page->layout()->addWidget(panel);
    show();

    // The default order: no reset, no mark, no banner.
    EXPECT_EQ(panel->titleText(), u"Sắp xếp cuộc hội thoại"_s);
    EXPECT_FALSE(panel->resetButton()->isVisible());
    EXPECT_FALSE(button->isMarked());
    EXPECT_EQ(button->toolTip(), u"Sắp xếp hội thoại: Tin nhắn mới nhất"_s);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->height() * banner->isVisible(), 0);
    EXPECT_TRUE(panel->modeTile(M::latestActivity)->isSelected());
    EXPECT_EQ(panel->closeButton()->toolTip(), u"Đóng"_s);

    // Tapping the selected tile changes and stores nothing.
    QTest::mouseClick(panel->modeTile(M::latestActivity), Qt::LeftButton);
    EXPECT_TRUE(stored().isEmpty());

    // The pinned order switched off alone: reset and mark, but no banner.
    QTest::mouseClick(panel->keepPinnedTile(), Qt::LeftButton, {}, QPoint(40, panel->keepPinnedTile()->height() / 2));
    EXPECT_FALSE(holder().value().keepPinnedOrder);
    EXPECT_FALSE(panel->keepPinnedTile()->value());
    EXPECT_TRUE(panel->resetButton()->isVisible());
    EXPECT_TRUE(button->isMarked());
    EXPECT_FALSE(banner->isVisible());

    // Another mode and muted rooms down (through the switch itself): the banner names both.
    QTest::mouseClick(panel->modeTile(M::directFirst), Qt::LeftButton);
    QTest::mouseClick(panel->deprioritizeMutedTile()->switchButton(), Qt::LeftButton);
    EXPECT_EQ(holder().value(), (ChatRoomSortOptions{M::directFirst, false, true}));
    EXPECT_TRUE(panel->modeTile(M::directFirst)->isSelected());
    EXPECT_FALSE(panel->modeTile(M::latestActivity)->isSelected());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), u"Sắp xếp: Cá nhân trước · Hạ ưu tiên tắt TB"_s);
    EXPECT_EQ(button->toolTip(), u"Sắp xếp hội thoại: Cá nhân (1-1) trước, Nhóm sau"_s);
    EXPECT_EQ(stored(), uR"({"mode":"directFirst","keepPinnedOrder":false,"deprioritizeMuted":true})"_s);

    // Latest activity with muted rooms down.
    QTest::mouseClick(panel->modeTile(M::latestActivity), Qt::LeftButton);
    EXPECT_EQ(banner->text(), u"Sắp xếp: Hạ ưu tiên phòng tắt thông báo"_s);

    // "Mặc định" restores all three defaults and the banner goes.
    QTest::mouseClick(banner->resetButton(), Qt::LeftButton);
    EXPECT_EQ(holder().value(), ChatRoomSortOptions::defaults());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(button->isMarked());
    EXPECT_FALSE(panel->resetButton()->isVisible());
    EXPECT_EQ(stored(), uR"({"mode":"latestActivity","keepPinnedOrder":true,"deprioritizeMuted":false})"_s);

    // "Đặt lại" does the same from the panel.
    holder().setMode(M::alphabetical);
    QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
    EXPECT_EQ(holder().value(), ChatRoomSortOptions::defaults());
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(RoomListControlsTest, AnOpenSheetFollowsTheNextUsersHolder)
{
    // Two users' holders as the provider makes them on an account switch.
    QString user = u"@an:example.org"_s;
    platform::state::ProviderContainer providers;
    providers.overrideWith(chatRoomSortOptionsProvider,
        [&](platform::state::Ref&) { return std::make_unique<ChatRoomSortOptionsNotifier>(user, nullptr); });
    ChatRoomSortOptionsNotifier(u"@binh:example.org"_s, nullptr).setMode(M::alphabetical);

    QWidget* page = window(420, 760);
    show();
    auto* sheet = ChatRoomSortMenu::showBottomSheet(providers, page);
    EXPECT_TRUE(sheet->panel()->modeTile(M::latestActivity)->isSelected());

    user = u"@binh:example.org"_s;
    providers.invalidate(chatRoomSortOptionsProvider);
    EXPECT_TRUE(sheet->panel()->modeTile(M::alphabetical)->isSelected());
    EXPECT_TRUE(sheet->panel()->resetButton()->isVisible());
    // Changes now go to the second user's choice; the first user's stays untouched.
    QTest::mouseClick(sheet->panel()->modeTile(M::directFirst), Qt::LeftButton);
    EXPECT_EQ(ChatRoomSortOptionsNotifier(u"@binh:example.org"_s, nullptr).value().mode, M::directFirst);
    EXPECT_EQ(ChatRoomSortOptionsNotifier(u"@an:example.org"_s, nullptr).value(), ChatRoomSortOptions::defaults());
    window_.reset(); // before the container it reads
}

struct PlacementCase
{
    const char* what;
    QSizeF overlay;
    std::optional<QRectF> anchor;
    ChatRoomSortMenu::PopoverPlacement expected;
};

class PopoverPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PopoverPlacementTable, PlacesTheCardUnderItsAnchorInsideTheOverlay)
{
    EXPECT_EQ(ChatRoomSortMenu::popoverPlacement(GetParam().overlay, GetParam().anchor), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PopoverPlacementTable, ::testing::Values(
    // Left: min(right - 348 + 44, width - 360), at least 12; top: min(bottom + 6, max(12, height - 520)).
    PlacementCase{"UnderAButtonInTheMiddle", {1280, 820}, QRectF(400, 20, 34, 34), {130, 60, 348, 744}},
    PlacementCase{"NearTheRightEdgeOf1000", {1000, 820}, QRectF(960, 20, 34, 34), {640, 60, 348, 744}},
    PlacementCase{"NearTheLeftEdge", {1000, 820}, QRectF(10, 20, 34, 34), {12, 60, 348, 744}},
    PlacementCase{"LowAnchorIn700High", {1000, 700}, QRectF(400, 500, 34, 34), {130, 180, 348, 504}},
    PlacementCase{"ShortOverlayKeepsAMinimumHeight", {1000, 400}, QRectF(400, 300, 34, 34), {130, 12, 348, 372}},
    PlacementCase{"TinyOverlay", {300, 300}, QRectF(100, 100, 34, 34), {12, 12, 348, 320}},
    PlacementCase{"NoAnchorBox", {1280, 820}, std::nullopt, {12, 130, 348, 674}}),
    test::CaseName());

TEST_F(RoomListControlsTest, TheButtonOpensThePopoverUnderItselfAndTheBannerTheSheet)
{
    QWidget* page = window(1000, 700);
    auto* header = new QWidget(page);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 8, 0);
    row->addStretch(1);
    auto* button = new ChatRoomSortButton(*env.container, header);
    row->addWidget(button);
    page->layout()->addWidget(header);
    auto* banner = new ActiveChatSortBanner(*env.container, {}, page);
    page->layout()->addWidget(banner);
    show();

    QTest::mouseClick(button, Qt::LeftButton);
    ChatRoomSortMenu* popover = button->popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->form(), ChatRoomSortMenu::Form::popover);
    EXPECT_EQ(popover->accessibleName(), u"Đóng tùy chọn sắp xếp"_s);
    ASSERT_TRUE(test::waitUntil([&] { return popover->isOpened(); }, 2s));
    const QRect anchor(button->mapTo(page, QPoint(0, 0)), button->size());
    const auto placement = ChatRoomSortMenu::popoverPlacement(page->size(), QRectF(anchor));
    const QRect card = popover->visibleCardRect();
    EXPECT_EQ(card.left(), placement.left);
    EXPECT_EQ(card.top(), placement.top);
    EXPECT_EQ(card.width(), 348);
    EXPECT_LE(card.left(), 640);
    EXPECT_LE(card.top(), 180);
    EXPECT_LE(card.height(), placement.maxHeight);

    // The lists behind follow while it stays open; a tap on the backdrop closes it.
    QTest::mouseClick(popover->panel()->modeTile(M::unreadFirst), Qt::LeftButton);
    EXPECT_EQ(holder().value().mode, M::unreadFirst);
    EXPECT_TRUE(banner->isVisible());
    bool popoverClosed = false;
    QObject::connect(popover, &ChatRoomSortMenu::closed, [&] { popoverClosed = true; });
    QTest::mouseClick(popover, Qt::LeftButton, {}, card.center());
    EXPECT_FALSE(popoverClosed) << "a tap on the card keeps it";
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(20, 650));
    EXPECT_TRUE(popoverClosed);

    // The banner without a callback opens the sheet; Escape closes it.
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(60, banner->height() / 2));
    ChatRoomSortMenu* sheet = nullptr;
    for (ChatRoomSortMenu* menu : page->findChildren<ChatRoomSortMenu*>()) {
        if (menu->isVisible())
            sheet = menu;
    }
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form(), ChatRoomSortMenu::Form::bottomSheet);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->isOpened(); }, 2s));
    EXPECT_EQ(sheet->card()->geometry().bottom(), page->height() - 1);
    // Tab walks the panel's controls and does not leave the sheet.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(sheet->card()->isAncestorOf(focused)) << focused->objectName().toStdString();
    }
    bool closed = false;
    QObject::connect(sheet, &ChatRoomSortMenu::closed, [&] { closed = true; });
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(closed);

    // Dragged down a little the sheet settles back; dragged further it goes.
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(60, banner->height() / 2));
    ChatRoomSortMenu* dragged = nullptr;
    for (ChatRoomSortMenu* menu : page->findChildren<ChatRoomSortMenu*>()) {
        if (menu->isVisible())
            dragged = menu;
    }
    ASSERT_NE(dragged, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dragged->isOpened(); }, 2s));
    QWidget* sheetCard = dragged->card();
    const QRect settled = sheetCard->geometry();
    const QPoint origin = sheetCard->mapToGlobal(QPoint(0, 0));
    const auto drag = [&](int distance) {
        const QPoint from(sheetCard->width() / 2, 10);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(origin + at), button, held, Qt::NoModifier);
            QApplication::sendEvent(sheetCard, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(0, distance), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(0, distance), Qt::LeftButton, Qt::NoButton);
    };
    bool draggedAway = false;
    QObject::connect(dragged, &ChatRoomSortMenu::closed, [&] { draggedAway = true; });
    drag(settled.height() / 8);
    EXPECT_FALSE(draggedAway);
    EXPECT_EQ(sheetCard->geometry(), settled);
    drag(settled.height() / 2);
    EXPECT_TRUE(draggedAway);

    // With a callback the banner runs it instead.
    int taps = 0;
    auto* tapped = new ActiveChatSortBanner(*env.container, [&] { ++taps; }, page);
    page->layout()->addWidget(tapped);
    QCoreApplication::processEvents();
    QTest::mouseClick(tapped, Qt::LeftButton, {}, QPoint(60, tapped->height() / 2));
    EXPECT_EQ(taps, 1);
}

// --- how they look ---

class RoomListControlsLook : public RoomListControlsTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(RoomListControlsLook, Screenshots)
{
    env.setThemeMode(GetParam());
    const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    holder().update({M::unreadFirst, true, true});

    QWidget* page = window(420, 760);
    page->setPalette(QApplication::palette());
    auto* header = new QWidget(page);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 8, 0);
    row->addStretch(1);
    auto* button = new ChatRoomSortButton(*env.container, header);
    row->addWidget(button);
    auto* menu = new QuickRoomFilterMenu(F::unread, {12, 2}, holder().value(), {}, header);
    row->addWidget(menu);
    page->layout()->addWidget(header);
    page->layout()->addWidget(new ActiveChatSortBanner(*env.container, {}, page));
    auto* bar = new QuickRoomFilterBar(*env.container, F::unread, {12, 2}, {}, page);
    page->layout()->addWidget(bar);
    show();
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(*page, u"room_list_controls_bar_banner_"_s + theme));

    QuickRoomFilterMenuPopup* popup = menu->openMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(*popup, u"room_list_controls_filter_menu_"_s + theme));
    popup->close();

    auto* sheet = ChatRoomSortMenu::showBottomSheet(*env.container, page);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->isOpened(); }, 2s));
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(*page, u"room_list_controls_sort_sheet_"_s + theme));
    sheet->dismiss();

    page->resize(1000, 700);
    QCoreApplication::processEvents();
    auto* popover = ChatRoomSortMenu::showPopover(*env.container, page, button);
    ASSERT_TRUE(test::waitUntil([&] { return popover->isOpened(); }, 2s));
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(*page, u"room_list_controls_sort_popover_"_s + theme));
    popover->dismiss();
}

INSTANTIATE_TEST_SUITE_P(Themes, RoomListControlsLook, ::testing::Values(ThemeMode::dark, ThemeMode::light));

} // namespace
} // namespace zv
