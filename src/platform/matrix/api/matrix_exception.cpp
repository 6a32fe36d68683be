#include "platform/matrix/api/matrix_exception.h"

#include "platform/json/qt_json.h"

#include <QDateTime>
#include <QLocale>

#include <limits>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace pj = zv::platform::json;

// Longer delays than this are the server's business, not a wait the client should plan around.
constexpr qint64 kMaxRetryAfterMs = qint64(24) * 3600 * 1000;

std::optional<qint64> boundedDelay(std::optional<qint64> ms)
{
    if (!ms || *ms < 0)
        return std::nullopt;
    return std::min(*ms, kMaxRetryAfterMs);
}

} // namespace

std::optional<qint64> parseRetryAfter(const QByteArray& value)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong seconds = trimmed.toLongLong(&ok);
    if (ok) {
        if (seconds < 0)
            return std::nullopt;
        if (seconds > kMaxRetryAfterMs / 1000)
            return kMaxRetryAfterMs;
        return seconds * 1000;
    }
    // An HTTP date, e.g. "Wed, 21 Oct 2015 07:28:00 GMT".
    QString text = QString::fromLatin1(trimmed);
    if (text.endsWith(u" GMT"_s))
        text.chop(4);
    const QDateTime when = QLocale::c().toDateTime(text, u"ddd, dd MMM yyyy HH:mm:ss"_s);
    if (!when.isValid())
        return std::nullopt;
    QDateTime utc = when;
    utc.setTimeSpec(Qt::UTC);
    const qint64 delay = QDateTime::currentDateTimeUtc().msecsTo(utc);
    return delay > 0 ? boundedDelay(delay) : std::nullopt;
}

MatrixException::MatrixException(int status, QString errcode, QString error, std::optional<qint64> retryAfterMs,
    nlohmann::json body)
    : status_(status)
    , errcode_(std::move(errcode))
    , error_(std::move(error))
    , retryAfterMs_(boundedDelay(retryAfterMs))
    , body_(std::move(body))
{
    describe({});
}

MatrixException MatrixException::fromResponse(int status, const zv::platform::http::HttpHeaders& headers,
    QByteArrayView body, const QString& where)
{
    nlohmann::json parsed = pj::parseJson(body).value_or(nlohmann::json());
    std::optional<qint64> retryAfter = pj::optInt64(parsed, "retry_after_ms");
    if (!retryAfter || *retryAfter < 0)
        retryAfter = parseRetryAfter(headers.value("Retry-After"));
    QString errcode = pj::readString(parsed, "errcode");
    QString error = pj::readString(parsed, "error");
    MatrixException exception(status, std::move(errcode), std::move(error), retryAfter, std::move(parsed));
    exception.describe(where);
    return exception;
}

MatrixException MatrixException::malformedResponse(int status, const QString& what)
{
    return MatrixException(status, {}, what);
}

bool MatrixException::isUiaRequired() const
{
    const auto* flows = pj::findMember(body_, "flows");
    return status_ == 401 && flows && flows->is_array();
}

bool MatrixException::isTooLarge() const
{
    return status_ == 413 || is("M_TOO_LARGE");
}

bool MatrixException::isUnsupportedType() const
{
    return status_ == 415;
}

bool MatrixException::isRateLimited() const
{
    return status_ == 429 || is("M_LIMIT_EXCEEDED");
}

bool MatrixException::isNotFound() const
{
    // Servers answer a missing thing with 404 and M_NOT_FOUND, or another errcode (Synapse: M_UNKNOWN for a
    // missing profile); 404 with M_UNRECOGNIZED is a missing endpoint instead.
    return is("M_NOT_FOUND") || (status_ == 404 && !isUnrecognized());
}

bool MatrixException::isForbidden() const
{
    return is("M_FORBIDDEN");
}

bool MatrixException::isUnrecognized() const
{
    return is("M_UNRECOGNIZED");
}

void MatrixException::describe(const QString& where)
{
    QString text = u"HTTP "_s + QString::number(status_);
    if (!errcode_.isEmpty())
        text += u' ' + errcode_;
    if (!error_.isEmpty())
        text += u": "_s + error_;
    if (!where.isEmpty())
        text += u" ("_s + where + u')';
    what_ = text.toUtf8();
}

NetworkError::NetworkError(zv::platform::http::HttpErrorKind kind, QString message)
    : kind_(kind)
    , message_(std::move(message))
    , what_(message_.toUtf8())
{
}

NetworkError::NetworkError(const zv::platform::http::HttpError& error)
    : NetworkError(error.kind(), error.message())
{
}

bool NetworkError::isTimeout() const
{
    using zv::platform::http::HttpErrorKind;
    return kind_ == HttpErrorKind::TotalTimeout || kind_ == HttpErrorKind::HeaderTimeout
        || kind_ == HttpErrorKind::BodyStall;
}

} // namespace matrix
