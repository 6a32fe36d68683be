#pragma once

#include "features/media_send/media_upload_queue_port.h"

#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "tests/support/build_paths.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <vector>

namespace zv::test {

inline void loadTestFonts()
{
    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    AppFonts::loadBundledFonts();
}

inline QByteArray encodedPicture(QSize size, QColor color, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // A band, so that crops and scales show in screenshots.
    for (int y = size.height() / 3; y < size.height() * 2 / 3; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, color.darker(160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline void setTheme(QWidget& widget, bool dark)
{
    widget.setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
}

inline QString screenshotPath(const QString& name)
{
    QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
    return zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + QLatin1Char('/') + name;
}

// The account's queue as the list sees it, driven by the test: it records cancel and retry and publishes the
// snapshots the test gives it. The real queue is tested with the upload pipeline.
class ScriptedUploadQueue final : public MediaUploadQueuePort
{
public:
    explicit ScriptedUploadQueue(QString owner) : owner_(std::move(owner)) {}

    QString userId() const override { return owner_; }
    std::vector<MediaUploadJob> snapshot() const override { return jobs_; }
    QCoro::Task<MediaUploadJournalRejection> enqueue(MediaUploadJob job, QByteArray bytes) override
    {
        enqueued.push_back(job);
        enqueuedBytes.push_back(bytes);
        if (answer == MediaUploadJournalRejection::none || answer == MediaUploadJournalRejection::unavailable)
            publish([&] {
                auto next = jobs_;
                next.push_back(job);
                return next;
            }());
        co_return answer;
    }
    QCoro::Task<void> cancel(QString jobId) override
    {
        canceled.push_back(jobId);
        co_return;
    }
    QCoro::Task<void> retry(QString jobId) override
    {
        retried.push_back(jobId);
        co_return;
    }

    void publish(std::vector<MediaUploadJob> jobs)
    {
        jobs_ = std::move(jobs);
        emit jobsChanged(jobs_);
    }
    void close() { emit closed(); }

    MediaUploadJournalRejection answer = MediaUploadJournalRejection::none;
    std::vector<MediaUploadJob> enqueued;
    std::vector<QByteArray> enqueuedBytes;
    std::vector<QString> canceled;
    std::vector<QString> retried;

private:
    QString owner_;
    std::vector<MediaUploadJob> jobs_;
};

} // namespace zv::test
