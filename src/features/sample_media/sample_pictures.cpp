#include "features/sample_media/sample_pictures.h"

#include "platform/http/http_client.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

QUrl SampleMediaSettings::pictureUrl(const QString& path) const
{
    if (pictureHost.isEmpty())
        return {};
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(pictureHost);
    url.setPath(path);
    return url.isValid() ? url : QUrl();
}

QString SampleMediaSettings::sampleArticleUrl() const
{
    return u"https://%1/article/12345"_s.arg(siteDomain);
}

SampleMediaSettings SampleMediaSettings::fromBuild()
{
    return {QStringLiteral(ZV_SAMPLE_PICTURE_HOST).trimmed(), QStringLiteral(ZV_SAMPLE_SITE_DOMAIN).trimmed()};
}

QCoro::Task<std::optional<QImage>> loadPictureOverHttp(QUrl url)
{
    if (!url.isValid() || url.isEmpty())
        co_return std::nullopt;
    platform::http::HttpClient client;
    platform::http::HttpRequest request;
    request.url = url;
    try {
        auto pending = client.send(request);
        const auto response = co_await std::move(pending);
        if (!response.isSuccess())
            co_return std::nullopt;
        QImage image = QImage::fromData(response.body);
        if (image.isNull())
            co_return std::nullopt;
        co_return image;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Sample picture not loaded: %1"_s.arg(QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

} // namespace zv
