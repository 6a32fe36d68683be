// Message search over a real client and its SQLite store: a room whose stored events reach its creation is
// searched in full without the server (edits, captions, replies, redactions, threads), the all-rooms search
// cuts at its limit, and continuations are held to their room and query. History pages come from the fault
// server only where the real one will not answer as needed: a stalled page, an `end` equal to the token sent,
// a failure.
#include "core/matrix/sync/message_search_service.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/event_json.h"
#include "tests/support/fault_server.h"
#include "tests/support/message_search_seeding.h"
#include "tests/support/offline_client.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv {
namespace {

const std::string kAlice = "@alice:example.org";
const std::string kBob = "@bob:example.org";

using test::event;
using test::historyPage;
using test::historyPath;
using test::idsOf;
using test::kHistoryRoom;
using test::text;

json with(json object, const json& extra)
{
    object.update(extra, false);
    return object;
}

json edit(const std::string& target, const std::string& body)
{
    return {{"msgtype", "m.text"}, {"body", "* " + body}, {"m.new_content", text(body)},
        {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}};
}

json image(const std::string& body, const std::string& filename)
{
    return {{"msgtype", "m.image"}, {"body", body}, {"filename", filename}, {"url", "mxc://example.org/x"}};
}

class MessageSearch : public ::testing::Test
{
protected:
    static constexpr const char* kRoom = "!fixture:example.org";

    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        client_ = test::openOfflineClient(folder_.filePath(u"store.db"_s), server_.url(u"/"_s), QString::fromStdString(kAlice),
                                          u"message search test"_s);
        service_ = std::make_unique<MessageSearchService>(*client_, [this] { return sessionChanged_; });
        seedFixtureRoom();
    }

    void TearDown() override
    {
        service_.reset();
        test::runTask(client_->dispose());
        platform::setRegistry(nullptr);
    }

    std::shared_ptr<matrix::Room> joinRoom(const QString& roomId, const QString& name)
    {
        return test::joinSeededRoom(*client_, roomId, name, kAlice);
    }

