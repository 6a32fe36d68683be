// The sliding sync client: what goes on the wire, how every status and body becomes a result, and when the
// position moves. Only for answers the real server does not give on demand; the server's own answers are in
// sliding_sync_synapse_test.cpp.
#include "core/matrix/sync/sliding_sync_service.h"

#include "platform/http/http_client.h"
#include "tests/support/fault_server.h"
#include "tests/support/case_names.h"
#include "tests/support/run_task.h"

#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv {
namespace {

using test::FaultReply;
using test::FaultServer;
using test::runTask;

const QByteArray kPath = "/_matrix/client/unstable/org.matrix.simplified_msc3575/sync";

QByteArray okBody(const char* pos = "p1")
{
    return QByteArray::fromStdString(json{{"pos", pos},
        {"lists", {{"main", {{"count", 2}, {"ops", json::array({{{"op", "SYNC"}, {"range", {0, 1}},
                                                    {"room_ids", {"!a:x", "!b:x"}}}})}}}}},
        {"rooms", {{"!a:x", {{"name", "Nhóm A"}, {"notification_count", 3}}}}}}
                                        .dump());
}

struct ServiceFixture
{
    FaultServer server;
    SlidingSyncService service{std::make_shared<platform::http::HttpClient>(), 2s};

    SlidingSyncResult sync(int start = 0, int end = 49)
    {
        SlidingSyncRequest request;
        request.rangeStart = start;
        request.rangeEnd = end;
        return runTask(service.sync(u"tok"_s, server.url(u"/base/path"_s), request), 10s);
    }
    std::optional<QString> sentPos(qsizetype index) const
    {
        const QUrlQuery query(QUrl(QString::fromUtf8(server.requests().at(index).target)));
        if (!query.hasQueryItem(u"pos"_s))
            return std::nullopt;
        return query.queryItemValue(u"pos"_s, QUrl::FullyDecoded);
    }
};

// -- status and body to result --

struct AnswerCase
{
    const char* what;
    int status;
    QByteArray contentType;
    QByteArray body;
    SlidingSyncStatus expected;
    const char* reason; // for results that are not ok
    const char* firstName = nullptr; // for ok results: the name read for !a:x
};

class SlidingSyncAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SlidingSyncAnswer, BecomesItsResultAndReason)
{
    const AnswerCase& c = GetParam();
    ServiceFixture f;
    f.server.on(kPath, FaultReply::body(c.status, c.body, c.contentType));
    const SlidingSyncResult result = f.sync();
    EXPECT_EQ(result.status, c.expected) << result.reason.toStdString();
    if (c.expected == SlidingSyncStatus::ok) {
        ASSERT_TRUE(result.response);
        EXPECT_TRUE(result.reason.isEmpty());
        ASSERT_TRUE(result.response->room(u"!a:x"_s));
        EXPECT_EQ(result.response->room(u"!a:x"_s)->name, QString::fromUtf8(c.firstName));
        EXPECT_EQ(f.service.position(), result.response->pos);
    } else {
        EXPECT_FALSE(result.response);
        EXPECT_EQ(result.reason, QString::fromUtf8(c.reason));
        EXPECT_FALSE(f.service.position()) << "only a good answer gives a position";
    }
}

const QByteArray kJsonType = "application/json";

