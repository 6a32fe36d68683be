#include "core/ai/direct_ai_client.h"

#include "core/ai/ai_usage.h"

#include "platform/async/timeout.h"
#include "platform/http/http_error.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Stands in until the AI provider layer installs its client: there is no provider to try, so every request ends
// the way a request ends when all candidates failed without an error of their own.
class NoProviderClient final : public DirectAIClient
{
public:
    AiTextStreamPtr chatStream(const AIConfig&, const std::vector<DirectAIMessage>&) override
    {
        auto stream = std::make_shared<AiTextStream>();
        std::weak_ptr<AiTextStream> weak = stream;
        // Delivered from the event loop, once the caller listens.
        QTimer::singleShot(0, stream.get(), [weak] {
            if (const auto alive = weak.lock())
                alive->fail(std::make_exception_ptr(
                    std::runtime_error(u"Tất cả các API AI dự phòng đều gặp sự cố."_s.toStdString())));
        });
        return stream;
    }
};

std::shared_ptr<DirectAIClient>& installedClient()
{
    static std::shared_ptr<DirectAIClient> client = std::make_shared<NoProviderClient>();
    return client;
}

} // namespace

QString DirectAIClient::formatErrorFor(std::exception_ptr error)
{
    if (!error)
        return {};
    const QString timedOut = u"Máy chủ AI phản hồi quá lâu nên yêu cầu đã bị hủy. Vui lòng thử lại sau."_s;
    try {
        std::rethrow_exception(error);
    } catch (const AiRequestTimeout&) {
        return timedOut;
    } catch (const platform::async::TimeoutError&) {
        return timedOut;
    } catch (const platform::http::HttpError& failure) {
        const auto kind = failure.kind();
        if (kind == platform::http::HttpErrorKind::TotalTimeout || kind == platform::http::HttpErrorKind::HeaderTimeout
            || kind == platform::http::HttpErrorKind::BodyStall)
            return timedOut;
        return formatErrorText(QString::fromUtf8(failure.what()));
    } catch (const std::exception& failure) {
        return formatErrorText(QString::fromUtf8(failure.what()));
    } catch (...) {
        return formatErrorText(u"Unknown error"_s);
    }
}

QString DirectAIClient::formatErrorText(const QString& text)
{
    // An HTML page where JSON was expected: a proxy's error page, typically for a body that was too large.
    if (text.contains(u"Unexpected token '<'"_s) || text.contains(u"\"<html"_s) || text.contains(u"'<', \"<html"_s))
        return u"Máy chủ AI phản hồi định dạng không hợp lệ hoặc tệp tin quá lớn. Vui lòng thử lại với hình ảnh nhỏ gọn "
               u"hơn."_s;
    if (text.startsWith(u"Exception: "_s))
        return text.mid(11);
    return text;
}

