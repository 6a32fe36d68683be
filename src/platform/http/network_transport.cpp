#include "platform/http/network_transport.h"

#include "platform/http/http_error.h"
#include "platform/http/url_redaction.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <coroutine>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv::platform::http {

namespace {

// Bytes a reply buffers ahead of its reader, and the largest chunk handed out at once.
constexpr qint64 kReadBufferSize = 1024 * 1024;
constexpr qint64 kChunkSize = 64 * 1024;

// Errors Qt reports alongside a status code (404, 500, ...) mirror that status: the response itself is
// delivered. The rest mean the connection or the protocol failed.
// Whether the reply ended because the transfer broke, as opposed to the server answering with an error
// status. Qt reports an HTTP 400 answer as ProtocolInvalidOperationError, which is a server answer when a
// status line arrived.
bool isTransferFailure(QNetworkReply::NetworkError error, bool answeredWithStatus)
{
    const int code = error;
    if (answeredWithStatus && error == QNetworkReply::ProtocolInvalidOperationError)
        return false;
    return code != QNetworkReply::NoError && (code < 200 || (code >= 300 && code < 400));
}

// Qt's error texts sometimes quote the URL; keep its query out of messages.
QString sanitizedErrorText(const QNetworkReply& reply, const QUrl& url)
{
    QString text = reply.errorString();
    const QString redacted = redactUrl(url);
    for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()})
        text.replace(form, redacted);
    return text;
}

QByteArray quotedFormValue(QByteArray value)
{
    // The name and file name go into a header line between quotes.
    value.replace('"', "%22").replace('\r', "").replace('\n', "");
    return '"' + value + '"';
}

QHttpMultiPart* buildMultipart(const HttpRequest& request)
{
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpFormPart& field : request.multipart) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=" + quotedFormValue(field.name);
        if (!field.fileName.isEmpty())
            disposition += "; filename=" + quotedFormValue(field.fileName.toUtf8());
        part.setRawHeader("Content-Disposition", disposition);
        if (!field.contentType.isEmpty())
            part.setRawHeader("Content-Type", field.contentType);
        part.setBody(field.data);
        multipart->append(part);
    }
    return multipart;
}

// One reply, read by one coroutine at a time. The reply's signals wake the waiting reader through the event loop,
// never from inside the reply's own signal emission.
class NetworkExchange final : public QObject, public HttpExchange
{
public:
    NetworkExchange(std::shared_ptr<QNetworkAccessManager> manager, QNetworkReply* reply, const HttpRequest& request)
        : manager_(std::move(manager))
        , reply_(reply)
        , method_(request.method)
        , url_(request.url)
    {
        reply->setReadBufferSize(kReadBufferSize);
        connect(reply, &QNetworkReply::metaDataChanged, this, &NetworkExchange::wake);
        connect(reply, &QNetworkReply::readyRead, this, &NetworkExchange::wake);
        connect(reply, &QNetworkReply::finished, this, &NetworkExchange::wake);
        connect(reply, &QObject::destroyed, this, &NetworkExchange::wake);
    }

    ~NetworkExchange() override
    {
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
        }
    }

    QCoro::Task<HttpResponseHead> head() override
    {
        while (live() && !hasStatus() && !reply_->isFinished())
            co_await Change{this};
        if (!live())
            throw cancelledError();
        if (!hasStatus())
            throw failure();

        HttpResponseHead head;
        head.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        head.reasonPhrase = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        for (const auto& [name, value] : reply_->rawHeaderPairs())
            head.headers.add(name, value);
        head.url = url_;
        co_return head;
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        for (;;) {
            if (!live())
                throw cancelledError();
            if (reply_->bytesAvailable() > 0)
                co_return reply_->read(kChunkSize);
            if (reply_->isFinished()) {
                if (isTransferFailure(reply_->error(), hasStatus()))
                    throw failure();
                co_return std::nullopt;
            }
            co_await Change{this};
        }
    }

    void cancel() override
    {
        if (cancelled_)
            return;
        cancelled_ = true;
        if (reply_)
            reply_->abort();
        wake();
    }

private:
    // Suspends the reader until the reply reports progress.
    struct Change {
        NetworkExchange* exchange;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> reader) noexcept { exchange->reader_ = reader; }
        void await_resume() const noexcept {}
    };

    void wake()
    {
        if (!reader_ || wakePosted_)
            return;
        wakePosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                wakePosted_ = false;
                if (auto reader = std::exchange(reader_, nullptr))
                    reader.resume();
            },
            Qt::QueuedConnection);
    }

    bool live() const { return reply_ && !cancelled_; }
    bool hasStatus() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

    HttpError cancelledError() const
    {
        return HttpError(HttpErrorKind::Cancelled, method_, url_, u"HTTP request cancelled"_s);
    }

    HttpError failure() const
    {
        if (reply_->error() == QNetworkReply::OperationCanceledError)
            return cancelledError();
        return HttpError(HttpErrorKind::Network, method_, url_,
                         u"HTTP request failed: "_s + sanitizedErrorText(*reply_, url_));
    }

    std::shared_ptr<QNetworkAccessManager> manager_;  // owns the reply
    QPointer<QNetworkReply> reply_;
    QByteArray method_;
    QUrl url_;
    bool cancelled_ = false;
    std::coroutine_handle<> reader_;
    bool wakePosted_ = false;
};

QNetworkReply* sendRequest(QNetworkAccessManager& manager, const HttpRequest& request)
{
    QNetworkRequest wire(request.url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers.fields())
        wire.setRawHeader(name, value);

    if (request.isMultipart()) {
        QHttpMultiPart* multipart = buildMultipart(request);
        QNetworkReply* reply = manager.sendCustomRequest(wire, request.method, multipart);
        multipart->setParent(reply);
        return reply;
    }
    const bool sendsBody = !request.body.isEmpty() || request.method == "POST" || request.method == "PUT"
        || request.method == "PATCH";
    if (sendsBody)
        return manager.sendCustomRequest(wire, request.method, request.body);
    return manager.sendCustomRequest(wire, request.method);
}

// An exchange that failed before anything was sent.
class RefusedExchange final : public HttpExchange
{
public:
    explicit RefusedExchange(HttpError error)
        : error_(std::move(error))
    {
    }

    QCoro::Task<HttpResponseHead> head() override
    {
        throw error_;
        co_return {};
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        throw error_;
        co_return std::nullopt;
    }

    void cancel() override {}

private:
    HttpError error_;
};

} // namespace

NetworkTransport::NetworkTransport()
    : manager_(std::make_shared<QNetworkAccessManager>())
{
}

NetworkTransport::~NetworkTransport() = default;

std::unique_ptr<HttpExchange> NetworkTransport::start(const HttpRequest& request)
{
    const QString scheme = request.url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return std::make_unique<RefusedExchange>(
            HttpError(HttpErrorKind::Network, request.method, request.url, u"Unsupported URL scheme"_s));
    }
    return std::make_unique<NetworkExchange>(manager_, sendRequest(*manager_, request), request);
}

} // namespace zv::platform::http

