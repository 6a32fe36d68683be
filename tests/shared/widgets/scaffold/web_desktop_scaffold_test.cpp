#include "core/shortcuts/chat_shortcut_bus.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/scaffold/web_persistent_rail_wrapper.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/scaffold/workspace_divider.h"
#include "platform/router/router.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::TestWorkspaceServices;
using test::WorkspaceEnvironment;

// ---- The wide rule ---------------------------------------------------------------------------------------

struct WideCase
{
    int width;
    int height;
    bool wide;
};

void PrintTo(const WideCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class WideWindowRule : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideWindowRule, DecidesByWidthAndOrientation)
{
    EXPECT_EQ(isWideWindow(QSize(GetParam().width, GetParam().height)), GetParam().wide)
        << GetParam().width << "x" << GetParam().height;
}

INSTANTIATE_TEST_SUITE_P(Table, WideWindowRule,
                         ::testing::Values(WideCase{800, 600, true}, WideCase{700, 800, false},
                                           WideCase{650, 600, true}, WideCase{600, 600, false},
                                           WideCase{768, 2000, true}, WideCase{767, 768, false},
                                           WideCase{599, 300, false}, WideCase{1000, 700, true},
                                           WideCase{500, 900, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// ---- The workspace selection -----------------------------------------------------------------------------

const QList<WorkspaceRoom> kRooms{{u"!g1:x"_s, false}, {u"!d1:x"_s, true}, {u"!g2:x"_s, false}, {u"!d2:x"_s, true}};

class WorkspaceTest : public ::testing::Test
{
protected:
    std::unique_ptr<WebWorkspaceController> makeController(std::optional<QString> initialRoom = std::nullopt)
    {
        return std::make_unique<WebWorkspaceController>(*env.container, &services, env.preferences(),
                                                        std::move(initialRoom));
    }

    QString storedRoom() const
    {
        return env.preferences().getString(WebWorkspaceController::kLastActiveRoomKey);
    }

    WorkspaceEnvironment env;
    TestWorkspaceServices services;
};

struct CycleCase
{
    const char* name;
    WebNavSection section;
    std::optional<QString> selected;
    bool forward;
    QString expected;
    WebNavSection sectionAfter;
};

void PrintTo(const CycleCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoomCycling : public WorkspaceTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(RoomCycling, OpensTheNeighbourAndWraps)
{
    const CycleCase& c = GetParam();
    services.rooms_ = kRooms;
    env.container->read(webActiveSectionProvider).set(c.section);
    auto controller = makeController();
    if (c.selected)
        controller->onRoomSelected(*c.selected);
    controller->cycleRoom(c.forward);
    EXPECT_EQ(controller->selectedRoomId(), c.expected);
    EXPECT_EQ(controller->activeSection(), c.sectionAfter);
    EXPECT_EQ(env.container->read(webSelectedRoomProvider).value(), c.expected);
    EXPECT_EQ(storedRoom(), c.expected);
    // Cycling from the feed shows the chats without moving the shared section.
    EXPECT_EQ(env.container->read(webActiveSectionProvider).value(), c.section);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoomCycling,
    ::testing::Values(
        CycleCase{"NextWithoutSelectionOpensFirst", WebNavSection::allChats, std::nullopt, true, u"!g1:x"_s, WebNavSection::allChats},
        CycleCase{"PreviousWithoutSelectionOpensLast", WebNavSection::allChats, std::nullopt, false, u"!d2:x"_s, WebNavSection::allChats},
        CycleCase{"NextOnLastWrapsToFirst", WebNavSection::allChats, u"!d2:x"_s, true, u"!g1:x"_s, WebNavSection::allChats},
        CycleCase{"PreviousOnFirstWrapsToLast", WebNavSection::allChats, u"!g1:x"_s, false, u"!d2:x"_s, WebNavSection::allChats},
        CycleCase{"NextInTheMiddle", WebNavSection::allChats, u"!d1:x"_s, true, u"!g2:x"_s, WebNavSection::allChats},
        CycleCase{"DirectSectionSkipsGroups", WebNavSection::directMessages, u"!d1:x"_s, true, u"!d2:x"_s, WebNavSection::directMessages},
        CycleCase{"GroupSectionWraps", WebNavSection::groups, u"!g2:x"_s, true, u"!g1:x"_s, WebNavSection::groups},
        CycleCase{"SelectionOutsideTheSectionCountsAsNone", WebNavSection::groups, u"!d1:x"_s, false, u"!g2:x"_s, WebNavSection::groups},
        CycleCase{"FromTheFeedShowsAllChats", WebNavSection::feed, u"!g1:x"_s, true, u"!d1:x"_s, WebNavSection::allChats}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceTest, CyclingAnEmptyListSelectsNothing)
{
    auto controller = makeController();
    controller->cycleRoom(true);
    EXPECT_FALSE(controller->selectedRoomId());
}

struct DividerCase
{
    const char* name;
    bool list;
    QList<double> drags;
    double expected;
};

void PrintTo(const DividerCase& c, std::ostream* os)
{
    *os << c.name;
}

class DividerClamp : public WorkspaceTest, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(DividerClamp, KeepsThePaneWithinItsBounds)
{
    auto controller = makeController();
    for (double dx : GetParam().drags)
        GetParam().list ? controller->dragRoomListDivider(dx) : controller->dragRightDivider(dx);
    EXPECT_DOUBLE_EQ(GetParam().list ? controller->roomListWidth() : controller->rightPaneWidth(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DividerClamp,
    ::testing::Values(DividerCase{"ListWidensUpTo600", true, {500}, 600},
                      DividerCase{"ListNarrowsDownTo260", true, {-300}, 260},
                      DividerCase{"ListFollowsSmallMoves", true, {30, -10}, 380},
                      DividerCase{"ListComesBackFromTheBound", true, {500, -100}, 500},
                      DividerCase{"RightWidensWhenDraggedLeftUpTo650", false, {-400}, 650},
                      DividerCase{"RightNarrowsWhenDraggedRightDownTo280", false, {300}, 280},
                      DividerCase{"RightFollowsSmallMoves", false, {-20}, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceTest, RightPaneTabsToggleSwitchAndKeepAcrossRooms)
{
    auto controller = makeController();
    controller->onRoomSelected(u"!g1:x"_s);
    controller->toggleRightTab(RightPanelTab::roomInfo);
    EXPECT_EQ(controller->rightTab(), RightPanelTab::roomInfo);
    controller->toggleRightTab(RightPanelTab::roomInfo);
    EXPECT_FALSE(controller->rightTab());

    controller->toggleRightTab(RightPanelTab::roomInfo);
    controller->toggleRightTab(RightPanelTab::pinned);
    EXPECT_EQ(controller->rightTab(), RightPanelTab::pinned);

    controller->toggleRightTab(RightPanelTab::search);
    controller->openThreadFromConversation(u"!g1:x"_s, u"$root"_s);
    EXPECT_EQ(controller->rightTab(), RightPanelTab::threads);
    EXPECT_EQ(controller->threadRootId(), u"$root"_s);

    // Another room keeps the threads tab but shows its thread list, not the old room's thread.
    controller->onRoomSelected(u"!g2:x"_s);
    EXPECT_EQ(controller->rightTab(), RightPanelTab::threads);
    EXPECT_FALSE(controller->threadRootId());

    // A conversation pane of the room left behind cannot open its thread any more.
    controller->openThreadFromConversation(u"!g1:x"_s, u"$late"_s);
    EXPECT_FALSE(controller->threadRootId());
}

TEST_F(WorkspaceTest, ClosingTheRoomForgetsItEverywhere)
{
    auto controller = makeController();
    controller->onRoomSelected(u"!g1:x"_s);
    controller->toggleRightTab(RightPanelTab::roomInfo);
    ASSERT_EQ(services.activeRoom_, u"!g1:x"_s);
    controller->closeRoom();
    EXPECT_FALSE(controller->selectedRoomId());
    EXPECT_FALSE(controller->rightTab());
    EXPECT_FALSE(services.activeRoom_);
    EXPECT_FALSE(env.container->read(webSelectedRoomProvider).value());
    EXPECT_FALSE(env.preferences().contains(WebWorkspaceController::kLastActiveRoomKey));
}

struct RestoreCase
{
    const char* name;
    WebNavSection section;
    QString stored;
    QString expected;
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class RestoreLastRoom : public WorkspaceTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreLastRoom, OpensTheStoredRoomOrTheSectionsFirst)
{
    services.rooms_ = kRooms;
    env.preferences().setString(WebWorkspaceController::kLastActiveRoomKey, GetParam().stored);
    env.container->read(webActiveSectionProvider).set(GetParam().section);
    auto controller = makeController();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->selectedRoomId(), GetParam().expected);
    EXPECT_EQ(storedRoom(), GetParam().expected);
    EXPECT_EQ(services.activeRoom_, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestoreLastRoom,
    ::testing::Values(RestoreCase{"StoredRoomInTheList", WebNavSection::allChats, u"!g2:x"_s, u"!g2:x"_s},
                      RestoreCase{"StoredGroupInDirectMessagesOpensFirstDirect", WebNavSection::directMessages, u"!g2:x"_s, u"!d1:x"_s},
                      RestoreCase{"StoredRoomThatIsGone", WebNavSection::allChats, u"!left:x"_s, u"!g1:x"_s},
                      RestoreCase{"NothingStored", WebNavSection::groups, QString(), u"!g1:x"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceTest, RoomsArrivingLaterRestoreTheStoredRoom)
{
    env.preferences().setString(WebWorkspaceController::kLastActiveRoomKey, u"!d2:x"_s);
    auto controller = makeController();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->selectedRoomId());
    services.setRooms(kRooms);
    EXPECT_EQ(controller->selectedRoomId(), u"!d2:x"_s);
}

TEST_F(WorkspaceTest, NoRestoreOutsideTheChatSections)
{
    env.container->read(webActiveSectionProvider).set(WebNavSection::feed);
    services.rooms_ = kRooms;
    auto controller = makeController();
    QCoreApplication::processEvents();
    services.setRooms(kRooms);
    EXPECT_FALSE(controller->selectedRoomId());
}

TEST_F(WorkspaceTest, AccountSwitchClearsTheSelectionAndOpensTheNewAccountsFirstRoom)
{
    services.userId_ = u"@a:x"_s;
    services.rooms_ = kRooms;
    auto controller = makeController();
    QCoreApplication::processEvents();
    controller->onRoomSelected(u"!g2:x"_s);
    controller->setActiveSpace(u"!space:x"_s);
    controller->openThread(u"$t"_s);

    services.rooms_ = {{u"!b1:x"_s, true}, {u"!b2:x"_s, false}};
    services.switchUser(u"@b:x"_s);
    EXPECT_FALSE(controller->selectedRoomId());
    EXPECT_FALSE(controller->activeSpaceId());
    EXPECT_FALSE(controller->rightTab());
    EXPECT_FALSE(env.preferences().contains(WebWorkspaceController::kLastActiveRoomKey));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->selectedRoomId(), u"!b1:x"_s);

    // Signing in after nobody was signed in is no switch.
    services.switchUser(std::nullopt);
    services.switchUser(u"@c:x"_s);
    EXPECT_EQ(controller->selectedRoomId(), u"!b1:x"_s);
}

TEST_F(WorkspaceTest, InitialRoomOpensTheChatsAndFollowsTheRouter)
{
    env.container->read(webActiveSectionProvider).set(WebNavSection::feed);
    auto controller = makeController(u"!g1:x"_s);
    EXPECT_EQ(controller->activeSection(), WebNavSection::allChats);
    EXPECT_EQ(storedRoom(), u"!g1:x"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(env.container->read(webActiveSectionProvider).value(), WebNavSection::allChats);
    EXPECT_EQ(env.container->read(webSelectedRoomProvider).value(), u"!g1:x"_s);

    controller->toggleRightTab(RightPanelTab::pinned);
    controller->onSectionChanged(WebNavSection::contacts);
    controller->setInitialRoomId(u"!g2:x"_s);
    EXPECT_EQ(controller->selectedRoomId(), u"!g2:x"_s);
    EXPECT_EQ(controller->activeSection(), WebNavSection::allChats);
    EXPECT_EQ(controller->rightTab(), RightPanelTab::pinned);
    EXPECT_EQ(env.container->read(webActiveSectionProvider).value(), WebNavSection::allChats);

    // The same input again, or none, changes nothing.
    controller->onRoomSelected(u"!d1:x"_s);
    controller->setInitialRoomId(u"!g2:x"_s);
    controller->setInitialRoomId(std::nullopt);
    EXPECT_EQ(controller->selectedRoomId(), u"!d1:x"_s);

    // Leaving clears the notifications' active room it set.
    controller.reset();
    EXPECT_FALSE(services.activeRoom_);
}

TEST_F(WorkspaceTest, SettingsQueryIsKeptLowerCasedAndTrimmed)
{
    auto controller = makeController();
    controller->setSettingsQuery(u"  MẬT KHẨU "_s);
    EXPECT_EQ(controller->settingsQuery(), u"mật khẩu"_s);
}

// ---- The scaffold on screen ------------------------------------------------------------------------------

class ScaffoldTest : public WorkspaceTest
{
protected:
    // Panes that record how they were built, standing in for the panes of the desktop-workspace feature.
    WorkspacePaneSlots recordingPanes()
    {
        WorkspacePaneSlots panes;
        panes.rail = [this](const RailInputs& inputs) {
            railInputs.append(inputs);
            auto* rail = new QWidget();
            rail->setFixedWidth(72);
            return rail;
        };
        panes.conversation = [this](const ConversationInputs& inputs) {
            conversations.append(inputs);
            return new QLabel(inputs.roomId);
        };
        panes.rightPane = [this](const RightPaneInputs& inputs, WebWorkspaceController&) {
            rightPanes.append(inputs.roomId);
            return new QLabel(inputs.roomId);
        };
        panes.sectionScreen = [this](WebNavSection section, WebWorkspaceController&) {
            sections.append(section);
            return new QLabel(toString(section));
        };
        panes.push = [this](const QString& location) { pushed.append(location); };
        return panes;
    }

    std::unique_ptr<WebDesktopScaffold> showScaffold(WorkspacePaneSlots panes,
                                                     std::optional<QString> initialRoom = std::nullopt)
    {
        auto scaffold = std::make_unique<WebDesktopScaffold>(*env.container, &services, std::move(panes),
                                                             std::move(initialRoom), env.preferences());
        scaffold->resize(1280, 800);
        scaffold->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(scaffold.get()));
        QCoreApplication::processEvents();
        return scaffold;
    }

    QList<RailInputs> railInputs;
    QList<ConversationInputs> conversations;
    QList<QString> rightPanes;
    QList<WebNavSection> sections;
    QList<QString> pushed;
};

TEST_F(ScaffoldTest, EmptyListShowsThePlaceholderUntilRoomsArrive)
{
    auto scaffold = showScaffold(recordingPanes());
    EXPECT_TRUE(scaffold->placeholder()->isVisible());
    EXPECT_FALSE(scaffold->rightPaneHost()->isVisible());
    const QList<QLabel*> labels = scaffold->placeholder()->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains(u"Chọn một cuộc trò chuyện để bắt đầu"_s));
    EXPECT_TRUE(texts.contains(u"Nhắn tin bảo mật mã hóa đầu cuối E2EE với i-Zentrivo"_s));

    services.setRooms(kRooms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scaffold->placeholder()->isVisible());
    ASSERT_FALSE(conversations.isEmpty());
    EXPECT_EQ(conversations.last().roomId, u"!g1:x"_s);
}

// What a widget showed when its first frame was painted: the conversations built by then.
class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(QWidget* watched, std::function<void()> onFirstPaint)
        : QObject(watched), onFirstPaint_(std::move(onFirstPaint))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && onFirstPaint_) {
            watched->removeEventFilter(this);
            std::exchange(onFirstPaint_, {})();
        }
        return false;
    }

private:
    std::function<void()> onFirstPaint_;
};

TEST_F(ScaffoldTest, ConversationCallbacksDriveTheRightPane)
{
    services.rooms_ = kRooms;
    auto scaffold = showScaffold(recordingPanes(), u"!g2:x"_s);
    ASSERT_EQ(conversations.size(), 1);
    conversations.last().onToggleRoomInfo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scaffold->rightPaneHost()->isVisible());
    EXPECT_TRUE(scaffold->rightDivider()->isVisible());
    EXPECT_EQ(rightPanes, QList<QString>{u"!g2:x"_s});

    // A new room builds a new conversation and a new right pane, keyed by the room.
    scaffold->controller().onRoomSelected(u"!d1:x"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(conversations.last().roomId, u"!d1:x"_s);
    EXPECT_EQ(rightPanes.last(), u"!d1:x"_s);

    conversations.last().onCloseRoom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scaffold->placeholder()->isVisible());
    EXPECT_FALSE(scaffold->rightPaneHost()->isVisible());
}

TEST_F(ScaffoldTest, DraggingTheListDividerStopsAt600AndADoubleClickResets)
{
    auto scaffold = showScaffold(recordingPanes());
    WorkspaceDivider* divider = scaffold->listDivider();
    const QPoint start = divider->rect().center();
    QTest::mousePress(divider, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start) + QPointF(500, 0),
                     divider->mapToGlobal(QPointF(start) + QPointF(500, 0)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(divider, &move);
    EXPECT_TRUE(divider->isDragging());
    QTest::mouseRelease(divider, Qt::LeftButton, {}, start);
    QCoreApplication::processEvents();
    EXPECT_EQ(scaffold->roomListHost()->width(), 600);

    QTest::mouseDClick(divider, Qt::LeftButton, {}, divider->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(scaffold->roomListHost()->width(), 360);
}

// The panes at a window size: the room list and the right pane give the conversation room down to their smallest
// widths, the room list first; a window too small for all three puts the room list aside while the right pane is
// open. The widths the user chose come back when the window grows.
struct PaneWidthsCase
{
    const char* name;
    int windowWidth;
    bool rightOpen;
    int listWidth; // 0: the room list is put aside
    int rightWidth;
};

class ScaffoldPaneWidths : public ScaffoldTest, public ::testing::WithParamInterface<PaneWidthsCase> {};

TEST_P(ScaffoldPaneWidths, GiveTheConversationRoomInSmallWindows)
{
    const PaneWidthsCase& c = GetParam();
    services.rooms_ = kRooms;
    auto scaffold = showScaffold(recordingPanes(), u"!g2:x"_s);
    if (c.rightOpen)
        scaffold->controller().setRightTab(RightPanelTab::roomInfo);
    scaffold->resize(c.windowWidth, 600);
    QCoreApplication::processEvents();
    if (c.listWidth == 0) {
        EXPECT_FALSE(scaffold->roomListHost()->isVisible());
        EXPECT_FALSE(scaffold->listDivider()->isVisible());
    } else {
        EXPECT_TRUE(scaffold->roomListHost()->isVisible());
        EXPECT_EQ(scaffold->roomListHost()->width(), c.listWidth);
    }
    if (c.rightOpen)
        EXPECT_EQ(scaffold->rightPaneHost()->width(), c.rightWidth);
    EXPECT_GE(scaffold->conversationHost()->width(), 400);

    scaffold->resize(1600, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scaffold->roomListHost()->isVisible());
    EXPECT_EQ(scaffold->roomListHost()->width(), 360);
    if (c.rightOpen)
        EXPECT_EQ(scaffold->rightPaneHost()->width(), 380);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaffoldPaneWidths,
    ::testing::Values(PaneWidthsCase{"wide_list_only", 1440, false, 360, 0},
        PaneWidthsCase{"small_list_only", 820, false, 260, 0},
        PaneWidthsCase{"wide_with_info", 1440, true, 360, 380},
        PaneWidthsCase{"laptop_with_info", 1280, true, 260, 338},
        PaneWidthsCase{"small_with_info", 820, true, 0, 343}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScaffoldTest, ShortcutsActWhileTheFocusIsInside)
{
    services.rooms_ = kRooms;
    auto scaffold = showScaffold(recordingPanes());
    scaffold->activateWindow();
    scaffold->setFocus();
    // The top room opens once the first frame is out.
    ASSERT_TRUE(test::waitUntil([&] { return scaffold->controller().selectedRoomId() == u"!g1:x"_s; },
                                std::chrono::seconds(5)));

    QTest::keyClick(scaffold.get(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(scaffold->controller().selectedRoomId(), u"!d1:x"_s);
    QTest::keyClick(scaffold.get(), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(scaffold.get(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(scaffold->controller().selectedRoomId(), u"!d2:x"_s);

    QTest::keyClick(scaffold.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(scaffold->controller().rightTab(), RightPanelTab::roomInfo);

    const std::shared_ptr<ChatShortcutBus> bus = env.container->read(chatShortcutBusProvider);
    QList<ChatShortcutEvent> events;
    QObject::connect(bus.get(), &ChatShortcutBus::eventDispatched,
                     [&](const ChatShortcutEvent& event) { events.append(event); });
    QTest::keyClick(scaffold.get(), Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first(), (ChatShortcutEvent{ChatShortcutAction::focusRoomSearch, u"!d2:x"_s}));

    QTest::keyClick(scaffold.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(pushed, QList<QString>{u"/contacts"_s});

    // Settings opens in the shell only; the shared section keeps its value.
    QTest::keyClick(scaffold.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(scaffold->controller().activeSection(), WebNavSection::settings);
    EXPECT_FALSE(scaffold->showsChatWorkspace());
    EXPECT_EQ(sections.last(), WebNavSection::settings);
    EXPECT_EQ(env.container->read(webActiveSectionProvider).value(), WebNavSection::allChats);
}

TEST_F(ScaffoldTest, RailSectionsSwitchTheContentAndKeepTheRoom)
{
    services.rooms_ = kRooms;
    auto scaffold = showScaffold(recordingPanes(), u"!g2:x"_s);
    ASSERT_FALSE(railInputs.isEmpty());
    railInputs.last().onSectionChanged(WebNavSection::feed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scaffold->showsChatWorkspace());
    EXPECT_EQ(railInputs.last().activeSection, WebNavSection::feed);
    EXPECT_EQ(env.container->read(webActiveSectionProvider).value(), WebNavSection::feed);

    // Another part moving the shared section moves the shell.
    env.container->read(webActiveSectionProvider).set(WebNavSection::groups);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scaffold->showsChatWorkspace());
    EXPECT_EQ(scaffold->controller().selectedRoomId(), u"!g2:x"_s);
}

TEST_F(ScaffoldTest, IncomingCallIsPresentedOverTheShell)
{
    auto scaffold = showScaffold(recordingPanes());
    emit services.incomingCallStarted();
    EXPECT_EQ(services.presentedOver_, QList<QWidget*>{scaffold.get()});
}

TEST_F(ScaffoldTest, RailWrapperAddsARailOnlyInWideWindowsWithoutOne)
{
    auto rail = [](const RailInputs&) {
        auto* widget = new QWidget();
        widget->setFixedWidth(72);
        return widget;
    };

    QWidget wide;
    wide.resize(1000, 700);
    auto* wideLayout = new QVBoxLayout(&wide);
    auto* wrapped = qobject_cast<WebPersistentRailWrapper*>(
        wrapInWebRail(new QLabel(u"screen"_s), u"feed"_s, *env.container, nullptr, rail));
    ASSERT_NE(wrapped, nullptr);
    wideLayout->addWidget(wrapped);
    wide.show();
    QCoreApplication::processEvents();
    EXPECT_NE(wrapped->rail(), nullptr);

    QWidget narrow;
    narrow.resize(500, 900);
    auto* narrowLayout = new QVBoxLayout(&narrow);
    auto* alone = qobject_cast<WebPersistentRailWrapper*>(
        wrapInWebRail(new QLabel(u"screen"_s), QString(), *env.container, nullptr, rail));
    ASSERT_NE(alone, nullptr);
    narrowLayout->addWidget(alone);
    narrow.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(alone->rail(), nullptr);

    // Inside the shell, which already shows a rail, a wrapper adds none.
    WorkspacePaneSlots panes = recordingPanes();
    panes.sectionScreen = [&](WebNavSection, WebWorkspaceController&) -> QWidget* {
        return new WebPersistentRailWrapper(new QLabel(u"inner"_s), WebNavSection::contacts, *env.container, nullptr,
                                            rail);
    };
    env.container->read(webActiveSectionProvider).set(WebNavSection::contacts);
    auto scaffold = showScaffold(panes);
    auto* inner = qobject_cast<WebPersistentRailWrapper*>(scaffold->sectionScreen());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->rail(), nullptr);
}

TEST_F(ScaffoldTest, SectionChosenBesideAPushedScreenReturnsToTheShell)
{
    platform::router::RouterConfig config;
    for (const QString& path : {u"/"_s, u"/feed"_s, u"/tasks"_s})
        config.routes.push_back({.path = path, .builder = [](const auto&) { return nullptr; }});
    platform::router::Router router(config);
    QList<RailInputs> rails;
    auto rail = [&](const RailInputs& inputs) {
        rails.append(inputs);
        return new QWidget();
    };
    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);

    // Pages pushed over the shell are popped.
    auto feed = router.push(u"/feed"_s);
    auto tasks = router.push(u"/tasks"_s);
    ASSERT_EQ(router.pages().size(), 3);
    auto* wrapper = wrapInWebRail(new QLabel(u"tasks"_s), QString(), *env.container, &router, rail);
    layout->addWidget(wrapper);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(rails.isEmpty());
    EXPECT_FALSE(rails.last().spacesEnabled);
    EXPECT_EQ(rails.last().activeSection, WebNavSection::allChats);
    rails.last().onSectionChanged(WebNavSection::contacts);
    EXPECT_EQ(env.container->read(webActiveSectionProvider).value(), WebNavSection::contacts);
    EXPECT_EQ(router.pages().size(), 1);
    EXPECT_EQ(router.location(), u"/"_s);

    // With nothing to pop, the shell's location replaces the page.
    router.go(u"/feed"_s);
    rails.last().onSectionChanged(WebNavSection::groups);
    EXPECT_EQ(router.location(), u"/"_s);
    EXPECT_EQ(env.container->read(webActiveSectionProvider).value(), WebNavSection::groups);
}

class ScaffoldScreenshot : public ScaffoldTest, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(ScaffoldScreenshot, EmptyWorkspace)
{
    env.setThemeMode(GetParam());
    auto scaffold = showScaffold(WorkspacePaneSlots{});
    const QString name = GetParam() == ThemeMode::dark ? u"scaffold-dark"_s : u"scaffold-light"_s;
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(*scaffold, name));
}

INSTANTIATE_TEST_SUITE_P(Themes, ScaffoldScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return std::string(info.param == ThemeMode::dark ? "dark" : "light"); });

} // namespace
} // namespace zv
