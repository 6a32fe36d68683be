// The client's image, speech, transcription and connection-test calls: their requests byte for byte, where the
// built-in routing sends them, and how replies are accepted, over the fault server playing the vendors.
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QHostAddress>
#include <QTemporaryDir>

#include <QImage>

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

QByteArray png(qsizetype size)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(size - bytes.size(), 'p'));
    return bytes;
}

QByteArray gif(qsizetype size)
{
    QByteArray bytes("GIF89a");
    bytes.append(QByteArray(size - bytes.size(), 'g'));
    return bytes;
}

QByteArray imageReply(const QByteArray& b64Bytes, const QByteArray& url = {})
{
    QByteArray entry = "{";
    if (!b64Bytes.isNull())
        entry += "\"b64_json\":\"" + b64Bytes.toBase64() + "\"";
    if (!url.isEmpty())
        entry += QByteArray(b64Bytes.isNull() ? "" : ",") + "\"url\":\"" + url + "\"";
    return "{\"data\":[" + entry + "}]}";
}

struct SignatureCase
{
    const char* name;
    QByteArray bytes;
    bool accepted;
    friend std::ostream& operator<<(std::ostream& out, const SignatureCase& c) { return out << c.name; }
};

class ImageSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(ImageSignature, AcceptsJpegPngAndWebpOnly)
{
    EXPECT_EQ(HttpDirectAIClient::isValidImageBytes(GetParam().bytes), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Table, ImageSignature, ::testing::Values(
    SignatureCase{"jpeg", QByteArray("\xFF\xD8\xFF\xE0zzzz", 8), true},
    SignatureCase{"png", png(8), true},
    SignatureCase{"webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
    SignatureCase{"riffWithoutWebp", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), false},
    SignatureCase{"gif", gif(16), false},
    SignatureCase{"tooShort", QByteArray("\xFF\xD8\xFF", 3), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The requests as written: where they go, their headers and their bodies in key order.
struct MediaWireCase
{
    const char* name;
    AIProvider provider;
    const char* baseUrl;
    const char* model;
    bool encrypted;
    const char* url;
    const char* authorization;
    friend std::ostream& operator<<(std::ostream& out, const MediaWireCase& c) { return out << c.name; }
};

class MediaWire : public ::testing::TestWithParam<MediaWireCase>
{
protected:
    test::ScopedAiDeployment deployment_;
};

TEST_P(MediaWire, ImageAndSpeechGoWhereTheModelBelongs)
{
    const MediaWireCase& c = GetParam();
    AIConfig config;
    config.provider = c.provider;
    config.apiKey = u"sk-user"_s;
    config.baseUrl = QString::fromUtf8(c.baseUrl);
    config.ttsModel = QString::fromUtf8(c.model);
    config.ttsVoice = u"alloy"_s;
    if (c.encrypted)
        config = *config.forEncryptedContent();

    const auto image = HttpDirectAIClient::imageRequest(config, u"Mèo \"xanh\""_s, 512, 768, QString::fromUtf8(c.model));
    EXPECT_EQ(image.method, "POST");
    EXPECT_EQ(image.url.toString(), QString::fromUtf8(c.url) + u"/images/generations"_s);
    EXPECT_EQ(image.headers.value("content-type"), "application/json");
    EXPECT_EQ(image.headers.value("authorization"), QByteArray(c.authorization));
    EXPECT_EQ(image.body, "{\"model\":\"" + QByteArray(c.model)
                              + R"(","prompt":"Mèo \"xanh\"","n":1,"size":"512x768","response_format":"b64_json"})");

    const auto speech = HttpDirectAIClient::speechRequest(config, u"Xin chào"_s);
    EXPECT_EQ(speech.url.toString(), QString::fromUtf8(c.url) + u"/audio/speech"_s);
    EXPECT_EQ(speech.headers.value("authorization"), QByteArray(c.authorization));
    EXPECT_EQ(speech.body, "{\"model\":\"" + QByteArray(c.model)
                               + R"(","input":"Xin chào","voice":"alloy","response_format":"mp3","speed":1.0})");
}

INSTANTIATE_TEST_SUITE_P(Routes, MediaWire, ::testing::Values(
    MediaWireCase{"builtInModelOnOpenAi", AIProvider::openai, "https://openai.test/v1", "ag/gemini-3.1-flash-image",
                  false, "https://builtin.test/v1", "Bearer zv-0f1e2d3c4b5a6978-MARK3R-a1b2c3d4"},
    MediaWireCase{"ownModelOnOpenAi", AIProvider::openai, "https://openai.test/v1", "dall-e-3", false,
                  "https://openai.test/v1", "Bearer sk-user"},
    MediaWireCase{"trailingSlashesDropped", AIProvider::custom, "https://ai.example.org/v1//", "tts-1", false,
                  "https://ai.example.org/v1", "Bearer sk-user"},
    MediaWireCase{"systemProviderTakesTheBuiltInEndpoint", AIProvider::system, "https://elsewhere.test/v1", "tts-1",
                  false, "https://builtin.test/v1", "Bearer zv-0f1e2d3c4b5a6978-MARK3R-a1b2c3d4"},
    MediaWireCase{"encryptedContentStaysOnThePrimary", AIProvider::openai, "https://openai.test/v1",
                  "ag/gemini-3.1-flash-image", true, "https://openai.test/v1", "Bearer sk-user"}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the requests that reach the HTTP client, wherever they were headed.
class RequestCounter final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        urls.push_back(request.url.toString());
        return platform::http::HttpInterceptor::beforeSend(request);
    }
    QStringList urls;
};

class MediaCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        http_->addInterceptor(counter_);
        http_->addInterceptor(recorder_);
    }

