// Thread reply pages through the room service over a real client, store and encryption: the homeserver's answers
// given by an interceptor (network excluded), every reply a Megolm-encrypted event whose room key the device
// holds, as after the key exchange.
//
// Figures:
// - thread_reply_page: one page of 100 encrypted replies the store does not hold, fetched with loadMore into a
//   thread whose list already holds 5,000 replies: each reply read from the store (a miss), decrypted in memory,
//   its server copy kept, turned into a message and merged and sorted into the thread's list, and the room's
//   timeline re-emitted. Counters: main_ms / main_mean_ms (the main thread's CPU time for the worst and the mean
//   page; target <= 25), page_ms / page_mean_ms (wall time from the request to the merged list, the pool's
//   decryption included), replies (the thread's list afterwards), each iteration a fresh page.
//
// Run: build the Release tree, then `build-release/bench/room_state_bench --benchmark_filter=thread`.

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/session/matrix_service.h"
#include "bench_client.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/encryption_hooks.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/store/matrix_store.h"
#include "tests/support/run_task.h"

#include <ctime>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace thread_pages {

using Clock = std::chrono::steady_clock;
const std::string kOwner = "@owner:bench.example.org";
const std::string kPeer = "@peer:bench.example.org";
const std::string kRoom = "!threads:bench.example.org";
const std::string kRoot = "$root";
constexpr int kPage = 100;
constexpr int kCachedReplies = 5000;
constexpr int kMeasuredPages = 5;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The peer's device and Megolm session, the thread's events encrypted with it, and the relations pages served
// by token ("p<n>": the n-th page, newest first).
class ThreadServer final : public zv::platform::http::HttpInterceptor
{
public:
    ThreadServer()
        : session_(matrix::e2ee::MegolmOutboundSession::create())
        , device_(matrix::e2ee::OlmAccount::create().identityKeys())
        , firstKey_(session_.sessionKey())
    {
        const QString room = QString::fromStdString(kRoom);
        root = encrypted(kRoot, "the root", nlohmann::json::object(), 1'000'000);
        const int total = kCachedReplies + kPage * kMeasuredPages;
        // Newest first, as the relations endpoint pages backwards.
        for (int i = total - 1; i >= 0; --i) {
            const nlohmann::json relation{{"rel_type", "m.thread"}, {"event_id", kRoot}, {"is_falling_back", true},
                {"m.in_reply_to", {{"event_id", kRoot}}}};
            const QString number = QString::number(i);
            replies.push_back(encrypted((u"$reply"_s + number).toStdString(), (u"reply number "_s + number).toStdString(),
                relation, 2'000'000 + qint64(i) * 1000));
        }
        // The server's answers are written once, ahead: only the client's side of a page is measured.
        rootBody_ = QByteArray::fromStdString(root.dump());
        for (int page = 0; page * kPage < int(replies.size()); ++page) {
            nlohmann::json chunk = nlohmann::json::array();
            for (int i = page * kPage; i < (page + 1) * kPage && i < int(replies.size()); ++i)
                chunk.push_back(replies[std::size_t(i)]);
            const QString next = u"p"_s + QString::number(page + 1);
            pageBodies_.append(QByteArray::fromStdString(
                nlohmann::json{{"chunk", chunk}, {"next_batch", next.toStdString()}}.dump()));
        }
    }

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        zv::platform::http::HttpResponse response;
        response.status = 200;
        response.headers = zv::platform::http::HttpHeaders{{"Content-Type", "application/json"}};
        response.url = request.url;
        const QString path = request.url.path();
        if (path.endsWith(u"/sync"_s) && !syncs.empty()) {
            response.body = QByteArray::fromStdString(syncs.front().dump());
            syncs.pop_front();
        } else if (path.contains(u"/relations/"_s)) {
            const QString from = QUrlQuery(request.url).queryItemValue(u"from"_s);
            int page = 0;
            if (from.startsWith(u'p'))
                page = from.mid(1).toInt();
            response.body = pageBodies_.value(page, "{\"chunk\":[]}");
        } else if (path.contains(u"/event/"_s)) {
            response.body = rootBody_;
        } else {
            response.body = "{}";
        }
        co_return zv::platform::http::HttpDecision::answer(std::move(response));
    }

    // What the receiving device holds of the peer: its device and the session's room key.
    void giveKeysTo(matrix::e2ee::CryptoMachine& machine, matrix::MatrixStore& store)
    {
        const QString peer = QString::fromStdString(kPeer);
        nlohmann::json object{{"user_id", kPeer}, {"device_id", "PEERDEVICE"},
            {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
            {"keys", {{"curve25519:PEERDEVICE", device_.curve25519.toStdString()},
                         {"ed25519:PEERDEVICE", device_.ed25519.toStdString()}}}};
        matrix::DeviceListUpdate update;
        update.userId = peer;
        update.devices = std::vector<matrix::DeviceKeysRecord>{{peer, u"PEERDEVICE"_s, object, std::nullopt}};
        store.crypto().writeDeviceLists({update});
        matrix::e2ee::BackedUpRoomKey key;
        key.senderKey = device_.curve25519;
        key.senderClaimedEd25519Key = device_.ed25519;
        key.sessionKey = QString::fromLatin1(
            matrix::e2ee::MegolmInboundSession::fromSessionKey(firstKey_).exportAt(0));
        machine.importBackedUpKey(QString::fromStdString(kRoom), session_.sessionId(), key);
        machine.clearInboundCache();
    }

    std::deque<nlohmann::json> syncs;
    nlohmann::json root;
    std::vector<nlohmann::json> replies;

private:
    nlohmann::json encrypted(const std::string& id, const std::string& body, const nlohmann::json& relation, qint64 ts)
    {
        nlohmann::json content{{"msgtype", "m.text"}, {"body", body}};
        if (!relation.empty())
            content["m.relates_to"] = relation;
        const QString room = QString::fromStdString(kRoom);
        const auto plaintext = matrix::e2ee::megolmPlaintext(room, u"m.room.message"_s, content).dump();
        auto sealed = matrix::e2ee::megolmEncryptedContent(session_.encrypt(QByteArray::fromStdString(plaintext)),
            device_.curve25519, u"PEERDEVICE"_s, session_.sessionId(), content);
        return {{"type", "m.room.encrypted"}, {"sender", kPeer}, {"event_id", id}, {"origin_server_ts", ts},
            {"room_id", kRoom}, {"content", std::move(sealed)}};
    }

    QByteArray rootBody_;
    QList<QByteArray> pageBodies_;
    matrix::e2ee::MegolmOutboundSession session_;
    matrix::e2ee::IdentityKeys device_;
    // The session's key before its first message: the receiving device can read every message of it.
    QByteArray firstKey_;
};

