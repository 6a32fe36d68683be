#pragma once

#include "features/sample_media/sample_pictures.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace zv {

// One sample picture: fitted whole, cropped to fill, or in a circle. While it loads a circular progress
// indicator stands in its place; a picture that fails to load leaves it there.
class SamplePictureView : public QWidget
{
    Q_OBJECT

public:
    enum class Fit { contain, cover, circle };

    SamplePictureView(const QUrl& url, Fit fit, const SamplePictureLoader& loader, QColor spinnerColor,
                      QWidget* parent = nullptr);

    QUrl url() const { return url_; }
    bool isLoaded() const { return image_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QCoro::Task<void> load(SamplePictureLoader loader);

    QUrl url_;
    Fit fit_;
    QColor spinnerColor_;
    std::optional<QImage> image_;
    int angle_ = 0;
    int timer_ = 0;
};

} // namespace zv
