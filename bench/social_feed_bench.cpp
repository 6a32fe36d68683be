// The social feed pass on a busy account: a real client on a real store holding 50 social walls (10 of them
// encrypted friends walls) of 300 authors, each wall's newest 150 events holding its posts with their emotions,
// poll votes, comments, edits and redactions: 950 posts, 3,800 reactions and votes, 2,000 comments and 750 edits
// and redactions in the windows, 7,500 events in all. The recording is built here and answered by an interceptor of
// the client's HTTP stack instead of a homeserver; the encrypted walls' events are encrypted with Megolm, one
// session per sender, and the reading device holds every session's key.
//
// Figures (wall time of the main thread unless said):
// - first_pass: syncTimeline on a new client and service over the reopened store, as after a restart of a client
//   that ran passes before (the store holds what they saved of each wall, sealed) (pass_ms), the longest stretch
//   the main loop waited meanwhile (longest_slice_ms), the peak resident memory over the resident memory before
//   the pass (peak_mb) and the heap the result holds (result_mb);
// - first_pass_unsaved: the same on a store that holds nothing saved of the walls (the first run after an
//   upgrade), which reads and decrypts every event and saves what it read;
// - repass: syncTimeline again after a sync that touched 3 walls (a post, a comment, an emotion, an edit and a
//   redaction); arg 1 with what the last pass kept, arg 0 by a new service, which keeps nothing yet;
// - sort_ranked_5000: sortPosts "RANKED" over 5,000 posts;
// - floors: parsing the stored JSON of every window (ciphertext included), and decrypting the encrypted walls'
//   events, each on its own; and reading back what the passes saved of every window (saved_read_ms).

#include "bench_application.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/encryption_hooks.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/sealed_cache_store.h"
#include "room_service_bench_account.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using json = nlohmann::json;
using zv::bench::Clock;
using zv::bench::ms;
using zv::bench::percentile;

