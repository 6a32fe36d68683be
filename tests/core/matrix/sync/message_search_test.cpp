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
#include "platform/matrix/store/raw_event_texts.h"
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

// A room the store holds from its creation is searched in full without the server: `c`'s one hit, or none.
void expectSearchedFromStore(const MessageSearchPage& page, const FixtureCase& c, const test::FaultServer& server)
{
    EXPECT_TRUE(page.done);
    EXPECT_FALSE(page.cancelled);
    EXPECT_FALSE(page.continuation);
    EXPECT_TRUE(server.requests().isEmpty());
    if (!c.eventId) {
        EXPECT_TRUE(page.hits.isEmpty()) << idsOf(page.hits).join(u',').toStdString();
        return;
    }
    ASSERT_EQ(page.hits.size(), 1) << idsOf(page.hits).join(u',').toStdString();
    EXPECT_EQ(page.hits[0].eventId, QString::fromUtf8(c.eventId));
    EXPECT_EQ(page.hits[0].body, QString::fromUtf8(c.body));
}

class MessageSearchFixtureRoom : public MessageSearch, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(MessageSearchFixtureRoom, FindsWhatTheRoomShows)
{
    const FixtureCase c = GetParam();
    const MessageSearchPage page = search(QString::fromLatin1(kRoom), QString::fromUtf8(c.query));
    expectSearchedFromStore(page, c, server_);
    if (!c.eventId || page.hits.size() != 1)
        return;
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

// A room stored from the text a server sent: characters written as escapes, markup that splits words or spells
// characters as references, a reply's quote in markup, a member written twice or under an escaped name. Each
// message is found by exactly what it shows, however its stored text spells it.
class MessageSearchWrittenRoom : public MessageSearch, public ::testing::WithParamInterface<FixtureCase>
{
protected:
    static constexpr const char* kWritten = "!written:example.org";

    void SetUp() override
    {
        MessageSearch::SetUp();
        joinRoom(QString::fromLatin1(kWritten), u"Văn bản"_s);
        const std::string body = R"json({"rooms":{"join":{"!written:example.org":{"timeline":{"events":[
{"type":"m.room.create","state_key":"","sender":"@alice:example.org","event_id":"$w-create","origin_server_ts":100,
 "content":{"room_version":"10"}},
{"type":"m.room.message","sender":"@alice:example.org","event_id":"$escaped","origin_server_ts":101,
 "content":{"msgtype":"m.text","body":"C\u00e0 ph\u00ea s\u1eefa \u0110\u00c0 N\u1eb4NG"}},
{"type":"m.room.message","sender":"@alice:example.org","event_id":"$lines","origin_server_ts":102,
 "content":{"msgtype":"m.text","body":"D\u00f2ng \u0111\u1ea7u\nh\u1ecdp l\u00fac 9 gi\u1edd \"g\u1ea5p\""}},
{"type":"m.room.message","sender":"@bob:example.org","event_id":"$split","origin_server_ts":103,
 "content":{"msgtype":"m.text","body":"xem bản định dạng","format":"org.matrix.custom.html",
  "formatted_body":"Ng<b>\u00e2n</b> s<i>ách</i> quý <span data-x=\"1\">ba</span>"}},
{"type":"m.room.message","sender":"@bob:example.org","event_id":"$references","origin_server_ts":104,
 "content":{"msgtype":"m.notice","body":"plain","format":"org.matrix.custom.html",
  "formatted_body":"Tr&#7841;m &amp; kho &lt;A&gt; s&#x1ED1; 5&nbsp;b&#7843;o"}},
{"type":"m.room.message","sender":"@bob:example.org","event_id":"$reply","origin_server_ts":105,
 "content":{"msgtype":"m.text","body":"> <@alice:example.org> trích cũ\n\nTrả lời mới","format":"org.matrix.custom.html",
  "formatted_body":"<mx-reply><blockquote>trích dẫn cũ</blockquote></mx-reply>Trả lời <em>mới</em>",
  "m.relates_to":{"m.in_reply_to":{"event_id":"$escaped"}}}},
{"type":"m.room.message","sender":"@bob:example.org","event_id":"$plain-reply","origin_server_ts":106,
 "content":{"msgtype":"m.text","body":"> <@alice:example.org> l\u1eddi c\u0169\n\nc\u00e2u tr\u1ea3 l\u1eddi",
  "m.relates_to":{"m.in_reply_to":{"event_id":"$escaped"}}}},
{"type":"m.room.message","sender":"@bob:example.org","event_id":"$caption","origin_server_ts":107,
 "content":{"msgtype":"m.image","body":"\u1ea2nh ch\u1ee5p m\u00e0n h\u00ecnh","filename":"screen.png",
  "url":"mxc://example.org/y"}},
{"type":"m.room.message","sender":"@bob:example.org","event_id":"$no-caption","origin_server_ts":108,
 "content":{"msgtype":"m.file","body":"b\u00e1o c\u00e1o.pdf","filename":"báo cáo.pdf","url":"mxc://example.org/z"}},
{"type":"m.room.message","sender":"@alice:example.org","event_id":"$twice","origin_server_ts":109,
 "content":{"msgtype":"m.text","body":"bản cũ bị thay","body":"b\u1ea3n m\u1edbi"}},
{"type":"m.room.message","sender":"@alice:example.org","event_id":"$escaped-key","origin_server_ts":110,
 "content":{"msgtype":"m.text","body":"x","format":"org.matrix.custom.html",
  "formatted_b\u006fdy":"<b>kh\u00f3a</b> ri\u00eang"}},
{"type":"m.room.message","sender":"@alice:example.org","event_id":"$ascii","origin_server_ts":111,
 "content":{"msgtype":"m.text","body":"Weekly sync: ROADMAP Review, then Mississippi"}}
]}}}}})json";
        const json response = json::parse(body);
        const matrix::RawEventTexts texts(body, response);
        const json& events = response.at("rooms").at("join").at(kWritten).at("timeline").at("events");
        ASSERT_EQ(texts.size(), events.size());
        ASSERT_EQ(client_->store().events().appendEvents(QString::fromLatin1(kWritten), events,
                                                         matrix::EventStatus::Synced, &texts), int(events.size()));
        // The store holds the text as sent, escapes and the repeated member included.
        std::string stored;
        client_->store().events().pageBefore(QString::fromLatin1(kWritten), std::nullopt, 100,
            [&stored](const matrix::StoredEvent&, std::string_view text) {
                stored.append(text);
                return false;
            });
        ASSERT_NE(stored.find(R"(C\u00e0 ph\u00ea)"), std::string::npos);
        ASSERT_NE(stored.find(R"("body":"bản cũ bị thay","body")"), std::string::npos);
    }
};

