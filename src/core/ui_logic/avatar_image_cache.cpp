#include "core/ui_logic/avatar_image_cache.h"

#include "core/services/app_log_service.h"
#include "core/ui_logic/avatar_rules.h"
#include "platform/async/background.h"
#include "platform/http/http_error.h"
#include "platform/http/url_redaction.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace http = platform::http;

namespace {

QString keyOf(const QString& url, int decodeSize)
{
    return QString::number(decodeSize) + u'|' + url;
}

// Memory budget of decoded pictures, in KiB.
constexpr int kBudgetKiB = 48 * 1024;

} // namespace

AvatarImageCache::AvatarImageCache(std::shared_ptr<http::HttpTransport> transport, QObject* parent)
    : QObject(parent)
    , client_(std::move(transport))
    , images_(kBudgetKiB)
{
}

AvatarImageCache::~AvatarImageCache() = default;

AvatarImageCache& AvatarImageCache::instance()
{
    static auto* cache = new AvatarImageCache();
    return *cache;
}

std::optional<QImage> AvatarImageCache::cached(const QString& url, int decodeSize) const
{
    if (const QImage* image = images_.object(keyOf(url, decodeSize)))
        return *image;
    return std::nullopt;
}

void AvatarImageCache::request(const QString& url, int decodeSize, const std::optional<http::HttpHeaders>& headers)
{
    if (images_.contains(keyOf(url, decodeSize)))
        return;
    start(url, decodeSize, headers);
}

QCoro::Task<std::optional<QImage>> AvatarImageCache::load(QString url, int decodeSize,
                                                          std::optional<http::HttpHeaders> headers)
{
    if (auto image = cached(url, decodeSize))
        co_return image;
    Pending pending = start(url, decodeSize, headers);
    co_return co_await pending;
}

void AvatarImageCache::clear()
{
    images_.clear();
}

AvatarImageCache::Pending& AvatarImageCache::start(const QString& url, int decodeSize,
                                                   const std::optional<http::HttpHeaders>& headers)
{
    const QString key = keyOf(url, decodeSize);
    auto found = pending_.find(key);
    if (found != pending_.end())
        return *found;
    return *pending_.insert(key, Pending(fetch(url, decodeSize, headers)));
}

QCoro::Task<std::optional<QImage>> AvatarImageCache::fetch(QString url, int decodeSize,
                                                           std::optional<http::HttpHeaders> headers)
{
    QPointer<AvatarImageCache> self(this);
    // Let start() file this load before it can end.
    co_await QCoro::sleepFor(0ms);

    std::optional<QImage> image;
    http::HttpRequest request;
    request.url = QUrl(url, QUrl::StrictMode);
    if (headers)
        request.headers = *headers;
    request.timeouts.total = 60s;
    request.timeouts.headerWait = 20s;
    request.timeouts.bodyStall = 20s;
    try {
        if (!request.url.isValid())
            throw std::invalid_argument("not a URL");
        http::HttpStreamedResponse response = co_await client_.sendStreamed(request);
        if (!response.isSuccess()) {
            response.body->cancel();
            AppLogService::debug(u"Avatar HTTP %1: %2"_s.arg(response.status).arg(http::redactUrl(request.url)),
                                 u"AVATAR"_s);
        } else {
            QByteArray bytes;
            while (auto chunk = co_await response.body->next()) {
                bytes += *chunk;
                if (bytes.size() > kMaxDownloadBytes) {
                    response.body->cancel();
                    throw std::length_error("avatar larger than the download limit");
                }
            }
            QImage decoded = co_await platform::async::runInBackground(&AvatarImageCache::decode, bytes, decodeSize);
            if (!decoded.isNull())
                image = std::move(decoded);
        }
    } catch (const http::HttpError& error) {
        AppLogService::debug(u"Avatar load failed: "_s + error.message(), u"AVATAR"_s);
    } catch (const std::exception& error) {
        AppLogService::debug(u"Avatar load failed: %1 (%2)"_s.arg(QString::fromUtf8(error.what()),
                                                                   http::redactUrl(request.url)),
                             u"AVATAR"_s);
    }
    if (self)
        self->finish(url, decodeSize, image);
    co_return image;
}

void AvatarImageCache::finish(const QString& url, int decodeSize, const std::optional<QImage>& image)
{
    const QString key = keyOf(url, decodeSize);
    pending_.remove(key);
    if (image) {
        const qint64 bytes = image->sizeInBytes();
        images_.insert(key, new QImage(*image), int(std::max<qint64>(1, bytes / 1024)));
        emit imageLoaded(url, decodeSize);
    } else {
        emit imageFailed(url, decodeSize);
    }
}

QImage AvatarImageCache::decode(const QByteArray& bytes, int decodeSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(AvatarRules::targetSize(size, decodeSize));
    return reader.read();
}

} // namespace zv