INSTANTIATE_TEST_SUITE_P(Table, SlidingSyncAnswer, ::testing::Values(
    AnswerCase{"no endpoint", 404, kJsonType, R"({"errcode":"M_UNRECOGNIZED"})", SlidingSyncStatus::unsupported,
        "máy chủ không có endpoint"},
    AnswerCase{"other shape", 400, kJsonType, R"({"errcode":"M_BAD_JSON"})", SlidingSyncStatus::unsupported,
        "định dạng không khớp"},
    AnswerCase{"signed out", 401, kJsonType, R"({"errcode":"M_UNKNOWN_TOKEN"})", SlidingSyncStatus::failed, "HTTP 401"},
    AnswerCase{"forbidden", 403, kJsonType, "{}", SlidingSyncStatus::failed, "HTTP 403"},
    AnswerCase{"rate limited", 429, kJsonType, R"({"errcode":"M_LIMIT_EXCEEDED"})", SlidingSyncStatus::failed,
        "HTTP 429"},
    AnswerCase{"server error", 502, "text/html", "<html>bad gateway</html>", SlidingSyncStatus::failed, "HTTP 502"},
    AnswerCase{"no content", 204, kJsonType, "", SlidingSyncStatus::failed, "HTTP 204"},
    AnswerCase{"array", 200, kJsonType, "[]", SlidingSyncStatus::failed, "phản hồi không phải object"},
    AnswerCase{"not json", 200, kJsonType, "<html>", SlidingSyncStatus::failed, "phản hồi không phải JSON"},
    AnswerCase{"empty body", 200, kJsonType, "", SlidingSyncStatus::failed, "phản hồi không phải JSON"},
    AnswerCase{"broken utf-8 in json", 200, kJsonType, "{\"pos\":\"p\xff\"}", SlidingSyncStatus::failed,
        "phản hồi không phải JSON"},
    AnswerCase{"empty pos", 200, kJsonType, R"({"pos":"","lists":{"main":{}}})", SlidingSyncStatus::failed,
        "cấu trúc sai: thiếu pos"},
    AnswerCase{"pos a number", 200, kJsonType, R"({"pos":5,"lists":{"main":{}}})", SlidingSyncStatus::failed,
        "cấu trúc sai: thiếu pos"},
    AnswerCase{"lists an array", 200, kJsonType, R"({"pos":"p","lists":[]})", SlidingSyncStatus::failed,
        "cấu trúc sai: lists không phải object"},
    AnswerCase{"main missing", 200, kJsonType, R"({"pos":"p","lists":{"dm":{}}})", SlidingSyncStatus::failed,
        "cấu trúc sai: thiếu danh sách main"},
    AnswerCase{"utf-8 json", 200, "application/json", okBody(), SlidingSyncStatus::ok, nullptr, "Nhóm A"},
    AnswerCase{"latin-1 declared", 200, "application/json; charset=ISO-8859-1",
        R"({"pos":"p","lists":{"main":{}},"rooms":{"!a:x":{"name":"Caf)" "\xe9" R"("}}})", SlidingSyncStatus::ok,
        nullptr, "Café"},
    AnswerCase{"unknown charset reads as latin-1", 200, "application/json; charset=x-unheard-of",
        R"({"pos":"p","lists":{"main":{}},"rooms":{"!a:x":{"name":"Caf)" "\xe9" R"("}}})", SlidingSyncStatus::ok,
        nullptr, "Café"},
    AnswerCase{"text without charset reads as latin-1", 200, "text/plain",
        R"({"pos":"p","lists":{"main":{}},"rooms":{"!a:x":{"name":"Caf)" "\xc3\xa9" R"("}}})",
        SlidingSyncStatus::ok, nullptr, "CafÃ©"}),
    test::CaseName());

// -- reading an answer --

TEST(SlidingSyncResponseRead, TakesSyncOperationsInOrderAndSkipsWhatItCannotUse)
{
    const json answer = json::parse(R"({
        "pos": "p9",
        "lists": {"main": {"count": "12", "ops": [
            {"op": "SYNC", "range": [0, 1], "room_ids": ["!a:x", 7, "!b:x"]},
            {"op": "DELETE", "index": 0},
            {"op": "INVALIDATE", "range": [0, 1], "room_ids": ["!z:x"]},
            "SYNC",
            {"op": "SYNC", "room_ids": "!y:x"},
            {"op": "SYNC", "range": [2, 3], "room_ids": ["!c:x", "!a:x"]}
        ]}},
        "rooms": {
            "!a:x": {"name": 42, "highlight_count": 1},
            "!b:x": {"name": "Bình", "notification_count": 4},
            "!c:x": {"notification_count": 2.0},
            "!d:x": "not a room"
        }
    })");
    const SlidingSyncResponse response = SlidingSyncResponse::fromJson(answer);
    EXPECT_EQ(response.pos, u"p9"_s);
    EXPECT_EQ(response.count, 0) << "a count that is not an integer reads as 0";
    EXPECT_EQ(response.roomIds, (std::vector<QString>{u"!a:x"_s, u"!b:x"_s, u"!c:x"_s, u"!a:x"_s}));
    EXPECT_EQ(response.rooms.size(), 3u);
    EXPECT_EQ(*response.room(u"!a:x"_s), (SlidingSyncRoom{std::nullopt, 0}));
    EXPECT_EQ(*response.room(u"!b:x"_s), (SlidingSyncRoom{u"Bình"_s, 4}));
    EXPECT_EQ(*response.room(u"!c:x"_s), (SlidingSyncRoom{std::nullopt, 0}));
    EXPECT_EQ(response.room(u"!d:x"_s), nullptr);

    const SlidingSyncResponse bare = SlidingSyncResponse::fromJson(json::parse(R"({"pos":"p","lists":{"main":{"ops":{}}},"rooms":[]})"));
    EXPECT_TRUE(bare.roomIds.empty());
    EXPECT_TRUE(bare.rooms.empty());
}

