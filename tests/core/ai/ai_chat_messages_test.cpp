// The assistant conversation over the real client against the fault server as the configured endpoint, with
// the sessions and the configuration in a real preferences file: sending, streaming, stopping, regenerating,
// image commands, the session each reply is saved in, and what a change of conversation does to a running
// reply.
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_sessions.h"
#include "core/ai/direct_ai_client.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/state/provider_container.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/support/fault_server.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages as text, not as code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

struct TitleCase
{
    const char* name;
    const char* text;
    std::vector<const char*> fileNames;
    std::vector<const char*> attachmentNames;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionTitle : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(SessionTitle, ComesFromTheFirstMessage)
{
    const TitleCase& c = GetParam();
    ChatMessageAttachments attachments;
    if (!c.fileNames.empty())
        attachments.fileNames = QStringList(c.fileNames.begin(), c.fileNames.end());
    if (!c.attachmentNames.empty())
        attachments.attachmentNames = QStringList(c.attachmentNames.begin(), c.attachmentNames.end());
    EXPECT_EQ(ChatMessagesNotifier::sessionTitleFor(QString::fromUtf8(c.text), attachments), QString::fromUtf8(c.title));
}

INSTANTIATE_TEST_SUITE_P(Table, SessionTitle, ::testing::Values(
    TitleCase{"forty_characters_cut", "0123456789012345678901234567890123456789", {}, {},
              "01234567890123456789012345678901..."},
    TitleCase{"thirty_two_whole", "  01234567890123456789012345678901 ", {}, {}, "01234567890123456789012345678901"},
    TitleCase{"line_feeds_become_spaces", "Dòng một\nDòng hai", {}, {}, "Dòng một Dòng hai"},
    TitleCase{"only_a_pdf", " ", {"bao-cao.pdf"}, {"anh.png", "bao-cao.pdf"}, "📎 bao-cao.pdf"},
    TitleCase{"only_names", "", {}, {"anh.png"}, "📎 anh.png"},
    TitleCase{"pictures_without_names", "", {}, {}, "🖼️ Hình ảnh đính kèm"}));

struct CommandCase
{
    const char* text;
    const char* prompt; // nullptr: no command
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.text;
}

class ImageCommand : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(ImageCommand, NeedsTheWordWhiteSpaceAndADescription)
{
    const std::optional<QString> prompt = ChatMessagesNotifier::imagePromptOf(QString::fromUtf8(GetParam().text));
    if (!GetParam().prompt)
        EXPECT_EQ(prompt, std::nullopt);
    else
        EXPECT_EQ(prompt, QString::fromUtf8(GetParam().prompt));
}

INSTANTIATE_TEST_SUITE_P(Table, ImageCommand, ::testing::Values(
    CommandCase{"/VE một con mèo  xanh", "một con mèo  xanh"},
    CommandCase{"/image a red fox", "a red fox"},
    CommandCase{"/taoanh\tbiển đêm", "biển đêm"},
    CommandCase{"/ve", nullptr},
    CommandCase{"/imagecat", nullptr},
    CommandCase{"vẽ giúp /image mèo", nullptr}));

ChatMessage chatMessage(const char* role, const char* content)
{
    ChatMessage message;
    message.role = QString::fromUtf8(role);
    message.content = QString::fromUtf8(content);
    return message;
}

// What the model hears of earlier messages: failures and unfinished replies never, a reloaded message's names
// in place of its pictures, document text before the message.
TEST(ConversationHistory, CarriesWhatTheModelNeedsOfEachEarlierMessage)
{
    ChatMessage reloaded = chatMessage("user", "");
    reloaded.attachmentNames = QStringList{u"a.png"_s, u"b.pdf"_s};
    ChatMessage pictured = chatMessage("user", "");
    pictured.images = QStringList{u"QUJD"_s};
    pictured.attachmentNames = QStringList{u"c.png"_s};
    ChatMessage failed = chatMessage("assistant", "❌ Lỗi kết nối AI: x");
    failed.isError = true;
    ChatMessage streaming = chatMessage("assistant", "đang");
    streaming.isStreaming = true;
    ChatMessage documented = chatMessage("user", "Tóm tắt giúp");
    documented.fileContext = u"--- Nội dung tệp \"a.txt\" ---\nabc"_s;
    documented.files = QStringList{u"data:application/pdf;base64,UERG"_s};
    documented.fileNames = QStringList{u"b.pdf"_s};
    ChatMessage onlyDocument = chatMessage("user", "");
    onlyDocument.fileContext = u"--- Nội dung tệp \"d.txt\" ---\nxyz"_s;
    onlyDocument.attachmentNames = QStringList{u"d.txt"_s};
    const std::vector<DirectAIMessage> history = ChatMessagesNotifier::historyFor(
        {reloaded, pictured, failed, chatMessage("assistant", "Chào"), streaming, documented, onlyDocument,
         chatMessage("user", "")});
    ASSERT_EQ(history.size(), 5u);
    EXPECT_EQ(history[0].content, u"[Ảnh đính kèm: a.png, b.pdf]"_s);
    EXPECT_EQ(history[1].content, QString());
    EXPECT_EQ(history[1].images, QStringList{u"QUJD"_s});
    EXPECT_EQ(history[1].attachmentNames, QStringList{u"c.png"_s});
    EXPECT_EQ(history[2].role, u"assistant"_s);
    EXPECT_EQ(history[3].content, u"--- Nội dung tệp \"a.txt\" ---\nabc\n\nTóm tắt giúp"_s);
    EXPECT_EQ(history[3].files, documented.files);
    EXPECT_EQ(history[3].fileNames, documented.fileNames);
    EXPECT_EQ(history[4].content, *onlyDocument.fileContext + u"\n\n[Ảnh đính kèm: d.txt]"_s);
}

// The conversation of one signed-in user over the fault server playing an OpenAI-compatible endpoint.
class ConversationTest : public test::ConfiguredEndpointTest
{
protected:
    void SetUp() override
    {
        ConfiguredEndpointTest::SetUp();
        AISessionService::setInstance(std::make_shared<AISessionService>(
            [shared = preferences_] { return platform::prefs::Preferences(shared); },
            [] { return QDateTime::currentDateTime(); }));
        storeConfig(custom(u"/p/v1"_s));
        providers_.overrideWith(currentUserIdProvider, [this](platform::state::Ref&) { return signedIn_; });
        providers_.overrideWith(aiConfigProvider, [this](platform::state::Ref& ref) {
            return std::make_unique<AIConfigNotifier>(ref.watch(currentUserIdProvider), &configs_);
        });
        providers_.overrideWith(directAiClientProvider,
                                [this](platform::state::Ref&) -> DirectAIClient* { return client_.get(); });
        runTask(config().loaded());
    }

