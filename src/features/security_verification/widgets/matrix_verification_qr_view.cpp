#include "features/security_verification/widgets/matrix_verification_qr_view.h"

#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

MatrixVerificationQrView::MatrixVerificationQrView(const MatrixQrPayload& payload, int size, QColor backgroundColor,
    platform::QrErrorCorrection errorCorrectLevel, int padding, QWidget* parent)
    : QWidget(parent), size_(size), background_(backgroundColor), padding_(padding)
{
    setObjectName(u"MatrixVerificationQrView"_s);
    try {
        symbol_ = platform::QrCodeRenderer::encode(payload.bytes(), errorCorrectLevel);
    } catch (const std::exception& error) {
        errorText_ = QString::fromUtf8(error.what());
        if (errorText_.isEmpty())
            errorText_ = u"Unknown error"_s;
    }
    setFixedSize(size, size);
    setAccessibleName(errorText_.isEmpty() ? u"Mã QR xác minh"_s : u"Không thể tạo mã QR: "_s + errorText_);
}

QImage MatrixVerificationQrView::codeImage() const
{
    if (!errorText_.isEmpty())
        return {};
    return platform::QrCodeRenderer::render(symbol_, size_, background_, padding_);
}

void MatrixVerificationQrView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (errorText_.isEmpty()) {
        // Drawn at the screen's pixel density so that the modules stay sharp.
        const qreal ratio = devicePixelRatioF();
        QImage image = platform::QrCodeRenderer::render(symbol_, qRound(size_ * ratio), background_,
            qRound(padding_ * ratio));
        image.setDevicePixelRatio(ratio);
        painter.drawImage(QPoint(0, 0), image);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(box, Qt::white);
    painter.setPen(QColor(0xD3, 0x2F, 0x2F));
    painter.setFont(WidgetTheme::font(400, 12));
    painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
        u"Không thể tạo mã QR: "_s + errorText_);
}

} // namespace zv
