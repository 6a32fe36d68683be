#include "features/media_send/camera_capture_dialog.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

CameraCaptureDialog::CameraCaptureDialog(platform::CameraCaptureService& camera, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"camera_capture_dialog"_s);
    setWindowTitle(u"Chụp ảnh"_s);
    setModal(true);
    resize(640, 540);
    auto* column = new QVBoxLayout(this);
    viewfinder_ = new QLabel(this);
    viewfinder_->setObjectName(u"camera_viewfinder"_s);
    viewfinder_->setAlignment(Qt::AlignCenter);
    viewfinder_->setMinimumSize(320, 240);
    viewfinder_->setStyleSheet(u"background: black;"_s);
    column->addWidget(viewfinder_, 1);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    column->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(u"Huỷ"_s, this);
    shutter_ = new QPushButton(u"Chụp"_s, this);
    shutter_->setObjectName(u"camera_shutter"_s);
    shutter_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(shutter_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    QPointer<CameraCaptureDialog> self(this);
    platform::CameraCallbacks callbacks;
    callbacks.frame = [self](const QImage& frame) {
        if (self)
            self->showFrame(frame);
    };
    callbacks.captured = [self](const QImage& image) {
        if (!self || image.isNull())
            return;
        self->photo_ = image;
        self->accept();
    };
    callbacks.failed = [self](const QString& error) {
        if (!self)
            return;
        self->status_->setText(u"Không mở được máy ảnh: "_s + error);
        self->shutter_->setEnabled(false);
    };
    session_ = camera.open(std::move(callbacks));
    if (!session_) {
        status_->setText(u"Không tìm thấy máy ảnh"_s);
        shutter_->setEnabled(false);
    }
    connect(shutter_, &QPushButton::clicked, this, [this] {
        if (session_)
            session_->capture();
    });
}

CameraCaptureDialog::~CameraCaptureDialog() = default;

void CameraCaptureDialog::showFrame(const QImage& frame)
{
    viewfinder_->setPixmap(QPixmap::fromImage(
        frame.scaled(viewfinder_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QByteArray CameraCaptureDialog::toJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", kJpegQuality);
    return bytes;
}

std::optional<QByteArray> CameraCaptureDialog::takePhoto(platform::CameraCaptureService& camera, QWidget* parent)
{
    CameraCaptureDialog dialog(camera, parent);
    if (dialog.exec() != QDialog::Accepted || !dialog.photo())
        return std::nullopt;
    return toJpeg(*dialog.photo());
}

} // namespace zv
