// The image editing service: targets from a configuration, the vendors' reply parsers and the caption parser, and
// the two dialects on the fault server standing in for the vendors (what goes on the wire, errors, time-outs
// shortened by the service's setting, and the reply bound).
#include "core/ai/ai_image_edit_service.h"

#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FaultChunk;
using test::FaultReply;
using test::FaultRequest;
using test::FaultServer;

QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

AIProviderBackup backup(QString name, AIProvider provider, QString key, bool enabled = true, QString base = {})
{
    AIProviderBackup entry;
    entry.name = std::move(name);
    entry.provider = provider;
    entry.apiKey = std::move(key);
    entry.isEnabled = enabled;
    entry.baseUrl = std::move(base);
    return entry;
}

TEST(ImageEditTargets, ThePrimaryThenEnabledBackupsOneForEachVendorAndKey)
{
    AIConfig config;
    config.provider = AIProvider::openai;
    config.apiKey = u" k1 "_s;
    config.baseUrl = u"  "_s;
    config.backups = {backup(u"Gem"_s, AIProvider::gemini, u"k2"_s), backup(u"Dup"_s, AIProvider::openai, u"k1"_s),
        backup(u"Off"_s, AIProvider::gemini, u"k3"_s, false), backup(u"Claude"_s, AIProvider::claude, u"k4"_s),
        backup(u"Empty"_s, AIProvider::gemini, u"  "_s)};
    const std::vector<AIImageEditTarget> targets = AIImageEditTarget::fromConfig(config);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].vendor, AIImageEditVendor::openai);
    EXPECT_EQ(targets[0].apiKey, u"k1"_s);
    EXPECT_EQ(targets[0].label, AIProviderExtension::displayName(AIProvider::openai) + u" (cấu hình chính)"_s);
    EXPECT_EQ(targets[0].baseUrl, AIProviderExtension::defaultBaseUrl(AIProvider::openai));
    EXPECT_EQ(targets[1].vendor, AIImageEditVendor::gemini);
    EXPECT_EQ(targets[1].label, u"Gem (dự phòng)"_s);
    EXPECT_EQ(targets[1].baseUrl, AIProviderExtension::defaultBaseUrl(AIProvider::gemini));

    AIConfig builtIn;
    EXPECT_TRUE(AIImageEditTarget::fromConfig(builtIn).empty());
}

struct ReplyRow
{
    const char* name;
    bool gemini;
    int status;
    QByteArray body;
    QString failure; // empty: the picture comes back
};

class ImageReplyParse : public ::testing::TestWithParam<ReplyRow>
{
};

TEST_P(ImageReplyParse, GivesThePictureOrTheVendorsWording)
{
    const ReplyRow& row = GetParam();
    const auto parse = [&] {
        return row.gemini ? AIImageEditService::parseGeminiImageResponse(row.status, row.body)
                          : AIImageEditService::parseOpenAIImageResponse(row.status, row.body);
    };
    if (row.failure.isEmpty()) {
        EXPECT_EQ(parse(), pngBytes());
        return;
    }
    try {
        parse();
        ADD_FAILURE() << "no failure";
    } catch (const AIImageEditException& error) {
        EXPECT_EQ(error.message(), row.failure);
    }
}

QByteArray b64()
{
    return pngBytes().toBase64();
}

