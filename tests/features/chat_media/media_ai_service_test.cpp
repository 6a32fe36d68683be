// The request each AI action builds for each kind of file, the shrinking of pictures before they are sent, and
// the service's stream: the size and consent refusals before any request, the answer relayed chunk by chunk,
// quota errors recognised, and a listener's cancellation reaching the client's request.
#include "features/chat_media/media_ai_service.h"

#include "tests/features/chat_media/chat_media_test_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kDescribe = u"Hãy quan sát và mô tả chi tiết hình ảnh này bằng tiếng Việt rõ ràng, ngắn gọn: nhận diện đối "
                          u"tượng chính, bối cảnh, màu sắc, văn bản và các điểm đáng chú ý."_s;
const QString kOcr = u"Hãy trích xuất toàn bộ văn bản có trong hình ảnh hoặc tài liệu này một cách chính xác, giữ nguyên "
                     u"cấu trúc phân đoạn và xuống dòng. Chỉ trả về nội dung chữ được trích xuất."_s;
const QString kSummary = u"Hãy tóm tắt ngắn gọn và rõ ràng các ý chính của tài liệu này bằng tiếng Việt. Nêu bật các "
                         u"điểm mấu chốt bằng gạch đầu dòng."_s;
const QString kNotes = u"# Biên bản họp\n- Chốt ngân sách quý 3\n- Ngày giao: thứ Sáu"_s;

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Every pixel random: nothing for a compressor to find.
QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    auto* random = QRandomGenerator::global();
    if (format == QImage::Format_Mono) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, random->bounded(2));
        return image;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random->generate() | 0xff000000u);
    return image;
}

// A photograph-like picture: smooth colours with a little grain, which PNG keeps large and JPEG makes small.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int grain = random->bounded(24);
            image.setPixel(x, y, qRgb((x * 255 / width + grain) % 256, (y * 255 / height + grain) % 256, (x + y + grain) % 256));
        }
    return image;
}

QSize sizeOf(const QByteArray& bytes)
{
    return QImage::fromData(bytes).size();
}

bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}

// -- the request of each action for each kind of file --

enum class FileKind { smallPng, markdown, badUtf8Text, json, pdf2k, svg };

struct FileSample
{
    QByteArray bytes;
    QString name;
    QString mime;
};

FileSample sampleOf(FileKind kind)
{
    switch (kind) {
    case FileKind::smallPng:
        return {encoded(photo(40, 30), "PNG"), u"a.png"_s, u"image/png"_s};
    case FileKind::markdown:
        return {kNotes.toUtf8(), u"notes.md"_s, u"application/octet-stream"_s};
    case FileKind::badUtf8Text:
        return {QByteArray("ghi ch\xfa \xff\xfe", 10), u"old.txt"_s, u"text/plain"_s};
    case FileKind::json:
        return {QByteArray(R"({"ngân_sách": 120})"), u"data.bin"_s, u"application/json"_s};
    case FileKind::pdf2k:
        return {QByteArray(2048, 'p'), u"report.pdf"_s, u"application/pdf"_s};
    case FileKind::svg:
        return {QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"), u"logo.svg"_s,
                u"image/svg+xml"_s};
    }
    return {};
}

struct RequestCase
{
    const char* name;
    MediaAiAction action;
    FileKind kind;
    std::optional<QString> question;
    QString content;
    // The data URL's type of the one picture; none when no picture is sent.
    std::optional<QString> imageType;
};

class MediaAiRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(MediaAiRequest, CarriesTheActionsInstructionThePictureOrTheTextAndTheFileName)
{
    const RequestCase& c = GetParam();
    const FileSample file = sampleOf(c.kind);
    const std::vector<DirectAIMessage> messages = MediaAiService::buildMessages(c.action, file.bytes, file.name, file.mime,
                                                                                c.question);
    ASSERT_EQ(messages.size(), 1u);
    const DirectAIMessage& message = messages.front();
    EXPECT_EQ(message.role, u"user"_s);
    EXPECT_EQ(message.content, c.content);
    EXPECT_EQ(message.attachmentNames, QStringList{file.name});
    if (!c.imageType) {
        EXPECT_FALSE(message.images.has_value());
        return;
    }
    ASSERT_TRUE(message.images.has_value());
    ASSERT_EQ(message.images->size(), 1);
    const QString prefix = u"data:"_s + *c.imageType + u";base64,"_s;
    ASSERT_TRUE(message.images->front().startsWith(prefix)) << message.images->front().left(40).toStdString();
    EXPECT_EQ(QByteArray::fromBase64(message.images->front().mid(prefix.size()).toLatin1()), file.bytes);
}

