// File messages sent through the event sender against the local homeserver: the local echo comes before the
// upload, the content carries the file's kind, name, sizes and address with the extra keys written last; in an
// encrypted room the server and the stores only ever hold ciphertext (of the file and of the event) and the other
// account reads and decrypts the file; a refused upload leaves no echo and nothing queued.
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/outbound_queue.h"
#include "platform/matrix/timeline/event_sender.h"

#include "tests/platform/matrix/client/client_test_fixture.h"
#include "tests/support/plaintext_scan.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;
using zv::platform::json::readString;
using zv::test::runTask;

namespace matrix::test {
namespace {

// Records the uploads a client makes (their bodies) in `order`, and refuses them while `refuse` is set.
class UploadWatch : public zv::platform::http::HttpInterceptor
{
public:
    std::vector<QString>* order = nullptr;
    std::vector<QByteArray> bodies;
    bool refuse = false;
    int sends = 0;

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        if (request.method == "POST" && request.url.path().endsWith(u"/media/v3/upload"_s)) {
            bodies.push_back(request.body);
            if (order)
                order->push_back(u"upload"_s);
            if (refuse)
                co_return zv::platform::http::HttpDecision::refuse(u"the network went away"_s);
        }
        if (request.method == "PUT" && request.url.path().contains(u"/send/"_s))
            ++sends;
        co_return zv::platform::http::HttpDecision::proceed();
    }
};

class FileMessages : public ClientSynapse
{
protected:
    void TearDown() override
    {
        encryption_.clear();
        ClientSynapse::TearDown();
    }

    e2ee::ClientEncryption& encrypt(Client& client)
    {
        encryption_.push_back(std::make_unique<e2ee::ClientEncryption>(client, zv::platform::crypto::randomBytes(32)));
        runTask(encryption_.back()->start());
        return *encryption_.back();
    }

    static json fetchEvent(Client& client, const QString& roomId, const QString& eventId)
    {
        return runTask(client.request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, eventId})));
    }

    std::vector<std::unique_ptr<e2ee::ClientEncryption>> encryption_;
};

