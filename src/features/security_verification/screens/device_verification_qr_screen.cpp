#include "features/security_verification/screens/device_verification_qr_screen.h"

#include "core/matrix/crypto/verification/matrix_qr_payload.h"
#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/security_verification/logic/verification_screen_phase.h"
#include "features/security_verification/logic/verification_step.h"
#include "features/security_verification/widgets/matrix_verification_qr_scanner.h"
#include "features/security_verification/widgets/matrix_verification_qr_view.h"
#include "features/security_verification/widgets/verification_glyphs.h"
#include "features/security_verification/widgets/verification_view_kit.h"
#include "core/matrix/crypto/verification/key_verification.h"
#include "platform/router/router.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using matrix::e2ee::KeyVerification;
namespace view = verification_view;

VerificationScreenPhase::Value phaseOf(const VerificationCoordinator& coordinator)
{
    const auto& verification = coordinator.verification();
    if (!verification)
        return VerificationScreenPhase::waitingPeer;
    return VerificationScreenPhase::fromState(matrix::e2ee::keyVerificationStateText(verification->state()));
}

QCoro::Task<void> pushDeviceList(QPointer<platform::router::Router> router)
{
    if (!router)
        co_return;
    auto pushing = router->push(u"/device-verification"_s);
    co_await std::move(pushing);
}

} // namespace

DeviceVerificationQrScreen::DeviceVerificationQrScreen(std::shared_ptr<VerificationCoordinator> coordinator,
    platform::router::Router* router, std::function<void(std::shared_ptr<VerificationCoordinator>)> replaceWithEmoji,
    QWidget* parent)
    : QWidget(parent), coordinator_(std::move(coordinator)), router_(router), replaceWithEmoji_(std::move(replaceWithEmoji))
{
    setObjectName(u"DeviceVerificationQrScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    appBar_ = new VanuAppBar(u"Xác minh thiết bị qua QR"_s, {}, this);
    connect(appBar_, &VanuAppBar::backRequested, this, [this] { closeWith(std::nullopt); });
    layout->addWidget(appBar_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body_, 1);
    if (coordinator_)
        attachListener();
    rebuild();
}

void DeviceVerificationQrScreen::attachListener()
{
    const auto& verification = coordinator_->verification();
    if (!verification)
        return;
    // The slot is left as it is when the page goes: the callback then does nothing, and the next screen on
    // this verification puts its own there.
    QPointer<DeviceVerificationQrScreen> self(this);
    verification->onUpdate = [self] {
        if (!self)
            return;
        const auto phase = phaseOf(*self->coordinator_);
        if (phase == VerificationScreenPhase::comparing || phase == VerificationScreenPhase::finishing) {
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->switchToEmoji();
            });
            return;
        }
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuild();
        });
    };
}

void DeviceVerificationQrScreen::switchToEmoji()
{
    if (switched_ || !coordinator_ || !replaceWithEmoji_)
        return;
    switched_ = true;
    replaceWithEmoji_(coordinator_);
}

void DeviceVerificationQrScreen::selectTab(QrTab tab)
{
    if (tab_ == tab)
        return;
    tab_ = tab;
    rebuild();
}

void DeviceVerificationQrScreen::confirmScan()
{
    if (confirming_ || !coordinator_)
        return;
    confirming_ = true;
    rebuild();
    const auto coordinator = coordinator_;
    runVerificationStep([coordinator] { return coordinator->confirmQrScan(); }, this, [this](std::exception_ptr failure) {
        confirming_ = false;
        rebuild();
        if (failure)
            AppLogService::error(u"Xác nhận mã QR thất bại"_s,
                {.error = server_detail::errorText(failure), .tag = u"ZONE"_s});
    });
}

void DeviceVerificationQrScreen::closeWith(std::optional<bool> result)
{
    QPointer<DeviceVerificationQrScreen> self(this);
    emit closed(result);
    if (self && router_ && router_->canPop())
        router_->pop(result ? std::optional<QVariant>(QVariant(*result)) : std::nullopt);
}