    void TearDown() override { AISessionService::setInstance(nullptr); }

    AIConfig custom(const QString& path) const
    {
        AIConfig config = test::customEndpoint(server_, path);
        config.imageModel = u"img-1"_s;
        return config;
    }

    AIConfigNotifier& config() { return providers_.read(aiConfigProvider); }
    ChatMessagesNotifier& chat() { return providers_.read(chatMessagesProvider); }
    AISessionsNotifier& sessions() { return providers_.read(aiSessionsProvider); }
    std::optional<QString> currentSession() { return providers_.read(currentSessionIdProvider).value(); }

    // The stored session `id` as a new load reads it back.
    std::optional<AIChatSession> stored(const QString& id)
    {
        for (const AIChatSession& session : runTask(AISessionService::instance().loadSessions(user_)))
            if (session.id == id)
                return session;
        return std::nullopt;
    }

    static QStringList contents(const std::vector<AIChatSessionMessage>& messages)
    {
        QStringList texts;
        for (const AIChatSessionMessage& message : messages)
            texts << message.role + u": "_s + message.content;
        return texts;
    }

    static test::FaultReply streamOf(QList<QByteArray> pieces, bool stallAfter = false)
    {
        return test::streamedAnswer(pieces, stallAfter);
    }

    // Sends and returns once the reply has received `text` so far (while it still streams).
    void sendUntil(const QString& message, const QString& text)
    {
        auto sending = chat().sendMessage(message);
        Q_UNUSED(sending);
        ASSERT_TRUE(test::waitUntil([&] {
            const auto& list = chat().value();
            return !list.empty() && list.back().isStreaming && list.back().content == text;
        }, 5s));
    }

