#include "core/ai/direct_ai_client.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QTimer>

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

class DefaultConfigService final : public AIConfigService
{
public:
    QCoro::Task<AIConfig> loadConfig(std::optional<QString>) override { co_return AIConfig{}; }
};

std::shared_ptr<DirectAIClient>& installedClient()
{
    static std::shared_ptr<DirectAIClient> client = std::make_shared<NoProviderClient>();
    return client;
}

std::shared_ptr<AIConfigService>& installedConfigService()
{
    static std::shared_ptr<AIConfigService> service = std::make_shared<DefaultConfigService>();
    return service;
}

} // namespace

QString DirectAIClient::formatErrorFor(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AiRequestTimeout&) {
        return u"Máy chủ AI phản hồi quá lâu nên yêu cầu đã bị hủy. Vui lòng thử lại sau."_s;
    } catch (const std::exception& failure) {
        return formatErrorText(QString::fromUtf8(failure.what()));
    } catch (...) {
        return formatErrorText(u"Unknown error"_s);
    }
}

QString DirectAIClient::formatErrorText(const QString& text)
{
    const QString lower = text.toLower();
    if (text.contains(u"Unexpected token '<'"_s) || lower.contains(u"<!doctype html"_s) || lower.contains(u"<html"_s))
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

QCoro::Task<std::optional<QString>> DirectAIClient::transcribeAudio(QByteArray bytes, AIConfig config, QString mimeType)
{
    Q_UNUSED(config);
    if (!bytes.isEmpty())
        qDebug().noquote() << u"⚠️ DirectAIClient.transcribeAudio: no AI provider installed ("_s + mimeType + u", "_s
                + QString::number(bytes.size()) + u" bytes)"_s;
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

AIConfigService& AIConfigService::instance()
{
    return *installedConfigService();
}

void AIConfigService::setInstance(std::shared_ptr<AIConfigService> service)
{
    installedConfigService() = service ? std::move(service) : std::make_shared<DefaultConfigService>();
}

} // namespace zv
