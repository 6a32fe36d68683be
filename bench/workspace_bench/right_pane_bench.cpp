// The workspace's right pane on the offscreen platform in a 380 x 800 column, over a room of 200 threads (with
// replies, half of them unread) and 20 pinned messages; the workspace controller is the real one.
//
// Figures (wall time of the main thread, from the controller's change to the end of the pane's repaint):
// - tab_change: a change of the right pane's tab, cycling threads, pinned, search and room information
//   (p50 and p95 of 400 changes; target p95 <= 16 ms);
// - room_change_to_info: another room selected while the room information tab is open: the pane built afresh for
//   the room and painted (p50 and max of 60 changes; target max <= 50 ms). The room information tab's content
//   is whatever the application hands the pane (an empty placeholder here).
//
// Run: build the Release tree, then `QT_QPA_PLATFORM=offscreen build-release/bench/workspace_bench/workspace_right_pane_bench`.

#include "features/right_pane/right_pane_room_access.h"
#include "features/right_pane/web_right_detail_pane.h"
#include "features/room_info/room_info_tab.h"

#include "bench_room_info_services.h"
#include "bench_statistics.h"
#include "core/l10n/l10n_catalogues.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "tests/features/thread_list/thread_list_test_fakes.h"
#include "tests/support/fake_room_administration.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class BenchRoomAccess final : public zv::RightPaneRoomAccess
{
public:
    bool roomExists(const QString&) const override { return true; }
    bool isDirect(const QString&) const override { return false; }
    QStringList pinnedEventIds(const QString&) const override { return pinned; }
    std::vector<zv::TimelineMessage> knownMessages(const QString&) const override { return messages; }
    std::optional<zv::TimelineMessage> messageById(const QString&, const QString&) const override { return {}; }
    QCoro::Task<bool> unpinMessage(QString, QString) override { co_return true; }
    std::pair<QString, std::optional<QString>> senderIdentity(const QString&, const QString& userId) const override
    {
        return {userId, std::nullopt};
    }

    QStringList pinned;
    std::vector<zv::TimelineMessage> messages;
};

