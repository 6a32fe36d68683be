// The social service's lookups of people and profiles on a large account: a real client on a real store holding
// 1,000 joined rooms (200 social walls of 20 members each, 600 direct chats, 199 group chats and the company
// feed room; 5,000 users in all), the company's records of every user in account data, each wall owner's
// published profile in the wall's state, and the room service attached as in the application. The recording is
// built here and answered by an interceptor of the client's HTTP stack instead of a homeserver.
//
// Figures (wall time of the main thread):
// - profile_warm: getSocialProfileData of every user, again and again once each was asked (p50_us, p99_us);
// - profile_first_call: the first getSocialProfileData of a new service on the account reopened from its store,
//   as after a restart (p50_ms, max_ms over five reopenings);
// - colleagues_warm: getKnownColleagues without a query, once it was asked (p50_ms, p99_ms), and of that the room
//   service's rows of the direct chats alone (direct_rows_p50_ms);
// - mentions: resolveMentionedUserIdsFromText of a 500-character text that mentions people by "@" and name;
// - social_rooms_5000: isSocialRoom over the 5,000 rooms of a second account (1,000 of them social), warm, after
//   the sync and after reopening the store;
// - slices_after_sync: the longest stretch the main loop was held after a sync touching every social wall, while
//   what the service keeps of the rooms is made again in slices (longest_ms), beside the same without the social
//   service; then getKnownColleagues twice;
// - caches_mb: the heap the service's caches hold once every user's profile and the colleagues were asked for.

#include "bench_application.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "room_service_bench_account.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using json = nlohmann::json;
using zv::bench::Clock;
using zv::bench::ms;
using zv::bench::percentile;