    // Oldest first, from the room's creation: the whole room is in the store.
    void seedFixtureRoom()
    {
        auto room = joinRoom(QString::fromLatin1(kRoom), u"Phòng thử"_s);
        room->setState(matrix::Event(with(event("$member", kAlice, 2, {{"membership", "join"}, {"displayname", "  Chị An "}},
            "m.room.member"), {{"state_key", kAlice}}), matrix::Event::Status::Synced, QString::fromLatin1(kRoom)));
        json base = event("$base", kAlice, 1010, text("Hẹn gặp ở quán cà phê"));
        json timeline = json::array({
            event("$create", kAlice, 1000, {{"room_version", "10"}}, "m.room.create"),
            base,
            event("$plain-image", kAlice, 1020, image("anh.png", "anh.png")),
            event("$captioned", kBob, 1030, image("Ảnh sinh nhật bé Na", "IMG_1.jpg")),
            event("$reply", kBob, 1040, {{"msgtype", "m.text"},
                {"body", "> <@alice:example.org> câu hỏi cũ\n\nĐã xong báo cáo"},
                {"m.relates_to", {{"m.in_reply_to", {{"event_id", "$base"}}}}}}),
            event("$threaded", kBob, 1050, {{"msgtype", "m.notice"}, {"body", "Báo cáo tuần trong luồng"},
                {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$base"}}}}),
            with(event("$secret", kAlice, 1060, json::object()), {{"unsigned", {{"redacted_because",
                {{"type", "m.room.redaction"}, {"event_id", "$redaction"}, {"sender", kAlice}}}}}}),
            event("$secret-edit", kAlice, 1070, edit("$secret", "mật khẩu wifi")),
            event("$alice-edit", kAlice, 1080, edit("$base", "Hẹn gặp ở nhà sách")),
            event("$bob-edit", kBob, 1090, edit("$base", "Bob đổi ý sang rạp phim")),
            event("$markup", kBob, 1093, {{"msgtype", "m.text"}, {"body", "Chốt kế hoạch **Q3**"},
                {"format", "org.matrix.custom.html"}, {"formatted_body", "Chốt kế <b>hoạch</b> Q3"}}),
            event("$sticker", kBob, 1095, {{"msgtype", "m.location"}, {"body", "Nhà sách Cá Chép"}}),
        });
        ASSERT_EQ(client_->store().events().appendEvents(QString::fromLatin1(kRoom), timeline), int(timeline.size()));
    }

    // A room of which the store holds only the newest event, its history behind the token "t0".
    QString seedHistoryRoom() { return test::seedHistoryRoom(*client_, kAlice, 5000, u"Lịch sử"_s); }

    MessageSearchPage search(const QString& roomId, const QString& query,
        std::shared_ptr<MessageSearchContinuation> continuation = {}, std::optional<QString> token = {})
    {
        return test::runTask(service_->searchRoom(roomId, query, std::move(continuation), std::move(token)));
    }

    platform::PlatformRegistry registry_;
    QTemporaryDir folder_;
    test::FaultServer server_;
    std::unique_ptr<matrix::Client> client_;
    std::unique_ptr<MessageSearchService> service_;
    bool sessionChanged_ = false;
};

struct FixtureCase {
    const char* query;
    const char* eventId; // none: no hit
    const char* body;
};

class MessageSearchFixtureRoom : public MessageSearch, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(MessageSearchFixtureRoom, FindsWhatTheRoomShows)
{
    const FixtureCase c = GetParam();
    const MessageSearchPage page = search(QString::fromLatin1(kRoom), QString::fromUtf8(c.query));
    EXPECT_TRUE(page.done);
    EXPECT_FALSE(page.cancelled);
    EXPECT_FALSE(page.continuation);
    EXPECT_TRUE(server_.requests().isEmpty()); // the store reached the room's creation
    if (!c.eventId) {
        EXPECT_TRUE(page.hits.isEmpty()) << idsOf(page.hits).join(u',').toStdString();
        return;
    }
    ASSERT_EQ(page.hits.size(), 1) << idsOf(page.hits).join(u',').toStdString();
    EXPECT_EQ(page.hits[0].eventId, QString::fromUtf8(c.eventId));
    EXPECT_EQ(page.hits[0].body, QString::fromUtf8(c.body));
    EXPECT_EQ(page.hits[0].roomName, u"Phòng thử"_s);
    EXPECT_EQ(page.oldestScanned, 1000);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageSearchFixtureRoom, ::testing::Values(
    // Alice's own edit is what the room shows, under the base message's id; Bob's edit of her message is not.
    FixtureCase{"NHA SACH", "$base", "Hẹn gặp ở nhà sách"},
    FixtureCase{"quán cà phê", nullptr, nullptr},
    FixtureCase{"rap phim", nullptr, nullptr},
    // A caption is found, a body that only repeats the file name is not.
    FixtureCase{"sinh nhat", "$captioned", "Ảnh sinh nhật bé Na"},
    FixtureCase{"IMG_1", nullptr, nullptr},
    FixtureCase{"anh.png", nullptr, nullptr},
    // The quoted fallback of a reply is not part of it.
    FixtureCase{"bao cao tuan", "$threaded", "Báo cáo tuần trong luồng"},
    FixtureCase{"xong báo", "$reply", "Đã xong báo cáo"},
    FixtureCase{"câu hỏi cũ", nullptr, nullptr},
    // A redacted message is gone with its edits; other message types are not searched.
    FixtureCase{"wifi", nullptr, nullptr},
    FixtureCase{"Cá Chép", nullptr, nullptr},
    // Formatted messages are found by the text their markup shows.
    FixtureCase{"ke hoach q3", "$markup", "Chốt kế hoạch Q3"},
    // Too short after trimming.
    FixtureCase{"  H ", nullptr, nullptr}));

TEST_F(MessageSearch, HitsCarryTheBaseMessagesSenderTimeAndThread)
{
    const MessageSearchPage page = search(QString::fromLatin1(kRoom), u"hẹn gặp"_s);
    ASSERT_EQ(page.hits.size(), 1);
    EXPECT_EQ(page.hits[0].senderName, u"Chị An"_s);
    EXPECT_EQ(page.hits[0].timestamp, 1010);
    EXPECT_FALSE(page.hits[0].threadRootId);

    const MessageSearchPage thread = search(QString::fromLatin1(kRoom), u"luồng"_s);
    ASSERT_EQ(thread.hits.size(), 1);
    EXPECT_EQ(thread.hits[0].threadRootId, u"$base"_s);
    EXPECT_EQ(thread.hits[0].senderName, u"bob"_s); // no member state: the id's localpart
}

TEST_F(MessageSearch, AnEditStoredAfterTheScanPassedItsBaseStillLoadsTheBase)
{
    // The edit is on the newest page, its base far beyond the all-rooms cap.
    const QString roomId = u"!long:example.org"_s;
    joinRoom(roomId, u"Dài"_s);
    json timeline = json::array({event("$old-base", kAlice, 1, text("bản nháp"))});
    for (int i = 0; i < MessageSearchService::kAllRoomsEventCap; ++i)
        timeline.push_back(event("$filler" + std::to_string(i), kBob, 10 + i, text("tin đệm")));
    timeline.push_back(event("$late-edit", kAlice, 100'000, edit("$old-base", "bản cuối cùng")));
    client_->store().events().appendEvents(roomId, timeline);

    const MessageSearchResult result = test::runTask(service_->searchAllRooms({}, 20, u"ban cuoi"_s));
    ASSERT_EQ(result.hits.size(), 1);
    EXPECT_EQ(result.hits[0].eventId, u"$old-base"_s);
    EXPECT_EQ(result.hits[0].timestamp, 1);
    EXPECT_TRUE(result.partial); // the long room was cut at the cap
}

TEST_F(MessageSearch, AllRoomsKeepsTheNewestHitsUpToTheLimit)
{
    const QString roomId = u"!many:example.org"_s;
    joinRoom(roomId, u"Nhiều"_s);
    json timeline = json::array({event("$many-create", kAlice, 1, {{"room_version", "10"}}, "m.room.create")});
    for (int i = 0; i < 30; ++i)
        timeline.push_back(event("$hit" + std::to_string(i), kAlice, 2000 + i, text("họp giao ban " + std::to_string(i))));
    client_->store().events().appendEvents(roomId, timeline);

    const MessageSearchResult result = test::runTask(service_->searchAllRooms({}, 20, u"giao ban"_s));
    EXPECT_TRUE(result.partial);
    EXPECT_FALSE(result.cancelled);
    ASSERT_EQ(result.hits.size(), 20);
    EXPECT_EQ(result.hits.front().eventId, u"$hit29"_s);
    EXPECT_EQ(result.hits.back().eventId, u"$hit10"_s);

    const MessageSearchResult shortQuery = test::runTask(service_->searchAllRooms({}, 20, u" g "_s));
    EXPECT_TRUE(shortQuery.hits.isEmpty());
    EXPECT_FALSE(shortQuery.partial);
    EXPECT_FALSE(shortQuery.cancelled);

    const MessageSearchResult stopped = test::runTask(service_->searchAllRooms([] { return true; }, 20, u"giao ban"_s));
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.hits.isEmpty());
}

TEST_F(MessageSearch, HistoryPagesAccumulateUntilTheServerRepeatsTheToken)
{
    const QString roomId = seedHistoryRoom();
    server_.onEach(historyPath(), {
        historyPage(json::array({event("$h2", kAlice, 4000, text("lịch họp tháng hai"))}), "t1"),
        historyPage(json::array({event("$h1", kAlice, 3000, text("lịch họp tháng một"))}), "t1"),
    });
    const MessageSearchPage first = search(roomId, u"lich hop"_s);
    EXPECT_FALSE(first.done);
    ASSERT_TRUE(first.continuation);
    EXPECT_EQ(first.nextToken, u"t1"_s);
    EXPECT_EQ(idsOf(first.hits), (QStringList{u"$newest"_s, u"$h2"_s}));
    ASSERT_EQ(server_.requests().size(), 1);
    const QUrlQuery sent(QUrl(QString::fromLatin1(server_.requests()[0].target)).query());
    EXPECT_EQ(sent.queryItemValue(u"from"_s), u"t0"_s);
    EXPECT_EQ(sent.queryItemValue(u"dir"_s), u"b"_s);
    EXPECT_EQ(sent.queryItemValue(u"limit"_s), u"200"_s);
    EXPECT_EQ(json::parse(sent.queryItemValue(u"filter"_s, QUrl::FullyDecoded).toStdString()),
        (json{{"types", {"m.room.message", "m.room.encrypted"}}}));

    // The second page's `end` is the token it was asked with: nothing more to read.
    const MessageSearchPage last = search(roomId, u"lich hop"_s, first.continuation, first.nextToken);
    EXPECT_TRUE(last.done);
    EXPECT_FALSE(last.continuation);
    EXPECT_FALSE(last.nextToken);
    EXPECT_EQ(idsOf(last.hits), (QStringList{u"$newest"_s, u"$h2"_s, u"$h1"_s}));
    EXPECT_EQ(last.oldestScanned, 3000);
}

TEST_F(MessageSearch, ContinuationsServeOnlyTheirOwnSearch)
{
    const QString roomId = seedHistoryRoom();
    server_.on(historyPath(), historyPage(json::array(), "t1"));
    const MessageSearchPage page = search(roomId, u"lich hop"_s);
    ASSERT_TRUE(page.continuation);
    MessageSearchService other(*client_, [] { return false; });
    const auto otherPage = test::runTask(other.searchRoom(roomId, u"lich hop"_s));
    ASSERT_TRUE(otherPage.continuation);

    struct Misuse { const char* what; std::function<void()> call; const char* error; };
    const std::vector<Misuse> misuses{
        {"another query", [&] { search(roomId, u"lịch khác"_s, page.continuation); }, "Continuation scope mismatch"},
        {"another room", [&] { search(QString::fromLatin1(kRoom), u"lich hop"_s, page.continuation); },
            "Continuation scope mismatch"},
        {"another service", [&] { search(roomId, u"lich hop"_s, otherPage.continuation); },
            "Continuation scope mismatch"},
        {"a token alone", [&] { search(roomId, u"lich hop"_s, {}, u"t1"_s); },
            "Use page.continuation to continue a search"},
        {"after release", [&] {
            service_->releaseContinuation(page.continuation);
            search(roomId, u"lich hop"_s, page.continuation);
        }, "Continuation scope mismatch"},
    };
    for (const Misuse& misuse : misuses) {
        try {
            misuse.call();
            ADD_FAILURE() << misuse.what << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), misuse.error) << misuse.what;
        }
    }
}

TEST_F(MessageSearch, AFailedHistoryPageLeavesTheSearchResumable)
{
    const QString roomId = seedHistoryRoom();
    server_.onEach(historyPath(), {
        historyPage(json::array(), "t1"),
        test::FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"boom"})", "application/json"),
        historyPage(json::array({event("$h1", kAlice, 3000, text("lịch họp cũ"))}), std::nullopt),
    });
    const MessageSearchPage first = search(roomId, u"lich hop"_s);
    ASSERT_TRUE(first.continuation);
    EXPECT_ANY_THROW(search(roomId, u"lich hop"_s, first.continuation, first.nextToken));
    const MessageSearchPage last = search(roomId, u"lich hop"_s, first.continuation, first.nextToken);
    EXPECT_TRUE(last.done);
    EXPECT_EQ(idsOf(last.hits), (QStringList{u"$newest"_s, u"$h1"_s}));
}

