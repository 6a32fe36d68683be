// The body and kind of message events, their caches and the decryption failure report.
#include "core/matrix/rooms/message_bodies.h"

#include "core/services/app_log_service.h"
#include "tests/core/matrix/rooms/room_test_events.h"

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::makeEvent;
using test::member;
using test::message;

const QString kUndecryptable = u"🔒 Tin nhắn chưa thể giải mã"_s;

// A message whose ciphertext the library could not open.
matrix::Event ciphertext(const std::string& id, const std::string& session = "S1")
{
    return makeEvent(id, "m.room.encrypted", "@a:hs",
        {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgA"}, {"session_id", session},
            {"sender_key", "K"}, {"device_id", "D"}});
}

QList<LogEntry> diagnosticLines()
{
    QList<LogEntry> lines;
    for (const LogEntry& entry : AppLogService::logs()) {
        if (entry.tag == u"E2EE-DIAG"_s)
            lines.append(entry);
    }
    return lines;
}

class MessageBodiesTest : public ::testing::Test
{
protected:
    void SetUp() override { AppLogService::clear(); }

    MessageBodies::Environment environment()
    {
        MessageBodies::Environment env;
        env.room = [this](const QString&) { return room_; };
        env.inferredPrevContent = [this](const QString&, const QString& eventId) -> std::optional<nlohmann::json> {
            const auto found = inferred_.find(eventId);
            if (found == inferred_.end())
                return std::nullopt;
            return found->second;
        };
        env.localStore.get = [this](const QString& id) -> std::optional<QString> {
            const auto found = store_.find(id);
            if (found == store_.end())
                return std::nullopt;
            return found->second;
        };
        env.localStore.save = [this](const QString& id, const QString& body) { store_[id] = body; };
        env.localStore.remove = [this](const QString& id) { store_.erase(id); };
        return env;
    }

    std::shared_ptr<matrix::Room> room_ = test::roomWithMembers({{"@a:hs", "An"}});
    std::map<QString, nlohmann::json> inferred_;
    std::map<QString, QString> store_;
    MessageBodies bodies_{environment()};
};

TEST_F(MessageBodiesTest, AFormattedBodyKeepsItsMarkupWithoutTheReplyBlock)
{
    const auto reply = makeEvent("$r", "m.room.message", "@a:hs",
        {{"msgtype", "m.text"}, {"body", "> quoted\n\nhi"}, {"format", "org.matrix.custom.html"},
            {"formatted_body", "<mx-reply><blockquote>q</blockquote></mx-reply><p>hi</p>"}});
    EXPECT_EQ(bodies_.getMessageBody(reply), u"<p>hi</p>"_s);
    EXPECT_EQ(store_[u"$r"_s], u"<p>hi</p>"_s);

    const auto noMarkupLeft = makeEvent("$n", "m.room.message", "@a:hs",
        {{"msgtype", "m.text"}, {"body", "plain"}, {"formatted_body", "<mx-reply>q</mx-reply> just text"}});
    EXPECT_EQ(bodies_.getMessageBody(noMarkupLeft), u"plain"_s);
}

TEST_F(MessageBodiesTest, ARememberedPlainBodyGivesWayToMarkupAndOutlivesTheKey)
{
    bodies_.cacheDecryptedBody(u"$m"_s, u"hello"_s);
    const auto formatted = makeEvent("$m", "m.room.message", "@a:hs",
        {{"msgtype", "m.text"}, {"body", "hello"}, {"formatted_body", "<b>hello</b>"}});
    EXPECT_EQ(bodies_.getMessageBody(formatted), u"<b>hello</b>"_s);

    // Later the same event is only ciphertext again (its session key is gone): the remembered body stays.
    EXPECT_EQ(bodies_.getMessageBody(ciphertext("$m")), u"<b>hello</b>"_s);
    EXPECT_TRUE(diagnosticLines().isEmpty());
}

TEST_F(MessageBodiesTest, AnUndecryptableMessageShowsTheFixedTextAndIsReportedOnce)
{
    EXPECT_EQ(bodies_.getMessageBody(ciphertext("$c1")), kUndecryptable);
    EXPECT_EQ(bodies_.getMessageBody(ciphertext("$c1")), kUndecryptable);
    EXPECT_FALSE(bodies_.cachedBody(u"$c1"_s).has_value());
    EXPECT_TRUE(store_.empty());

    const QList<LogEntry> lines = diagnosticLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, LogLevel::warn);
    EXPECT_EQ(lines[0].message,
        u"E2EE decrypt failure room=!room:hs.test event=$c1 session=S1 senderKey=K "
        u"algorithm=m.megolm.v1.aes-sha2 messageType=m.bad.encrypted "
        u"error=Unknown message format of type \"m.room.encrypted\""_s);
}