    AIConfig custom(const char* key = "sk-MARKER-primary") const
    {
        AIConfig config;
        config.provider = AIProvider::custom;
        config.apiKey = QString::fromUtf8(key);
        config.baseUrl = server_.url(u"/p/v1/"_s).toString();
        config.model = u"llama3.2"_s;
        config.imageModel = u"img-1"_s;
        config.audioModel = u"whisperish"_s;
        return config;
    }

    QStringList pathsAsked() const
    {
        QStringList paths;
        for (const test::FaultRequest& request : server_.requests())
            paths.push_back(QString::fromUtf8(request.target));
        return paths;
    }

    test::FaultServer server_;
    test::ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
    std::shared_ptr<RequestCounter> counter_ = std::make_shared<RequestCounter>();
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    const QString user_ = u"@an:hs.test"_s;
    std::shared_ptr<AIUsageService> usageService_ = std::make_shared<AIUsageService>(
        [shared = preferences_] { return platform::prefs::Preferences(shared); }, [] { return QDateTime::currentDateTime(); });
    std::shared_ptr<AIUsageRecorder> recorder_ =
        std::make_shared<AIUsageRecorder>(*usageService_, [this] { return std::optional<QString>(user_); });
    std::shared_ptr<platform::http::HttpClient> http_ = std::make_shared<platform::http::HttpClient>();
    std::shared_ptr<HttpDirectAIClient> client_ =
        std::make_shared<HttpDirectAIClient>(http_, HttpDirectAIClient::Timeouts{1500ms, 1500ms, 500ms});
};

