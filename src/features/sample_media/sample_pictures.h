#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// The fixed sample content of the sample media screens: pictures of a public placeholder-image service (its
// host is the deployment setting ZV_SAMPLE_PICTURE_HOST) and a sample web site (ZV_SAMPLE_SITE_DOMAIN).
struct SampleMediaSettings
{
    QString pictureHost; // empty: no picture is requested
    QString siteDomain;

    // The https address of `path` on the picture service; empty without a host.
    QUrl pictureUrl(const QString& path) const;
    // The sample article address shown when a link preview has no address of its own.
    QString sampleArticleUrl() const;

    static SampleMediaSettings fromBuild();
};

// Fetches a picture; none when it could not be loaded (the screens then keep their loading state).
using SamplePictureLoader = std::function<QCoro::Task<std::optional<QImage>>(QUrl url)>;

// Loads over HTTP and decodes the body.
QCoro::Task<std::optional<QImage>> loadPictureOverHttp(QUrl url);

} // namespace zv
