#include "features/qr_scanner/widgets/qr_camera_view.h"

#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kHint = u"Di chuyển camera vào mã QR trên màn hình máy tính để đăng nhập."_s;

} // namespace

QrCameraView::QrCameraView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    spinner_ = new BusySpinner(40, this);
    spinner_->setColor(QColor(Qt::white));
    spinner_->hide();
}

void QrCameraView::setFrame(const QImage& frame)
{
    frame_ = frame;
    update();
}

void QrCameraView::setProcessing(bool processing)
{
    processing_ = processing;
    spinner_->setVisible(processing);
    update();
}

void QrCameraView::setNotice(const QString& notice)
{
    notice_ = notice;
    update();
}

QString QrCameraView::hint() const
{
    return processing_ || !notice_.isEmpty() ? QString() : kHint;
}

void QrCameraView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void QrCameraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (!frame_.isNull() && notice_.isEmpty()) {
        // Cover: the frame fills the view, its overflow cut off on the longer side.
        const QSizeF scaled = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
            scaled.height());
        painter.drawImage(target, frame_);
    }
    if (!notice_.isEmpty() && !processing_) {
        painter.setPen(QColor(255, 255, 255, 200));
        painter.setFont(WidgetTheme::font(500, 16));
        painter.drawText(rect().adjusted(32, 0, -32, 0), Qt::AlignCenter | Qt::TextWordWrap, notice_);
    }
    if (processing_) {
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
        return;
    }
    // Without a picture there is nothing to aim.
    if (!notice_.isEmpty())
        return;
    // The hint: 20 px from the sides, 40 px from the bottom, on black at 45 %.
    const QFont font = WidgetTheme::font(400, 14);
    painter.setFont(font);
    const QRect textArea = rect().adjusted(20 + 16, 0, -(20 + 16), 0);
    const QRect bounds = painter.fontMetrics().boundingRect(textArea, Qt::AlignCenter | Qt::TextWordWrap, kHint);
    const QRectF box(20, height() - 40 - bounds.height() - 24, width() - 40, bounds.height() + 24);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, QColor(0, 0, 0, 115));
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(16, 12, -16, -12), Qt::AlignCenter | Qt::TextWordWrap, kHint);
}

} // namespace zv
