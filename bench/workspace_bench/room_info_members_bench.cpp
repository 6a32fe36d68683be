// The room info tab's members block over 5,000 members, on the offscreen platform in the right pane's 380 x 900.
//
// The members come from a /members answer built here the way the homeserver writes it (m.room.member state
// events with display names, avatar URLs and memberships: 4,900 joined, 70 invited, 30 banned), read into the
// room's member records and the complete member snapshot, with power levels for a few administrators and
// moderators. Pictures are left out: the records keep no avatar URL, so nothing is fetched or decoded.
//
// Figures (wall time of the main thread, median of the runs):
// - parse: reading the answer into member records (the sync layer's share, not the tab's);
// - open: building the tab for the room (rows for every member, the sort, the first page) until its first page
//   is painted (target <= 150 ms);
// - keystroke: one more character typed into the member search, with the list painted again (target <= 5 ms);
// - memory: the process's resident memory before and after the tab with its 5,000 rows, and with the parsed
//   answer, the member records and the snapshot too, in the first run (target <= 15 MB);
// - widgets: child widgets of the member list, which stays one painted list whatever the member count.
//
// Run: build the Release tree, then `QT_QPA_PLATFORM=offscreen build-release/bench/workspace_bench/workspace_room_info_members_bench`.

#include "core/l10n/l10n_catalogues.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "features/room_info/room_info_tab.h"
#include "features/room_info/room_info_member_list.h"
#include "tests/support/fake_room_administration.h"

#include "bench_room_info_services.h"
#include "bench_statistics.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