TEST_F(MessageBodiesTest, AMissingSessionKeyIsReportedOncePerSession)
{
    const auto badWith = [](const std::string& id, const std::string& session) {
        return makeEvent(id, "m.room.encrypted", "@a:hs",
            {{"msgtype", "m.bad.encrypted"}, {"session_id", session},
                {"body", "The sender has not sent us the session key."}});
    };
    bodies_.getMessageBody(badWith("$1", "S"));
    bodies_.getMessageBody(badWith("$2", "S"));
    bodies_.getMessageBody(badWith("$3", "T"));
    const QList<LogEntry> lines = diagnosticLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].message.contains(u"event=$1 session=S senderKey=missing algorithm=missing"_s));
    EXPECT_TRUE(lines[1].message.contains(u"event=$3 session=T"_s));
}

TEST_F(MessageBodiesTest, ABadEncryptedMessageShowsTheStoredBody)
{
    store_[u"$b"_s] = u"đã đọc trước đây"_s;
    const auto bad = makeEvent("$b", "m.room.encrypted", "@a:hs",
        {{"msgtype", "m.bad.encrypted"}, {"body", "Unable to decrypt"}});
    EXPECT_EQ(bodies_.getMessageBody(bad), u"đã đọc trước đây"_s);
    EXPECT_EQ(bodies_.cachedBody(u"$b"_s), u"đã đọc trước đây"_s);
    EXPECT_TRUE(diagnosticLines().isEmpty());
}

TEST_F(MessageBodiesTest, RoomEventsHaveTheirFixedTextsAndMembersTheirSentence)
{
    auto redacted = message("$x", "@a:hs", "x").json();
    redacted["unsigned"] = {{"redacted_because", nlohmann::json::object()}};
    EXPECT_EQ(bodies_.getMessageBody(matrix::Event(redacted)), u"Tin nhắn đã bị thu hồi"_s);
    EXPECT_EQ(bodies_.getMessageBody(makeEvent("$s", "m.sticker", "@a:hs", {{"url", "mxc://a/b"}})), u"Sticker"_s);
    EXPECT_EQ(bodies_.getMessageBody(makeEvent("$e", "m.room.encryption", "@a:hs", {}, 1, {{"state_key", ""}})),
        u"🔒 Đã bật mã hóa"_s);

    const auto rename = member("$j", "@a:hs", "@a:hs", {{"membership", "join"}, {"displayname", "An Mới"}});
    EXPECT_EQ(bodies_.getMessageBody(rename), u"An Mới đã tham gia nhóm"_s);
    inferred_[u"$j"_s] = {{"membership", "join"}, {"displayname", "An"}};
    EXPECT_EQ(bodies_.getMessageBody(rename), u"An đã đổi tên hiển thị thành An Mới"_s);
}