    std::optional<QString> signedIn_ = user_;
    platform::state::ProviderContainer providers_;
};

TEST_F(ConversationTest, AReplyStreamsIntoTheListAndIsSavedInTheSessionTheSendMade)
{
    server_.on("/p/v1/chat/completions", streamOf({"Chào ", "bạn"}));
    EXPECT_TRUE(chat().value().empty());
    auto sending = chat().sendMessage(u"Xin chào trợ lý, hôm nay là một ngày rất đẹp trời"_s);
    ASSERT_TRUE(test::waitUntil([&] { return chat().isGenerating(); }, 5s));
    runTask(std::move(sending));

    const std::vector<ChatMessage>& list = chat().value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].role, u"user"_s);
    EXPECT_EQ(list[1].content, u"Chào bạn"_s);
    EXPECT_FALSE(list[1].isStreaming);
    EXPECT_EQ(list[1].notice, std::nullopt);
    EXPECT_FALSE(chat().isGenerating());
    ASSERT_TRUE(currentSession());
    ASSERT_TRUE(test::waitUntil([&] { return stored(*currentSession()) && stored(*currentSession())->messages.size() == 2; }));
    const AIChatSession session = *stored(*currentSession());
    EXPECT_EQ(session.title, u"Xin chào trợ lý, hôm nay là một ..."_s) << "32 code units and three dots";
    EXPECT_EQ(session.providerId, u"custom"_s);
    EXPECT_EQ(session.model, u"llama3.2"_s);
    EXPECT_EQ(contents(session.messages),
              (QStringList{u"user: Xin chào trợ lý, hôm nay là một ngày rất đẹp trời"_s, u"assistant: Chào bạn"_s}));

    // The next send carries the conversation so far.
    server_.on("/p/v1/chat/completions", streamOf({"Ừ"}));
    runTask(chat().sendMessage(u"Tiếp"_s));
    const auto body = platform::json::parseJson(server_.requests().back().body);
    ASSERT_TRUE(body);
    const nlohmann::json& sent = (*body)["messages"];
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[sent.size() - 2]["content"], "Chào bạn");
    EXPECT_EQ(sent.back()["content"], "Tiếp");
}

struct EndingCase
{
    const char* name;
    QList<QByteArray> pieces;
    bool stall;        // the server holds the stream open after the pieces
    bool stop;         // the user stops once the pieces arrived
    const char* shown; // the reply's text
    const char* notice;
    bool error;
    const char* saved; // the reply as stored, nullptr when it is not
};

