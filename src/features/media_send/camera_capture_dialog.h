#pragma once

#include "platform/camera/camera_capture_service.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zv {

// "Chụp ảnh" with the device's camera: the viewfinder, a shutter and a cancel button. The photo comes back as a
// JPEG of quality 85; nothing when the user cancels or the camera fails.
class CameraCaptureDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kJpegQuality = 85;

    CameraCaptureDialog(platform::CameraCaptureService& camera, QWidget* parent = nullptr);
    ~CameraCaptureDialog() override;

    // Opens the dialog over `parent` and waits for the photo.
    static std::optional<QByteArray> takePhoto(platform::CameraCaptureService& camera, QWidget* parent);

    const std::optional<QImage>& photo() const { return photo_; }
    static QByteArray toJpeg(const QImage& image);

private:
    void showFrame(const QImage& frame);

    std::unique_ptr<platform::CameraSession> session_;
    QLabel* viewfinder_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* shutter_ = nullptr;
    std::optional<QImage> photo_;
};

} // namespace zv