namespace {

constexpr int kUsers = 5000;
constexpr int kSocialRooms = 200;
constexpr int kWallMembers = 20;
constexpr int kDirectRooms = 600;
constexpr int kGroupRooms = 199;
const std::string kServer = "bench.example.org";
const std::string kAdmin = "@admin:bench.example.org";

std::string userId(int i)
{
    char id[48];
    std::snprintf(id, sizeof id, "@nv%04d:%s", i, kServer.c_str());
    return id;
}

std::string localpart(int i)
{
    char part[16];
    std::snprintf(part, sizeof part, "nv%04d", i);
    return part;
}

// Names as a company's directory gives them: family, middle and given name, then a number that keeps them apart.
std::string displayName(int i)
{
    static const char* family[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Vũ", "Đặng", "Bùi"};
    static const char* given[] = {"An", "Bình", "Châu", "Dũng", "Hà", "Khánh", "Linh", "Minh", "Nga", "Phúc"};
    return std::string(family[i % 8]) + " Văn " + given[(i / 8) % 10] + " " + std::to_string(i);
}

json stateEvent(const std::string& type, const std::string& key, const std::string& sender, json content,
    const std::string& id)
{
    return {{"type", type}, {"state_key", key}, {"sender", sender}, {"content", std::move(content)},
        {"event_id", "$" + id}, {"origin_server_ts", 1700000000000LL}};
}

json member(int user, const std::string& roomTag)
{
    json content = {{"membership", "join"}, {"displayname", displayName(user)}};
    // Most people have a picture; some have none anywhere.
    if (user % 5 != 0)
        content["avatar_url"] = "mxc://" + kServer + "/avatar" + std::to_string(user);
    return stateEvent("m.room.member", userId(user), userId(user), std::move(content),
        "m_" + roomTag + "_" + std::to_string(user));
}

json ownMember(const std::string& roomTag)
{
    return stateEvent("m.room.member", zv::bench::kOwner.toStdString(), zv::bench::kOwner.toStdString(),
        {{"membership", "join"}, {"displayname", "Chủ tài khoản"}}, "own_" + roomTag);
}

json userRecord(int user)
{
    return {{"full_name", displayName(user)}, {"displayname", displayName(user)},
        {"employee_code", "NV" + std::to_string(user)}, {"company_name", "Công ty Vanu"},
        {"department", "Phòng " + std::to_string(user % 40)}, {"job_title", "Chuyên viên"},
        {"email", localpart(user) + "@vanu.example.org"}, {"phone", "09" + std::to_string(10000000 + user)},
        {"address", "Tầng " + std::to_string(user % 30) + ", Hà Nội"}, {"updated_at", 1700000000000LL}};
}

json wallProfile(int owner)
{
    return {{"full_name", displayName(owner)}, {"bio", "Làm việc ở phòng " + std::to_string(owner % 40)},
        {"cover_url", "mxc://" + kServer + "/cover" + std::to_string(owner)}, {"work_status", "Đang làm việc"},
        {"email", localpart(owner) + "@personal.example.org"}, {"updated_at", "2026-12-01T08:00:00.000"}};
}

int wallOwner(int wall)
{
    return wall * kWallMembers; // the first member of the wall
}

json room(std::vector<json> state, const std::string& roomTag, int messages = 1)
{
    json timeline = json::array();
    for (int m = 0; m < messages; ++m)
        timeline.push_back({{"type", "m.room.message"}, {"sender", zv::bench::kOwner.toStdString()},
            {"event_id", "$msg_" + roomTag + "_" + std::to_string(m)}, {"origin_server_ts", 1700000000000LL + m},
            {"content", {{"msgtype", "m.text"}, {"body", "Xin chào " + std::to_string(m)}}}});
    return {{"state", {{"events", std::move(state)}}}, {"timeline", {{"events", std::move(timeline)}, {"limited", false}}},
        {"summary", json::object()}};
}

// The initial sync of the account (`rooms` joined rooms; with members only in the first 1,000 shapes).
QByteArray initialSync(int roomCount)
{
    json join = json::object();
    json direct = json::object();
    int made = 0;
    const auto roomId = [](int i) { return "!r" + std::to_string(i) + ":" + kServer; };
    const int socialRooms = roomCount / 5;
    for (int w = 0; w < socialRooms; ++w, ++made) {
        const std::string tag = "w" + std::to_string(w);
        const bool withMembers = w < kSocialRooms;
        const int ownerIndex = withMembers ? wallOwner(w) : w % kUsers;
        const std::string owner = userId(ownerIndex);
        std::vector<json> state{
            stateEvent("m.room.create", "", owner, {{"type", "app.social.timeline"}, {"room_version", "10"}},
                "c_" + tag),
            stateEvent("app.social.partition", "", owner, {{"partition", "public"}, {"owner", owner}}, "p_" + tag),
            stateEvent("m.room.canonical_alias", "", owner,
                {{"alias", "#social_timeline_" + localpart(ownerIndex) + ":" + kServer}}, "a_" + tag),
            stateEvent("m.room.name", "", owner, {{"name", "Bảng tin công khai"}}, "n_" + tag),
            stateEvent("m.room.join_rules", "", owner, {{"join_rule", "public"}}, "j_" + tag),
            stateEvent("app.social.profile", "", owner, wallProfile(ownerIndex), "sp_" + tag),
            stateEvent("app.social.profile", owner, owner, wallProfile(ownerIndex), "spk_" + tag),
            ownMember(tag)};
        if (withMembers) {
            for (int m = 0; m < kWallMembers; ++m)
                state.push_back(member(w * kWallMembers + m, tag));
        }
        join[roomId(made)] = room(std::move(state), tag);
    }
    // The company feed room, whose configuration an administrator set.
    {
        json profiles = json::object();
        for (int u = 0; u < 60; ++u)
            profiles[userId(u * 83 % kUsers)] = {{"job_title", "Trưởng nhóm"}, {"bio", "Cập nhật bởi quản trị"}};
        std::vector<json> state{stateEvent("m.room.create", "", kAdmin, {{"room_version", "10"}}, "c_feed"),
            stateEvent("m.room.canonical_alias", "", kAdmin, {{"alias", "#vanu_social_feed:" + kServer}}, "a_feed"),
            stateEvent("app.social.admin.config", "", kAdmin, {{"user_profiles", profiles}}, "cfg_feed"),
            ownMember("feed")};
        join[roomId(made++)] = room(std::move(state), "feed");
    }
    const int directRooms = roomCount == 1000 ? kDirectRooms : (roomCount - made) * 3 / 4;
    for (int d = 0; d < directRooms; ++d, ++made) {
        const std::string tag = "d" + std::to_string(d);
        const int peer = roomCount == 1000 ? kSocialRooms * kWallMembers + d : d % kUsers;
        std::vector<json> state{
            stateEvent("m.room.create", "", zv::bench::kOwner.toStdString(), {{"room_version", "10"}}, "c_" + tag),
            ownMember(tag)};
        if (roomCount == 1000)
            state.push_back(member(peer, tag));
        join[roomId(made)] = room(std::move(state), tag);
        direct[userId(peer)].push_back(roomId(made));
    }
    for (int g = 0; made < roomCount; ++g, ++made) {
        const std::string tag = "g" + std::to_string(g);
        std::vector<json> state{
            stateEvent("m.room.create", "", zv::bench::kOwner.toStdString(), {{"room_version", "10"}}, "c_" + tag),
            stateEvent("m.room.name", "", zv::bench::kOwner.toStdString(), {{"name", "Nhóm dự án " + std::to_string(g)}},
                "n_" + tag),
            stateEvent("m.room.topic", "", zv::bench::kOwner.toStdString(), {{"topic", "Trao đổi công việc"}},
                "t_" + tag),
            ownMember(tag)};
        if (roomCount == 1000) {
            // Five members each: the last thousand users, and some of the walls' members again.
            for (int m = 0; m < 5; ++m)
                state.push_back(member(m < 3 ? 4600 + (g * 3 + m) % 400 : (g * 7 + m * 13) % 4000, tag));
        }
        join[roomId(made)] = room(std::move(state), tag);
    }

    json users = json::object();
    for (int u = 0; u < kUsers; ++u)
        users[userId(u)] = userRecord(u);
    json governanceProfiles = json::object();
    for (int u = 0; u < 100; ++u)
        governanceProfiles[userId(u * 47 % kUsers)] = {{"department", "Ban điều hành"}};
    json following = json::object();
    for (int w = 0; w < 50; ++w)
        following[userId(wallOwner(w))] = {{"public_room_id", roomId(w)}, {"followed_at", "2026-12-01T08:00:00.000"}};
    json friends = json::array();
    for (int f = 0; f < 30; ++f)
        friends.push_back(userId(4100 + f));
    json accountData = json::array({
        {{"type", "m.direct"}, {"content", direct}},
        {{"type", "im.vanu.user_metadata"}, {"content", {{"users", users}, {"updated_by", kAdmin}}}},
        {{"type", "im.vanu.social.admin_governance"}, {"content", {{"user_profiles", governanceProfiles}}}},
        {{"type", "app.social.following"}, {"content", {{"following", following}}}},
        {{"type", "im.vanu.social.friends"}, {"content", {{"accepted_friends", friends}}}},
    });
    const json sync = {{"next_batch", "s1"}, {"rooms", {{"join", join}}}, {"account_data", {{"events", accountData}}}};
    return QByteArray::fromStdString(sync.dump());
}

// A sync in which every social wall gains a member and changes its profile: everything the service keeps of the
// walls must be made again.
QByteArray touchingEveryWall(int round)
{
    json join = json::object();
    for (int w = 0; w < kSocialRooms; ++w) {
        const std::string tag = "t" + std::to_string(round) + "_" + std::to_string(w);
        const int owner = wallOwner(w);
        json profile = wallProfile(owner);
        profile["work_status"] = "Vòng " + std::to_string(round);
        join["!r" + std::to_string(w) + ":" + kServer] = {{"timeline", {{"events", json::array({
            member((w * kWallMembers + 4000 + round) % kUsers, tag),
            stateEvent("app.social.profile", "", userId(owner), profile, "sp_" + tag)})}, {"limited", false}}}};
    }
    const json sync = {{"next_batch", "s" + std::to_string(round + 2)}, {"rooms", {{"join", join}}}};
    return QByteArray::fromStdString(sync.dump());
}

// A signed-in account on a store of its own, with the room service and the social service attached as in the
// application. reopen() closes the client and opens the store again, as after a restart.
struct SocialAccount
{
    explicit SocialAccount(int roomCount)
    {
        zv::MatrixSocialService::configure({.legacyCompanyFeedRoomId = {}, .socialAdminUserIds = {QString::fromStdString(kAdmin)}});
        open();
        sync(initialSync(roomCount));
        attachServices();
    }

    ~SocialAccount() { close(); }

    void open()
    {
        auto http = std::make_shared<zv::platform::http::HttpClient>();
        http->addInterceptor(server);
        matrix::ClientOptions options;
        options.clientName = u"social profile bench"_s;
        options.databasePath = folder.path() + u"/store.db"_s;
        options.storeKey = storeKey;
        options.backgroundSync = false;
        options.importantStateTypes = zv::chatImportantStateEvents();
        client = std::make_unique<matrix::Client>(std::move(options), std::move(http));
        matrix::SessionCredentials credentials;
        credentials.accessToken = u"token"_s;
        credentials.userId = zv::bench::kOwner;
        credentials.deviceId = u"BENCH"_s;
        credentials.homeserver = QUrl(u"https://bench.example.org"_s);
        auto opening = client->init(credentials);
        QCoro::waitFor(opening);
    }

    void attachServices()
    {
        rooms = std::make_unique<zv::MatrixRoomServiceImpl>(matrix, zv::RoomServiceNeighbours{});
        rooms->setClock(clock);
        rooms->setClientSource([this] { return client.get(); });
        rooms->ensureRoomListListening();
        social = std::make_unique<zv::MatrixSocialService>([this] { return client.get(); });
        social->attachRoomService(rooms.get());
    }

    void close()
    {
        social.reset();
        rooms.reset();
        if (client) {
            auto disposing = client->dispose();
            QCoro::waitFor(disposing);
            client.reset();
        }
    }

    void reopen()
    {
        close();
        open();
        attachServices();
    }

    void sync(QByteArray body)
    {
        server->syncs.push_back(std::move(body));
        auto syncing = client->oneShotSync(std::chrono::seconds(60));
        QCoro::waitFor(syncing);
        // The room service's timers run on the clock the benchmark moves: its list is made as after a second.
        clock->advance(std::chrono::seconds(1));
    }

    QTemporaryDir folder;
    QByteArray storeKey = zv::platform::crypto::randomBytes(32);
    std::shared_ptr<zv::bench::CannedHomeserver> server = std::make_shared<zv::bench::CannedHomeserver>();
    std::unique_ptr<matrix::Client> client;
    zv::MatrixService matrix{zv::MatrixService::Dependencies{}};
    std::shared_ptr<zv::ManualRoomServiceClock> clock = std::make_shared<zv::ManualRoomServiceClock>();
    std::unique_ptr<zv::MatrixRoomServiceImpl> rooms;
    std::unique_ptr<zv::MatrixSocialService> social;
};

std::unique_ptr<SocialAccount> large;
std::unique_ptr<SocialAccount> manyRooms;

SocialAccount& largeAccount()
{
    if (!large)
        large = std::make_unique<SocialAccount>(1000);
    return *large;
}

SocialAccount& manyRoomsAccount()
{
    if (!manyRooms)
        manyRooms = std::make_unique<SocialAccount>(5000);
    return *manyRooms;
}

// Runs what the main loop has queued for `span` of wall time, ticking every millisecond, and gives the longest gap
// between two ticks: the longest task the loop ran meanwhile.
double longestStallWhileRunning(std::chrono::milliseconds span)
{
    QTimer tick;
    tick.setInterval(1);
    Clock::time_point last = Clock::now();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, ms(now - last));
        last = now;
    });
    tick.start();
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    last = Clock::now();
    loop.exec();
    return longest;
}