TEST_P(MessageSearchWrittenRoom, FindsWhatEachMessageShowsHoweverItIsWritten)
{
    const FixtureCase c = GetParam();
    expectSearchedFromStore(search(QString::fromLatin1(kWritten), QString::fromUtf8(c.query)), c, server_);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageSearchWrittenRoom, ::testing::Values(
    // Characters written as \u escapes, found with and without their accents, in any case.
    FixtureCase{"ca phe sua", "$escaped", "Cà phê sữa ĐÀ NẴNG"},
    FixtureCase{"đà nẵng", "$escaped", "Cà phê sữa ĐÀ NẴNG"},
    FixtureCase{"hop luc 9", "$lines", "Dòng đầu\nhọp lúc 9 giờ \"gấp\""},
    FixtureCase{"giờ \"gấp\"", "$lines", "Dòng đầu\nhọp lúc 9 giờ \"gấp\""},
    // Markup: tags inside a word, character references, a reply's quote left out; the plain body is not shown.
    FixtureCase{"NGAN SACH quy ba", "$split", "Ngân sách quý ba"},
    FixtureCase{"xem ban dinh dang", nullptr, nullptr},
    FixtureCase{"tram & kho", "$references", "Trạm & kho <A> số 5 bảo"},
    FixtureCase{"so 5 bao", "$references", "Trạm & kho <A> số 5 bảo"},
    FixtureCase{"kho <a>", "$references", "Trạm & kho <A> số 5 bảo"},
    FixtureCase{"tra loi moi", "$reply", "Trả lời mới"},
    FixtureCase{"trich", nullptr, nullptr},
    FixtureCase{"cau tra loi", "$plain-reply", "câu trả lời"},
    FixtureCase{"loi cu", nullptr, nullptr},
    // A caption written with escapes; a body that is the file name however either is written.
    FixtureCase{"anh chup", "$caption", "Ảnh chụp màn hình"},
    FixtureCase{"bao cao.pdf", nullptr, nullptr},
    // A member written twice counts as its last copy; a member's name may itself be written with escapes.
    FixtureCase{"ban moi", "$twice", "bản mới"},
    FixtureCase{"bi thay", nullptr, nullptr},
    FixtureCase{"khoa rieng", "$escaped-key", "khóa riêng"},
    // Plain ASCII text, in another case.
    FixtureCase{"roadmap REVIEW", "$ascii", "Weekly sync: ROADMAP Review, then Mississippi"},
    FixtureCase{"SSISSIPPI", "$ascii", "Weekly sync: ROADMAP Review, then Mississippi"},
    FixtureCase{"roadmap then", nullptr, nullptr}));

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

// A room whose encrypted history fills several local pages, its keys held on the device but one session's: the
// newest page holds an edit whose base lies two pages further, which is looked up while the page after it
// decrypts; a message of the session without a key stays unread.
class MessageSearchEncryptedRoom : public MessageSearch
{
protected:
    static constexpr const char* kSealedRoom = "!sealed:example.org";

