// The desktop workspace's room list pane over a scripted session: the rooms of the active section under the
// chosen quick filter, the filter's empty text, and a tap that selects the room in the workspace.
#include "core/l10n/l10n_catalogues.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_list_pane.h"
#include "features/room_list/room_list_services.h"
#include "features/room_list/room_list_view.h"
#include "features/room_list_controls/quick_room_filter_bar.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"

#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/core/matrix/providers/test_services.h"
#include "tests/features/room_list/room_records.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class MarkedRooms final : public RoomListServices
{
public:
    void markAsReadInBackground(const QString& roomId) override { marked.append(roomId); }
    QCoro::Task<void> markAsRead(QString) override { co_return; }
    QCoro::Task<int> markAllRoomsAsRead() override { co_return 0; }
    QCoro::Task<void> markRoomUnread(QString) override { co_return; }
    QCoro::Task<void> toggleFavorite(QString) override { co_return; }
    QCoro::Task<void> movePinnedRoomToTop(QString) override { co_return; }
    QCoro::Task<bool> setMuted(QString, bool) override { co_return true; }
    QCoro::Task<bool> leaveRoom(QString) override { co_return true; }
    void startSyncManually() override {}

    QStringList marked;
};

class RoomListPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RoomInfo group = test::roomRecord(u"!g:hs"_s, u"Nhóm dự án"_s);
        RoomInfo direct = test::roomRecord(u"!d:hs"_s, u"Lan"_s);
        direct.isDirect = true;
        rooms.rooms = {group, direct};
        session.rooms = &rooms;
        session.assign(MatrixServiceState::syncing);
        env.container->overrideWith(matrixServiceProvider,
                                    [this](platform::state::Ref&) -> MatrixSessionAccess* { return &session; });
        workspace.setRooms({{u"!g:hs"_s, false}, {u"!d:hs"_s, true}});
        controller = std::make_unique<WebWorkspaceController>(*env.container, &workspace, env.preferences(),
                                                              std::nullopt);
        pane = std::make_unique<RoomListPane>(RoomListPane::Dependencies{
            .providers = *env.container, .controller = *controller, .services = services,
            .push = [this](const QString& location) { pushed.append(location); }});
        pane->resize(360, 600);
        pane->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        pane.reset();
        controller.reset();
    }

    QStringList keys() const
    {
        QStringList shown;
        for (int row = 0; row < pane->model()->rowCount(); ++row)
            shown.append(pane->model()->keyAt(row));
        return shown;
    }

    test::WorkspaceEnvironment env;
    test::ScriptedSession session;
    test::TestRoomService rooms;
    test::TestWorkspaceServices workspace;
    std::shared_ptr<MarkedRooms> services = std::make_shared<MarkedRooms>();
    std::unique_ptr<WebWorkspaceController> controller;
    std::unique_ptr<RoomListPane> pane;
    QStringList pushed;
};

TEST_F(RoomListPaneTest, FiltersBySectionAndChipAndSaysWhatIsMissing)
{
    // The test room service sorts by id, descending.
    EXPECT_EQ(keys(), (QStringList{u"room:!g:hs"_s, u"room:!d:hs"_s}));
    controller->onSectionChanged(WebNavSection::directMessages);
    QCoreApplication::processEvents();
    EXPECT_EQ(keys(), QStringList{u"room:!d:hs"_s});
    controller->onSectionChanged(WebNavSection::allChats);
    QCoreApplication::processEvents();

    QTest::mouseClick(pane->filterBar()->chip(QuickRoomFilter::groups), Qt::LeftButton);
    EXPECT_EQ(pane->currentFilter(), QuickRoomFilter::groups);
    EXPECT_EQ(keys(), QStringList{u"room:!g:hs"_s});
    const L10nVi vi;
    for (QuickRoomFilter filter : {QuickRoomFilter::unread, QuickRoomFilter::pinned}) {
        pane->setCurrentFilter(filter);
        EXPECT_EQ(pane->emptyText(), localizedEmptyMessage(filter, vi));
    }
    pane->setCurrentFilter(QuickRoomFilter::all);
    EXPECT_TRUE(pane->emptyText().isEmpty());
}

TEST_F(RoomListPaneTest, ATapSelectsTheRoomAndMarksItRead)
{
    RoomListView* view = pane->listView();
    const int row = pane->model()->rowOfKey(u"room:!d:hs"_s);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(pane->model()->index(row)).center());
    EXPECT_EQ(controller->selectedRoomId(), std::optional<QString>(u"!d:hs"_s));
    EXPECT_EQ(services->marked, QStringList{u"!d:hs"_s});
    EXPECT_EQ(view->currentIndex().row(), row);
    QTest::mouseClick(pane->findChild<QWidget*>(u"room_list_pane_create_group"_s), Qt::LeftButton);
    EXPECT_EQ(pushed, QStringList{u"/create-group"_s});
}

} // namespace
} // namespace zv
