#pragma once

#include "platform/async/shared_task.h"
#include "platform/http/http_client.h"
#include "platform/http/http_headers.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zv {

// Avatar pictures in memory, keyed by URL and decode size. A picture is fetched once however many views ask
// for it, decoded off the main thread with its shorter side limited to the decode size, and kept until the
// memory budget pushes it out. A failed load is not remembered, so a later request tries again.
class AvatarImageCache : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxDownloadBytes = 16 * 1024 * 1024;

    explicit AvatarImageCache(std::shared_ptr<platform::http::HttpTransport> transport = {},
                              QObject* parent = nullptr);
    ~AvatarImageCache() override;

    // The process-wide cache over the network. Main thread only.
    static AvatarImageCache& instance();

    std::optional<QImage> cached(const QString& url, int decodeSize) const;

    // Starts loading unless the picture is in memory or already on its way; the outcome is reported by
    // imageLoaded or imageFailed.
    void request(const QString& url, int decodeSize, const std::optional<platform::http::HttpHeaders>& headers);

    // The picture, loading it when needed; none when it cannot be fetched or decoded.
    QCoro::Task<std::optional<QImage>> load(QString url, int decodeSize,
                                            std::optional<platform::http::HttpHeaders> headers);

    void clear();

    // Decodes image bytes with the shorter side limited to decodeSize; a null image when they are no image.
    static QImage decode(const QByteArray& bytes, int decodeSize);

signals:
    void imageLoaded(const QString& url, int decodeSize);
    void imageFailed(const QString& url, int decodeSize);

private:
    using Pending = platform::async::SharedTask<std::optional<QImage>>;

    Pending& start(const QString& url, int decodeSize, const std::optional<platform::http::HttpHeaders>& headers);
    QCoro::Task<std::optional<QImage>> fetch(QString url, int decodeSize,
                                             std::optional<platform::http::HttpHeaders> headers);
    void finish(const QString& url, int decodeSize, const std::optional<QImage>& image);

    platform::http::HttpClient client_;
    QCache<QString, QImage> images_;
    QHash<QString, Pending> pending_;
};

} // namespace zv