INSTANTIATE_TEST_SUITE_P(Table, ImageReplyParse,
    ::testing::Values(
        ReplyRow{"OpenAiPicture", false, 200, "{\"data\":[{\"b64_json\":\"" + b64() + "\"}]}", {}},
        ReplyRow{"OpenAiCreatedIsAFailure", false, 201, "{\"data\":[{\"b64_json\":\"" + b64() + "\"}]}",
            u"OpenAI (201): {\"data\":[{\"b64_json\":\""_s + QString::fromLatin1(b64()) + u"\"}]}"_s},
        ReplyRow{"OpenAi401Json", false, 401, "{\"error\":{\"message\":\"Incorrect API key\"}}",
            u"OpenAI (401): Incorrect API key"_s},
        ReplyRow{"OpenAi502Html", false, 502, "<html><body>Bad gateway</body></html>",
            u"OpenAI (502): <html><body>Bad gateway</body></html>"_s},
        ReplyRow{"OpenAiEmptyData", false, 200, "{\"data\":[]}", u"OpenAI không trả về ảnh."_s},
        ReplyRow{"OpenAiBase64OfNoPicture", false, 200, "{\"data\":[{\"b64_json\":\"" + QByteArray("hello").toBase64() + "\"}]}",
            u"OpenAI không trả về ảnh."_s},
        ReplyRow{"OpenAiNotJson", false, 200, "ok", u"OpenAI không trả về ảnh."_s},
        ReplyRow{"GeminiPictureStopsTheWalk", true, 200,
            "{\"steps\":[{\"content\":[{\"type\":\"image\",\"data\":\"" + b64() + "\"},{\"type\":\"text\",\"text\":\"x\"}]}]}",
            {}},
        ReplyRow{"GeminiTextOnly", true, 200,
            "{\"steps\":[{\"content\":[{\"type\":\"text\",\"text\":\"  Tôi không thể sửa ảnh này. \"}]}]}",
            u"Gemini không trả về ảnh: Tôi không thể sửa ảnh này."_s},
        ReplyRow{"GeminiNothing", true, 200, "{\"steps\":\"no\"}", u"Gemini không trả về ảnh."_s},
        ReplyRow{"Gemini400Json", true, 400, "{\"error\":{\"message\":\"API key not valid\"}}",
            u"Gemini (400): API key not valid"_s},
        ReplyRow{"Gemini500Text", true, 500, "overloaded", u"Gemini (500): overloaded"_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct CaptionRow
{
    const char* name;
    QString reply;
    AIImageCaption expected;
};

class CaptionParse : public ::testing::TestWithParam<CaptionRow>
{
};

TEST_P(CaptionParse, ReadsTheTwoLabelledLines)
{
    EXPECT_EQ(AIImageCaption::parse(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CaptionParse,
    ::testing::Values(
        CaptionRow{"BothLines", u"Chú thích: **Buổi họp sáng**\r\nMô tả thay thế: Năm người quanh bàn."_s,
            {u"Buổi họp sáng"_s, u"Năm người quanh bàn."_s}},
        CaptionRow{"AltOnly", u"- Alt: Một con mèo"_s, {QString(), u"Một con mèo"_s}},
        CaptionRow{"NeitherLabel", u"  Một bức ảnh đẹp  "_s, {u"Một bức ảnh đẹp"_s, QString()}},
        CaptionRow{"LaterLineWins", u"## Chú thích: A\n* chú thích: B"_s, {u"B"_s, QString()}},
        CaptionRow{"NoColon", u"Chú thích hay"_s, {u"Chú thích hay"_s, QString()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageEditBase, LosesItsTrailingSlashes)
{
    EXPECT_EQ(AIImageEditService::trimBase(u" https://x.test/v1/// "_s), u"https://x.test/v1"_s);
}

class ImageEditOnTheDouble : public ::testing::Test
{
protected:
    AIImageEditService service(AIImageEditService::Timeouts timeouts = {})
    {
        return AIImageEditService(std::make_shared<platform::http::HttpClient>(), timeouts);
    }
    AIImageEditTarget target(AIImageEditVendor vendor, const QString& path)
    {
        return {vendor, u"sk-test-123456"_s, server_.url(path).toString(), u"t"_s};
    }
    QString failureOf(AIImageEditService& edits, AIImageEditTarget to, QString model = {})
    {
        try {
            test::runTask(edits.edit(QByteArray("JPEGDATA"), model, u"đổi nền"_s, to), 20s);
        } catch (const AIImageEditException& error) {
            return error.message();
        }
        return u"no failure"_s;
    }

    FaultServer server_;
    QByteArray jpeg_ = QByteArray("\xff\xd8\xff\xe0 a jpeg", 12);
};

TEST_F(ImageEditOnTheDouble, OpenAiGetsTheMultipartFormInOrderAtImagesEdits)
{
    server_.on("/v1/images/edits", FaultReply::body(200, "{\"data\":[{\"b64_json\":\"" + b64() + "\"}]}",
                                       "application/json"));
    AIImageEditService edits = service();
    const QByteArray picture = test::runTask(edits.edit(jpeg_, u"  "_s, u"đổi nền"_s,
        target(AIImageEditVendor::openai, u"/v1/chat/completions//"_s)), 20s);
    EXPECT_EQ(picture, pngBytes());
    ASSERT_EQ(server_.requests().size(), 1);
    const FaultRequest& request = server_.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/images/edits");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test-123456");
    EXPECT_TRUE(request.header("content-type").startsWith("multipart/form-data"));
    // The fields in their order, then the file.
    QStringList names;
    static const QRegularExpression disposition(u"[; ]name=\"([^\"]+)\""_s);
    auto it = disposition.globalMatch(QString::fromLatin1(request.body));
    while (it.hasNext())
        names << it.next().captured(1);
    EXPECT_EQ(names, (QStringList{u"model"_s, u"prompt"_s, u"n"_s, u"size"_s, u"quality"_s, u"image"_s}));
    EXPECT_TRUE(request.body.contains("gpt-image-2.5-flare"));
    EXPECT_TRUE(request.body.contains("filename=\"image.jpg\""));
    EXPECT_TRUE(request.body.contains("application/octet-stream"));
    EXPECT_TRUE(request.body.contains(jpeg_));
    EXPECT_TRUE(request.body.contains("auto"));
    EXPECT_TRUE(request.body.contains("medium"));
}

TEST_F(ImageEditOnTheDouble, GeminiGetsTheJsonInKeyOrderWithTheBase64Picture)
{
    server_.on("/v1beta/interactions",
        FaultReply::body(200, "{\"steps\":[{\"content\":[{\"type\":\"image\",\"data\":\"" + b64() + "\"}]}]}",
            "application/json"));
    AIImageEditService edits = service();
    EXPECT_EQ(test::runTask(edits.edit(jpeg_, {}, u"đổi nền"_s, target(AIImageEditVendor::gemini, u"/v1beta/"_s)), 20s),
        pngBytes());
    ASSERT_EQ(server_.requests().size(), 1);
    const FaultRequest& request = server_.requests()[0];
    EXPECT_EQ(request.header("x-goog-api-key"), "sk-test-123456");
    EXPECT_EQ(request.header("content-type"), "application/json");
    const std::string expected = nlohmann::ordered_json{{"model", "gemini-nano-banana-2.1"},
        {"input", nlohmann::ordered_json::array({nlohmann::ordered_json{{"type", "text"}, {"text", "đổi nền"}},
                      nlohmann::ordered_json{{"type", "image"}, {"mime_type", "image/jpeg"},
                          {"data", jpeg_.toBase64().toStdString()}}})}}.dump();
    EXPECT_EQ(request.body.toStdString(), expected);
}

TEST_F(ImageEditOnTheDouble, EveryEditIsBookedToImageEditWhateverTheCallersFeature)
{
    QTemporaryDir folder;
    auto preferences = std::make_shared<host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    AIUsageService usage([preferences] { return platform::prefs::Preferences(preferences); },
                         [] { return QDateTime(QDate(2026, 6, 1), QTime(9, 0)); });
    const QString user = u"@editor:hs.test"_s;
    auto http = std::make_shared<platform::http::HttpClient>();
    http->addInterceptor(std::make_shared<AIUsageRecorder>(
        usage, [user] { return std::optional<QString>(user); }, [] { return QDateTime(QDate(2026, 6, 1), QTime(9, 0)); }));
    AIImageEditService edits(http);
    server_.on("/v1/images/edits", FaultReply::body(200, "{\"data\":[{\"b64_json\":\"" + b64() + "\"}]}",
                                       "application/json"));
    server_.on("/v1beta/interactions",
        FaultReply::body(200, "{\"steps\":[{\"content\":[{\"type\":\"image\",\"data\":\"" + b64() + "\"}]}]}",
            "application/json"));
    server_.on("/down/images/edits", FaultReply::body(500, "{\"error\":{\"message\":\"down\"}}", "application/json"));
    // A caller's own feature does not take the booking.
    AIUsageScope::run(AIFeature::social, [&] {
        EXPECT_EQ(test::runTask(edits.edit(jpeg_, {}, u"đổi nền"_s, target(AIImageEditVendor::openai, u"/v1"_s)), 20s),
                  pngBytes());
        EXPECT_EQ(test::runTask(edits.edit(jpeg_, {}, u"đổi nền"_s, target(AIImageEditVendor::gemini, u"/v1beta"_s)),
                                20s),
                  pngBytes());
        EXPECT_EQ(failureOf(edits, target(AIImageEditVendor::openai, u"/down"_s)), u"OpenAI (500): down"_s);
    });
    std::vector<AIUsageEvent> events;
    ASSERT_TRUE(test::waitUntil([&] { return (events = test::runTask(usage.load(user))).size() == 3; }, 5s))
        << events.size();
    for (const AIUsageEvent& event : events)
        EXPECT_EQ(event.feature, AIFeature::imageEdit);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const AIUsageEvent& event) { return event.outcome == AIUsageOutcome::success; }), 2);
}

TEST_F(ImageEditOnTheDouble, FailuresComeWorded)
{
    server_.on("/a/images/edits", FaultReply::body(401, "{\"error\":{\"message\":\"bad key\"}}", "application/json"));
    server_.on("/b/images/edits", FaultReply::body(502, "<html>gateway</html>", "text/html"));
    FaultReply slow = FaultReply::body(200, "{}");
    slow.headerDelay = 1500ms;
    server_.on("/c/images/edits", slow);
    FaultReply stalled;
    stalled.status = 200;
    stalled.chunks = {FaultChunk{0ms, "{\"steps\":"}, FaultChunk{3000ms, "[]}"}};
    server_.on("/d/interactions", stalled);
    server_.on("/e/images/edits", stalled);
    AIImageEditService::Timeouts shortened{300ms, 300ms, 300ms};
    AIImageEditService edits = service(shortened);
    const QString timedOut = u"Máy chủ AI phản hồi quá lâu nên yêu cầu đã bị hủy. Vui lòng thử lại sau."_s;
    EXPECT_EQ(failureOf(edits, target(AIImageEditVendor::openai, u"/a"_s)), u"OpenAI (401): bad key"_s);
    EXPECT_EQ(failureOf(edits, target(AIImageEditVendor::openai, u"/b"_s)), u"OpenAI (502): <html>gateway</html>"_s);
    EXPECT_EQ(failureOf(edits, target(AIImageEditVendor::openai, u"/c"_s)), timedOut) << "slow headers";
    EXPECT_EQ(failureOf(edits, target(AIImageEditVendor::gemini, u"/d"_s)), timedOut) << "a stalled body";
    EXPECT_EQ(failureOf(edits, target(AIImageEditVendor::openai, u"/e"_s)), timedOut) << "a stalled body";
}

TEST_F(ImageEditOnTheDouble, AReplyOverTheBoundIsNoPicture)
{
    FaultReply huge;
    huge.status = 200;
    const QByteArray piece(4 * 1024 * 1024, 'A');
    huge.chunks.append(FaultChunk{0ms, "{\"data\":[{\"b64_json\":\""});
    for (int i = 0; i < 17; ++i)
        huge.chunks.append(FaultChunk{0ms, piece});
    huge.chunks.append(FaultChunk{0ms, "\"}]}"});
    server_.on("/v1/images/edits", huge);
    AIImageEditService edits = service();
    EXPECT_EQ(failureOf(edits, target(AIImageEditVendor::openai, u"/v1"_s)), u"OpenAI không trả về ảnh."_s);
}

TEST_F(ImageEditOnTheDouble, AKeyNeverGoesOverPlainHttpToAnotherMachine)
{
    AIImageEditService edits = service();
    const AIImageEditTarget away{AIImageEditVendor::gemini, u"sk-test-123456"_s, u"http://images.example.org/v1"_s,
        u"t"_s};
    EXPECT_EQ(failureOf(edits, away), HttpDirectAIClient::insecureKeyText());
    EXPECT_TRUE(server_.requests().isEmpty());
}

} // namespace
} // namespace zv
