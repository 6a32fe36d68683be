#include "features/security_verification/widgets/matrix_verification_qr_scanner.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const MatrixQrScanSource* g_source = nullptr;

// The camera picture, scaled to cover the view, or a notice when there is nothing to show.
class CameraScanView : public QWidget
{
public:
    CameraScanView(std::function<void(const QrDetection&)> onDetect, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"CameraScanView"_s);
        std::shared_ptr<platform::QrScannerService> service;
        try {
            service = platform::registry().require<platform::QrScannerService>(platform::names::qrScanner);
        } catch (const platform::PlatformServiceMissing& missing) {
            qWarning().noquote() << u"⚠️ [QrScanner] "_s + QString::fromUtf8(missing.what());
        }
        if (service) {
            QPointer<CameraScanView> self(this);
            platform::QrScannerCallbacks callbacks;
            callbacks.frame = [self](const QImage& frame) {
                if (self) {
                    self->frame_ = frame;
                    self->update();
                }
            };
            callbacks.detectedCodes = [self, onDetect](const QList<platform::QrCodeContent>& codes) {
                if (self)
                    onDetect(codes);
            };
            callbacks.status = [self](const platform::QrScannerStatus& status) {
                if (self)
                    self->onStatus(status);
            };
            scanner_ = service->open(std::move(callbacks));
        }
        if (!scanner_)
            notice_ = u"Máy quét mã QR không khả dụng trên máy này."_s;
        else
            onStatus(scanner_->status());
        QTimer::singleShot(0, this, [this] {
            if (scanner_)
                scanner_->start();
        });
    }

    QString notice() const { return notice_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x10, 0x14, 0x1A));
        if (!frame_.isNull() && notice_.isEmpty()) {
            const QSize scaled = frame_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, frame_);
            return;
        }
        const QString text = notice_.isEmpty() ? u"Đang mở camera..."_s : notice_;
        const QRect box = rect().adjusted(24, 0, -24, 0);
        drawIconGlyph(painter, QRectF(box.center().x() - 24, box.center().y() - 64, 48, 48), glyph::cameraRear,
            QColor(255, 255, 255, 170), 40);
        painter.setPen(QColor(255, 255, 255, 220));
        painter.setFont(WidgetTheme::font(500, 14));
        painter.drawText(box.adjusted(0, 8, 0, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
    }

private:
    void onStatus(const platform::QrScannerStatus& status)
    {
        if (status.initialized && !status.hasCamera)
            notice_ = u"Không tìm thấy camera trên máy này."_s;
        else if (!status.error.isEmpty() && !status.running)
            notice_ = u"Không mở được camera: "_s + status.error;
        else
            notice_.clear();
        setAccessibleDescription(notice_);
        update();
        if (parentWidget())
            parentWidget()->update();
    }

    std::unique_ptr<platform::QrScanner> scanner_;
    QImage frame_;
    QString notice_;
};

// The aiming frame and the failure banner over the camera picture.
class ScannerOverlay : public QWidget
{
public:
    ScannerOverlay(const MatrixVerificationQrScanner* owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Nothing to aim at while the camera view shows a notice instead of a picture.
        const QWidget* camera = owner_->findChild<QWidget*>(u"CameraScanView"_s);
        if (!camera || camera->accessibleDescription().isEmpty()) {
            const QRectF frame(width() / 2.0 - 120, height() / 2.0 - 120, 240, 240);
            painter.setPen(QPen(AppColors::primaryOf(WidgetTheme::of(this)), 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame, 16, 16);
        }
        const QString error = owner_->errorText();
        if (error.isEmpty())
            return;
        painter.setFont(WidgetTheme::font(600, 14));
        const int textWidth = width() - 40 - 56;
        const QRect measured = painter.fontMetrics().boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, error);
        const int bannerHeight = measured.height() + 24;
        const QRectF banner(20, height() - 32 - bannerHeight, width() - 40, bannerHeight);
        for (int spread = 6; spread > 0; spread -= 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 18));
            painter.drawRoundedRect(banner.adjusted(-spread / 2.0, -spread / 4.0, spread / 2.0, spread), 12, 12);
        }
        QColor red(0xB7, 0x1C, 0x1C);
        red.setAlphaF(0.92);
        painter.setBrush(red);
        painter.drawRoundedRect(banner, 12, 12);
        drawIconGlyph(painter, QRectF(banner.left() + 12, banner.top(), 24, banner.height()), glyph::error, Qt::white, 20);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(banner.left() + 44, banner.top() + 12, textWidth, measured.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, error);
    }

private:
    const MatrixVerificationQrScanner* owner_;
};

} // namespace

const CameraQrScanSource& CameraQrScanSource::instance()
{
    static const CameraQrScanSource source;
    return source;
}

QWidget* CameraQrScanSource::buildScanner(std::function<void(const QrDetection&)> onDetect, QWidget* parent) const
{
    return new CameraScanView(std::move(onDetect), parent);
}

void MatrixVerificationQrScanner::setScanSource(const MatrixQrScanSource* source)
{
    g_source = source;
}

MatrixVerificationQrScanner::MatrixVerificationQrScanner(std::function<void(const MatrixQrPayload&)> onPayload,
    QWidget* parent)
    : QWidget(parent), onPayload_(std::move(onPayload))
{
    setObjectName(u"MatrixVerificationQrScanner"_s);
    const MatrixQrScanSource& source = g_source ? *g_source : CameraQrScanSource::instance();
    QPointer<MatrixVerificationQrScanner> self(this);
    camera_ = source.buildScanner([self](const QrDetection& detection) {
        if (self)
            self->handleDetect(detection);
    }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(camera_);
    auto* overlay = new ScannerOverlay(this, this);
    overlay->setObjectName(u"scannerOverlay"_s);
    overlay->raise();
}

void MatrixVerificationQrScanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (auto* overlay = findChild<QWidget*>(u"scannerOverlay"_s, Qt::FindDirectChildrenOnly)) {
        overlay->setGeometry(rect());
        overlay->raise();
    }
}

void MatrixVerificationQrScanner::paintEvent(QPaintEvent*)
{
}

void MatrixVerificationQrScanner::handleDetect(const QrDetection& detection)
{
    if (handled_ || detection.isEmpty())
        return;
    for (const platform::QrCodeContent& code : detection) {
        if (code.bytes.isEmpty()) {
            errorText_ = u"Thiết bị không cung cấp bytes QR chuẩn Matrix"_s;
            update();
            if (auto* overlay = findChild<QWidget*>(u"scannerOverlay"_s, Qt::FindDirectChildrenOnly))
                overlay->update();
            return;
        }
        const std::optional<QString> text = code.text.isNull() ? std::nullopt : std::optional(code.text);
        if (auto payload = MatrixQrPayload::fromScannerBytes(code.bytes, text)) {
            handled_ = true;
            errorText_.clear();
            if (auto* overlay = findChild<QWidget*>(u"scannerOverlay"_s, Qt::FindDirectChildrenOnly))
                overlay->update();
            onPayload_(*payload);
            return;
        }
    }
}

} // namespace zv
