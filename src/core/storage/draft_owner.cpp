#include "core/storage/draft_owner.h"

#include "core/storage/storage_text.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const char kUnavailableText[] = "Không thể hoàn tất lưu hoặc xóa nháp bền vững trên thiết bị.";

// The origin of an http or https address as the URL standard serialises it.
QString originOf(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s))
        throw DraftUnavailable();
    // QUrl lower-cases the scheme and registered host names; IDNs become their ASCII form.
    QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        throw DraftUnavailable();
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int defaultPort = scheme == u"http"_s ? 80 : 443;
    QString origin = scheme + u"://"_s + host;
    if (url.port() >= 0 && url.port() != defaultPort)
        origin += u':' + QString::number(url.port());
    return origin;
}

} // namespace

QString DraftUnavailable::message()
{
    return QString::fromUtf8(kUnavailableText);
}

const char* DraftUnavailable::what() const noexcept
{
    return kUnavailableText;
}

DraftOwner::DraftOwner(const QString& homeserverAddress, const QString& userId)
    : origin_(originOf(homeserverAddress))
    , userId_(userId)
{
    if (userId_.isEmpty())
        throw DraftUnavailable();
}

QString DraftOwner::storageNamespace() const
{
    return hashOfJsonArray({origin_, userId_});
}

} // namespace zv
