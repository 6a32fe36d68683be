#include "features/security_sessions/device_verification_screen.h"

#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/security_sessions/session_device_kinds.h"
#include "features/security_sessions/session_widgets.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

DeviceVerificationScreen::DeviceVerificationScreen(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(u"DeviceVerificationScreen"_s);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    appBar_ = new VanuAppBar(u"Xác minh thiết bị"_s, {}, this);
    appBar_->setCanGoBack(static_cast<bool>(services_.back));
    connect(appBar_, &VanuAppBar::backRequested, this, [this] {
        if (services_.back)
            services_.back();
    });
    layout->addWidget(appBar_);
    rebuild();
    QTimer::singleShot(0, this, [this] { loadDevices(); });
}

void DeviceVerificationScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !rebuilding_)
        rebuild();
}

QCoro::Task<void> DeviceVerificationScreen::loadDevices()
{
    QPointer<DeviceVerificationScreen> self(this);
    loading_ = true;
    rebuild();
    std::vector<UnverifiedDevice> devices;
    QString failure;
    bool failed = !services_.refreshDevices;
    if (failed)
        failure = u"Matrix client not initialized"_s;
    try {
        if (services_.refreshDevices) {
            auto refreshing = services_.refreshDevices();
            devices = co_await std::move(refreshing);
        }
    } catch (...) {
        failed = true;
        failure = server_detail::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    loading_ = false;
    if (failed) {
        AppLogService::warn(u"Không làm mới được danh sách thiết bị chưa xác minh: "_s + failure, {.tag = u"VERIFY"_s});
        // A list obtained earlier stays; without one, the failure is all there is to show.
        if (!loadedOnce_)
            loadError_ = u"Không thể tải danh sách thiết bị: "_s + failure;
    } else {
        devices_ = std::move(devices);
        loadedOnce_ = true;
        loadError_.reset();
    }
    rebuild();
    emit loadFinished();
}

void DeviceVerificationScreen::startVerification(const QString& deviceId)
{
    if (deviceId.isEmpty() || !services_.push)
        return;
    services_.push(u"/verify-device/"_s + deviceId, deviceId);
}

void DeviceVerificationScreen::rebuild()
{
    rebuilding_ = true;
    QWidget* content = buildContent();
    if (body_) {
        layout()->replaceWidget(body_, content);
        body_->deleteLater();
    } else {
        layout()->addWidget(content);
    }
    body_ = content;
    content->show();
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(content, 1);
    rebuilding_ = false;
}

QWidget* DeviceVerificationScreen::buildContent()
{
    if (loading_) {
        auto* view = new QWidget(this);
        view->setObjectName(u"DeviceVerificationLoading"_s);
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new BusySpinner(36, view), 0, Qt::AlignCenter);
        return view;
    }
    if (loadError_)
        return buildCentred(u"error_outline"_s, kSessionRed, QString(), *loadError_, true);
    if (devices_.empty()) {
        return buildCentred(u"check_circle"_s, kSessionGreen, u"Tất cả thiết bị đã xác minh"_s,
            u"Tuyệt vời! Tài khoản của bạn đã được bảo mật trên mọi thiết bị đang đăng nhập."_s, false);
    }
    return buildDeviceList();
}

QWidget* DeviceVerificationScreen::buildCentred(const QString& glyph, const QColor& tint, const QString& heading,
    const QString& text, bool isError)
{
    auto* view = new QWidget(this);
    view->setObjectName(isError ? u"DeviceVerificationError"_s : u"AllDevicesVerified"_s);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(glyphLabel(glyph, tint, 80, view), 0, Qt::AlignHCenter);
    if (!heading.isEmpty()) {
        auto* title = sessionLabel(heading, view);
        title->setFont(WidgetTheme::font(QFont::Bold, 20));
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
    }
    auto* body = sessionLabel(text, view);
    body->setObjectName(u"DeviceVerificationMessage"_s);
    body->setAlignment(Qt::AlignCenter);
    if (isError)
        body->setStyleSheet(u"color: #EF4444;"_s);
    else
        body->setStyleSheet(u"color: %1;"_s.arg(sessionSecondaryText(this).name()));
    layout->addWidget(body);
    auto* again = sessionButton(u"Kiểm tra lại"_s, u"refresh"_s, SessionButtonTone::outline, view);
    again->setObjectName(u"CheckAgain"_s);
    connect(again, &QAbstractButton::clicked, this, [this] { loadDevices(); });
    layout->addWidget(again, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

QWidget* DeviceVerificationScreen::buildDeviceList()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"UnverifiedDeviceList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* heading = sessionLabel(u"Thiết bị chưa xác minh"_s, column);
    heading->setFont(WidgetTheme::font(QFont::Bold, 20));
    layout->addWidget(heading);
    auto* hint = sessionLabel(u"Chọn thiết bị cũ của bạn để bắt đầu xác minh chéo và đồng bộ khóa mã hóa."_s, column);
    hint->setStyleSheet(u"color: %1;"_s.arg(sessionSecondaryText(this).name()));
    layout->addWidget(hint);
    const AppThemeData theme = WidgetTheme::of(this);
    for (const UnverifiedDevice& device : devices_) {
        const QString name = device.displayName && !device.displayName->isEmpty() ? *device.displayName
                                                                                   : u"Thiết bị không tên"_s;
        const QString deviceId = device.deviceId.value_or(QString());
        auto* card = new SessionCard(false, column);
        card->setObjectName(u"UnverifiedDevice:"_s + deviceId);
        card->setOnTap([this, deviceId] { startVerification(deviceId); });
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        const VerificationDeviceKind kind = verificationDeviceKind(name);
        auto* tile = new SessionTintedBox(verificationDeviceTint(kind), card);
        tile->setFixedSize(44, 44);
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(glyphLabel(verificationDeviceGlyph(kind), verificationDeviceTint(kind), 24, tile), 0,
            Qt::AlignCenter);
        row->addWidget(tile);
        auto* texts = new QVBoxLayout;
        auto* title = new SessionNameLabel(name, card);
        title->setObjectName(u"DeviceName"_s);
        title->setFont(WidgetTheme::font(QFont::DemiBold, 15));
        texts->addWidget(title);
        auto* id = sessionLabel(u"ID: "_s + device.deviceId.value_or(u"Unknown"_s), card);
        id->setFont(sessionMonospace(12));
        id->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
        texts->addWidget(id);
        row->addLayout(texts, 1);
        row->addWidget(glyphLabel(u"shield"_s, AppColors::primaryOf(theme), 22, card));
        layout->addWidget(card);
    }
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

} // namespace zv