struct KindCase
{
    const char* name;
    const char* type;
    const char* content;
    MessageType kind;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageKind : public MessageBodiesTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(MessageKind, FollowsTheMsgtypeTheFileAndTheEventType)
{
    const KindCase& c = GetParam();
    nlohmann::json extra = nlohmann::json::object();
    if (std::string(c.type).rfind("m.room.", 0) == 0 && std::string(c.type) != "m.room.message"
        && std::string(c.type) != "m.room.encrypted")
        extra["state_key"] = "";
    const auto event = makeEvent("$k", c.type, "@a:hs", nlohmann::json::parse(c.content), 1000, extra);
    EXPECT_EQ(bodies_.getMessageType(event), c.kind);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageKind,
    ::testing::Values(KindCase{"text", "m.room.message", R"({"msgtype":"m.text","body":"hi"})", MessageType::text},
        KindCase{"textWithUrl", "m.room.message", R"({"msgtype":"m.text","body":"x","url":"mxc://a/b"})",
            MessageType::text},
        KindCase{"customMsgtype", "m.room.message", R"({"msgtype":"com.x.custom","body":"x"})", MessageType::unknown},
        KindCase{"noMsgtypeWithUrl", "m.room.message", R"({"body":"x","url":"mxc://a/b"})", MessageType::text},
        KindCase{"customWithFile", "m.room.message", R"({"msgtype":"com.x","file":{"url":"mxc://a/b"}})",
            MessageType::image},
        KindCase{"image", "m.room.message", R"({"msgtype":"m.image","body":"a.png"})", MessageType::image},
        KindCase{"sticker", "m.sticker", R"({"body":"s","url":"mxc://a/b"})", MessageType::sticker},
        KindCase{"fileImageMime", "m.room.message", R"({"msgtype":"m.file","body":"x","info":{"mimetype":"IMAGE/PNG"}})",
            MessageType::image},
        KindCase{"fileUpperMov", "m.room.message", R"({"msgtype":"m.file","body":"CLIP.MOV"})", MessageType::video},
        KindCase{"fileNameWinsOverBody", "m.room.message",
            R"({"msgtype":"m.file","body":"note.pdf","filename":"song.flac"})", MessageType::audio},
        KindCase{"fileAudioMime", "m.room.message", R"({"msgtype":"m.file","body":"x","info":{"mimetype":"audio/ogg"}})",
            MessageType::audio},
        KindCase{"plainFile", "m.room.message",
            R"({"msgtype":"m.file","body":"report.docx","info":{"mimetype":"application/zip"}})", MessageType::file},
        KindCase{"notice", "m.room.message", R"({"msgtype":"m.notice","body":"n"})", MessageType::notice},
        KindCase{"emote", "m.room.message", R"({"msgtype":"m.emote","body":"e"})", MessageType::emote},
        KindCase{"location", "m.room.message", R"({"msgtype":"m.location","geo_uri":"geo:1,2"})",
            MessageType::location},
        KindCase{"ciphertext", "m.room.encrypted", R"({"algorithm":"m.megolm.v1.aes-sha2","ciphertext":"x"})",
            MessageType::encrypted},
        KindCase{"badEncrypted", "m.room.encrypted", R"({"msgtype":"m.bad.encrypted","body":"Unable to decrypt"})",
            MessageType::encrypted},
        KindCase{"memberIsText", "m.room.member", R"({"membership":"join"})", MessageType::text}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageBodiesTest, KindsAreRememberedExceptUnknownAndEncrypted)
{
    EXPECT_EQ(bodies_.getMessageType(makeEvent("$v", "m.room.message", "@a:hs", {{"msgtype", "m.video"}})),
        MessageType::video);
    // The same event id read later as ciphertext keeps the kind it had.
    EXPECT_EQ(bodies_.getMessageType(ciphertext("$v")), MessageType::video);

    EXPECT_EQ(bodies_.getMessageType(makeEvent("$u", "m.room.message", "@a:hs", {{"msgtype", "com.x"}})),
        MessageType::unknown);
    EXPECT_FALSE(bodies_.cachedType(u"$u"_s).has_value());
    EXPECT_EQ(bodies_.getMessageType(ciphertext("$c")), MessageType::encrypted);
    EXPECT_FALSE(bodies_.cachedType(u"$c"_s).has_value());
}

TEST_F(MessageBodiesTest, TheCachesForgetTheFirstStoredEntryAtTheirBound)
{
    for (int i = 0; i < MessageBodies::kCacheCapacity; ++i)
        bodies_.cacheDecryptedBody(u"$%1"_s.arg(i), u"body %1"_s.arg(i));
    // A store into a full cache first forgets the oldest entry; replacing a present key keeps its place.
    bodies_.cacheDecryptedBody(u"$1"_s, u"changed"_s);
    EXPECT_FALSE(bodies_.cachedBody(u"$0"_s).has_value());
    EXPECT_EQ(bodies_.cachedBody(u"$1"_s), u"changed"_s);
    bodies_.cacheDecryptedBody(u"$new"_s, u"new"_s);
    EXPECT_EQ(bodies_.cachedBody(u"$1"_s), u"changed"_s);
    bodies_.cacheDecryptedBody(u"$newer"_s, u"newer"_s);
    EXPECT_FALSE(bodies_.cachedBody(u"$1"_s).has_value());
    EXPECT_EQ(bodies_.cachedBody(u"$2"_s), u"body 2"_s);
    EXPECT_EQ(bodies_.cachedBody(u"$new"_s), u"new"_s);
    EXPECT_EQ(bodies_.cachedBody(u"$newer"_s), u"newer"_s);

    bodies_.cacheDecryptedBody(u""_s, u"x"_s);
    bodies_.cacheDecryptedBody(u"$empty"_s, u""_s);
    EXPECT_FALSE(bodies_.cachedBody(u""_s).has_value());
    EXPECT_FALSE(bodies_.cachedBody(u"$empty"_s).has_value());
}

TEST_F(MessageBodiesTest, InvalidationForgetsBodyKindAndStoredBody)
{
    const auto text = message("$t", "@a:hs", "hi");
    EXPECT_EQ(bodies_.getMessageBody(text), u"hi"_s);
    EXPECT_EQ(bodies_.getMessageType(text), MessageType::text);
    bodies_.invalidateDecryptedBodyCache({u"$t"_s});
    EXPECT_FALSE(bodies_.cachedBody(u"$t"_s).has_value());
    EXPECT_FALSE(bodies_.cachedType(u"$t"_s).has_value());
    EXPECT_EQ(store_.count(u"$t"_s), 0u);
}

struct UndecryptedCase
{
    const char* text;
    bool undecrypted;
};

class UndecryptedText : public ::testing::TestWithParam<UndecryptedCase>
{
};

TEST_P(UndecryptedText, RecognisesTheMarkersInAnyCase)
{
    EXPECT_EQ(MessageBodies::isUndecryptedTextImpl(QString::fromUtf8(GetParam().text)), GetParam().undecrypted)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, UndecryptedText,
    ::testing::Values(UndecryptedCase{"", true}, UndecryptedCase{"** Unable to decrypt: x **", true},
        UndecryptedCase{"🔒 Tin nhắn CHƯA THỂ GIẢI MÃ", true}, UndecryptedCase{"Invalid MAC", true},
        UndecryptedCase{"AnyhowException(x)", true}, UndecryptedCase{"m.megolm.v1.aes-sha2", true},
        UndecryptedCase{"xin chào", false}, UndecryptedCase{" ", false}));

} // namespace
} // namespace zv