    void SetUp() override
    {
        MessageSearch::SetUp();
        const QString roomId = QString::fromLatin1(kSealedRoom);
        joinRoom(roomId, u"Kín"_s);
        machine_ = std::make_unique<matrix::e2ee::CryptoMachine>(nullptr, client_->store().crypto(),
            QString::fromStdString(kAlice), u"RECEIVER"_s, platform::crypto::randomBytes(32));
        machine_->initialize();
        const auto device = matrix::e2ee::OlmAccount::create().identityKeys();
        auto held = matrix::e2ee::MegolmOutboundSession::create();
        auto withheld = matrix::e2ee::MegolmOutboundSession::create();
        matrix::e2ee::BackedUpRoomKey key;
        key.senderKey = device.curve25519;
        key.senderClaimedEd25519Key = device.ed25519;
        key.sessionKey = QString::fromLatin1(
            matrix::e2ee::MegolmInboundSession::fromSessionKey(held.sessionKey()).exportAt(0));
        ASSERT_TRUE(machine_->importBackedUpKey(roomId, held.sessionId(), key));
        const auto sealed = [&](matrix::e2ee::MegolmOutboundSession& session, const std::string& id, qint64 ts,
                                const json& content) {
            const QByteArray ciphertext = session.encrypt(QByteArray::fromStdString(
                matrix::e2ee::megolmPlaintext(roomId, u"m.room.message"_s, content).dump()));
            return event(id, kAlice, ts, matrix::e2ee::megolmEncryptedContent(ciphertext, device.curve25519,
                u"SENDER"_s, session.sessionId(), content), "m.room.encrypted");
        };
        // Oldest first: 450 events, three pages of 200 read newest first.
        json timeline = json::array({event("$sealed-create", kAlice, 1, {{"room_version", "10"}}, "m.room.create")});
        for (int i = 1; i < 450; ++i) {
            const std::string id = "$sealed" + std::to_string(i);
            if (i == 20)
                timeline.push_back(sealed(held, "$draft", 10 + i, text("bản nháp kế hoạch")));
            else if (i == 200)
                timeline.push_back(sealed(held, "$aside", 10 + i, text("Kế hoạch phụ cho tuần sau")));
            else if (i == 300)
                timeline.push_back(sealed(withheld, "$unreadable", 10 + i, text("kế hoạch không có khoá")));
            else if (i == 440)
                timeline.push_back(sealed(held, "$final", 10 + i, edit("$draft", "kế hoạch đã chốt")));
            else
                timeline.push_back(sealed(held, id, 10 + i, text("tin đệm " + std::to_string(i))));
        }
        ASSERT_EQ(client_->store().events().appendEvents(roomId, timeline), int(timeline.size()));
        const auto& context = client_->rooms().context();
        context->decryptor = std::make_shared<matrix::e2ee::MachineSyncHook>(machine_.get());
        ++context->decryptionGeneration;
    }

    void TearDown() override
    {
        client_->rooms().context()->decryptor.reset();
        machine_.reset();
        MessageSearch::TearDown();
    }

    std::unique_ptr<matrix::e2ee::CryptoMachine> machine_;
};

TEST_F(MessageSearchEncryptedRoom, PagesDecryptWithTheKeysHeldAndEditsReachTheirBaseOnAnOlderPage)
{
    const MessageSearchPage page = search(QString::fromLatin1(kSealedRoom), u"ke hoach"_s);
    EXPECT_TRUE(page.done);
    EXPECT_FALSE(page.cancelled);
    EXPECT_TRUE(server_.requests().isEmpty());
    ASSERT_EQ(idsOf(page.hits), (QStringList{u"$aside"_s, u"$draft"_s}));
    EXPECT_EQ(page.hits[0].body, u"Kế hoạch phụ cho tuần sau"_s);
    EXPECT_EQ(page.hits[1].body, u"kế hoạch đã chốt"_s);
    EXPECT_EQ(page.hits[1].timestamp, 30);
    EXPECT_EQ(page.oldestScanned, 1);
}

TEST_F(MessageSearchEncryptedRoom, ACancellationBetweenPagesLeavesNoHits)
{
    // The first page is decrypted when the scan lets the event loop turn; the search is cancelled there.
    bool cancelled = false;
    QTimer::singleShot(0, [&cancelled] { cancelled = true; });
    const MessageSearchPage page = test::runTask(service_->searchRoom(QString::fromLatin1(kSealedRoom), u"ke hoach"_s,
        {}, {}, [&cancelled] { return cancelled; }));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(page.cancelled);
    EXPECT_TRUE(page.hits.isEmpty());
    EXPECT_FALSE(page.continuation);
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