TEST_F(FileMessages, EachKindGoesOutWithItsContentAfterTheEcho)
{
    std::vector<QString> order;
    auto watch = std::make_shared<UploadWatch>();
    watch->order = &order;
    Client& alice = loggedInClient(u"files"_s, nullptr, {watch});
    json body{{"name", "Files"}, {"preset", "private_chat"}};
    const QString roomId = createRoom(alice, body);
    QObject scope;
    QObject::connect(&alice.sender(), &EventSender::localEcho, &scope,
        [&order](const QString&, const Event& echo) {
            order.push_back(u"echo "_s + readString(echo.content(), "msgtype"));
            // The echo shows no address: the file is not on the server yet.
            EXPECT_FALSE(echo.content().contains("url"));
        });

    struct Case {
        const char* name;
        FileMessage file;
        ordered_json extra;
        const char* expected;  // the content without "url"
    };
    auto file = [](FileMessage::Kind kind, const char* name, const char* mime, std::optional<int> w,
                    std::optional<int> h, std::optional<qint64> duration) {
        FileMessage message;
        message.kind = kind;
        message.data = QByteArray(name) + QByteArray(100, 'x');
        message.fileName = QString::fromUtf8(name);
        message.mimeType = QString::fromUtf8(mime);
        message.width = w;
        message.height = h;
        message.durationMs = duration;
        return message;
    };
    const std::vector<Case> cases{
        {"image with sizes", file(FileMessage::Kind::Image, "a.png", "image/png", 40, 30, 999), nullptr,
            R"({"msgtype":"m.image","body":"a.png","filename":"a.png","info":{"mimetype":"image/png","size":105,"w":40,"h":30}})"},
        {"video with sizes", file(FileMessage::Kind::Video, "v.mp4", "video/mp4", 640, 480, std::nullopt), nullptr,
            R"({"msgtype":"m.video","body":"v.mp4","filename":"v.mp4","info":{"mimetype":"video/mp4","size":105,"w":640,"h":480}})"},
        {"audio with a duration", file(FileMessage::Kind::Audio, "s.m4a", "audio/m4a", 1, 1, 3000), nullptr,
            R"({"msgtype":"m.audio","body":"s.m4a","filename":"s.m4a","info":{"mimetype":"audio/m4a","size":105,"duration":3000}})"},
        {"plain file of an image type", file(FileMessage::Kind::File, "p.png", "image/png", std::nullopt, std::nullopt, std::nullopt), nullptr,
            R"({"msgtype":"m.image","body":"p.png","filename":"p.png","info":{"mimetype":"image/png","size":105}})"},
        {"plain file of an audio type", file(FileMessage::Kind::File, "p.ogg", "audio/ogg", std::nullopt, std::nullopt, std::nullopt), nullptr,
            R"({"msgtype":"m.audio","body":"p.ogg","filename":"p.ogg","info":{"mimetype":"audio/ogg","size":105}})"},
        {"plain file, extra keys win", file(FileMessage::Kind::File, "r.pdf", "application/pdf", std::nullopt, std::nullopt, std::nullopt),
            ordered_json{{"body", "the report"}, {"filename", "r.pdf"}, {"x.custom", 1}},
            R"({"msgtype":"m.file","body":"the report","filename":"r.pdf","info":{"mimetype":"application/pdf","size":105},"x.custom":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order.clear();
        const QString eventId = runTask(alice.sender().sendFileMessage(roomId, c.file, c.extra));
        ASSERT_EQ(order.size(), 2u);
        EXPECT_TRUE(order[0].startsWith(u"echo "_s));
        EXPECT_EQ(order[1], u"upload"_s);

        json content = fetchEvent(alice, roomId, eventId)["content"];
        ASSERT_TRUE(content.contains("url"));
        const auto mxc = MxcUri::parse(readString(content, "url"));
        ASSERT_TRUE(mxc.has_value());
        EXPECT_EQ(runTask(downloadMedia(alice.api(), *mxc)).data, c.file.data);
        content.erase("url");
        EXPECT_EQ(content, json::parse(c.expected));
    }

    // A location goes out with the geo URI given.
    const QString location = runTask(alice.sender().sendLocation(roomId, u"Here"_s, u"geo:-33.8,151.2"_s));
    EXPECT_EQ(fetchEvent(alice, roomId, location)["content"],
        json::parse(R"({"msgtype":"m.location","body":"Here","geo_uri":"geo:-33.8,151.2"})"));
}

TEST_F(FileMessages, InAnEncryptedRoomTheServerSeesOnlyCiphertextAndTheOtherAccountDecryptsTheFile)
{
    auto watch = std::make_shared<UploadWatch>();
    Client& alice = loggedInClient(u"sealed-alice"_s, nullptr, {watch});
    Client& bob = loggedInClient(u"sealed-bob"_s);
    encrypt(alice);
    encrypt(bob);
    std::vector<Event> atBob;
    QObject scope;
    QObject::connect(&bob, &Client::timelineEvent, &scope, [&atBob](const QString&, const Event& event) {
        if (event.type() == u"m.room.message"_s && !event.isLocalEcho())
            atBob.push_back(event);
    });
    json body{{"name", "Sealed files"}, {"preset", "private_chat"}};
    body["invite"] = json::array({bob.userId().toStdString()});
    body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const QString roomId = createRoom(alice, body);
    runTask(bob.joinRoom(roomId));
    ASSERT_TRUE(waitUntil([&] { return alice.room(roomId) && alice.room(roomId)->isEncrypted()
        && alice.room(roomId)->joinedMemberCount().value_or(0) == 2; }, 30s));

    FileMessage file;
    file.kind = FileMessage::Kind::File;
    file.data = QByteArray("secret plan ") + zv::platform::crypto::randomBytes(4096);
    file.fileName = u"plan.bin"_s;
    file.mimeType = u"application/octet-stream"_s;
    const QString eventId =
        runTask(alice.sender().sendFileMessage(roomId, file, ordered_json{{"body", "zv sealed caption"}}), 60s);

    // The upload and the event on the server are ciphertext.
    ASSERT_EQ(watch->bodies.size(), 1u);
    EXPECT_FALSE(watch->bodies[0].contains("secret plan"));
    EXPECT_EQ(watch->bodies[0].size(), file.data.size());
    const json onServer = fetchEvent(alice, roomId, eventId);
    EXPECT_EQ(readString(onServer, "type"), u"m.room.encrypted"_s);
    EXPECT_EQ(onServer.dump().find("plan.bin"), std::string::npos);

    // Bob's copy names the encrypted file, whose bytes decrypt to the original.
    ASSERT_TRUE(waitUntil([&] { return !atBob.empty(); }, 30s));
    const json content = atBob.back().content();
    EXPECT_EQ(readString(content, "body"), u"zv sealed caption"_s);
    EXPECT_EQ(readString(content, "msgtype"), u"m.file"_s);
    EXPECT_FALSE(content.contains("url"));
    ASSERT_TRUE(content.contains("file"));
    const e2ee::EncryptedFile encrypted = e2ee::parseEncryptedFile(content["file"]);
    const auto mxc = MxcUri::parse(encrypted.url);
    ASSERT_TRUE(mxc.has_value());
    const QByteArray ciphertext = runTask(downloadMedia(bob.api(), *mxc)).data;
    EXPECT_EQ(e2ee::decryptAttachment(ciphertext, encrypted.key), file.data);

    // Neither store holds the caption, the file name or the file in the clear.
    std::vector<zv::test::Needle> needles = zv::test::textNeedles(u"zv sealed caption"_s);
    for (auto& needle : zv::test::textNeedles(u"plan.bin"_s))
        needles.push_back(std::move(needle));
    for (auto& needle : zv::test::byteWindows(u"the file"_s, file.data))
        needles.push_back(std::move(needle));
    for (const auto& finding : zv::test::findPlaintext({folder_.path()}, needles))
        ADD_FAILURE() << finding.file.toStdString() << ": " << finding.label.toStdString();
}

TEST_F(FileMessages, ARefusedUploadRemovesTheEchoAndQueuesNothing)
{
    auto watch = std::make_shared<UploadWatch>();
    watch->refuse = true;
    Client& alice = loggedInClient(u"refused"_s, nullptr, {watch});
    json body{{"name", "Refused"}, {"preset", "private_chat"}};
    const QString roomId = createRoom(alice, body);
    QObject scope;
    QStringList echoes;
    QStringList removed;
    QObject::connect(&alice.sender(), &EventSender::localEcho, &scope,
        [&echoes](const QString&, const Event& echo) { echoes.append(echo.transactionId()); });
    QObject::connect(&alice.sender(), &EventSender::echoRemoved, &scope,
        [&removed](const QString&, const QString& txnId) { removed.append(txnId); });

    FileMessage file;
    file.data = QByteArray("x");
    file.fileName = u"x.txt"_s;
    file.mimeType = u"text/plain"_s;
    EXPECT_ANY_THROW(runTask(alice.sender().sendFileMessage(roomId, file)));
    ASSERT_EQ(echoes.size(), 1);
    EXPECT_EQ(removed, echoes);
    EXPECT_FALSE(alice.sender().status(echoes[0]).has_value());
    EXPECT_TRUE(alice.store().outbound().all().empty());
    EXPECT_EQ(watch->sends, 0);
}

} // namespace
} // namespace matrix::test