QString user(int i)
{
    return QString::fromStdString(userId(i));
}

void BM_ProfileDataWarm(benchmark::State& state)
{
    SocialAccount& a = largeAccount();
    for (int u = 0; u < kUsers; ++u)
        benchmark::DoNotOptimize(a.social->getSocialProfileData(user(u)));
    std::vector<double> times;
    for (auto _ : state) {
        for (int round = 0; round < 4; ++round) {
            for (int u = 0; u < kUsers; u += 7) {
                const auto start = Clock::now();
                auto profile = a.social->getSocialProfileData(user(u));
                const auto elapsed = Clock::now() - start;
                benchmark::DoNotOptimize(profile);
                times.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
            }
        }
        state.SetIterationTime(0.001);
    }
    state.counters["p50_us"] = percentile(times, 0.5);
    state.counters["p99_us"] = percentile(times, 0.99);
}
BENCHMARK(BM_ProfileDataWarm)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProfileDataFirstCallAfterRestart(benchmark::State& state)
{
    SocialAccount& a = largeAccount();
    std::vector<double> times;
    for (auto _ : state) {
        a.reopen();
        const auto start = Clock::now();
        auto profile = a.social->getSocialProfileData(user(wallOwner(17)));
        const auto elapsed = Clock::now() - start;
        benchmark::DoNotOptimize(profile);
        if (profile.empty())
            state.SkipWithError("the wall owner's profile is empty");
        times.push_back(ms(elapsed));
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["max_ms"] = percentile(times, 1.0);
}
BENCHMARK(BM_ProfileDataFirstCallAfterRestart)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_KnownColleaguesWarm(benchmark::State& state)
{
    SocialAccount& a = largeAccount();
    const auto first = a.social->getKnownColleagues();
    state.counters["people"] = double(first.size());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto people = a.social->getKnownColleagues();
        const auto elapsed = Clock::now() - start;
        benchmark::DoNotOptimize(people);
        times.push_back(ms(elapsed));
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    // Of that, the room service's rows of the direct chats (its own work, not the social service's).
    std::vector<double> rows;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(a.rooms->getRooms(zv::RoomListFilter::directMessages));
        rows.push_back(ms(Clock::now() - start));
    }
    state.counters["direct_rows_p50_ms"] = percentile(rows, 0.5);
}
BENCHMARK(BM_KnownColleaguesWarm)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ResolveMentioned500Characters(benchmark::State& state)
{
    SocialAccount& a = largeAccount();
    QString text;
    for (int i = 0; text.size() < 500; ++i)
        text += i % 6 == 5 ? u"@"_s + QString::fromStdString(displayName(i * 611 % 4000)) + u", "_s
                           : u"hôm nay phòng mình họp về kế hoạch quý "_s;
    text.truncate(500);
    const QString roomId = QString::fromStdString("!r3:" + kServer);
    const QStringList found = a.social->resolveMentionedUserIdsFromText(text, {}, roomId);
    state.counters["mentioned"] = double(found.size());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto ids = a.social->resolveMentionedUserIdsFromText(text, {}, roomId);
        const auto elapsed = Clock::now() - start;
        benchmark::DoNotOptimize(ids);
        times.push_back(ms(elapsed));
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_ResolveMentioned500Characters)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arg 0: warm after the initial sync; arg 1: warm after the store was reopened.
void BM_IsSocialRoomOver5000Rooms(benchmark::State& state)
{
    SocialAccount& a = manyRoomsAccount();
    if (state.range(0) == 1)
        a.reopen();
    const auto pass = [&a] {
        int social = 0;
        for (const auto& room : a.client->rooms().rooms())
            social += zv::MatrixSocialService::isSocialRoom(*room) ? 1 : 0;
        return social;
    };
    state.counters["rooms"] = double(a.client->rooms().size());
    state.counters["social"] = double(pass());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(pass());
        const auto elapsed = Clock::now() - start;
        times.push_back(ms(elapsed));
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_IsSocialRoomOver5000Rooms)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// After a sync that changes every wall, the main loop is watched for a second while the services catch up; then
// the colleagues are asked for twice. Arg 1: the social service follows the syncs as in the application; arg 0: it
// is made only after the watch, so the figure is the room service's and the library's own.
void BM_SlicesAfterSync(benchmark::State& state)
{
    SocialAccount& a = largeAccount();
    a.social->getKnownColleagues();
    const bool following = state.range(0) == 1;
    double longest = 0;
    double colleagues = 0;
    double colleaguesAgain = 0;
    static int round = 0;
    for (auto _ : state) {
        if (!following)
            a.social.reset();
        a.sync(touchingEveryWall(++round));
        longest = std::max(longest, longestStallWhileRunning(std::chrono::milliseconds(1000)));
        if (!following) {
            a.social = std::make_unique<zv::MatrixSocialService>([&a] { return a.client.get(); });
            a.social->attachRoomService(a.rooms.get());
        }
        auto start = Clock::now();
        benchmark::DoNotOptimize(a.social->getKnownColleagues());
        colleagues = std::max(colleagues, ms(Clock::now() - start));
        start = Clock::now();
        benchmark::DoNotOptimize(a.social->getKnownColleagues());
        colleaguesAgain = std::max(colleaguesAgain, ms(Clock::now() - start));
        state.SetIterationTime(0.001);
    }
    state.counters["longest_ms"] = longest;
    state.counters["colleagues_after_ms"] = colleagues;
    state.counters["colleagues_again_ms"] = colleaguesAgain;
}
BENCHMARK(BM_SlicesAfterSync)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The heap the service keeps: a new service on the reopened account, before and after every user's profile, the
// colleagues and the social rooms were asked for.
void BM_CachesMemory(benchmark::State& state)
{
    SocialAccount& a = largeAccount();
    double megabytes = 0;
    for (auto _ : state) {
        a.reopen();
        // What the room service keeps of the rooms is its own: made before the service's caches are weighed.
        benchmark::DoNotOptimize(a.rooms->getRooms());
        malloc_trim(0);
        const auto before = mallinfo2().uordblks;
        for (int u = 0; u < kUsers; ++u)
            benchmark::DoNotOptimize(a.social->getSocialProfileData(user(u)));
        malloc_trim(0);
        const auto profiles = mallinfo2().uordblks;
        benchmark::DoNotOptimize(a.social->getKnownColleagues());
        benchmark::DoNotOptimize(a.social->getKnownSocialRoomIds());
        longestStallWhileRunning(std::chrono::milliseconds(200));
        malloc_trim(0);
        const auto after = mallinfo2().uordblks;
        megabytes = double(after - before) / (1024.0 * 1024.0);
        state.counters["profiles_mb"] = double(profiles - before) / (1024.0 * 1024.0);
        state.SetIterationTime(0.001);
    }
    state.counters["caches_mb"] = megabytes;
}
BENCHMARK(BM_CachesMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv, {.release = [] {
        large.reset();
        manyRooms.reset();
    }});
}