zv::TimelineMessage message(const QString& id, const QString& sender, const QString& body, qint64 secondsAgo,
    std::optional<QString> root = std::nullopt)
{
    zv::TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = sender;
    m.senderName = sender.mid(1, 6);
    m.body = body;
    m.timestamp = QDateTime::currentDateTime().addSecs(-secondsAgo);
    m.threadRootId = std::move(root);
    return m;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + u'/' + QString::fromLatin1(name)).toUtf8());
    QApplication app(argc, argv);
    zv::platform::PlatformRegistry registry;
    zv::host::registerPreferences(registry.registrarFor(zv::platform::names::preferences));
    zv::platform::setRegistry(&registry);

    zv::test::FakeThreadFacts facts;
    zv::test::ControlledPages pages;
    for (int i = 0; i < 200; ++i) {
        const QString root = u"$root%1"_s.arg(i);
        facts.threadMessages.push_back(message(root, u"@sender%1:x"_s.arg(i % 17), u"Chủ đề số %1"_s.arg(i), 90'000 + i * 60));
        facts.threadMessages.push_back(message(root + u"r"_s, i % 2 ? u"@me:x"_s : u"@other:x"_s,
            u"Trả lời %1"_s.arg(i), i * 60, root));
    }
    auto room = std::make_shared<BenchRoomAccess>();
    for (int i = 0; i < 20; ++i) {
        room->pinned.append(u"$pin%1"_s.arg(i));
        room->messages.push_back(message(u"$pin%1"_s.arg(i), u"@b:x"_s, u"Tin ghim số %1"_s.arg(i), i * 3600));
    }

    auto providers = std::make_unique<zv::platform::state::ProviderContainer>();
    zv::test::useThreadFakes(*providers, facts, pages);

    // The rooms' state and members for the room information tab.
    constexpr int kMembersPerRoom = 60;
    const QString me = u"@me:x"_s;
    zv::test::FakeRoomAdministration administration;
    zv::bench::BenchRoomInfoServices roomInfoServices;
    std::vector<zv::RoomMemberEntry> entries;
    std::vector<zv::RoomAdminMember> members;
    for (int m = 0; m < kMembersPerRoom; ++m) {
        const QString id = m == 0 ? me : u"@member%1:x"_s.arg(m);
        members.push_back({id, u"Thành viên %1"_s.arg(m), {}, matrix::Membership::Join, m == 0 ? 100 : (m % 10 == 0 ? 50 : 0)});
        entries.push_back({id, matrix::Membership::Join});
    }
    for (int i = 0; i <= 60; ++i) {
        const QString roomId = u"!room%1:x"_s.arg(i);
        zv::RoomAdminState state;
        state.roomId = roomId;
        state.name = u"Nhóm dự án %1"_s.arg(i);
        state.topic = u"Trao đổi công việc hằng ngày"_s;
        state.ownUserId = me;
        state.encrypted = true;
        state.power.users = {{me, 100}};
        state.power.eventId = u"$levels%1"_s.arg(i);
        administration.states[roomId] = state;
        administration.roomMembers[roomId] = members;
    }
    const zv::RoomMembersSnapshot snapshot = zv::RoomMembersSnapshot::of(entries, QDateTime::currentDateTime(), true);
    providers->overrideWith(zv::roomMembersSnapshotProvider,
        [&](zv::platform::state::Ref&, const QString&) -> std::optional<zv::RoomMembersSnapshot> { return snapshot; });
    providers->overrideWith(zv::roomPresentationProvider, [&](zv::platform::state::Ref&, const QString& roomId) {
        zv::RoomPresentation presentation = zv::RoomPresentation::group(snapshot.joinedCount);
        presentation.title = administration.states.value(roomId).name;
        presentation.joinedMemberCount = snapshot.joinedCount;
        presentation.membersComplete = true;
        return presentation;
    });
    providers->overrideWith(zv::matrixPresenceRepositoryProvider,
        [](zv::platform::state::Ref&) -> zv::MatrixPresenceRepository* { return nullptr; });
    providers->overrideWith(zv::l10nProvider,
        [](zv::platform::state::Ref&) -> const zv::L10n* { return &zv::lookupL10n(u"vi"_s); });
    zv::WebWorkspaceController controller(*providers, nullptr, zv::platform::prefs::Preferences(), std::nullopt);

    QWidget column;
    column.resize(380, 800);
    column.show();
    std::unique_ptr<zv::WebRightDetailPane> pane;
    const auto build = [&](const QString& roomId) {
        pane.reset();
        zv::WebRightDetailPane::Dependencies dependencies;
        dependencies.providers = providers.get();
        dependencies.room = room;
        dependencies.roomInfoTab = [&](const QString& forRoom, QWidget* parent) -> QWidget* {
            return new zv::RoomInfoTab(*providers, {&administration, &roomInfoServices, {}}, forRoom, {}, parent);
        };
        zv::RightPaneInputs inputs;
        inputs.roomId = roomId;
        inputs.onTabChanged = [&](zv::RightPanelTab tab) { controller.setRightTab(tab); };
        pane = std::make_unique<zv::WebRightDetailPane>(std::move(dependencies), inputs, controller, &column);
        pane->setGeometry(0, 0, 380, 800);
        pane->show();
    };

    controller.onRoomSelected(u"!room0:x"_s);
    controller.setRightTab(zv::RightPanelTab::threads);
    build(u"!room0:x"_s);
    settle();

    const zv::RightPanelTab cycle[] = {zv::RightPanelTab::pinned, zv::RightPanelTab::search,
                                       zv::RightPanelTab::roomInfo, zv::RightPanelTab::threads};
    std::vector<double> tabChanges;
    for (int i = 0; i < 400; ++i) {
        const auto start = Clock::now();
        controller.setRightTab(cycle[i % 4]);
        pane->repaint();
        tabChanges.push_back(msSince(start));
        settle();
    }

    controller.setRightTab(zv::RightPanelTab::roomInfo);
    std::vector<double> roomChanges;
    for (int i = 1; i <= 60; ++i) {
        const QString roomId = u"!room%1:x"_s.arg(i);
        const auto start = Clock::now();
        controller.onRoomSelected(roomId);
        build(roomId);
        pane->repaint();
        roomChanges.push_back(msSince(start));
        settle();
    }

    std::printf("tab_change: p50 %.2f ms, p95 %.2f ms (target p95 <= 16 ms)\n",
        zv::bench::percentile(tabChanges, 0.5), zv::bench::percentile(tabChanges, 0.95));
    std::printf("room_change_to_info: p50 %.2f ms, max %.2f ms (target max <= 50 ms)\n",
        zv::bench::percentile(roomChanges, 0.5), zv::bench::percentile(roomChanges, 1.0));
    pane.reset();
    providers.reset();
    zv::platform::setRegistry(nullptr);
    return 0;
}