const QString kRoom = u"!bench:vanu.example"_s;
const QString kMe = u"@u0:vanu.example"_s;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory of the process in MB, from /proc.
double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// A /members answer of `count` members as the homeserver sends it.
std::string membersAnswer(int count)
{
    static const char* family[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ", "Đặng"};
    static const char* middle[] = {"Văn", "Thị", "Minh", "Ngọc", "Quốc", "Thanh", "Hữu", "Thu"};
    static const char* given[] = {"An", "Bình", "Chi", "Dũng", "Giang", "Hà", "Hải", "Hạnh", "Khoa", "Lan", "Long",
                                  "Mai", "Nam", "Phúc", "Quân", "Sơn", "Thảo", "Trang", "Tuấn", "Yến"};
    nlohmann::json chunk = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = "@u" + std::to_string(i) + ":vanu.example";
        std::string membership = "join";
        if (i >= count - 100)
            membership = i >= count - 30 ? "ban" : "invite";
        nlohmann::json content = {{"membership", membership}};
        if (i % 17 != 5) // some members never set a name
            content["displayname"] = std::string(family[i % 10]) + " " + middle[(i / 10) % 8] + " " + given[(i / 80) % 20]
                                     + " - NV" + std::to_string(1000 + i);
        if (i % 3 == 0)
            content["avatar_url"] = "mxc://vanu.example/avatar" + std::to_string(i);
        chunk.push_back({{"type", "m.room.member"}, {"state_key", id}, {"sender", id}, {"content", content},
                         {"event_id", "$member" + std::to_string(i)}, {"origin_server_ts", 1766000000000 + i},
                         {"room_id", kRoom.toStdString()}, {"unsigned", {{"age", 1000 + i}}}});
    }
    return nlohmann::json{{"chunk", chunk}}.dump();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kMembers = 5000;
    constexpr int kRuns = 7;
    const std::string answer = membersAnswer(kMembers);

    std::vector<double> parses;
    std::vector<double> opens;
    std::vector<double> keystrokes;
    std::vector<double> filters;
    std::vector<double> wholeTab;
    std::vector<double> memory;
    int widgets = 0;
    int listed = 0;
    std::vector<double> total;
    for (int run = 0; run < kRuns; ++run) {
        const double atStart = residentMb();
        zv::test::FakeRoomAdministration admin;
        auto start = Clock::now();
        std::vector<zv::RoomAdminMember> members;
        std::vector<zv::RoomMemberEntry> entries;
        const nlohmann::json parsed = nlohmann::json::parse(answer);
        members.reserve(parsed["chunk"].size());
        for (const nlohmann::json& event : parsed["chunk"]) {
            const nlohmann::json& content = event["content"];
            zv::RoomAdminMember member;
            member.userId = QString::fromStdString(event["state_key"].get<std::string>());
            member.displayName = QString::fromStdString(content.value("displayname", std::string()));
            member.membership = matrix::membershipFromString(QString::fromStdString(content["membership"].get<std::string>()))
                                    .value_or(matrix::Membership::Leave);
            entries.push_back({member.userId, member.membership});
            members.push_back(std::move(member));
        }
        parses.push_back(msSince(start));

        zv::RoomAdminState state;
        state.roomId = kRoom;
        state.name = u"Toàn công ty"_s;
        state.ownUserId = kMe;
        state.encrypted = true;
        state.power.users = {{kMe, 100}};
        for (int i = 1; i < 40; ++i)
            state.power.users.insert(u"@u%1:vanu.example"_s.arg(i * 97), i % 4 == 0 ? 100 : 50);
        state.power.eventId = u"$levels"_s;
        admin.states[kRoom] = state;
        admin.roomMembers[kRoom] = std::move(members);
        const zv::RoomMembersSnapshot snapshot = zv::RoomMembersSnapshot::of(entries, QDateTime::currentDateTime(), true);
        zv::RoomPresentation presentation = zv::RoomPresentation::group(snapshot.joinedCount);
        presentation.title = state.name;
        presentation.joinedMemberCount = snapshot.joinedCount;
        presentation.membersComplete = true;

        zv::platform::state::ProviderContainer providers;
        providers.overrideWith(zv::roomMembersSnapshotProvider,
            [&](zv::platform::state::Ref&, const QString&) -> std::optional<zv::RoomMembersSnapshot> { return snapshot; });
        providers.overrideWith(zv::roomPresentationProvider,
            [&](zv::platform::state::Ref&, const QString&) { return presentation; });
        providers.overrideWith(zv::matrixPresenceRepositoryProvider,
            [](zv::platform::state::Ref&) -> zv::MatrixPresenceRepository* { return nullptr; });
        providers.overrideWith(zv::l10nProvider,
            [](zv::platform::state::Ref&) -> const zv::L10n* { return &zv::lookupL10n(u"vi"_s); });
        zv::bench::BenchRoomInfoServices rooms;
        QWidget window;
        window.resize(380, 900);
        window.show();
        QCoreApplication::processEvents();

        const double before = residentMb();
        start = Clock::now();
        auto* tab = new zv::RoomInfoTab(providers, {&admin, &rooms, {}}, kRoom, {}, &window);
        tab->setGeometry(window.rect());
        tab->show();
        tab->repaint();
        opens.push_back(msSince(start));
        QCoreApplication::processEvents();
        // The first run in a fresh process: later runs reuse memory the allocator kept from the ones before.
        if (run == 0) {
            memory.push_back(residentMb() - before);
            total.push_back(residentMb() - atStart);
        }
        widgets = static_cast<int>(tab->memberView()->findChildren<QWidget*>().size());
        listed = tab->memberModel()->rowCount();

        const QString query = u"nguyen van"_s;
        for (qsizetype i = 1; i <= query.size(); ++i) {
            start = Clock::now();
            tab->memberSearchField()->setText(query.left(i));
            filters.push_back(msSince(start));
            // The window paints what the keystroke changed: the field, the list and what moved below it.
            QCoreApplication::processEvents();
            keystrokes.push_back(msSince(start));
            start = Clock::now();
            tab->repaint();
            wholeTab.push_back(msSince(start));
        }
        tab->memberSearchField()->clear();
        delete tab;
    }
    std::printf("members: %d (lines listed on open: %d, child widgets of the list: %d)\n", kMembers, listed, widgets);
    std::printf("parse: median %.2f ms\n", zv::bench::percentile(parses, 0.5));
    std::printf("open: median %.2f ms, max %.2f (target <= 150 ms)\n", zv::bench::percentile(opens, 0.5),
        *std::max_element(opens.begin(), opens.end()));
    std::printf("keystroke: median %.2f ms, p95 %.2f, max %.2f (target <= 5 ms)\n",
        zv::bench::percentile(keystrokes, 0.5), zv::bench::percentile(keystrokes, 0.95),
        *std::max_element(keystrokes.begin(), keystrokes.end()));
    std::printf("keystroke without the paint: median %.2f ms, max %.2f\n", zv::bench::percentile(filters, 0.5),
        *std::max_element(filters.begin(), filters.end()));
    std::printf("whole tab painted again: median %.2f ms, max %.2f\n", zv::bench::percentile(wholeTab, 0.5),
        *std::max_element(wholeTab.begin(), wholeTab.end()));
    std::printf("memory: %.1f MB more resident with the tab, %.1f MB with the member records and snapshot "
                "(target <= 15 MB)\n",
        zv::bench::percentile(memory, 0.5), zv::bench::percentile(total, 0.5));
    for (size_t k = 0; k < 10; ++k) {
        std::vector<double> at;
        for (size_t i = k; i < keystrokes.size(); i += 10)
            at.push_back(keystrokes[i]);
        std::printf("  keystroke %zu: median %.2f ms, max %.2f\n", k + 1, zv::bench::percentile(at, 0.5),
            *std::max_element(at.begin(), at.end()));
    }
    return 0;
}