const QString kQuestionPrefix = u"Câu hỏi của người dùng: "_s;

INSTANTIATE_TEST_SUITE_P(ActionsByFileKind, MediaAiRequest, ::testing::Values(
    RequestCase{"DescribePicture", MediaAiAction::describeImage, FileKind::smallPng, std::nullopt, kDescribe, u"image/png"_s},
    RequestCase{"DescribePdfSendsOnlyTheInstruction", MediaAiAction::describeImage, FileKind::pdf2k, std::nullopt, kDescribe,
                std::nullopt},
    RequestCase{"DescribeMarkdownSendsNoText", MediaAiAction::describeImage, FileKind::markdown, std::nullopt, kDescribe,
                std::nullopt},
    RequestCase{"OcrPicture", MediaAiAction::ocrDocument, FileKind::smallPng, std::nullopt, kOcr, u"image/png"_s},
    RequestCase{"OcrMarkdownByItsName", MediaAiAction::ocrDocument, FileKind::markdown, std::nullopt,
                kOcr + u"\n\nNội dung văn bản:\n"_s + kNotes, std::nullopt},
    RequestCase{"OcrJsonByItsType", MediaAiAction::ocrDocument, FileKind::json, std::nullopt,
                kOcr + u"\n\nNội dung văn bản:\n{\"ngân_sách\": 120}"_s, std::nullopt},
    RequestCase{"OcrUndecodableText", MediaAiAction::ocrDocument, FileKind::badUtf8Text, std::nullopt, kOcr, std::nullopt},
    RequestCase{"OcrPdf", MediaAiAction::ocrDocument, FileKind::pdf2k, std::nullopt, kOcr, std::nullopt},
    RequestCase{"OcrSvgIsAPictureThoughItsTypeSaysXml", MediaAiAction::ocrDocument, FileKind::svg, std::nullopt, kOcr,
                u"image/svg+xml"_s},
    RequestCase{"SummaryPicture", MediaAiAction::summarizeContent, FileKind::smallPng, std::nullopt, kSummary, u"image/png"_s},
    RequestCase{"SummaryMarkdownCarriesTheWholeText", MediaAiAction::summarizeContent, FileKind::markdown, std::nullopt,
                kSummary + u"\n\nNội dung tài liệu:\n"_s + kNotes, std::nullopt},
    RequestCase{"SummaryUndecodableText", MediaAiAction::summarizeContent, FileKind::badUtf8Text, std::nullopt, kSummary,
                std::nullopt},
    RequestCase{"SummaryPdfNamesTheAttachmentInKilobytes", MediaAiAction::summarizeContent, FileKind::pdf2k, std::nullopt,
                kSummary + u"\nTệp đính kèm: report.pdf (2.0 KB)"_s, std::nullopt},
    RequestCase{"QuestionOnPictureIsTrimmed", MediaAiAction::askQuestion, FileKind::smallPng, u"  Ai đứng giữa ảnh?\n"_s,
                kQuestionPrefix + u"Ai đứng giữa ảnh?\n\nThông tin tệp: a.png (Định dạng: image/png)"_s, u"image/png"_s},
    RequestCase{"BlankQuestionOnMarkdownAsksForAnAnalysis", MediaAiAction::askQuestion, FileKind::markdown, u"   "_s,
                kQuestionPrefix + u"Hãy phân tích nội dung tệp này.\n\nThông tin tệp: notes.md (Định dạng: "
                                  u"application/octet-stream)\n\nNội dung tệp:\n"_s + kNotes,
                std::nullopt},
    RequestCase{"QuestionOnUndecodableText", MediaAiAction::askQuestion, FileKind::badUtf8Text, u"Tóm lại?"_s,
                kQuestionPrefix + u"Tóm lại?\n\nThông tin tệp: old.txt (Định dạng: text/plain)"_s, std::nullopt},
    RequestCase{"QuestionOnPdf", MediaAiAction::askQuestion, FileKind::pdf2k, std::nullopt,
                kQuestionPrefix + u"Hãy phân tích nội dung tệp này.\n\nThông tin tệp: report.pdf (Định dạng: "
                                  u"application/pdf)"_s,
                std::nullopt}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// -- shrinking pictures --

TEST(MediaAiPicture, SmallPicturesAndUndecodableBytesGoUnchanged)
{
    const QByteArray small = encoded(noise(250, 250), "PNG");
    ASSERT_LT(small.size(), MediaAiService::kOptimizeFromBytes);
    EXPECT_EQ(MediaAiService::optimizeImageForAi(small), small);
    const std::vector<DirectAIMessage> request =
        MediaAiService::buildMessages(MediaAiAction::describeImage, small, u"n.png"_s, u"image/png"_s, std::nullopt);
    EXPECT_TRUE(request.front().images->front().startsWith(u"data:image/png;base64,"_s));

    QByteArray garbage(300000, '\0');
    for (char& byte : garbage)
        byte = char(QRandomGenerator::global()->bounded(256));
    EXPECT_EQ(MediaAiService::optimizeImageForAi(garbage), garbage);
}

TEST(MediaAiPicture, ALargePhotoBecomesA1280PixelJpegAndIsSentAsJpeg)
{
    const QByteArray big = encoded(photo(3000, 2000), "PNG");
    ASSERT_GT(big.size(), 2 * 1024 * 1024);
    const QByteArray sent = MediaAiService::optimizeImageForAi(big);
    EXPECT_TRUE(isJpeg(sent));
    EXPECT_EQ(sizeOf(sent), QSize(1280, 853));
    const std::vector<DirectAIMessage> request =
        MediaAiService::buildMessages(MediaAiAction::describeImage, big, u"photo.png"_s, u"image/png"_s, std::nullopt);
    EXPECT_TRUE(request.front().images->front().startsWith(u"data:image/jpeg;base64,"_s));
}

TEST(MediaAiPicture, AMidSizedPngIsReencodedWithoutResizingOnlyWhenTheJpegIsSmaller)
{
    const QByteArray smooth = encoded(photo(1000, 1000), "PNG");
    ASSERT_GE(smooth.size(), MediaAiService::kOptimizeFromBytes);
    const QByteArray shrunk = MediaAiService::optimizeImageForAi(smooth);
    EXPECT_TRUE(isJpeg(shrunk));
    EXPECT_EQ(sizeOf(shrunk), QSize(1000, 1000));

    // One-bit noise: tiny as PNG, far larger as a JPEG, so the PNG goes as it is.
    const QByteArray bits = encoded(noise(1500, 1500, QImage::Format_Mono), "PNG");
    ASSERT_GE(bits.size(), MediaAiService::kOptimizeFromBytes);
    EXPECT_EQ(MediaAiService::optimizeImageForAi(bits), bits);
}

// -- the service's stream --

struct Collected
{
    QStringList chunks;
    bool completed = false;
    std::optional<QString> error;
    bool quota = false;
};

void collect(const AiTextStreamPtr& stream, Collected& into)
{
    QObject::connect(stream.get(), &AiTextStream::chunk, stream.get(), [&into](const QString& text) { into.chunks << text; });
    QObject::connect(stream.get(), &AiTextStream::completed, stream.get(), [&into] { into.completed = true; });
    QObject::connect(stream.get(), &AiTextStream::failed, stream.get(), [&into](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const MediaAiQuotaException& quota) {
            into.quota = true;
            into.error = quota.text();
        } catch (const MediaAiError& refusal) {
            into.error = refusal.text();
        } catch (...) {
            into.error = DirectAIClient::formatErrorFor(std::current_exception());
        }
    });
}

class MediaAiStreaming : public ::testing::Test
{
protected:
    AiTextStreamPtr ask(QByteArray bytes, bool encrypted, Collected& into, const QString& mime = u"application/pdf"_s)
    {
        AiTextStreamPtr stream = service.executeStreaming(MediaAiAction::summarizeContent, std::move(bytes), u"f.pdf"_s,
                                                          encrypted, mime, kRoom, std::nullopt);
        collect(stream, into);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return stream;
    }

    const QString kRoom = u"!secret:hs.example"_s;
    test::ConsentFixture consentFiles;
    std::unique_ptr<MediaAiConsentStore> consent = consentFiles.makeStore();
    std::shared_ptr<test::ScriptedAiClient> client = std::make_shared<test::ScriptedAiClient>();
    std::shared_ptr<test::FixedAiConfigs> configs = std::make_shared<test::FixedAiConfigs>();
    MediaAiService service{*consent, client, configs};
};

TEST_F(MediaAiStreaming, TwentyMebibytesGoOutAndOneByteMoreIsRefusedBeforeAnyRequest)
{
    Collected atLimit;
    ask(QByteArray(MediaAiService::kMaxPayloadBytes, 'x'), false, atLimit);
    EXPECT_EQ(client->requests.size(), 1u);
    EXPECT_FALSE(atLimit.error);

    Collected over;
    ask(QByteArray(MediaAiService::kMaxPayloadBytes + 1, 'x'), false, over);
    EXPECT_EQ(over.error, u"Tệp quá lớn (20.0MB). Giới hạn phân tích AI là 20MB."_s);
    EXPECT_EQ(client->requests.size(), 1u);
}

TEST_F(MediaAiStreaming, AnEncryptedRoomNeedsConsentAndAPlainRoomNeverAsks)
{
    Collected refused;
    ask("pdf", true, refused);
    EXPECT_EQ(refused.error, u"Cần sự đồng ý của bạn trước khi gửi nội dung tệp tới AI trong phòng mã hóa đầu cuối."_s);
    EXPECT_TRUE(client->requests.empty());

    Collected plain;
    ask("pdf", false, plain);
    EXPECT_EQ(client->requests.size(), 1u);

    consent->recordConsent(MediaAiConsentChoice::oneTime, kRoom);
    Collected agreed;
    ask("pdf", true, agreed);
    EXPECT_EQ(client->requests.size(), 2u);
    EXPECT_FALSE(agreed.error);
    EXPECT_EQ(configs->loads, 2);
}

TEST_F(MediaAiStreaming, ChunksArriveInOrderAndTheEndCompletesTheStream)
{
    Collected answer;
    const AiTextStreamPtr stream = ask("pdf", false, answer);
    ASSERT_TRUE(client->last());
    client->last()->push(u"Ý chính: "_s);
    client->last()->push(u"ngân sách."_s);
    EXPECT_EQ(answer.chunks, (QStringList{u"Ý chính: "_s, u"ngân sách."_s}));
    EXPECT_FALSE(answer.completed);
    client->last()->finish();
    EXPECT_TRUE(answer.completed);
}

TEST_F(MediaAiStreaming, ALetGoAnswerCancelsTheRequest)
{
    Collected answer;
    ask("pdf", false, answer);
    ASSERT_TRUE(client->last());
    EXPECT_TRUE(client->last()->isCanceled());
}

struct FailureCase
{
    const char* name;
    std::function<std::exception_ptr()> error;
    bool quota;
    QString shown;
};

class MediaAiStreamFailure : public MediaAiStreaming, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MediaAiStreamFailure, QuotaWordsBecomeTheQuotaErrorAndOthersPassOn)
{
    Collected answer;
    const AiTextStreamPtr stream = ask("pdf", false, answer);
    client->last()->push(u"Phần đầu"_s);
    client->last()->fail(GetParam().error());
    EXPECT_EQ(answer.chunks, QStringList{u"Phần đầu"_s});
    EXPECT_EQ(answer.quota, GetParam().quota);
    EXPECT_EQ(answer.error, GetParam().shown);
}

