#pragma once

#include "core/matrix/crypto/verification/matrix_qr_payload.h"
#include "platform/qr/qr_code_renderer.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace zv {

// This device's verification QR code, drawn from the payload's bytes in byte mode. A payload that fits no
// symbol shows "Không thể tạo mã QR: " and the reason in place of the code; nothing is thrown to the owner.
class MatrixVerificationQrView : public QWidget
{
    Q_OBJECT

public:
    MatrixVerificationQrView(const MatrixQrPayload& payload, int size, QColor backgroundColor,
        platform::QrErrorCorrection errorCorrectLevel, int padding, QWidget* parent = nullptr);

    // Empty when the code is drawn.
    QString errorText() const { return errorText_; }
    // The code as drawn, one pixel per logical pixel; null when it could not be made.
    QImage codeImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::QrSymbol symbol_;
    int size_;
    QColor background_;
    int padding_;
    QString errorText_;
};

} // namespace zv