void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyEnding : public ConversationTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(ReplyEnding, EndsWithWhatArrivedAndItsNotice)
{
    const EndingCase& c = GetParam();
    if (c.pieces.isEmpty() && !c.stall)
        server_.on("/p/v1/chat/completions", test::FaultReply::body(502, "<html>502 Bad Gateway</html>", "text/html"));
    else
        server_.on("/p/v1/chat/completions", streamOf(c.pieces, c.stall));
    auto sending = chat().sendMessage(u"Kể chuyện"_s);
    QString arrived;
    for (const QByteArray& piece : c.pieces)
        arrived += QString::fromUtf8(piece);
    if (c.stop) {
        ASSERT_TRUE(test::waitUntil([&] { return chat().isGenerating() && chat().value().back().content == arrived; }, 5s));
        chat().stopGeneration();
        EXPECT_FALSE(chat().isGenerating());
    }
    runTask(std::move(sending));
    const ChatMessage& reply = chat().value().back();
    EXPECT_FALSE(reply.isStreaming);
    EXPECT_EQ(reply.isError, c.error);
    const QString shown = QString::fromUtf8(c.shown);
    EXPECT_EQ(reply.content.left(shown.size()), shown);
    if (c.notice)
        EXPECT_TRUE(reply.notice && reply.notice->startsWith(QString::fromUtf8(c.notice)))
            << reply.notice.value_or(u"none"_s).toStdString();
    else
        EXPECT_EQ(reply.notice, std::nullopt);

    QStringList expected{u"user: Kể chuyện"_s};
    if (c.saved)
        expected << u"assistant: "_s + QString::fromUtf8(c.saved);
    ASSERT_TRUE(test::waitUntil([&] { return stored(*currentSession()) && contents(stored(*currentSession())->messages) == expected; }))
        << contents(stored(*currentSession()).value_or(AIChatSession{}).messages).join(u" | "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyEnding, ::testing::Values(
    EndingCase{"stopped_before_the_first_piece", {}, true, true, "", "⏹ Đã dừng theo yêu cầu.", false, nullptr},
    EndingCase{"stopped_after_two_pieces", {"Ngày ", "xưa"}, true, true, "Ngày xưa", "⏹ Đã dừng theo yêu cầu.", false,
               "Ngày xưa"},
    EndingCase{"broken_after_two_pieces", {"Ngày ", "xưa"}, true, false, "Ngày xưa", "⚠️ ", false, "Ngày xưa"},
    EndingCase{"failed_before_any_text", {}, false, false, "❌ Lỗi kết nối AI: Máy chủ AI tạm thời mất kết nối", nullptr,
               true, nullptr}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Regenerating after an error reply drops it and the message before it and sends that message again, with its
// attachments and document text.
TEST_F(ConversationTest, RegeneratingSendsTheLastUserMessageAgainInPlaceOfItsReplies)
{
    server_.on("/p/v1/chat/completions", test::FaultReply::body(500, "boom"));
    ChatMessageAttachments attachments;
    attachments.images = QStringList{u"QUJD"_s};
    attachments.attachmentNames = QStringList{u"a.png"_s, u"b.txt"_s};
    attachments.fileContext = u"--- Nội dung tệp \"b.txt\" ---\nnội dung b"_s;
    runTask(chat().sendMessage(u"Xem giúp"_s, attachments));
    ASSERT_EQ(chat().value().size(), 2u);
    EXPECT_TRUE(chat().value().back().isError);

    server_.on("/p/v1/chat/completions", streamOf({"Đã xem"}));
    runTask(chat().regenerateLastResponse());
    ASSERT_EQ(chat().value().size(), 2u);
    EXPECT_EQ(chat().value()[0].images, attachments.images);
    EXPECT_EQ(chat().value()[0].fileContext, attachments.fileContext);
    EXPECT_EQ(chat().value()[1].content, u"Đã xem"_s);
    const auto body = platform::json::parseJson(server_.requests().back().body);
    ASSERT_TRUE(body);
    const nlohmann::json& sent = (*body)["messages"].back();
    EXPECT_NE(sent.dump().find("nội dung b\\n\\nXem giúp"), std::string::npos) << sent.dump();
    EXPECT_NE(sent.dump().find("QUJD"), std::string::npos);
    EXPECT_EQ((*body)["messages"].dump().find("boom"), std::string::npos) << "an error reply is never sent back";
}

// Switching to another session while a reply streams stops it first: it ends in its own session with what it
// received, and the session switched to is neither shown nor stored with any of it.
TEST_F(ConversationTest, AMidStreamSwitchEndsTheReplyInItsOwnSessionAndWritesNothingToTheOther)
{
    const AIChatSession other = runTask(sessions().createSession(u"Khác"_s, u"custom"_s, u"m"_s));
    std::vector<AIChatSessionMessage> kept;
    for (const char* text : {"tin cũ 1", "tin cũ 2", "tin cũ 3"}) {
        AIChatSessionMessage message;
        message.role = u"user"_s;
        message.content = QString::fromUtf8(text);
        message.timestamp = QDateTime::currentDateTime();
        kept.push_back(message);
    }
    runTask(sessions().updateSessionMessages(other.id, kept));
    const QStringList otherStored{u"user: tin cũ 1"_s, u"user: tin cũ 2"_s, u"user: tin cũ 3"_s};

    // More comes after the switch: it must land nowhere, though the reply's place exists in the other list.
    test::FaultReply reply = streamOf({"Một ", "hai "});
    reply.chunks.insert(2, {300ms, "data: {\"choices\":[{\"delta\":{\"content\":\"ba\"}}]}\n\n"});
    server_.on("/p/v1/chat/completions", reply);
    sendUntil(u"Đếm đi"_s, u"Một hai "_s);
    const QString first = *currentSession();
    ASSERT_NE(first, other.id);

    chat().switchSession(other.id);
    EXPECT_FALSE(chat().isGenerating());
    EXPECT_EQ(currentSession(), other.id);
    const std::vector<ChatMessage> shown = chat().value();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].content, u"tin cũ 2"_s);
    test::waitUntil([] { return false; }, 500ms); // past the late piece
    EXPECT_EQ(chat().value(), shown);
    EXPECT_EQ(contents(stored(other.id)->messages), otherStored);
    ASSERT_TRUE(test::waitUntil([&] { return stored(first)->messages.size() == 2; }));
    EXPECT_EQ(contents(stored(first)->messages), (QStringList{u"user: Đếm đi"_s, u"assistant: Một hai "_s}));

    // Back in the first session: the stopped reply is there as saved.
    chat().switchSession(first);
    ASSERT_EQ(chat().value().size(), 2u);
    EXPECT_EQ(chat().value()[1].content, u"Một hai "_s);
}

// A new session, deleting the session shown and clearing them all stop a running reply the same way.
TEST_F(ConversationTest, ANewSessionOrDeletingTheShownOneStopsTheRunningReply)
{
    server_.on("/p/v1/chat/completions", streamOf({"Đang "}, true));
    sendUntil(u"Bắt đầu"_s, u"Đang "_s);
    const QString first = *currentSession();
    runTask(chat().startNewSession());
    EXPECT_FALSE(chat().isGenerating());
    EXPECT_TRUE(chat().value().empty());
    const QString fresh = *currentSession();
    ASSERT_NE(fresh, first);
    ASSERT_TRUE(test::waitUntil([&] { return stored(first)->messages.size() == 2; }));
    EXPECT_TRUE(stored(fresh)->messages.empty());

    sendUntil(u"Lần nữa"_s, u"Đang "_s);
    runTask(sessions().deleteSession(fresh));
    EXPECT_FALSE(chat().isGenerating()) << "the shown session went: its reply stops";
    test::waitUntil([] { return false; }, 150ms);
    EXPECT_EQ(stored(fresh), std::nullopt) << "nothing brings the deleted session back";

    chat().switchSession(first);
    sendUntil(u"Và nữa"_s, u"Đang "_s);
    runTask(sessions().clearAllSessions());
    EXPECT_FALSE(chat().isGenerating());
    test::waitUntil([] { return false; }, 150ms);
    EXPECT_TRUE(runTask(AISessionService::instance().loadSessions(user_)).empty());
}

// Two sends that overlap each write at their own place; the earlier one ending leaves the later one stoppable.
TEST_F(ConversationTest, OverlappingSendsKeepTheirPlacesAndTheLaterOneStaysStoppable)
{
    test::FaultReply slow = streamOf({"Một"});
    slow.chunks.front().delay = 200ms;
    server_.onEach("/p/v1/chat/completions", {slow, streamOf({"Hai "}, true)});
    auto first = chat().sendMessage(u"Câu một"_s);
    ASSERT_TRUE(test::waitUntil([&] { return chat().isGenerating(); }, 5s));
    auto second = chat().sendMessage(u"Câu hai"_s);
    runTask(std::move(first));
    ASSERT_TRUE(test::waitUntil([&] { return chat().value().size() == 4 && chat().value()[3].content == u"Hai "_s; }, 5s));
    EXPECT_EQ(chat().value()[1].content, u"Một"_s);
    EXPECT_FALSE(chat().value()[1].isStreaming);
    EXPECT_TRUE(chat().isGenerating()) << "the second reply still streams";
    chat().stopGeneration();
    runTask(std::move(second));
    EXPECT_EQ(chat().value()[3].notice, u"⏹ Đã dừng theo yêu cầu."_s);
}

// A picture made while the user opened another conversation is dropped; one made while the conversation stays
// is shown and saved.
TEST_F(ConversationTest, AnImageCommandShowsThePictureUnlessTheConversationChanged)
{
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p');
    const QByteArray answer = "{\"data\":[{\"b64_json\":\"" + picture.toBase64() + "\"}]}";
    server_.on("/p/v1/images/generations", test::FaultReply::body(200, answer, "application/json"));
    runTask(chat().sendMessage(u"/VE một con mèo"_s));
    ASSERT_EQ(chat().value().size(), 2u);
    const ChatMessage& made = chat().value().back();
    EXPECT_EQ(made.content, u"🎨 Ảnh được tạo bởi AI (img-1):\n*\"một con mèo\"*"_s);
    EXPECT_EQ(made.images, QStringList{QString::fromLatin1(picture.toBase64())});
    ASSERT_TRUE(made.attachmentNames);
    EXPECT_TRUE(made.attachmentNames->value(0).startsWith(u"image_"_s));
    EXPECT_FALSE(server_.requests().back().body.contains("chat")) << "no chat request for a command";
    const QString first = *currentSession();
    ASSERT_TRUE(test::waitUntil([&] { return stored(first)->messages.size() == 2; }));

    test::FaultReply late = test::FaultReply::body(200, answer, "application/json");
    late.headerDelay = 300ms;
    server_.on("/p/v1/images/generations", late);
    const AIChatSession other = runTask(sessions().createSession(u"Khác"_s, u"custom"_s, u"m"_s));
    auto drawing = chat().sendMessage(u"/image a fox"_s);
    ASSERT_TRUE(test::waitUntil([&] { return chat().value().back().content.startsWith(u"🎨 Đang tạo ảnh"_s); }, 2s));
    EXPECT_FALSE(chat().isGenerating()) << "a picture being made is no stream to stop";
    chat().switchSession(other.id);
    runTask(std::move(drawing));
    EXPECT_TRUE(chat().value().empty()) << "the late picture stays out of the other conversation";
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(stored(other.id)->messages.empty());
    EXPECT_EQ(stored(first)->messages.size(), 2u) << "and out of its own, which is no longer shown";

    server_.on("/p/v1/images/generations", test::FaultReply::body(200, R"({"data":[]})", "application/json"));
    runTask(chat().sendMessage(u"/taoanh biển"_s));
    EXPECT_TRUE(chat().value().back().isError);
    EXPECT_EQ(chat().value().back().content,
              u"Không thể tạo ảnh: Mô hình img-1 không phản hồi dữ liệu ảnh..\n💡 Bạn có thể kiểm tra hoặc đổi Model Tạo ảnh "
              u"trong phần Cài đặt AI."_s);
}

// A backup that answered instead is named under the reply, and not stored.
TEST_F(ConversationTest, AFallbackIsNamedUnderTheReply)
{
    AIConfig withBackup = custom(u"/p/v1"_s);
    withBackup.enableAutoFallback = true;
    withBackup.backups = {AIProviderBackup{u"b"_s, u"b"_s, AIProvider::custom, {}, server_.url(u"/b/v1"_s).toString(),
                                           u"m"_s, true}};
    runTask(config().updateConfig(withBackup));
    server_.on("/p/v1/chat/completions", test::FaultReply::body(500, "boom"));
    server_.on("/b/v1/chat/completions", streamOf({"Từ dự phòng"}));
    runTask(chat().sendMessage(u"Chào"_s));
    const ChatMessage& reply = chat().value().back();
    EXPECT_EQ(reply.content, u"Từ dự phòng"_s);
    const QString name = AIProviderExtension::displayName(AIProvider::custom);
    EXPECT_EQ(reply.notice, u"↪ Đã trả lời bằng "_s + name + u" vì "_s + name + u" không phản hồi."_s);
    ASSERT_TRUE(test::waitUntil([&] { return stored(*currentSession())->messages.size() == 2; }));
    EXPECT_EQ(contents(stored(*currentSession())->messages), (QStringList{u"user: Chào"_s, u"assistant: Từ dự phòng"_s}));
}

// Another signed-in user gets an empty conversation and no current session; the reply running for the first
// user writes nothing more.
TEST_F(ConversationTest, ASignedInUserChangeEmptiesTheConversation)
{
    server_.on("/p/v1/chat/completions", streamOf({"Của An "}, true));
    sendUntil(u"Tin của An"_s, u"Của An "_s);
    const QString ans = *currentSession();
    signedIn_ = u"@binh:hs.test"_s;
    providers_.invalidate(currentUserIdProvider);
    EXPECT_TRUE(chat().value().empty());
    EXPECT_FALSE(chat().isGenerating());
    EXPECT_EQ(currentSession(), std::nullopt);
    EXPECT_TRUE(sessions().value().empty());
    test::waitUntil([] { return false; }, 150ms);
    ASSERT_TRUE(stored(ans));
    EXPECT_TRUE(stored(ans)->messages.empty()) << "the disposed holder saves nothing of its stopped reply";
}

} // namespace
} // namespace zv