TEST_F(MediaCallTest, AnImageReplyIsTakenFromItsDataOrItsUrlWhenTheBytesAreAPicture)
{
    const QByteArray picture = png(4096);
    struct Case
    {
        const char* name;
        QByteArray reply;
        std::optional<QByteArray> expected;
        QStringList paths;
    };
    const QByteArray link = server_.url(u"/files/pic.png"_s).toString().toUtf8();
    server_.on("/files/pic.png", test::FaultReply::body(200, picture, "image/png"));
    const QList<Case> cases{
        {"b64Png", imageReply(picture), picture, {u"/p/v1/images/generations"_s}},
        {"b64GifThenUrl", imageReply(gif(4096), link), picture,
         {u"/p/v1/images/generations"_s, u"/files/pic.png"_s}},
        {"b64Of2048BytesThenUrl", imageReply(png(2048), link), picture,
         {u"/p/v1/images/generations"_s, u"/files/pic.png"_s}},
        {"b64GifAlone", imageReply(gif(4096)), std::nullopt, {u"/p/v1/images/generations"_s}},
        {"emptyData", R"({"data":[]})", std::nullopt, {u"/p/v1/images/generations"_s}},
        {"notJson", "<html>oops</html>", std::nullopt, {u"/p/v1/images/generations"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.on("/p/v1/images/generations", test::FaultReply::body(200, c.reply, "application/json"));
        const qsizetype before = server_.requests().size();
        EXPECT_EQ(runTask(client_->generateImage(custom(), u"a cat"_s)), c.expected);
        EXPECT_EQ(pathsAsked().mid(before), c.paths);
    }
    server_.on("/p/v1/images/generations", test::FaultReply::body(500, "{\"error\":\"sk-MARKER-primary bad\"}"));
    EXPECT_EQ(runTask(client_->generateImage(custom(), u"a cat"_s)), std::nullopt);
}

TEST_F(MediaCallTest, TheCardBackgroundComesFromTheBuiltInEndpoint)
{
    const QByteArray picture = png(3000);
    server_.on("/builtin/v1/images/generations", test::FaultReply::body(200, imageReply(picture), "application/json"));
    EXPECT_EQ(runTask(client_->generateCardImageBytes(u"Tết"_s)), picture);
    ASSERT_EQ(server_.requests().size(), 1);
    EXPECT_EQ(server_.requests()[0].header("authorization"), "Bearer " + test::kBuiltInKey.toUtf8());
    EXPECT_TRUE(server_.requests()[0].body.startsWith(R"({"model":"ag/gemini-3.1-flash-image","prompt":"Tết")"));
}

TEST_F(MediaCallTest, SpeechNeedsTextAndMoreThan256Bytes)
{
    AIConfig config = custom();
    config.ttsModel = u"tts-x"_s;
    EXPECT_EQ(runTask(client_->generateSpeech(config, u"  \n "_s)), std::nullopt);
    EXPECT_TRUE(server_.requests().isEmpty());

    server_.on("/p/v1/audio/speech", test::FaultReply::body(200, QByteArray(200, 'm'), "audio/mpeg"));
    EXPECT_EQ(runTask(client_->generateSpeech(config, u" Xin chào "_s)), std::nullopt);
    const QByteArray mp3(300, 'm');
    server_.on("/p/v1/audio/speech", test::FaultReply::body(200, mp3, "audio/mpeg"));
    EXPECT_EQ(runTask(client_->generateSpeech(config, u"Xin chào"_s)), mp3);
    ASSERT_EQ(server_.requests().size(), 2);
    EXPECT_EQ(server_.requests()[0].target, "/p/v1/audio/speech");
    EXPECT_EQ(server_.requests()[0].body,
              R"({"model":"tts-x","input":"Xin chào","voice":"nova","response_format":"mp3","speed":1.0})");
}

TEST_F(MediaCallTest, AKeyNeverGoesInTheClearToAnotherMachine)
{
    AIConfig config = custom();
    config.baseUrl = u"http://ai.example.org/v1"_s;
    config.ttsModel = u"tts-x"_s;
    EXPECT_EQ(runTask(client_->generateSpeech(config, u"Xin chào"_s)), std::nullopt);
    EXPECT_EQ(runTask(client_->generateImage(config, u"a cat"_s)), std::nullopt);
    EXPECT_TRUE(counter_->urls.isEmpty()) << counter_->urls.join(u' ').toStdString();
    // Without a key the request may go.
    config.apiKey.clear();
    EXPECT_EQ(runTask(client_->generateSpeech(config, u"Xin chào"_s)), std::nullopt);
    EXPECT_EQ(counter_->urls, QStringList{u"http://ai.example.org/v1/audio/speech"_s});
}

TEST_F(MediaCallTest, TranscriptionSendsTheClipAsADataUrlAndKeepsATrimmedAnswer)
{
    AIConfig config = custom();
    config.enableAudioAdapter = false;
    EXPECT_EQ(runTask(client_->transcribeAudio({}, config, u"audio/mp4"_s)), std::nullopt);
    EXPECT_TRUE(server_.requests().isEmpty());

    server_.on("/p/v1/chat/completions", test::FaultReply::body(
        200, R"({"choices":[{"message":{"content":"  Họp lúc 9 giờ. \n"}}]})", "application/json"));
    EXPECT_EQ(runTask(client_->transcribeAudio("RIFFclip", config, u"audio/mp4"_s)), u"Họp lúc 9 giờ."_s);
    ASSERT_EQ(server_.requests().size(), 1);
    const QByteArray body = server_.requests()[0].body;
    EXPECT_TRUE(body.startsWith(R"({"model":"whisperish")")) << body.toStdString();
    EXPECT_TRUE(body.contains("data:audio/mp4;base64," + QByteArray("RIFFclip").toBase64())) << body.toStdString();
    EXPECT_TRUE(body.contains(u"Hãy chép lại âm thanh này thành chữ:"_s.toUtf8()));

    server_.on("/p/v1/chat/completions",
               test::FaultReply::body(200, R"({"choices":[{"message":{"content":" \n "}}]})", "application/json"));
    EXPECT_EQ(runTask(client_->transcribeAudio("RIFFclip", config, u"audio/mp4"_s)), std::nullopt);
}

TEST_F(MediaCallTest, TranscriptionWithABuiltInModelGoesToTheBuiltInEndpointUnlessTheContentIsEncrypted)
{
    AIConfig config = custom();
    config.audioModel = u"ag/gemini-3.8-flash-high"_s;
    config.enableAutoFallback = false;
    server_.on("/builtin/v1/chat/completions",
               test::FaultReply::body(200, R"({"choices":[{"message":{"content":"một"}}]})", "application/json"));
    server_.on("/p/v1/chat/completions",
               test::FaultReply::body(200, R"({"choices":[{"message":{"content":"hai"}}]})", "application/json"));
    EXPECT_EQ(runTask(client_->transcribeAudio("clip", config, u"audio/ogg"_s)), u"một"_s);
    EXPECT_EQ(runTask(client_->transcribeAudio("clip", *config.forEncryptedContent(), u"audio/ogg"_s)), u"hai"_s);
    EXPECT_EQ(pathsAsked(), (QStringList{u"/builtin/v1/chat/completions"_s, u"/p/v1/chat/completions"_s}));
}

TEST_F(MediaCallTest, TheConnectionTestTriesExactlyTheGivenConfiguration)
{
    AIConfig config = custom();
    config.backups = {AIProviderBackup{u"b"_s, u"b"_s, AIProvider::custom, u"sk-b"_s,
                                       server_.url(u"/b/v1"_s).toString(), u"m"_s, true}};
    server_.on("/p/v1/chat/completions", test::FaultReply::body(401, "<html>Unauthorized</html>", "text/html"));
    server_.on("/b/v1/chat/completions",
               test::FaultReply::body(200, R"({"choices":[{"message":{"content":"OK"}}]})", "application/json"));
    try {
        runTask(client_->testConnection(config));
        ADD_FAILURE() << "a rejected key must fail the test";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(QString::fromUtf8(failure.what()),
                  u"Exception: Khóa API AI không hợp lệ hoặc chưa được ủy quyền (Lỗi 401)."_s);
        EXPECT_EQ(DirectAIClient::formatErrorFor(std::current_exception()),
                  u"Khóa API AI không hợp lệ hoặc chưa được ủy quyền (Lỗi 401)."_s);
    }
    EXPECT_EQ(pathsAsked(), QStringList{u"/p/v1/chat/completions"_s});
    EXPECT_EQ(server_.requests()[0].body,
              R"({"model":"llama3.2","messages":[{"role":"system","content":")"
                  + AIConfig::defaultSystemPrompt().toUtf8()
                  + R"("},{"role":"user","content":"Xin chào, hãy trả lời: OK"}],"temperature":0.7,"max_tokens":2048,"stream":false})");

    server_.on("/p/v1/chat/completions",
               test::FaultReply::body(200, R"({"choices":[{"message":{"content":"OK"}}]})", "application/json"));
    EXPECT_EQ(runTask(client_->testConnection(config)), u"Kết nối thành công! AI phản hồi: \"OK\""_s);
    server_.on("/p/v1/chat/completions",
               test::FaultReply::body(200, R"({"choices":[{"message":{"content":""}}]})", "application/json"));
    EXPECT_EQ(runTask(client_->testConnection(config)), u"Kết nối thành công!"_s);
}

