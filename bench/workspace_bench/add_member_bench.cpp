// The add-member dialog of an account of 1,000 rooms with 50 members each (5,000 people, each in about ten of the
// rooms): a real client on a real store filled by one recorded sync, reopened as after a restart (the member
// states then stay in the store until something reads them), the real room service and room administration over
// it, the dialog painted on the offscreen platform. A canned server answers the client; the directory search is
// not measured.
//
// Figures (wall time of the main thread, median and slowest of the rounds):
// - first_open: the first opening after a restart, until the dialog is shown and painted (its list still reading
//   the rooms' members from the store, a slice of rooms per turn of the event loop); target 50 ms.
// - first_list: the same opening until every room was read, the candidates sorted and the list painted.
// - first_longest_turn: the longest turn of the event loop while the rooms were read (what the window waits for);
//   target 16 ms.
// - open: a later opening, after a sync changed the members of ten rooms, until its list is painted; target 50 ms.
// - filter_keystroke: one character typed, the local matches shown and painted (one character asks no
//   directory); target 5 ms.
//
// Run: build the Release tree, then `build-release/bench/workspace_bench/workspace_add_member_bench`.

#include "room_service_bench_account.h"

#include "core/matrix/room_admin/matrix_room_administration.h"
#include "features/room_admin/smart_add_member_dialog.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using zv::bench::BenchAccount;
using zv::bench::Clock;
using zv::bench::kOwner;
constexpr int kRooms = 1000;
constexpr int kMembers = 50;
constexpr int kPeople = 5000;