TEST_F(MessageSearch, ASessionChangeDuringAHistoryPageCancelsTheSearch)
{
    const QString roomId = seedHistoryRoom();
    test::FaultReply slow = historyPage(json::array({event("$h1", kAlice, 3000, text("lịch họp cũ"))}), "t1");
    slow.headerDelay = 300ms;
    server_.on(historyPath(), slow);
    QTimer::singleShot(100ms, [this] { sessionChanged_ = true; });
    const MessageSearchPage page = search(roomId, u"lich hop"_s);
    EXPECT_TRUE(page.cancelled);
    EXPECT_TRUE(page.hits.isEmpty());
    EXPECT_FALSE(page.continuation);
    EXPECT_FALSE(page.nextToken);

    const MessageSearchPage later = search(roomId, u"lich hop"_s);
    EXPECT_TRUE(later.cancelled);
    EXPECT_TRUE(later.done);
}

TEST_F(MessageSearch, DisposingReleasesEveryLiveSearch)
{
    const QString roomId = seedHistoryRoom();
    server_.on(historyPath(), historyPage(json::array(), "t1"));
    const MessageSearchPage page = search(roomId, u"lich hop"_s);
    ASSERT_TRUE(page.continuation);
    service_->dispose();
    const MessageSearchPage after = search(roomId, u"lich hop"_s, page.continuation);
    EXPECT_TRUE(after.cancelled);
    EXPECT_TRUE(after.hits.isEmpty());
    const MessageSearchResult all = test::runTask(service_->searchAllRooms({}, 20, u"lich hop"_s));
    EXPECT_TRUE(all.cancelled);
}

} // namespace
} // namespace zv