QCoro::Task<QString> DirectAIClient::chat(AIConfig config, std::vector<DirectAIMessage> messages,
                                          FallbackNotice onFallback)
{
    Q_UNUSED(onFallback);
    AiTextStreamPtr stream = chatStream(config, messages);
    struct Gathered
    {
        QString text;
        std::exception_ptr error;
        QPromise<void> done;
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->done.start();
    QObject::connect(stream.get(), &AiTextStream::chunk, stream.get(),
        [gathered](const QString& text) { gathered->text += text; });
    QObject::connect(stream.get(), &AiTextStream::completed, stream.get(), [gathered] { gathered->done.finish(); });
    QObject::connect(stream.get(), &AiTextStream::failed, stream.get(), [gathered](std::exception_ptr error) {
        gathered->error = error;
        gathered->done.finish();
    });
    QFuture<void> finished = gathered->done.future();
    co_await finished;
    if (gathered->error)
        std::rethrow_exception(gathered->error);
    co_return gathered->text;
}

QCoro::Task<std::optional<QByteArray>> DirectAIClient::generateImage(AIConfig, QString, int, int, QString)
{
    qDebug().noquote() << u"⚠️ DirectAIClient.generateImage: no AI provider installed"_s;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> DirectAIClient::generateCardImageBytes(QString prompt)
{
    const AIConfig builtIn;
    const QString cardModel = u"ag/gemini-3.1-flash-image"_s;
    std::optional<QByteArray> image = co_await generateImage(builtIn, prompt, 1024, 1024, cardModel);
    if (image && image->size() <= kMinImageBytes)
        image.reset();
    co_return image;
}

QCoro::Task<std::optional<QByteArray>> DirectAIClient::fetchThirdPartyIllustration(AIConfig, QString, int, int)
{
    qDebug().noquote() << u"⚠️ DirectAIClient.fetchThirdPartyIllustration: no AI provider installed"_s;
    co_return std::nullopt;
}

QCoro::Task<QByteArray> DirectAIClient::generateIllustrationBytes(AIConfig config, QString text, int width, int height,
                                                                  int paletteIndex)
{
    QString subject = text.trimmed();
    if (subject.isEmpty())
        subject = u"Khoảnh khắc làm việc sáng tạo và hiệu quả tại doanh nghiệp"_s;
    // Every step is booked to the caller's feature, also those that start after a wait.
    const AIFeature feature = AIUsageScope::current().value_or(AIFeature::other);
    if (std::optional<QByteArray> image = co_await generateImage(config, subject, width, height))
        co_return *image;
    auto outside = AIUsageScope::run(feature, [&] { return fetchThirdPartyIllustration(config, subject, width, height); });
    if (std::optional<QByteArray> image = co_await std::move(outside))
        co_return *image;
    co_return renderStudioPosterPng(paletteIndex, subject, width, height);
}

QCoro::Task<std::optional<QByteArray>> DirectAIClient::generateSpeech(AIConfig, QString)
{
    qDebug().noquote() << u"⚠️ DirectAIClient.generateSpeech: no AI provider installed"_s;
    co_return std::nullopt;
}

std::vector<DirectAIMessage> DirectAIClient::connectionTestMessages()
{
    DirectAIMessage hello;
    hello.role = u"user"_s;
    hello.content = u"Xin chào, hãy trả lời: OK"_s;
    return {hello};
}

QString DirectAIClient::connectionTestText(const QString& answer)
{
    return answer.isEmpty() ? u"Kết nối thành công!"_s : u"Kết nối thành công! AI phản hồi: \""_s + answer + u"\""_s;
}

QCoro::Task<QString> DirectAIClient::testConnection(AIConfig config)
{
    try {
        std::vector<DirectAIMessage> messages = connectionTestMessages();
        const QString answer = co_await chat(std::move(config), std::move(messages));
        co_return connectionTestText(answer);
    } catch (...) {
        throw std::runtime_error((u"Exception: "_s + formatErrorFor(std::current_exception())).toStdString());
    }
}

QCoro::Task<std::optional<QString>> DirectAIClient::transcribeAudio(QByteArray bytes, AIConfig config, QString mimeType)
{
    Q_UNUSED(config);
    if (!bytes.isEmpty())
        qDebug().noquote() << u"⚠️ DirectAIClient.transcribeAudio: no AI provider installed ("_s + mimeType + u", "_s
                + QString::number(bytes.size()) + u" bytes)"_s;
    co_return std::nullopt;
}

QString DirectAIClient::taskExtractionInstruction(const QDateTime& now)
{
    static const QString weekdays[] = {u"Thứ Hai"_s, u"Thứ Ba"_s, u"Thứ Tư"_s, u"Thứ Năm"_s, u"Thứ Sáu"_s,
                                       u"Thứ Bảy"_s, u"Chủ Nhật"_s};
    const QString weekday = weekdays[std::clamp(now.date().dayOfWeek(), 1, 7) - 1];
    const QStringList lines{
        u"Bạn là trợ lý AI thông minh chuyên phân tích hội thoại tiếng Việt để trích xuất Lịch hẹn, Nhiệm vụ và Deadline."_s,
        u"Thời điểm hiện tại: %1 (%2)."_s.arg(now.toString(u"yyyy-MM-dd HH:mm"_s), weekday),
        QString(),
        u"Yêu cầu phân tích câu chat của người dùng và trả về DUY NHẤT một chuỗi JSON chuẩn có cấu trúc sau:"_s,
        u"{"_s,
        u"  \"title\": \"Tên ngắn gọn, súc tích của công việc hoặc lịch hẹn (VD: Họp dự án, Nộp báo cáo tài chính)\","_s,
        u"  \"description\": \"Chi tiết công việc hoặc nội dung cuộc họp nếu có (hoặc null)\","_s,
        u"  \"dueDate\": \"Thời hạn theo định dạng ISO 8601 (YYYY-MM-DDTHH:mm:ss) được tính toán chính xác dựa vào thời "
        u"điểm hiện tại. Nếu chỉ nói 'ngày mai' mà không nói giờ thì mặc định 09:00 hoặc 17:00 ngày mai. Nếu không có "
        u"thời hạn cụ thể thì null\","_s,
        u"  \"priority\": \"high\" (nếu gấp, quan trọng, deadline sát) | \"medium\" | \"low\","_s,
        u"  \"assigneeName\": \"Tên người được giao việc nếu câu văn có nhắc đến tên ai đó (hoặc null)\""_s,
        u"}"_s,
        QString(),
        u"QUAN TRỌNG: CHỈ trả về JSON nguyên bản, không dùng markdown ```json ... ```, không thêm lời chào, giải thích "
        u"hay nhận xét nào khác."_s,
    };
    return lines.join(u'\n') + u'\n';
}

namespace {

// A text field of the model's object: its text, none when absent or null; anything else is refused.
std::optional<QString> answerText(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

std::optional<MatrixTask> DirectAIClient::taskFromAnswer(const QString& answer, const std::optional<QString>& userId,
                                                         const QDateTime& now)
{
    QString text = answer.trimmed();
    if (text.startsWith(u"```"_s)) {
        static const QRegularExpression opening(u"^```(?:json)?\\s*"_s);
        static const QRegularExpression closing(u"\\s*```$"_s);
        text.remove(opening);
        text.remove(closing);
    }
    const qsizetype first = text.indexOf(u'{');
    const qsizetype last = text.lastIndexOf(u'}');
    if (first < 0 || last < 0 || first > last)
        return std::nullopt;
    const nlohmann::json object = nlohmann::json::parse(text.mid(first, last - first + 1).toStdString());
    if (!object.is_object())
        throw std::invalid_argument("the answer is not a JSON object");
    const std::optional<QString> title = answerText(object, "title");
    const std::optional<QString> description = answerText(object, "description");
    const std::optional<QString> due = answerText(object, "dueDate");
    const std::optional<QString> priority = answerText(object, "priority");
    const std::optional<QString> assignee = answerText(object, "assigneeName");
    if (!title || title->trimmed().isEmpty())
        return std::nullopt;

    MatrixTask task;
    task.id = u"task_"_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    task.title = title->trimmed();
    if (description)
        task.description = description->trimmed();
    if (due && !due->trimmed().isEmpty()) {
        const QDateTime parsed = QDateTime::fromString(due->trimmed(), Qt::ISODateWithMs);
        if (parsed.isValid())
            task.dueDate = parsed.toLocalTime();
    }
    task.priority = taskPriorityFromString(priority.value_or(QString()));
    task.status = TaskStatus::pending;
    task.creatorId = userId.value_or(QString());
    task.creatorName = u"Tôi"_s;
    if (assignee)
        task.assigneeName = assignee->trimmed();
    task.createdAt = now;
    task.reminderMinutesBefore = 15;
    return task;
}

QCoro::Task<std::optional<MatrixTask>> DirectAIClient::extractTaskFromText(AIConfig config,
                                                                           std::optional<QString> userId, QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<DirectAIMessage> messages;
    DirectAIMessage instruction;
    instruction.role = u"system"_s;
    instruction.content = taskExtractionInstruction(now);
    DirectAIMessage question;
    question.role = u"user"_s;
    question.content = trimmed;
    messages.push_back(std::move(instruction));
    messages.push_back(std::move(question));
    std::exception_ptr failure;
    try {
        const QString answer = co_await platform::async::withTimeout(chat(std::move(config), std::move(messages)),
                                                                     kTaskExtractionTimeout);
        co_return taskFromAnswer(answer, userId, now);
    } catch (const platform::async::TimeoutError&) {
        failure = std::make_exception_ptr(AiRequestTimeout("task extraction timed out"));
    } catch (...) {
        failure = std::current_exception();
    }
    qDebug().noquote() << u"extractTaskFromText error: "_s + formatErrorFor(failure);
    co_return std::nullopt;
}

DirectAIClient& DirectAIClient::instance()
{
    return *installedClient();
}

void DirectAIClient::setInstance(std::shared_ptr<DirectAIClient> client)
{
    installedClient() = client ? std::move(client) : std::make_shared<NoProviderClient>();
}

} // namespace zv