void DeviceVerificationQrScreen::rebuild()
{
    QString signature;
    QWidget* built = nullptr;
    const auto phase = coordinator_ ? phaseOf(*coordinator_) : VerificationScreenPhase::waitingPeer;
    const QByteArray qr = coordinator_ && coordinator_->verification() ? coordinator_->verification()->qrCode() : QByteArray();
    if (!coordinator_)
        signature = u"deviceList"_s;
    else if (phase == VerificationScreenPhase::success)
        signature = u"success"_s;
    else if (phase == VerificationScreenPhase::confirmQRScan)
        signature = u"confirmScan:%1"_s.arg(confirming_);
    else
        signature = u"tabs:%1:%2"_s.arg(int(tab_)).arg(QString::fromLatin1(qr.toBase64()));
    if (signature == signature_ && content_)
        return;
    if (!coordinator_)
        built = buildNoActiveCoordinator();
    else if (phase == VerificationScreenPhase::success)
        built = buildSuccessScreen();
    else if (phase == VerificationScreenPhase::confirmQRScan)
        built = buildConfirmQrScanScreen();
    else
        built = buildTabs();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    signature_ = signature;
    content_ = built;
    body_->addWidget(built, 1);
}

QWidget* DeviceVerificationQrScreen::buildNoActiveCoordinator()
{
    viewName_ = u"deviceList"_s;
    appBar_->setCanGoBack(true);
    auto* box = new QWidget(this);
    auto* column = view::centredColumn(box);
    column->addStretch(1);
    column->addWidget(view::mark(verification_glyph::qrScanner, AppColors::primaryOf(WidgetTheme::of(this)), box),
        0, Qt::AlignHCenter);
    column->addWidget(view::title(u"Bắt đầu xác minh từ danh sách thiết bị"_s, box));
    column->addWidget(view::detail(u"Để sử dụng mã QR chuẩn Matrix, vui lòng bắt đầu xác minh từ danh sách thiết bị."_s, box));
    column->addSpacing(8);
    column->addWidget(view::button(u"Đến danh sách thiết bị"_s, [this] { pushDeviceList(router_); }, box,
        VanuButtonVariant::primary, glyph::devices));
    column->addStretch(1);
    return box;
}

QWidget* DeviceVerificationQrScreen::buildSuccessScreen()
{
    viewName_ = u"success"_s;
    appBar_->setCanGoBack(false);
    auto* box = new QWidget(this);
    auto* column = view::centredColumn(box);
    column->addStretch(1);
    column->addWidget(view::mark(glyph::verifiedUser, view::successColor(this), box, 72), 0, Qt::AlignHCenter);
    column->addWidget(view::title(u"Xác minh thành công!"_s, box));
    column->addWidget(view::detail(u"Thiết bị đã được xác thực tin cậy."_s, box));
    column->addSpacing(8);
    column->addWidget(view::button(u"Hoàn tất"_s, [this] { closeWith(true); }, box));
    column->addStretch(1);
    return box;
}

QWidget* DeviceVerificationQrScreen::buildConfirmQrScanScreen()
{
    viewName_ = u"confirmScan"_s;
    appBar_->setCanGoBack(false);
    auto* box = new QWidget(this);
    auto* column = view::centredColumn(box);
    column->addStretch(1);
    column->addWidget(view::mark(glyph::verifiedUser, view::successColor(this), box), 0, Qt::AlignHCenter);
    column->addWidget(view::title(u"Mã QR đã được quét thành công!"_s, box));
    column->addWidget(view::detail(
        u"Thiết bị đối ứng đã quét mã QR của bạn. Hãy kiểm tra màn hình thiết bị kia rồi nhấn xác nhận để hoàn tất."_s, box));
    column->addSpacing(8);
    column->addWidget(view::busyButton(u"Xác nhận mã khớp"_s, confirming_, [this] { confirmScan(); }, box));
    column->addStretch(1);
    return box;
}

