// The add-member dialog over an account of 1,000 rooms with 50 members each (5,000 people, each in about ten of
// the rooms), the rooms held in memory by the Matrix client's room list as a sync leaves them, offscreen.
//
// Figures (wall time of the main thread, the slowest and the median of the rounds):
// - first_open: the known people gathered from every room (none read before), sorted, and the dialog built, shown
//   and painted; target 50 ms.
// - open: the same once the rooms were read, after a sync changed ten rooms; target 50 ms.
// - filter_keystroke: one character typed into the search field, the local matches shown and painted (a one
//   character query asks no directory); target 5 ms.
// - filter_two_characters: the second character (the local matches, then the directory's answer, here an empty one
//   given at once); target 5 ms for the local part.
//
// Run: build the Release tree, then `build-release/bench/workspace_bench/workspace_add_member_bench`.

#include "core/matrix/room_admin/room_admin_reads.h"
#include "features/room_admin/member_candidates.h"
#include "features/room_admin/smart_add_member_dialog.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRooms = 1000;
constexpr int kMembers = 50;
constexpr int kPeople = 5000;
const QString kOwner = u"@owner:bench.example.org"_s;

const char* const kFamily[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ", "Đặng"};
const char* const kGiven[] = {"An", "Bình", "Chi", "Dũng", "Giang", "Hà", "Hùng", "Lan", "Minh", "Ngọc", "Phúc",
    "Quân", "Thảo", "Trang", "Tuấn", "Vy"};

QString personId(int person)
{
    return u"@nv%1:bench.example.org"_s.arg(person, 4, 10, QLatin1Char('0'));
}

matrix::Event memberEvent(const QString& roomId, const QString& userId, const QString& name)
{
    return matrix::Event(nlohmann::json{{"type", "m.room.member"}, {"state_key", userId.toStdString()},
        {"sender", userId.toStdString()}, {"room_id", roomId.toStdString()},
        {"event_id", ("$m" + userId + roomId).toStdString()}, {"origin_server_ts", 1700000000000},
        {"content", {{"membership", "join"}, {"displayname", name.toStdString()}}}});
}

// The client's rooms as a sync leaves them: each room's member state in memory.
std::unique_ptr<matrix::RoomList> accountRooms()
{
    auto rooms = std::make_unique<matrix::RoomList>(kOwner);
    for (int r = 0; r < kRooms; ++r) {
        const QString roomId = u"!room%1:bench.example.org"_s.arg(r);
        const std::shared_ptr<matrix::Room> room = rooms->getOrCreate(roomId);
        room->setState(memberEvent(roomId, kOwner, u"Chủ tài khoản"_s));
        for (int m = 0; m < kMembers - 1; ++m) {
            const int person = (r * 37 + m * 101) % kPeople;
            const QString name = QString::fromUtf8(kFamily[person % 10]) + u' '
                + QString::fromUtf8(kGiven[(person / 10) % 16]) + u" (NV%1)"_s.arg(person, 4, 10, QLatin1Char('0'));
            room->setState(memberEvent(roomId, personId(person), name));
        }
    }
    return rooms;
}

// The room administration the dialog reads: the real readers over the rooms in memory; the directory answers
// nothing at once (the network is not what is measured).
class BenchAdministration final : public zv::RoomAdministration
{
public:
    explicit BenchAdministration(const matrix::RoomList& rooms) : rooms_(rooms) {}

    std::optional<zv::RoomAdminState> roomState(const QString& roomId) const override
    {
        zv::RoomAdminState state;
        state.roomId = roomId;
        state.ownUserId = kOwner;
        return state;
    }
    std::vector<zv::RoomAdminMember> members(const QString&) const override { return {}; }
    std::vector<zv::InviteCandidate> knownPeople() const override
    {
        return people_.knownPeople(rooms_.rooms(), kOwner);
    }
    QStringList participantIds(const QString& roomId) const override
    {
        QStringList ids;
        if (const auto room = rooms_.room(roomId)) {
            for (const matrix::Member& member : room->participants())
                ids.append(member.userId());
        }
        return ids;
    }
    QCoro::Task<void> setName(QString, QString) override { co_return; }
    QCoro::Task<void> setTopic(QString, QString) override { co_return; }
    QCoro::Task<QString> setAvatar(QString, QByteArray, QString, QString) override { co_return QString(); }
    QCoro::Task<void> kick(QString, QString) override { co_return; }
    QCoro::Task<void> ban(QString, QString) override { co_return; }
    QCoro::Task<void> unban(QString, QString) override { co_return; }
    QCoro::Task<void> setMemberPowerLevel(QString, QString, qint64) override { co_return; }
    QCoro::Task<void> invite(QString, QString) override { co_return; }
    QCoro::Task<std::vector<zv::InviteCandidate>> searchUserDirectory(QString, int) override { co_return {}; }

    // A client that has just started: nothing of its rooms read yet.
    void forget() { people_.clear(); }

private:
    const matrix::RoomList& rooms_;
    mutable zv::KnownPeopleCache people_;
};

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
    std::printf("%-24s median %7.2f ms  max %7.2f ms  (target %.0f ms, %zu rounds)\n", figure,
        times[times.size() / 2], times.back(), target, times.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto rooms = accountRooms();
    BenchAdministration administration(*rooms);
    const QString roomId = u"!room0:bench.example.org"_s;
    QWidget page;
    page.resize(1200, 800);
    page.show();
    std::printf("account: %d rooms x %d members, %zu people known\n", kRooms, kMembers,
        administration.knownPeople().size());
    {
        // Where an opening's time goes: the rooms' people, and their candidates sorted.
        std::vector<double> gather;
        std::vector<double> sort;
        for (int round = 0; round < 10; ++round) {
            administration.forget();
            auto start = Clock::now();
            const std::vector<zv::InviteCandidate> people = administration.knownPeople();
            gather.push_back(ms(Clock::now() - start));
            start = Clock::now();
            const auto candidates = zv::knownCandidates(people, administration.participantIds(roomId));
            sort.push_back(ms(Clock::now() - start));
        }
        report("open.known_people_cold", gather, 0);
        report("open.candidates", sort, 0);
    }
    {
        zv::SmartAddMemberDialog warm(&administration, roomId, QString(), &page);
        warm.show();
        paint(warm);
    }

    std::vector<double> firstOpens;
    for (int round = 0; round < 10; ++round) {
        administration.forget();
        const auto start = Clock::now();
        zv::SmartAddMemberDialog dialog(&administration, roomId, QString(), &page);
        dialog.show();
        paint(dialog);
        firstOpens.push_back(ms(Clock::now() - start));
    }
    report("first_open", firstOpens, 50);

    std::vector<double> opens;
    for (int round = 0; round < 20; ++round) {
        // A sync changed ten rooms' state since the last opening.
        for (int r = 0; r < 10; ++r) {
            const QString changedId = u"!room%1:bench.example.org"_s.arg((round * 10 + r) % kRooms);
            rooms->room(changedId)->setState(memberEvent(changedId, personId(round * 10 + r), u"Mới %1"_s.arg(r)));
        }
        const auto start = Clock::now();
        zv::SmartAddMemberDialog dialog(&administration, roomId, QString(), &page);
        dialog.show();
        paint(dialog);
        opens.push_back(ms(Clock::now() - start));
    }
    report("open", opens, 50);

    zv::SmartAddMemberDialog dialog(&administration, roomId, QString(), &page);
    dialog.show();
    paint(dialog);
    std::vector<double> oneCharacter;
    std::vector<double> twoCharacters;
    const QStringList queries{u"n"_s, u"l"_s, u"t"_s, u"h"_s, u"m"_s, u"v"_s, u"a"_s, u"d"_s};
    for (int round = 0; round < 40; ++round) {
        const QString first = queries[round % queries.size()];
        dialog.searchField()->clear();
        paint(dialog);
        auto start = Clock::now();
        dialog.searchField()->setText(first);
        paint(dialog);
        oneCharacter.push_back(ms(Clock::now() - start));
        start = Clock::now();
        dialog.searchField()->setText(first + u"g"_s);
        paint(dialog);
        twoCharacters.push_back(ms(Clock::now() - start));
    }
    report("filter_keystroke", oneCharacter, 5);
    report("filter_two_characters", twoCharacters, 5);
    return 0;
}
