#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zv {

class BusySpinner;

// The camera preview of the QR scanner: the latest frame scaled to cover the view, a hint box floating near
// the bottom, a dimmed layer with a spinner while a scan is processed, and a centred notice in place of the
// picture when there is no camera.
class QrCameraView : public QWidget
{
    Q_OBJECT

public:
    explicit QrCameraView(QWidget* parent = nullptr);

    void setFrame(const QImage& frame);
    void setProcessing(bool processing);
    bool isProcessing() const { return processing_; }
    // Shown in place of the picture (no camera); empty to show the picture.
    void setNotice(const QString& notice);
    QString notice() const { return notice_; }
    QString hint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage frame_;
    bool processing_ = false;
    QString notice_;
    BusySpinner* spinner_;
};

} // namespace zv