namespace {

constexpr int kRooms = 50;
constexpr int kEncryptedRooms = 10; // the last ten
constexpr int kAuthors = 300;
constexpr int kAuthorsPerRoom = 30;
constexpr int kPostsPerRoom = 20;
constexpr int kOwnersPublicPostsRoom = 0; // a public wall of another user
const std::string kServer = "bench.example.org";
const std::string kOwner = zv::bench::kOwner.toStdString();

std::string authorId(int i)
{
    char id[48];
    std::snprintf(id, sizeof id, "@tg%03d:%s", i, kServer.c_str());
    return id;
}

// A negative author is the account's owner, whose posts draw the activity list's entries.
std::string senderId(int i)
{
    return i < 0 ? kOwner : authorId(i);
}

std::string authorName(int i)
{
    if (i < 0)
        return "Chủ tài khoản";
    static const char* family[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Vũ", "Đặng", "Bùi"};
    static const char* given[] = {"An", "Bình", "Châu", "Dũng", "Hà", "Khánh", "Linh", "Minh", "Nga", "Phúc"};
    return std::string(family[i % 8]) + " Thị " + given[(i / 8) % 10] + " " + std::to_string(i);
}

std::string roomId(int r)
{
    return "!feed" + std::to_string(r) + ":" + kServer;
}

bool encryptedRoom(int r)
{
    return r >= kRooms - kEncryptedRooms;
}

int roomAuthor(int r, int k)
{
    return (r * 6 + k) % kAuthors;
}

json stateEvent(const std::string& type, const std::string& key, const std::string& sender, json content,
    const std::string& id)
{
    return {{"type", type}, {"state_key", key}, {"sender", sender}, {"content", std::move(content)},
        {"event_id", "$" + id}, {"origin_server_ts", 1700000000000LL}};
}

json toJson(const nlohmann::ordered_json& ordered)
{
    return json::parse(ordered.dump());
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

const char* kSentences[] = {
    "Hôm nay cả nhóm đã hoàn thành bản kế hoạch quý và gửi lên ban giám đốc để duyệt trước thứ sáu. ",
    "Cảm ơn mọi người đã ở lại muộn để kiểm tra lần cuối các số liệu bán hàng của chi nhánh miền Trung. ",
    "Buổi đào tạo an toàn thông tin sẽ diễn ra vào sáng thứ ba tại phòng họp lớn tầng mười hai. ",
    "Chúc mừng phòng kỹ thuật đã đưa hệ thống mới vào vận hành đúng hạn và không có sự cố nào. ",
};

std::string postText(int r, int p)
{
    std::string text;
    for (int s = 0; s < 3; ++s)
        text += kSentences[(r + p + s) % 4];
    return text + "#kehoach" + std::to_string(p % 5);
}

// One wall's timeline, oldest first: each post followed by its three emotions, a poll vote and two comments;
// every other post then gets an edit (of the post or of a comment) or a redaction of one of its emotions.
std::vector<json> roomTimeline(int r, qint64& clock)
{
    std::vector<json> events;
    int serial = 0;
    const auto add = [&](const std::string& type, int author, json content) {
        const std::string id = "$w" + std::to_string(r) + "e" + std::to_string(serial++);
        clock += 20'000;
        events.push_back({{"type", type}, {"sender", senderId(author)}, {"event_id", id}, {"origin_server_ts", clock},
            {"content", std::move(content)}});
        return id;
    };
    static const char* keys[] = {"👍", "❤️", "😂", "😮", "😢"};
    for (int p = 0; p < kPostsPerRoom; ++p) {
        // Two posts of each friends wall are the owner's own, and two public ones in the first wall (another
        // user's): the own public wall's upkeep, which the pass starts, republishes those and saves them to the
        // owner's own post list.
        const bool ownersPost = (encryptedRoom(r) || r == kOwnersPublicPostsRoom) && p % 10 == 3;
        const int author = ownersPost ? -1 : roomAuthor(r, p % kAuthorsPerRoom);
        zv::socialformats::PostContentInput post;
        post.authorMatrixId = q(senderId(author));
        post.authorDisplayName = q(authorName(author));
        post.authorAvatarUrl = q("mxc://" + kServer + "/avatar" + std::to_string(author));
        post.content = q(postText(r, p));
        post.createdAt = zv::MicroDateTime::fromMicrosecondsSinceEpoch((clock + 20'000) * 1000);
        post.hashtags = {u"kehoach"_s + QString::number(p % 5)};
        post.visibility = encryptedRoom(r) ? zv::PostVisibility::CLOSE_FRIENDS : zv::PostVisibility::PUBLIC;
        post.authorBio = u"Làm việc tại văn phòng Hà Nội"_s;
        const std::string postId = add("app.social.post", author, toJson(zv::socialformats::buildPurePostContent(post)));
        std::vector<std::pair<std::string, int>> emotions;
        for (int e = 0; e < 3; ++e) {
            const int reactor = roomAuthor(r, (p * 3 + e + 7) % kAuthorsPerRoom);
            const std::string id = add("m.reaction", reactor,
                toJson(zv::socialformats::buildReactionContent(q(postId), QString::fromUtf8(keys[(p + e) % 5]),
                    q(senderId(author)), q(postId))));
            emotions.emplace_back(id, reactor);
        }
        add("m.reaction", roomAuthor(r, (p + 11) % kAuthorsPerRoom),
            toJson(zv::socialformats::buildReactionContent(q(postId), zv::socialformats::buildPollVoteKey(p % 3))));
        std::string commentId;
        for (int c = 0; c < 2; ++c) {
            const int commenter = roomAuthor(r, (p * 2 + c + 3) % kAuthorsPerRoom);
            zv::socialformats::CommentContentInput comment;
            comment.authorMatrixId = q(authorId(commenter));
            comment.authorDisplayName = q(authorName(commenter));
            comment.createdAt = zv::MicroDateTime::fromMicrosecondsSinceEpoch((clock + 20'000) * 1000);
            comment.postId = q(postId);
            comment.postAuthorId = q(senderId(author));
            comment.content = q(std::string("Ý kiến số ") + std::to_string(c) + ": " + kSentences[(p + c) % 4]);
            commentId = add("app.social.comment", commenter,
                toJson(zv::socialformats::buildPureCommentContent(comment)));
            if (c == 1 && p % 4 == 1) {
                comment.content = q(std::string("(đã sửa) ") + kSentences[(p + 2) % 4]);
                add("app.social.comment", commenter, toJson(zv::socialformats::buildCommentEditContent(
                    zv::socialformats::buildPureCommentContent(comment), q(commentId))));
            }
        }
        if (p % 4 == 0) {
            post.content = q(postText(r, p + 1) + " (cập nhật)");
            nlohmann::ordered_json edited = zv::socialformats::buildPurePostContent(post);
            edited["updated_at"] = "2026-12-01T08:00:00.000";
            add("app.social.post", author, toJson(zv::socialformats::buildPostEditContent(edited, std::nullopt, q(postId))));
        } else if (p % 4 == 2) {
            json redaction = {{"redacts", emotions[0].first}};
            const std::string id = "$w" + std::to_string(r) + "e" + std::to_string(serial++);
            clock += 20'000;
            events.push_back({{"type", "m.room.redaction"}, {"sender", authorId(emotions[0].second)},
                {"event_id", id}, {"origin_server_ts", clock}, {"redacts", emotions[0].first},
                {"content", redaction}});
        }
    }
    return events;
}

json roomState(int r)
{
    const std::string tag = "w" + std::to_string(r);
    const int ownerIndex = roomAuthor(r, 0);
    const std::string owner = authorId(ownerIndex);
    const std::string partition = encryptedRoom(r) ? "friends" : "public";
    std::vector<json> state{
        stateEvent("m.room.create", "", owner, {{"type", "app.social.timeline"}, {"room_version", "10"}, {"creator", owner}},
            "c_" + tag),
        stateEvent("app.social.partition", "", owner, {{"partition", partition}, {"owner", owner}, {"version", "1.0"}},
            "p_" + tag),
        stateEvent("m.room.name", "", owner, {{"name", "Bảng tin " + authorName(ownerIndex)}}, "n_" + tag),
        stateEvent("m.room.join_rules", "", owner, {{"join_rule", encryptedRoom(r) ? "invite" : "public"}}, "j_" + tag),
        stateEvent("m.room.power_levels", "", owner,
            {{"users", {{owner, 100}}}, {"users_default", 0}, {"events_default", 0}, {"state_default", 50},
                {"events", json::object()}},
            "pl_" + tag),
        stateEvent("m.room.member", kOwner, kOwner, {{"membership", "join"}, {"displayname", "Chủ tài khoản"}},
            "own_" + tag)};
    if (!encryptedRoom(r))
        state.push_back(stateEvent("m.room.canonical_alias", "", owner,
            {{"alias", "#social_timeline_tg" + std::to_string(ownerIndex) + ":" + kServer}}, "a_" + tag));
    else
        state.push_back(stateEvent("m.room.encryption", "", owner, {{"algorithm", "m.megolm.v1.aes-sha2"}}, "e_" + tag));
    for (int k = 0; k < kAuthorsPerRoom; ++k) {
        const int author = roomAuthor(r, k);
        state.push_back(stateEvent("m.room.member", authorId(author), authorId(author),
            {{"membership", "join"}, {"displayname", authorName(author)},
                {"avatar_url", "mxc://" + kServer + "/avatar" + std::to_string(author)}},
            "m_" + tag + "_" + std::to_string(k)));
    }
    return state;
}

struct RoomKey
{
    QString roomId;
    QString sessionId;
    matrix::e2ee::BackedUpRoomKey key;
};

// Encrypts the encrypted walls' events (redactions stay clear, as the protocol wants) with one Megolm session
// per sender and room; gives the keys the reading device imports.
std::vector<RoomKey> encryptWall(const QString& room, std::vector<json>& events)
{
    using namespace matrix::e2ee;
    static const IdentityKeys device = OlmAccount::create().identityKeys();
    std::map<std::string, MegolmOutboundSession> sessions;
    std::vector<RoomKey> keys;
    for (json& event : events) {
        if (event["type"] == "m.room.redaction")
            continue;
        const auto sender = event["sender"].get<std::string>();
        auto session = sessions.find(sender);
        if (session == sessions.end()) {
            session = sessions.emplace(sender, MegolmOutboundSession::create()).first;
            RoomKey key{room, session->second.sessionId(), {}};
            key.key.senderKey = device.curve25519;
            key.key.senderClaimedEd25519Key = device.ed25519;
            key.key.sessionKey = QString::fromLatin1(
                MegolmInboundSession::fromSessionKey(session->second.sessionKey()).exportAt(0));
            keys.push_back(std::move(key));
        }
        const auto clear = megolmPlaintext(room, q(event["type"].get<std::string>()), event["content"]).dump();
        event["content"] = megolmEncryptedContent(session->second.encrypt(QByteArray::fromStdString(clear)),
            device.curve25519, u"SENDER"_s, session->second.sessionId(), event["content"]);
        event["type"] = "m.room.encrypted";
    }
    return keys;
}

struct Recording
{
    QByteArray initialSync;
    std::vector<RoomKey> keys;
    qint64 lastTime = 0;
};

Recording record()
{
    Recording out;
    qint64 clock = QDateTime::currentMSecsSinceEpoch() - 7LL * 24 * 3600 * 1000;
    json join = json::object();
    for (int r = 0; r < kRooms; ++r) {
        std::vector<json> events = roomTimeline(r, clock);
        if (encryptedRoom(r)) {
            auto keys = encryptWall(q(roomId(r)), events);
            std::move(keys.begin(), keys.end(), std::back_inserter(out.keys));
        }
        join[roomId(r)] = {{"state", {{"events", roomState(r)}}},
            {"timeline", {{"events", std::move(events)}, {"limited", false}, {"prev_batch", "p" + std::to_string(r)}}},
            {"summary", json::object()}};
    }
    out.lastTime = clock;
    const json sync = {{"next_batch", "s1"}, {"rooms", {{"join", join}}}};
    out.initialSync = QByteArray::fromStdString(sync.dump());
    return out;
}

qint64 residentKb(const char* field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wanted = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').front().toLongLong();
    }
    return 0;
}

// Starts the resident peak again from the present resident size.
void resetResidentPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The account: a signed-in client on a store of its own, with the room service and the social service attached
// as in the application, and the encryption machine that holds every wall's keys.
struct FeedAccount
{
    FeedAccount()
    {
        zv::MatrixSocialService::configure({.legacyCompanyFeedRoomId = {}, .socialAdminUserIds = {}});
        Recording recording = record();
        keys = std::move(recording.keys);
        lastTime = recording.lastTime;
        open();
        zv::bench::syncBenchClient(*client, *server, std::move(recording.initialSync), std::chrono::seconds(120));
        installDecryption(true);
        attachServices();
    }

    ~FeedAccount() { close(); }

    void open()
    {
        client = zv::bench::openBenchClient(folder.path(), storeKey, server, zv::chatImportantStateEvents());
        zv::bench::signInBenchClient(*client);
    }

    // The reading device's machine on the store's keys (imported the first time), as the decryptor of the rooms.
    void installDecryption(bool importKeys)
    {
        machine = std::make_unique<matrix::e2ee::CryptoMachine>(nullptr, client->store().crypto(), zv::bench::kOwner,
            u"BENCH"_s, pickleKey);
        machine->initialize();
        if (importKeys) {
            for (const RoomKey& key : keys) {
                if (!machine->importBackedUpKey(key.roomId, key.sessionId, key.key))
                    std::fprintf(stderr, "a room key was refused\n");
            }
        }
        const auto& context = client->rooms().context();
        context->decryptor = std::make_shared<matrix::e2ee::MachineSyncHook>(machine.get());
        ++context->decryptionGeneration;
    }

    void attachServices()
    {
        rooms = std::make_unique<zv::MatrixRoomServiceImpl>(matrix, zv::RoomServiceNeighbours{});
        rooms->setClock(roomClock);
        rooms->setClientSource([this] { return client.get(); });
        rooms->ensureRoomListListening();
        newSocialService();
    }

    void newSocialService()
    {
        social.reset();
        social = std::make_unique<zv::MatrixSocialService>([this] { return client.get(); });
        social->attachRoomService(rooms.get());
    }

    void close()
    {
        social.reset();
        rooms.reset();
        if (client) {
            client->rooms().context()->decryptor.reset();
            machine.reset();
            auto disposing = client->dispose();
            QCoro::waitFor(disposing);
            client.reset();
        }
    }

    void reopen()
    {
        close();
        open();
        installDecryption(false);
        attachServices();
    }

    // Lets go of what the passes saved of the walls in the store.
    void forgetSavedFeed()
    {
        client->store().sealedCache().removeOtherRooms(zv::MatrixSocialService::savedFeedWindowName(), {});
    }

    void sync(QByteArray body)
    {
        zv::bench::syncBenchClient(*client, *server, std::move(body));
        roomClock->advance(std::chrono::seconds(1));
    }

    QTemporaryDir folder;
    QByteArray storeKey = zv::platform::crypto::randomBytes(32);
    QByteArray pickleKey = zv::platform::crypto::randomBytes(32);
    std::vector<RoomKey> keys;
    qint64 lastTime = 0;
    std::shared_ptr<zv::bench::CannedHomeserver> server = std::make_shared<zv::bench::CannedHomeserver>();
    std::unique_ptr<matrix::Client> client;
    std::unique_ptr<matrix::e2ee::CryptoMachine> machine;
    zv::MatrixService matrix{zv::MatrixService::Dependencies{}};
    std::shared_ptr<zv::ManualRoomServiceClock> roomClock = std::make_shared<zv::ManualRoomServiceClock>();
    std::unique_ptr<zv::MatrixRoomServiceImpl> rooms;
    std::unique_ptr<zv::MatrixSocialService> social;
};

std::unique_ptr<FeedAccount> account;

FeedAccount& feedAccount()
{
    if (!account)
        account = std::make_unique<FeedAccount>();
    return *account;
}

// One pass, with the longest wait of the main loop while it ran (a timer of no interval fires at every turn).
struct TimedPass
{
    zv::MatrixSocialTimelineData result;
    double ms = 0;
    double longestSliceMs = 0;
};

TimedPass timedPass(zv::MatrixSocialService& social)
{
    TimedPass out;
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        out.longestSliceMs = std::max(out.longestSliceMs, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    turns.start();
    const auto start = Clock::now();
    sinceTurn.start();
    auto passing = social.syncTimeline(false);
    out.result = QCoro::waitFor(passing);
    out.ms = ms(Clock::now() - start);
    out.longestSliceMs = std::max(out.longestSliceMs, double(sinceTurn.nsecsElapsed()) / 1e6);
    return out;
}

std::size_t countComments(const zv::MatrixSocialTimelineData& result)
{
    std::size_t comments = 0;
    for (const auto& list : result.commentsByPost)
        comments += list.size();
    return comments;
}

void reportShape(benchmark::State& state, const zv::MatrixSocialTimelineData& result)
{
    state.counters["posts"] = double(result.posts.size());
    state.counters["comments"] = double(countComments(result));
    state.counters["notifications"] = double(result.notifications.size());
}

// Arg 1: the store holds what the passes of the run before saved; arg 0: it holds nothing saved.
void BM_FirstPassAfterRestart(benchmark::State& state)
{
    FeedAccount& a = feedAccount();
    const bool saved = state.range(0) == 1;
    // The run before the restart: its passes saved what they read.
    if (saved)
        timedPass(*a.social);
    std::vector<double> times;
    std::vector<double> slices;
    std::vector<double> peaks;
    std::vector<double> results;
    for (auto _ : state) {
        a.reopen();
        if (!saved)
            a.forgetSavedFeed();
        malloc_trim(0);
        const qint64 residentBefore = residentKb("VmRSS");
        resetResidentPeak();
        TimedPass pass = timedPass(*a.social);
        const qint64 peak = residentKb("VmHWM");
        times.push_back(pass.ms);
        slices.push_back(pass.longestSliceMs);
        peaks.push_back(double(peak - residentBefore) / 1024.0);
        if (pass.result.posts.empty())
            state.SkipWithError("the pass found no post");
        // The heap the result holds: in use with it, less in use once it is gone.
        const auto withResult = mallinfo2().uordblks;
        {
            const zv::MatrixSocialTimelineData dropped = std::move(pass.result);
        }
        const auto withoutResult = mallinfo2().uordblks;
        results.push_back(double(withResult) / (1024.0 * 1024.0) - double(withoutResult) / (1024.0 * 1024.0));
        state.SetIterationTime(pass.ms / 1000.0);
    }
    TimedPass check = timedPass(*a.social);
    reportShape(state, check.result);
    state.counters["kept_events"] = double(a.social->keptFeedEventCount());
    state.counters["pass_p50_ms"] = percentile(times, 0.5);
    state.counters["pass_min_ms"] = percentile(times, 0.0);
    state.counters["pass_max_ms"] = percentile(times, 1.0);
    state.counters["longest_slice_max_ms"] = percentile(slices, 1.0);
    state.counters["longest_slice_p50_ms"] = percentile(slices, 0.5);
    state.counters["peak_mb_max"] = percentile(peaks, 1.0);
    state.counters["peak_mb_p50"] = percentile(peaks, 0.5);
    state.counters["result_mb"] = percentile(results, 0.5);
}
BENCHMARK(BM_FirstPassAfterRestart)->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A sync that touches three walls (one of them encrypted): a new post and its edit, a comment and an emotion on
// an older event, and the redaction of another. Its events come unencrypted, also in the encrypted wall (a
// member's unencrypted post counts there too); the wall is still read through the decryptor.
QByteArray touchingThreeWalls(FeedAccount& a, int round)
{
    json join = json::object();
    const int walls[] = {3, 21, kRooms - 1};
    for (int w : walls) {
        const std::string prefix = "$t" + std::to_string(round) + "w" + std::to_string(w) + "e";
        const std::string older = "$w" + std::to_string(w) + "e" + std::to_string(7 * (round % 19));
        // The redacted event: one of the walls' first events, another each round.
        const std::string redacted = "$w" + std::to_string(w) + "e" + std::to_string(140 - round);
        std::vector<json> events;
        const auto add = [&](const std::string& type, int author, json content, json extra = json::object()) {
            a.lastTime += 5'000;
            json event = {{"type", type}, {"sender", authorId(author)},
                {"event_id", prefix + std::to_string(events.size())}, {"origin_server_ts", a.lastTime},
                {"content", std::move(content)}};
            event.update(extra);
            events.push_back(std::move(event));
        };
        const int author = roomAuthor(w, round % kAuthorsPerRoom);
        const std::string text = "Bài mới " + std::to_string(round);
        add("app.social.post", author, {{"msgtype", "m.text"}, {"body", text}, {"im.vanu.post", {{"content", text}}}});
        const std::string fresh = events.back()["event_id"].get<std::string>();
        zv::socialformats::CommentContentInput comment;
        comment.authorMatrixId = q(authorId(roomAuthor(w, 5)));
        comment.authorDisplayName = q(authorName(roomAuthor(w, 5)));
        comment.postId = q(older);
        comment.content = u"Đồng ý với ý kiến này"_s;
        add("app.social.comment", roomAuthor(w, 5), toJson(zv::socialformats::buildPureCommentContent(comment)));
        add("m.reaction", roomAuthor(w, 9),
            toJson(zv::socialformats::buildReactionContent(q(older), u"👍"_s, std::nullopt, q(older))));
        add("app.social.post", author,
            {{"msgtype", "m.text"}, {"body", "* " + text + " (sửa)"},
                {"m.new_content", {{"msgtype", "m.text"}, {"body", text + " (sửa)"},
                    {"im.vanu.post", {{"content", text + " (sửa)"}}}}},
                {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", fresh}}}});
        add("m.room.redaction", roomAuthor(w, 2), {{"redacts", redacted}}, {{"redacts", redacted}});
        join[roomId(w)] = {{"timeline", {{"events", std::move(events)}, {"limited", false}}}};
    }
    const json sync = {{"next_batch", "t" + std::to_string(round + 2)}, {"rooms", {{"join", join}}}};
    return QByteArray::fromStdString(sync.dump());
}

// Arg 1: the service that ran the last pass runs the next; arg 0: a new service, which has kept nothing yet.
void BM_RepassAfterSyncTouchingThreeWalls(benchmark::State& state)
{
    FeedAccount& a = feedAccount();
    const bool kept = state.range(0) == 1;
    static int round = 0;
    timedPass(*a.social);
    std::vector<double> times;
    std::vector<double> slices;
    zv::MatrixSocialTimelineData last;
    for (auto _ : state) {
        a.sync(touchingThreeWalls(a, ++round));
        if (!kept)
            a.newSocialService();
        TimedPass pass = timedPass(*a.social);
        times.push_back(pass.ms);
        slices.push_back(pass.longestSliceMs);
        state.SetIterationTime(pass.ms / 1000.0);
        last = std::move(pass.result);
    }
    reportShape(state, last);
    state.counters["pass_p50_ms"] = percentile(times, 0.5);
    state.counters["pass_min_ms"] = percentile(times, 0.0);
    state.counters["pass_max_ms"] = percentile(times, 1.0);
    state.counters["longest_slice_max_ms"] = percentile(slices, 1.0);
}
BENCHMARK(BM_RepassAfterSyncTouchingThreeWalls)->Arg(1)->Arg(0)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortPostsRanked5000(benchmark::State& state)
{
    FeedAccount& a = feedAccount();
    std::mt19937 random(54);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    std::vector<zv::PostDto> posts(5000);
    for (std::size_t i = 0; i < posts.size(); ++i) {
        posts[i].id = u"$post"_s + QString::number(i);
        posts[i].content = QString::fromStdString(postText(int(i % 7), int(i % 11)));
        posts[i].likesCount = qint64(random() % 40);
        posts[i].commentsCount = qint64(random() % 12);
        posts[i].createdAt = zv::MicroDateTime::fromMicrosecondsSinceEpoch(now - qint64(random() % (30LL * 24 * 3600)) * 1'000'000);
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto sorted = a.social->sortPosts(posts, u"RANKED"_s);
        const auto elapsed = Clock::now() - start;
        benchmark::DoNotOptimize(sorted);
        times.push_back(ms(elapsed));
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = percentile(times, 1.0);
}
BENCHMARK(BM_SortPostsRanked5000)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floors under the first pass: parsing the stored text of every window, and decrypting the encrypted walls'
// events, each measured alone.
void BM_Floors(benchmark::State& state)
{
    FeedAccount& a = feedAccount();
    const matrix::EventStore& store = a.client->store().events();
    std::vector<std::pair<QString, std::string>> texts;
    for (int r = 0; r < kRooms; ++r) {
        const QString room = q(roomId(r));
        store.pageBefore(room, std::nullopt, zv::MatrixSocialService::kFeedWindowEvents,
            [&texts, &room](const matrix::StoredEvent&, std::string_view text) {
                texts.emplace_back(room, std::string(text));
                return false;
            });
    }
    double bytes = 0;
    for (const auto& text : texts)
        bytes += double(text.second.size());
    // What the passes saved of every window, as the first pass after a restart reads it back.
    timedPass(*a.social);
    std::vector<double> parse;
    std::vector<double> decrypt;
    std::vector<double> savedRead;
    std::size_t savedEvents = 0;
    std::size_t decrypted = 0;
    std::size_t encryptedCount = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<matrix::Event> encrypted;
        for (const auto& [room, text] : texts) {
            json event = json::parse(text);
            if (event.value("type", std::string()) == "m.room.encrypted")
                encrypted.emplace_back(std::move(event), matrix::Event::Status::Synced, room);
        }
        parse.push_back(ms(Clock::now() - start));
        encryptedCount = encrypted.size();
        start = Clock::now();
        const auto clear = a.client->rooms().context()->readable(std::move(encrypted));
        decrypt.push_back(ms(Clock::now() - start));
        decrypted = std::size_t(
            std::count_if(clear.begin(), clear.end(), [](const matrix::Event& e) { return e.isDecrypted(); }));
        start = Clock::now();
        savedEvents = 0;
        for (int r = 0; r < kRooms; ++r)
            savedEvents += a.social->savedFeedEventCount(q(roomId(r))).value_or(0);
        savedRead.push_back(ms(Clock::now() - start));
        state.SetIterationTime(0.001);
    }
    if (decrypted == 0)
        state.SkipWithError("nothing decrypted");
    state.counters["stored_mb"] = bytes / (1024.0 * 1024.0);
    state.counters["stored_events"] = double(texts.size());
    state.counters["parse_ms"] = percentile(parse, 0.5);
    state.counters["parse_mb_per_s"] = bytes / (1024.0 * 1024.0) / (percentile(parse, 0.5) / 1000.0);
    state.counters["encrypted"] = double(encryptedCount);
    state.counters["decrypted"] = double(decrypted);
    state.counters["decrypt_ms"] = percentile(decrypt, 0.5);
    state.counters["decrypt_events_per_s"] = double(decrypted) / (percentile(decrypt, 0.5) / 1000.0);
    state.counters["saved_events"] = double(savedEvents);
    state.counters["saved_read_ms"] = percentile(savedRead, 0.5);
}
BENCHMARK(BM_Floors)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    zv::bench::BenchProgramOptions options;
    options.release = [] { account.reset(); };
    return zv::bench::runBenchmarkProgram(argc, argv, options);
}
