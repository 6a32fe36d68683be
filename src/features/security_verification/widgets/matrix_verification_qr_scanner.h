#pragma once

#include "core/matrix/crypto/verification/matrix_qr_payload.h"
#include "platform/qr/qr_scanner_service.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zv {

// The codes of one camera detection in the order the scanner reports them, each with its raw bytes (possibly
// empty) and its text.
using QrDetection = QList<platform::QrCodeContent>;

// A source of camera QR detections: the live scanning view, which calls onDetect with each detection.
class MatrixQrScanSource
{
public:
    virtual ~MatrixQrScanSource() = default;
    virtual QWidget* buildScanner(std::function<void(const QrDetection&)> onDetect, QWidget* parent) const = 0;
};

// The camera of the platform's QR scanner: its picture covers the view; a machine without a camera, or
// without the scanner's engine, gets a notice in its place.
class CameraQrScanSource final : public MatrixQrScanSource
{
public:
    static const CameraQrScanSource& instance();
    QWidget* buildScanner(std::function<void(const QrDetection&)> onDetect, QWidget* parent) const override;
};

// Reads the other device's verification QR code and hands the first usable one to its owner, once per
// instance. Only a code with raw bytes counts: a verification code is binary, which no text form keeps.
class MatrixVerificationQrScanner : public QWidget
{
    Q_OBJECT

public:
    explicit MatrixVerificationQrScanner(std::function<void(const MatrixQrPayload&)> onPayload,
        QWidget* parent = nullptr);

    // The source every scanner made from now on reads; null for the camera.
    static void setScanSource(const MatrixQrScanSource* source);

    QString errorText() const { return errorText_; }
    bool isHandled() const { return handled_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleDetect(const QrDetection& detection);

    std::function<void(const MatrixQrPayload&)> onPayload_;
    QWidget* camera_ = nullptr;
    bool handled_ = false;
    QString errorText_;
};

} // namespace zv