const char* const kFamily[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ", "Đặng"};
const char* const kGiven[] = {"An", "Bình", "Chi", "Dũng", "Giang", "Hà", "Hùng", "Lan", "Minh", "Ngọc", "Phúc",
    "Quân", "Thảo", "Trang", "Tuấn", "Vy"};

std::string personId(int person)
{
    return QStringLiteral("@nv%1:bench.example.org").arg(person, 4, 10, QLatin1Char('0')).toStdString();
}

std::string roomIdOf(int room)
{
    return "!room" + std::to_string(room) + ":bench.example.org";
}

nlohmann::json stateEvent(const std::string& type, const std::string& key, nlohmann::json content,
    const std::string& sender, const std::string& id)
{
    return {{"type", type}, {"state_key", key}, {"sender", sender}, {"event_id", "$" + id},
        {"origin_server_ts", 1700000000000}, {"content", std::move(content)}};
}

nlohmann::json memberEvent(int room, int person, const std::string& name)
{
    const std::string user = personId(person);
    return stateEvent("m.room.member", user, {{"membership", "join"}, {"displayname", name}}, user,
        "m" + std::to_string(room) + "_" + std::to_string(person) + "_" + std::to_string(name.size()));
}

std::string nameOf(int person)
{
    return std::string(kFamily[person % 10]) + " " + kGiven[(person / 10) % 16] + " (NV"
        + QStringLiteral("%1").arg(person, 4, 10, QLatin1Char('0')).toStdString() + ")";
}

// The initial sync: every room with its creation, name and 50 members.
QByteArray initialSync()
{
    nlohmann::json join = nlohmann::json::object();
    for (int r = 0; r < kRooms; ++r) {
        nlohmann::json state = nlohmann::json::array();
        state.push_back(stateEvent("m.room.create", "", {{"room_version", "10"}, {"creator", kOwner.toStdString()}},
            kOwner.toStdString(), "c" + std::to_string(r)));
        state.push_back(stateEvent("m.room.name", "", {{"name", "Phòng " + std::to_string(r)}}, kOwner.toStdString(),
            "n" + std::to_string(r)));
        state.push_back(stateEvent("m.room.member", kOwner.toStdString(), {{"membership", "join"},
            {"displayname", "Owner"}}, kOwner.toStdString(), "o" + std::to_string(r)));
        for (int m = 0; m < kMembers - 1; ++m) {
            const int person = (r * 37 + m * 101) % kPeople;
            state.push_back(memberEvent(r, person, nameOf(person)));
        }
        join[roomIdOf(r)] = {{"state", {{"events", state}}}, {"timeline", {{"events", nlohmann::json::array()}}},
            {"summary", {{"m.joined_member_count", kMembers}}}};
    }
    return QByteArray::fromStdString(nlohmann::json{{"next_batch", "s1"}, {"rooms", {{"join", join}}}}.dump());
}

// A later sync: ten rooms' members renamed.
QByteArray tenRoomsChanged(int round)
{
    nlohmann::json join = nlohmann::json::object();
    for (int i = 0; i < 10; ++i) {
        const int room = (round * 10 + i) % kRooms;
        const int person = (room * 37) % kPeople;
        join[roomIdOf(room)] = {{"timeline", {{"events", {memberEvent(room, person,
            nameOf(person) + " " + std::to_string(round))}}}}};
    }
    return QByteArray::fromStdString(
        nlohmann::json{{"next_batch", "s" + std::to_string(round + 2)}, {"rooms", {{"join", join}}}}.dump());
}

QString writeFixture(const QString& folder, const QString& name, const QByteArray& body)
{
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        std::exit(2);
    return file.fileName();
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void paint(QWidget& widget)
{
    widget.repaint();
    QCoreApplication::processEvents();
}

void report(const char* figure, std::vector<double> times, double target)
{
    std::sort(times.begin(), times.end());
    std::printf("%-20s median %7.2f ms  slowest %7.2f ms  (target %.0f ms, %zu rounds)\n", figure,
        times[times.size() / 2], times.back(), target, times.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    zv::platform::setRegistry(&registry);
    QTemporaryDir folder;
    const QString storeFolder = folder.path();
    const QString initial = writeFixture(storeFolder, u"initial.json"_s, initialSync());
    const QString restart = writeFixture(storeFolder, u"restart.json"_s,
        QByteArrayLiteral(R"({"next_batch":"r","rooms":{"join":{}}})"));
    const QString roomId = QString::fromStdString(roomIdOf(0));
    QWidget page;
    page.resize(1200, 800);
    page.show();
    {
        BenchAccount filling(initial.toStdString(), {}, storeFolder);
        std::printf("account: %d rooms x %d members stored\n", int(filling.client->rooms().size()), kMembers);
    }

    std::vector<double> firstOpens;
    std::vector<double> firstLists;
    std::vector<double> longestTurns;
    for (int round = 0; round < 6; ++round) {
        BenchAccount account(restart.toStdString(), {}, storeFolder);
        zv::MatrixRoomAdministration administration(*account.service);
        const auto start = Clock::now();
        zv::SmartAddMemberDialog dialog(&administration, roomId, QString(), &page);
        dialog.show();
        paint(dialog);
        firstOpens.push_back(ms(Clock::now() - start));
        // The rooms are read a slice per turn of the event loop: the longest turn is what the window waits for.
        double longest = 0;
        while (dialog.isLoading()) {
            const auto turn = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, ms(Clock::now() - turn));
        }
        paint(dialog);
        firstLists.push_back(ms(Clock::now() - start));
        longestTurns.push_back(longest);
        if (round == 0)
            std::printf("people known: %zu\n", dialog.knownCandidates().size());
    }
    // The first round also warms the fonts and the style: it is left out.
    firstOpens.erase(firstOpens.begin());
    firstLists.erase(firstLists.begin());
    longestTurns.erase(longestTurns.begin());
    report("first_open", firstOpens, 50);
    report("first_list", firstLists, 0);
    report("first_longest_turn", longestTurns, 16);

    BenchAccount account(restart.toStdString(), {}, storeFolder);
    zv::MatrixRoomAdministration administration(*account.service);
    {
        // This account's first opening reads every room; the later ones are measured.
        zv::SmartAddMemberDialog warm(&administration, roomId, QString(), &page);
        warm.show();
        while (warm.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        paint(warm);
    }
    std::vector<double> opens;
    for (int round = 0; round < 20; ++round) {
        account.sync(tenRoomsChanged(round));
        const auto start = Clock::now();
        zv::SmartAddMemberDialog dialog(&administration, roomId, QString(), &page);
        dialog.show();
        paint(dialog);
        while (dialog.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        paint(dialog);
        opens.push_back(ms(Clock::now() - start));
    }
    report("open", opens, 50);

    zv::SmartAddMemberDialog dialog(&administration, roomId, QString(), &page);
    dialog.show();
    while (dialog.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    paint(dialog);
    std::vector<double> keystrokes;
    const QStringList queries{u"n"_s, u"l"_s, u"t"_s, u"h"_s, u"m"_s, u"v"_s, u"a"_s, u"d"_s};
    for (int round = 0; round < 40; ++round) {
        dialog.searchField()->clear();
        paint(dialog);
        const auto start = Clock::now();
        dialog.searchField()->setText(queries[round % queries.size()]);
        paint(dialog);
        keystrokes.push_back(ms(Clock::now() - start));
    }
    report("filter_keystroke", keystrokes, 5);
    zv::platform::setRegistry(nullptr);
    return 0;
}
