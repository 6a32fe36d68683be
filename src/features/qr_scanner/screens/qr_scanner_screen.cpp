#include "features/qr_scanner/screens/qr_scanner_screen.h"

#include "core/theme/app_theme.h"
#include "features/qr_scanner/logic/qr_payload.h"
#include "features/qr_scanner/widgets/qr_camera_view.h"
#include "shared/widgets/account_form.h"
#include "platform/router/router_back.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kTorchOn(0xFF, 0xEB, 0x3B);

// The notice for a device-link request: linking a device by QR is not offered.
QDialog* makeDeviceLinkNotice(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(u"deviceLinkNotice"_s);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Liên kết thiết bị chưa khả dụng"_s);
    dialog->setMinimumWidth(360);
    dialog->setMaximumWidth(440);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(14);
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(glyphIcon(glyph::info, AccountColors::warning(theme), 32).pixmap(32, 32));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new ThemedLabel(u"Liên kết thiết bị chưa khả dụng"_s, 700, 18, ThemedLabel::Role::text, dialog);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* text = new ThemedLabel(u"Máy chủ Matrix hiện chưa hỗ trợ đăng nhập bằng mã QR an toàn. Vui lòng đăng "
                                 u"nhập bằng mật khẩu trên thiết bị mới, sau đó dùng Xác minh thiết bị để đồng bộ "
                                 u"khóa mã hóa đầu cuối."_s,
        400, 14, ThemedLabel::Role::muted, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* understood = new QPushButton(u"Đã hiểu"_s, dialog);
    understood->setObjectName(u"understood"_s);
    understood->setProperty("variant", u"text"_s);
    QObject::connect(understood, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(understood, 0, Qt::AlignRight);
    return dialog;
}

} // namespace

QrScannerScreen::QrScannerScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    std::shared_ptr<platform::QrScannerService> scanner, QString permalinkHost, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , permalinkHost_(std::move(permalinkHost))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    topBar_ = new AccountTopBar(u"Quét mã QR"_s, this);
    connect(topBar_, &AccountTopBar::backRequested, this, &QrScannerScreen::leave);
    torch_ = new GlyphButton(glyph::noFlash, u"Đèn flash"_s, topBar_);
    connect(torch_, &QAbstractButton::clicked, this, [this] {
        if (scanner_)
            scanner_->toggleTorch();
    });
    topBar_->addAction(torch_);
    camera_ = new GlyphButton(glyph::cameraRear, u"Đổi camera"_s, topBar_);
    connect(camera_, &QAbstractButton::clicked, this, [this] {
        if (scanner_)
            scanner_->switchCamera();
    });
    topBar_->addAction(camera_);
    outer->addWidget(topBar_);
    view_ = new QrCameraView(this);
    outer->addWidget(view_, 1);

    if (scanner) {
        QPointer<QrScannerScreen> self(this);
        platform::QrScannerCallbacks callbacks;
        callbacks.frame = [self](const QImage& frame) {
            if (self)
                self->view_->setFrame(frame);
        };
        callbacks.detected = [self](const QStringList& codes) {
            if (self)
                self->handleScan(codes);
        };
        callbacks.status = [self](const platform::QrScannerStatus& status) {
            if (self)
                self->onStatus(status);
        };
        scanner_ = scanner->open(std::move(callbacks));
    }
    // No scanner service, or its engine did not load.
    if (!scanner_)
        view_->setNotice(u"Máy quét mã QR không khả dụng trên máy này."_s);
    onStatus(scannerStatus());
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &QrScannerScreen::onApplicationStateChanged);
    // The scanner starts by itself once the page is up.
    QTimer::singleShot(0, this, [this] {
        if (scanner_)
            scanner_->start();
    });
}

QrScannerScreen::~QrScannerScreen() = default;

platform::QrScannerStatus QrScannerScreen::scannerStatus() const
{
    return scanner_ ? scanner_->status() : platform::QrScannerStatus{};
}

void QrScannerScreen::onStatus(const platform::QrScannerStatus& status)
{
    switch (status.torch) {
    case platform::QrTorchState::automatic:
        torch_->setGlyph(glyph::flashAuto);
        // White, as on the camera's dark bar; the theme's text colour where the bar is light.
        torch_->setColor(WidgetTheme::isDark(this) ? QColor(Qt::white) : WidgetTheme::of(this).text);
        break;
    case platform::QrTorchState::off:
        torch_->setGlyph(glyph::flashOff);
        torch_->setColor(QColor(Qt::gray));
        break;
    case platform::QrTorchState::on:
        torch_->setGlyph(glyph::flashOn);
        torch_->setColor(kTorchOn);
        break;
    case platform::QrTorchState::unavailable:
        torch_->setGlyph(glyph::noFlash);
        torch_->setColor(QColor(Qt::gray));
        break;
    }
    camera_->setGlyph(status.facing == platform::QrCameraFacing::front ? glyph::cameraFront
                                                                       : glyph::cameraRear);
    camera_->setEnabled(status.cameraCount > 1);
    if (scanner_ && status.initialized && !status.hasCamera)
        view_->setNotice(u"Không tìm thấy camera trên máy này."_s);
    else if (scanner_)
        view_->setNotice(QString());
}

void QrScannerScreen::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (!scanner_ || !scanner_->status().initialized)
        return;
    if (state == Qt::ApplicationActive)
        scanner_->start();
    else
        scanner_->stop();
}

void QrScannerScreen::handleScan(const QStringList& codes)
{
    if (processing_ || codes.isEmpty() || codes.first().trimmed().isEmpty())
        return;
    processing_ = true;
    view_->setProcessing(true);
    if (scanner_)
        scanner_->stop();
    const QrPayload payload = classifyQrPayload(codes.first(), permalinkHost_);
    switch (payload.kind) {
    case QrPayload::Kind::userId: {
        // The profile opens over whatever the scanner leaves behind.
        QWidget* context = window();
        leave();
        if (auto actions = SharedWidgetServices::mentionActions())
            actions->openUserProfile(context, payload.userId, QString());
        else
            qWarning().noquote() << u"⚠️ [QrScanner] No profile view is installed"_s;
        return;
    }
    case QrPayload::Kind::deviceLink:
        showDeviceLinkNotice();
        return;
    case QrPayload::Kind::invalid:
        SnackBarOverlay::show(this, u"Lỗi: "_s + payload.failure);
        resume();
        return;
    }
}

void QrScannerScreen::showDeviceLinkNotice()
{
    notice_ = makeDeviceLinkNotice(this);
    connect(notice_, &QDialog::finished, this, &QrScannerScreen::resume);
    notice_->open();
}

void QrScannerScreen::resume()
{
    processing_ = false;
    view_->setProcessing(false);
    if (scanner_)
        scanner_->start();
}

void QrScannerScreen::leave()
{
    if (router_)
        platform::router::popOrGo(*router_, u"/"_s);
}

} // namespace zv
