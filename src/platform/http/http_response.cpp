#include "platform/http/http_response.h"

#include "platform/http/http_error.h"

#include <QStringDecoder>

namespace zv::platform::http {

namespace {

class MemoryBody final : public HttpBody
{
public:
    explicit MemoryBody(QByteArray data)
        : data_(std::move(data))
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (cancelled_)
            throw HttpError(HttpErrorKind::Cancelled, {}, {}, QStringLiteral("The response body was cancelled"));
        if (done_)
            co_return std::nullopt;
        done_ = true;
        if (data_.isEmpty())
            co_return std::nullopt;
        co_return std::move(data_);
    }

    void cancel() override { cancelled_ = true; }

private:
    QByteArray data_;
    bool done_ = false;
    bool cancelled_ = false;
};

} // namespace

QByteArray HttpResponseHead::charset() const
{
    // Content-Type: text/plain; charset="ISO-8859-1"
    const QList<QByteArray> params = headers.value("Content-Type").split(';');
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray param = params[i].trimmed();
        const auto equals = param.indexOf('=');
        if (equals < 0 || param.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

QString HttpResponse::text() const
{
    const QByteArray name = charset();
    if (!name.isEmpty()) {
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QCoro::Task<HttpResponse> readAll(HttpStreamedResponse response)
{
    HttpResponse whole;
    static_cast<HttpResponseHead&>(whole) = static_cast<const HttpResponseHead&>(response);
    while (auto chunk = co_await response.body->next())
        whole.body += *chunk;
    co_return whole;
}

HttpStreamedResponse toStreamed(HttpResponse response)
{
    HttpStreamedResponse streamed;
    static_cast<HttpResponseHead&>(streamed) = static_cast<const HttpResponseHead&>(response);
    streamed.body = makeMemoryBody(std::move(response.body));
    return streamed;
}

std::unique_ptr<HttpBody> makeMemoryBody(QByteArray data)
{
    return std::make_unique<MemoryBody>(std::move(data));
}

} // namespace zv::platform::http