QWidget* DeviceVerificationQrScreen::buildTabs()
{
    viewName_ = u"tabs"_s;
    appBar_->setCanGoBack(true);
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    auto* segments = new QWidget(box);
    segments->setObjectName(u"qrSegments"_s);
    segments->setMaximumWidth(420);
    segments->setStyleSheet(u"#qrSegments { border: 1px solid %1; border-radius: 10px; }"
                            "QPushButton { border: none; border-radius: 9px; padding: 9px 12px; font-weight: 600; color: %2; }"
                            "QPushButton:checked { background: %3; color: white; }"_s
                                .arg(AppColors::border(theme).name(), AppColors::textPrimary(theme).name(), primary.name()));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    const auto segment = [&](const QString& label, QrTab tab) {
        auto* button = new QPushButton(label, segments);
        button->setCheckable(true);
        button->setChecked(tab_ == tab);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        segmentRow->addWidget(button, 1);
    };
    segment(u"Mã QR của tôi"_s, QrTab::myQr);
    segment(u"Quét camera"_s, QrTab::scanCamera);
    column->addWidget(segments, 0, Qt::AlignHCenter);
    column->addWidget(tab_ == QrTab::myQr ? buildMyQrTab() : buildScannerTab(), 1);
    return box;
}

QWidget* DeviceVerificationQrScreen::buildMyQrTab()
{
    auto* inner = new QWidget;
    auto* column = view::centredColumn(inner);
    column->addWidget(view::detail(u"Quét mã này bằng thiết bị Element hoặc thiết bị đối ứng để xác thực bảo mật."_s, inner));
    const auto& verification = coordinator_->verification();
    const QByteArray qr = verification ? verification->qrCode() : QByteArray();
    if (qr.isEmpty()) {
        auto* preparing = view::detail(u"Đang chuẩn bị mã QR xác minh Matrix..."_s, inner);
        preparing->setObjectName(u"qrPreparing"_s);
        column->addWidget(preparing);
    } else {
        column->addWidget(view::qrCard(qr, inner), 0, Qt::AlignHCenter);
    }
    auto* caption = view::detail(u"Mã định danh thiết bị:"_s, inner);
    column->addWidget(caption);
    const QString peer = verification ? verification->deviceId() : QString();
    auto* id = view::title(peer.isEmpty() || peer == u"*"_s ? u"Tất cả thiết bị"_s : peer, inner);
    id->setObjectName(u"peerDeviceId"_s);
    id->setFont(WidgetTheme::font(600, 15));
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(id);
    column->addWidget(view::button(u"Dùng xác minh Emoji SAS thay thế"_s, [this] { switchToEmoji(); }, inner,
        VanuButtonVariant::primary, verification_glyph::emoji));
    column->addStretch(1);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(inner);
    return area;
}

QWidget* DeviceVerificationQrScreen::buildScannerTab()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto coordinator = coordinator_;
    QPointer<QObject> self(this);
    column->addWidget(new MatrixVerificationQrScanner([coordinator, self](const MatrixQrPayload& payload) {
        // What follows shows through the verification's updates.
        runVerificationStep([coordinator, payload] { return coordinator->reciprocate(payload); }, coordinator ? self : nullptr,
            [](std::exception_ptr failure) {
                if (failure)
                    AppLogService::warn(u"Mã QR quét được không dùng được cho xác minh: "_s + server_detail::errorText(failure), {.tag = u"VERIFY"_s});
            });
    }, box), 1);
    auto* useEmoji = view::button(u"Dùng biểu tượng cảm xúc Emoji"_s, [this] { switchToEmoji(); }, box,
        VanuButtonVariant::outline, verification_glyph::emoji);
    column->addWidget(view::scannerPanel(u"Hướng camera về phía mã QR trên thiết bị đối ứng"_s, {useEmoji}, box));
    return box;
}

} // namespace zv