TEST_F(MediaCallTest, AnIllustrationFallsBackToTheOutsideServiceWithARewrittenPromptThenToAPoster)
{
    AIDeployment deployment = AIDeployment::current();
    deployment.textToImageBaseUrl = server_.url(u"/tti/"_s).toString();
    AIDeployment::install(deployment);
    AIConfig config = custom();
    config.enableAutoFallback = false;
    server_.on("/p/v1/images/generations", test::FaultReply::body(500, "down"));
    server_.on("/p/v1/chat/completions", test::FaultReply::body(
        200, R"({"choices":[{"message":{"content":" A \"red\"\ncat "}}]})", "application/json"));
    const QByteArray drawn(3000, 'd');
    server_.on("/tti/prompt/", test::FaultReply::body(404, ""));
    // Through the interface every caller holds: the HTTP client's outside service answers.
    DirectAIClient& client = *client_;
    const QByteArray path = "/tti/prompt/A%20red%20cat%2C%20modern%20digital%20illustration%2C%20high%20quality%2C%20vibrant%20lighting";
    server_.on(path, test::FaultReply::body(200, drawn, "image/jpeg"));
    EXPECT_EQ(runTask(AIUsageScope::run(AIFeature::imageGeneration, [&] {
                  return client.generateIllustrationBytes(config, u" mèo đỏ "_s, 640, 480);
              })),
              drawn);
    // Each of the three calls is booked to the caller's feature, also those made after a wait.
    std::vector<AIUsageEvent> events;
    ASSERT_TRUE(test::waitUntil([&] { return (events = runTask(usageService_->load(user_))).size() == 3; }, 5s));
    for (const AIUsageEvent& event : events)
        EXPECT_EQ(event.feature, AIFeature::imageGeneration);
    ASSERT_EQ(server_.requests().size(), 3) << pathsAsked().join(u' ').toStdString();
    EXPECT_TRUE(server_.requests()[1].body.contains(QByteArray(R"("content":"mèo đỏ")")));
    ASSERT_GE(server_.requests().size(), 3);
    EXPECT_TRUE(server_.requests()[2].target.startsWith(path + "?width=640&height=480&nologo=true&seed="))
        << server_.requests()[2].target.toStdString();

    // Content of an encrypted room never reaches the outside service: the poster is drawn instead.
    const QByteArray poster = runTask(client.generateIllustrationBytes(*config.forEncryptedContent(), u""_s, 320, 200));
    EXPECT_EQ(server_.requests().size(), 4) << "only the primary's image request";
    const QImage image = QImage::fromData(poster, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 200));
    // The default caption has 58 characters: palette row 4, whose first colour 0xFF0F172A (under the soft glow)
    // is the top-left corner's, nearer to it than the first colour of any other row.
    const QColor corner = QColor::fromRgb(image.pixel(0, 0));
    const auto distance = [&corner](QRgb rgb) {
        const QColor c = QColor::fromRgb(rgb);
        return std::abs(c.red() - corner.red()) + std::abs(c.green() - corner.green()) + std::abs(c.blue() - corner.blue());
    };
    const QRgb firstColours[] = {0xFF1E3A8A, 0xFF7C2D12, 0xFF064E3B, 0xFF311042, 0xFF0F172A, 0xFF881337};
    EXPECT_EQ(std::min_element(std::begin(firstColours), std::end(firstColours),
                               [&](QRgb a, QRgb b) { return distance(a) < distance(b); }) - std::begin(firstColours), 4);
    EXPECT_LT(distance(0xFF0F172A), 24);
}