struct ThreadAccount
{
    ThreadAccount()
    {
        client = zv::bench::signedInClient(folder, server, u"thread pages bench"_s, QString::fromStdString(kOwner),
            u"RECEIVER"_s);
        machine = std::make_unique<matrix::e2ee::CryptoMachine>(nullptr, client->store().crypto(),
            QString::fromStdString(kOwner), u"RECEIVER"_s, zv::platform::crypto::randomBytes(32));
        machine->initialize();
        server->giveKeysTo(*machine, client->store());
        client->setEncryptionHooks(std::make_shared<matrix::e2ee::MachineSyncHook>(machine.get()), nullptr);

        const auto state = [](const std::string& type, const std::string& key, nlohmann::json content, int n) {
            return nlohmann::json{{"type", type}, {"state_key", key}, {"sender", kOwner},
                {"event_id", "$st" + std::to_string(n)}, {"origin_server_ts", 1000 + n}, {"content", std::move(content)}};
        };
        nlohmann::json room{{"summary", {{"m.joined_member_count", 2}}},
            {"state", {{"events", {state("m.room.create", "", {{"room_version", "10"}}, 1),
                                      state("m.room.member", kOwner, {{"membership", "join"}}, 2),
                                      state("m.room.member", kPeer, {{"membership", "join"}, {"displayname", "Peer"}}, 3),
                                      state("m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}}, 4)}}}},
            {"timeline", {{"events", nlohmann::json::array()}, {"limited", false}}}};
        server->syncs.push_back({{"next_batch", "s1"}, {"rooms", {{"join", {{kRoom, room}}}}}});
        zv::test::runTask(client->oneShotSync(30s));
        service = std::make_unique<zv::MatrixRoomServiceImpl>(matrix);
        service->setClientSource([this] { return client.get(); });
    }

    ~ThreadAccount()
    {
        service.reset();
        client->setEncryptionHooks(nullptr, nullptr);
        machine.reset();
        zv::test::runTask(client->dispose());
    }

    QTemporaryDir folder;
    std::shared_ptr<ThreadServer> server = std::make_shared<ThreadServer>();
    std::unique_ptr<matrix::Client> client;
    std::unique_ptr<matrix::e2ee::CryptoMachine> machine;
    zv::MatrixService matrix{zv::MatrixService::Dependencies{}};
    std::unique_ptr<zv::MatrixRoomServiceImpl> service;
};

// The CPU time this (the main) thread has used: the page's own work, without the decryption the crypto pool does
// meanwhile or the time the main thread waits for it.
double mainThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

void threadReplyPage(benchmark::State& state)
{
    ThreadAccount account;
    zv::RoomThreads& threads = account.service->threads();
    const QString roomId = QString::fromStdString(kRoom);
    const QString rootId = QString::fromStdString(kRoot);
    // The thread as the user scrolled it: 5,000 replies over 50 pages.
    zv::test::runTask(threads.fetchThreadRepliesPage(roomId, rootId), 60s);
    for (int page = 1; page < kCachedReplies / kPage; ++page)
        zv::test::runTask(threads.fetchThreadRepliesPage(roomId, rootId, true), 60s);
    const std::size_t before = threads.getThreadReplies(rootId).size();

    double worst = 0;
    double total = 0;
    double worstMain = 0;
    double totalMain = 0;
    int pages = 0;
    bool loaded = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double mainStart = mainThreadCpuMs();
        loaded = zv::test::runTask(threads.fetchThreadRepliesPage(roomId, rootId, true), 60s) && loaded;
        const double mainTook = mainThreadCpuMs() - mainStart;
        const double took = ms(Clock::now() - start);
        worst = std::max(worst, took);
        total += took;
        worstMain = std::max(worstMain, mainTook);
        totalMain += mainTook;
        ++pages;
    }
    state.counters["cached_before"] = double(before);
    state.counters["replies"] = double(threads.getThreadReplies(rootId).size());
    state.counters["main_ms"] = worstMain;
    state.counters["main_mean_ms"] = pages ? totalMain / pages : 0;
    state.counters["page_ms"] = worst;
    state.counters["page_mean_ms"] = pages ? total / pages : 0;
    state.counters["decrypted"] = threads.getThreadReplies(rootId).front().type == zv::MessageType::text ? 1 : 0;
    state.counters["all_loaded"] = loaded ? 1 : 0;
}
BENCHMARK(threadReplyPage)->Iterations(kMeasuredPages)->Unit(benchmark::kMillisecond);

} // namespace thread_pages