std::function<std::exception_ptr()> failure(const char* text)
{
    return [text] { return std::make_exception_ptr(std::runtime_error(text)); };
}

const QString kQuotaText = u"Hạn ngạch AI tạm thời hết hoặc máy chủ bận. Vui lòng thử lại sau."_s;

INSTANTIATE_TEST_SUITE_P(Errors, MediaAiStreamFailure, ::testing::Values(
    FailureCase{"StatusCode429", failure("HTTP 429 Too Many Requests"), true, kQuotaText},
    FailureCase{"RateLimit", failure("Rate Limit reached for model"), true, kQuotaText},
    FailureCase{"Quota", failure("Exception: You exceeded your current quota"), true, kQuotaText},
    FailureCase{"OtherErrorPassesOn", failure("Exception: máy chủ lỗi 500"), false, u"máy chủ lỗi 500"_s},
    FailureCase{"HtmlReply", failure("SyntaxError: Unexpected token '<', \"<html>502</html>\" is not JSON"), false,
                u"Máy chủ AI phản hồi định dạng không hợp lệ hoặc tệp tin quá lớn. Vui lòng thử lại với hình ảnh nhỏ gọn "
                u"hơn."_s},
    FailureCase{"TimeOut", [] { return std::make_exception_ptr(AiRequestTimeout("60 s")); }, false,
                u"Máy chủ AI phản hồi quá lâu nên yêu cầu đã bị hủy. Vui lòng thử lại sau."_s}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct ProviderCase
{
    const char* name;
    bool encrypted;
    const char* baseUrl;
    // What the client is handed; none where the request must not go out.
    std::optional<bool> primaryOnly;
    size_t backups;
};

void PrintTo(const ProviderCase& c, std::ostream* os)
{
    *os << c.name;
}

class MediaAiProviders : public MediaAiStreaming, public ::testing::WithParamInterface<ProviderCase> {};

// An encrypted room's file reaches the consented primary provider alone; a plain room's keeps its fallback chain.
TEST_P(MediaAiProviders, AnEncryptedRoomsFileGoesToThePrimaryAlone)
{
    const ProviderCase& c = GetParam();
    configs->config.provider = AIProvider::custom;
    configs->config.apiKey = u"sk-primary"_s;
    configs->config.baseUrl = QString::fromUtf8(c.baseUrl);
    configs->config.model = u"ag/gemini-3.8-flash-high"_s;
    AIProviderBackup backup;
    backup.id = u"b"_s;
    backup.provider = AIProvider::openai;
    backup.apiKey = u"sk-backup"_s;
    configs->config.backups = {backup};
    consent->recordConsent(MediaAiConsentChoice::alwaysForRoom, kRoom);

    Collected answer;
    ask("pdf", c.encrypted, answer);
    if (!c.primaryOnly) {
        EXPECT_TRUE(client->requests.empty());
        EXPECT_EQ(answer.error, AIConfig::insecureEndpointText());
        return;
    }
    ASSERT_EQ(client->configs.size(), 1u);
    const AIConfig& sent = client->configs.front();
    EXPECT_EQ(sent.primaryOnly, *c.primaryOnly);
    EXPECT_EQ(sent.enableAutoFallback, !*c.primaryOnly);
    EXPECT_EQ(sent.backups.size(), c.backups);
    EXPECT_EQ(sent.baseUrl, configs->config.baseUrl);
    EXPECT_EQ(sent.apiKey, u"sk-primary"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, MediaAiProviders, ::testing::Values(
    ProviderCase{"EncryptedOverHttps", true, "https://ai.example/v1", true, 0},
    ProviderCase{"EncryptedOnThisMachine", true, "http://127.0.0.1:8080/v1", true, 0},
    ProviderCase{"EncryptedOverHttpToAnotherMachineIsRefused", true, "http://ai.example/v1", std::nullopt, 0},
    ProviderCase{"PlainRoomKeepsItsBackups", false, "https://ai.example/v1", false, 1}),
    [](const ::testing::TestParamInfo<ProviderCase>& info) { return std::string(info.param.name); });

TEST_F(MediaAiStreaming, CancellingTheAnswerCancelsTheClientsRequest)
{
    Collected answer;
    AiTextStreamPtr stream = ask("pdf", false, answer);
    ASSERT_TRUE(client->last());
    client->last()->push(u"một"_s);
    stream->cancel();
    EXPECT_TRUE(client->last()->isCanceled());
    client->last()->push(u"hai"_s);
    EXPECT_EQ(answer.chunks, QStringList{u"một"_s});

    // A listener that goes away before the request starts leaves no request behind.
    Collected gone;
    AiTextStreamPtr early = service.executeStreaming(MediaAiAction::describeImage, "x", u"f.pdf"_s, false,
                                                     u"application/pdf"_s, kRoom, std::nullopt);
    early->cancel();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(client->requests.size(), 1u);
}

} // namespace
} // namespace zv