// -- content of an encrypted room: only the primary's host --

enum class Lure { backup, adapter, builtInModel };
enum class Call { chat, stream, picture, transcription, image, speech };

const char* nameOf(Lure lure)
{
    switch (lure) {
    case Lure::backup: return "Backup";
    case Lure::adapter: return "Adapter";
    case Lure::builtInModel: return "BuiltInModel";
    }
    return "";
}

const char* nameOf(Call call)
{
    switch (call) {
    case Call::chat: return "Chat";
    case Call::stream: return "Stream";
    case Call::picture: return "Picture";
    case Call::transcription: return "Transcription";
    case Call::image: return "Image";
    case Call::speech: return "Speech";
    }
    return "";
}

// The primary fails every call, so that anything allowed to take over would be asked; the backup, the built-in
// endpoint and the outside illustration service all live on another loopback host.
class EncryptedContentRoute : public MediaCallTest, public ::testing::WithParamInterface<std::tuple<Lure, Call>>
{
protected:
    void SetUp() override
    {
        MediaCallTest::SetUp();
        AIDeployment deployment = AIDeployment::current();
        deployment.builtInBaseUrl = lure_.url(u"/builtin/v1"_s).toString();
        deployment.textToImageBaseUrl = lure_.url(u"/draw"_s).toString();
        AIDeployment::install(std::move(deployment));
        for (const char* path : {"/p/v1/chat/completions", "/p/v1/images/generations", "/p/v1/audio/speech"})
            server_.on(path, test::FaultReply::body(500, "down"));
    }