TEST(SlidingSyncResponseRead, FormatErrorsNameThemselves)
{
    try {
        SlidingSyncResponse::fromJson(json::parse(R"({"pos":"p"})"));
        FAIL() << "an answer without lists is no answer";
    } catch (const SlidingSyncFormatException& error) {
        EXPECT_STREQ(error.what(), "SlidingSyncFormatException: lists không phải object");
    }
}

// -- the request --

TEST(SlidingSyncRequestOnTheWire, PostsExactlyTheOneListToTheServersOriginWithTheToken)
{
    ServiceFixture f;
    f.server.on(kPath, FaultReply::body(200, okBody(), kJsonType));
    ASSERT_EQ(f.sync(50, 99).status, SlidingSyncStatus::ok);

    ASSERT_EQ(f.server.requests().size(), 1);
    const test::FaultRequest& sent = f.server.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, kPath) << "the homeserver's own path is replaced; the first call has no query";
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    const json expected = json::parse(R"({"lists":{"main":{
        "ranges":[[50,99]],
        "required_state":[["m.room.name",""],["m.room.avatar",""],["m.room.canonical_alias",""],
                          ["m.room.encryption",""],["m.room.member","$LAZY"]],
        "timeline_limit":1}}})");
    EXPECT_EQ(json::parse(sent.body.toStdString()), expected);
}

// -- the position --

TEST(SlidingSyncPosition, MovesOnlyWithAGoodAnswerAndStartsOverWhenTheServerForgotIt)
{
    ServiceFixture f;
    f.server.onEach(kPath, {
        FaultReply::body(200, okBody("p1 +&"), kJsonType),
        FaultReply::body(500, "{}", kJsonType),
        FaultReply::body(200, "[]", kJsonType),
        FaultReply::body(200, okBody("p2"), kJsonType),
        FaultReply::body(400, R"({"errcode":"M_UNKNOWN_POS","error":"Unknown position"})", kJsonType),
        FaultReply::body(200, okBody("p3"), kJsonType),
    });
    for (int call = 0; call < 6; ++call)
        f.sync();

    EXPECT_EQ(f.sentPos(0), std::nullopt);
    EXPECT_EQ(f.sentPos(1), u"p1 +&"_s) << "the token travels intact";
    EXPECT_EQ(f.sentPos(2), u"p1 +&"_s) << "a failed call keeps the position";
    EXPECT_EQ(f.sentPos(3), u"p1 +&"_s);
    EXPECT_EQ(f.sentPos(4), u"p2"_s);
    EXPECT_EQ(f.sentPos(5), std::nullopt) << "a position the server no longer knows is never sent again";
    EXPECT_EQ(f.service.position(), u"p3"_s);

    f.service.clearPosition();
    f.sync();
    EXPECT_EQ(f.sentPos(6), std::nullopt);
}

// -- transport --

TEST(SlidingSyncTransport, AnAnswerPastTheTimeLimitAndARefusedConnectionAreFailures)
{
    ServiceFixture f;
    FaultReply late = FaultReply::body(200, okBody(), kJsonType);
    late.headerDelay = 4s;
    f.server.on(kPath, late);
    SlidingSyncService quick(std::make_shared<platform::http::HttpClient>(), 300ms);
    const SlidingSyncResult timedOut = runTask(quick.sync(u"tok"_s, f.server.url(), SlidingSyncRequest{}), 10s);
    EXPECT_EQ(timedOut.status, SlidingSyncStatus::failed);
    EXPECT_EQ(timedOut.reason, u"hết thời gian chờ"_s);

    FaultReply stalled = FaultReply::body(200, {}, kJsonType);
    stalled.contentLength = 100;
    stalled.chunks = {{0ms, "{\"pos\":"}};
    stalled.keepOpen = true;
    f.server.on(kPath, stalled);
    const SlidingSyncResult stalledBody = runTask(quick.sync(u"tok"_s, f.server.url(), SlidingSyncRequest{}), 10s);
    EXPECT_EQ(stalledBody.reason, u"hết thời gian chờ"_s);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(u"http://127.0.0.1:%1"_s.arg(closed.serverPort()));
    closed.close();
    const SlidingSyncResult unreachable = runTask(quick.sync(u"tok"_s, refused, SlidingSyncRequest{}), 10s);
    EXPECT_EQ(unreachable.status, SlidingSyncStatus::failed);
    EXPECT_EQ(unreachable.reason, u"lỗi mạng"_s);
    EXPECT_FALSE(quick.position());
}

} // namespace
} // namespace zv
