#include "features/social/widgets/feed_pictures.h"

#include "core/media/image_decoding.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace zv {

FeedPictures::FeedPictures(Fetch fetch, QObject* parent)
    : QObject(parent)
    , fetch_(std::move(fetch))
    , images_(int(kMaxCachedBytes / 1024))
    , alive_(std::make_shared<bool>(true))
{
}

FeedPictures::~FeedPictures()
{
    *alive_ = false;
}

bool FeedPictures::isFetchable(const QString& url)
{
    const QString text = url.trimmed();
    if (text.startsWith(u"mxc://"_s))
        return text.size() > 6 && text.indexOf(u'/', 6) > 6;
    const QUrl parsed(text, QUrl::StrictMode);
    return parsed.isValid() && (parsed.scheme() == u"https"_s || parsed.scheme() == u"http"_s)
        && !parsed.host().isEmpty();
}

QString FeedPictures::keyOf(const QString& url, QSize box)
{
    return url + u'@' + QString::number(box.width()) + u'x' + QString::number(box.height());
}

std::optional<QImage> FeedPictures::picture(const QString& url, QSize box)
{
    if (box.isEmpty())
        return std::nullopt;
    const QString key = keyOf(url, box);
    if (QImage* image = images_.object(key))
        return *image;
    if (failed_.contains(key) || requested_.contains(key))
        return std::nullopt;
    requested_.insert(key);
    if (!fetch_ || !isFetchable(url)) {
        failed_.insert(key);
        return std::nullopt;
    }
    queue_.push_back({url, box});
    pump();
    return std::nullopt;
}

bool FeedPictures::hasFailed(const QString& url, QSize box) const
{
    return failed_.contains(keyOf(url, box));
}

void FeedPictures::retry()
{
    failed_.clear();
    requested_.clear();
    queue_.clear();
}

void FeedPictures::pump()
{
    while (running_ < kParallel && !queue_.empty()) {
        // The newest request first: it belongs to the card that came on screen last.
        Request request = std::move(queue_.back());
        queue_.pop_back();
        ++running_;
        load(std::move(request));
    }
}

QImage FeedPictures::decodeToFill(const QByteArray& bytes, QSize box)
{
    const std::optional<QSize> size = ImageDecoding::probeSize(bytes);
    if (!size || size->isEmpty() || box.isEmpty())
        return {};
    // The width at which the picture covers the box on both axes.
    const double scale = std::max(double(box.width()) / size->width(), double(box.height()) / size->height());
    const int width = std::max(1, int(std::ceil(size->width() * scale)));
    QImage decoded = ImageDecoding::decode(bytes, width);
    if (decoded.isNull())
        return {};
    if (decoded.width() < box.width() || decoded.height() < box.height())
        decoded = decoded.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((decoded.width() - box.width()) / 2, (decoded.height() - box.height()) / 2, box.width(),
                     box.height());
    return decoded.copy(crop).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QCoro::Task<void> FeedPictures::load(Request request)
{
    std::shared_ptr<bool> alive = alive_;
    const QString key = keyOf(request.url, request.box);
    std::optional<QByteArray> bytes;
    try {
        auto fetching = fetch_(request.url);
        bytes = co_await std::move(fetching);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ feed picture fetch failed: "_s << QString::fromUtf8(error.what());
    }
    if (!*alive)
        co_return;
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        const QSize box = request.box;
        QByteArray data = std::move(*bytes);
        auto decoding = QtConcurrent::run(&ImageDecoding::pool(), [data, box] { return decodeToFill(data, box); });
        image = co_await std::move(decoding);
        if (!*alive)
            co_return;
    }
    --running_;
    if (image.isNull())
        failed_.insert(key);
    else
        images_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    requested_.remove(key);
    emit pictureReady(request.url);
    pump();
}

} // namespace zv