    AIConfig lured(Lure lure) const
    {
        AIConfig config = custom();
        config.enableAutoFallback = true;
        config.enableVisionAdapter = false;
        config.enableAudioAdapter = false;
        switch (lure) {
        case Lure::backup:
            config.backups = {AIProviderBackup{u"b"_s, u"B"_s, AIProvider::custom, u"sk-backup"_s,
                                               lure_.url(u"/b/v1"_s).toString(), u"llama3.2"_s, true}};
            break;
        case Lure::adapter:
            config.enableVisionAdapter = true;
            config.enableAudioAdapter = true;
            config.visionModel = u"ag/gemini-3.1-flash"_s;
            config.audioModel = u"ag/gemini-3.8-flash-high"_s;
            break;
        case Lure::builtInModel:
            config.model = u"ag/gemini-3.1-flash"_s;
            config.imageModel = u"ag/gemini-3.1-flash-image"_s;
            config.audioModel = u"ag/gemini-3.8-flash-high"_s;
            config.ttsModel = u"ag/tts"_s;
            break;
        }
        return config;
    }

    void run(Call call, const AIConfig& config)
    {
        DirectAIMessage message;
        message.role = u"user"_s;
        message.content = u"Tóm tắt giúp tôi"_s;
        switch (call) {
        case Call::chat:
            EXPECT_THROW(runTask(client_->chat(config, {message})), std::exception);
            break;
        case Call::stream: {
            AiTextStreamPtr stream = client_->chatStream(config, {message});
            bool over = false;
            QObject::connect(stream.get(), &AiTextStream::failed, stream.get(), [&over](std::exception_ptr) { over = true; });
            QObject::connect(stream.get(), &AiTextStream::completed, stream.get(), [&over] { over = true; });
            EXPECT_TRUE(test::waitUntil([&] { return over; }, 8s));
            break;
        }
        case Call::picture:
            message.images = QStringList{u"data:image/png;base64,"_s + QString::fromLatin1(png(64).toBase64())};
            EXPECT_THROW(runTask(client_->chat(config, {message})), std::exception);
            break;
        case Call::transcription:
            EXPECT_EQ(runTask(client_->transcribeAudio("RIFFclip", config, u"audio/mp4"_s)), std::nullopt);
            break;
        case Call::image:
            // The poster drawn on this machine stands in for the failed picture.
            runTask(client_->generateImage(config, u"a cat"_s));
            break;
        case Call::speech:
            EXPECT_EQ(runTask(client_->generateSpeech(config, u"Xin chào"_s)), std::nullopt);
            break;
        }
    }

    test::FaultServer lure_{QHostAddress(u"127.0.0.3"_s)};
};

TEST_P(EncryptedContentRoute, ReachesThePrimarysHostAlone)
{
    const auto [lure, call] = GetParam();
    const std::optional<AIConfig> consented = lured(lure).forEncryptedContent();
    ASSERT_TRUE(consented);
    run(call, *consented);
    const QString primary = originOfUrl(server_.url().toString());
    ASSERT_FALSE(counter_->urls.isEmpty());
    for (const QString& url : counter_->urls)
        EXPECT_EQ(originOfUrl(url), primary) << url.toStdString();
    EXPECT_TRUE(lure_.requests().isEmpty());

    // The same configuration outside an encrypted room does reach the other host: the lure is a real one.
    counter_->urls.clear();
    run(call, lured(lure));
    bool elsewhere = false;
    for (const QString& url : counter_->urls)
        elsewhere = elsewhere || originOfUrl(url) != primary;
    const bool lureApplies = !(lure == Lure::adapter && (call == Call::chat || call == Call::stream || call == Call::image
                                                         || call == Call::speech))
        && !(lure == Lure::backup && (call == Call::transcription || call == Call::image || call == Call::speech));
    if (lureApplies)
        EXPECT_TRUE(elsewhere) << counter_->urls.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, EncryptedContentRoute,
    ::testing::Combine(::testing::Values(Lure::backup, Lure::adapter, Lure::builtInModel),
                       ::testing::Values(Call::chat, Call::stream, Call::picture, Call::transcription, Call::image,
                                         Call::speech)),
    [](const ::testing::TestParamInfo<std::tuple<Lure, Call>>& info) {
        return std::string(nameOf(std::get<0>(info.param))) + nameOf(std::get<1>(info.param));
    });

} // namespace
} // namespace zv
