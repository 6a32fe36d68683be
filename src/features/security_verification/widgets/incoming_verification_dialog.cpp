#include "features/security_verification/widgets/incoming_verification_dialog.h"

#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/security_verification/logic/verification_step.h"
#include "features/security_verification/widgets/verification_glyphs.h"
#include "core/matrix/crypto/verification/key_verification.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kDialogTag = u"VERIFY"_s;

QLabel* plainLabel(const QString& text, QWidget* parent, QFont font, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(font);
    return label;
}

} // namespace

char16_t IncomingVerificationDialog::deviceIcon(const QString& device)
{
    const QString text = device.toLower();
    const auto any = [&](std::initializer_list<const char*> words) {
        for (const char* word : words)
            if (text.contains(QLatin1StringView(word)))
                return true;
        return false;
    };
    if (any({"web", "chrome", "firefox", "edge"}))
        return verification_glyph::laptop;
    if (any({"android", "ios", "iphone", "ipad", "mobile"}))
        return verification_glyph::smartphone;
    if (any({"desktop", "windows", "macos", "linux"}))
        return verification_glyph::desktop;
    return glyph::devices;
}

IncomingVerificationDialog::IncomingVerificationDialog(std::shared_ptr<VerificationCoordinator> coordinator,
    QString device, Hooks hooks, QWidget* parent)
    : QDialog(parent), coordinator_(std::move(coordinator)), device_(std::move(device)), hooks_(std::move(hooks))
{
    setObjectName(u"IncomingVerificationDialog"_s);
    setWindowTitle(u"Yêu cầu xác minh"_s);
    setModal(true);
    setMinimumWidth(380);
    setMaximumWidth(460);
    const AppThemeData theme = WidgetTheme::of(this);
    const VanuColors colors = VanuColors::defaultsFor(theme.brightness);
    const QColor primary = AppColors::primaryOf(theme);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new GlyphMark(glyph::shield, 24, primary, this));
    titleRow->addWidget(plainLabel(u"Yêu cầu xác minh"_s, this, WidgetTheme::font(700, 18), false));
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    messageLabel_ = plainLabel(QString(), this, WidgetTheme::font(500, 13));
    QPalette warning = messageLabel_->palette();
    warning.setColor(QPalette::WindowText, colors.error);
    messageLabel_->setPalette(warning);
    messageLabel_->hide();
    layout->addWidget(messageLabel_);

    auto* card = new QFrame(this);
    card->setObjectName(u"deviceCard"_s);
    card->setStyleSheet(u"#deviceCard { border: 1px solid %1; border-radius: 12px; background: %2; }"_s
                            .arg(AppColors::border(theme).name(), AppColors::surface(theme).name()));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 12, 14, 12);
    cardRow->setSpacing(12);
    QColor badge = primary;
    badge.setAlphaF(0.15);
    cardRow->addWidget(new GlyphMark(deviceIcon(device_), 22, primary, card, badge), 0, Qt::AlignVCenter);
    auto* cardText = new QVBoxLayout;
    cardText->setSpacing(2);
    auto* caption = plainLabel(u"Thiết bị mới"_s, card, WidgetTheme::font(400, 12));
    QPalette secondary = caption->palette();
    secondary.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    caption->setPalette(secondary);
    cardText->addWidget(caption);
    cardText->addWidget(plainLabel(device_, card, WidgetTheme::font(700, 15)));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    auto* id = plainLabel(u"ID: "_s + device_, card, mono);
    id->setPalette(secondary);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardText->addWidget(id);
    cardRow->addLayout(cardText, 1);
    layout->addWidget(card);

    layout->addWidget(plainLabel(u"Bạn có muốn dùng thiết bị này để xác minh thiết bị mới kia không? Việc này giúp đồng bộ tin nhắn mã hóa an toàn."_s,
        this, WidgetTheme::font(400, 14)));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    reject_ = new QPushButton(this);
    reject_->setFlat(true);
    reject_->setCursor(Qt::PointingHandCursor);
    reject_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; font-weight: 600; }"
                           "QPushButton:disabled { color: %2; }"_s
                               .arg(colors.error.name(), AppColors::textSecondary(theme).name()));
    accept_ = new QPushButton(this);
    accept_->setCursor(Qt::PointingHandCursor);
    accept_->setMinimumWidth(120);
    accept_->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                           " padding: 8px 18px; font-weight: 600; }"
                           "QPushButton:disabled { background: %2; }"_s
                               .arg(primary.name(), AppColors::border(theme).name()));
    auto* spinnerRow = new QHBoxLayout(accept_);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new BusySpinner(18, QColor(Qt::white), accept_);
    spinner->setObjectName(u"acceptSpinner"_s);
    spinner->hide();
    spinnerRow->addWidget(spinner, 0, Qt::AlignCenter);
    buttons->addWidget(reject_);
    buttons->addWidget(accept_);
    layout->addLayout(buttons);

    connect(reject_, &QPushButton::clicked, this, &IncomingVerificationDialog::reject_clicked);
    connect(accept_, &QPushButton::clicked, this, &IncomingVerificationDialog::accept_clicked);
    connect(&expiry_, &QTimer::timeout, this, &IncomingVerificationDialog::onExpiryTick);
    expiry_.start(kExpiryTickMs);
    refresh();
}

IncomingVerificationDialog::~IncomingVerificationDialog()
{
}

void IncomingVerificationDialog::reject()
{
    // Only the dialog's own buttons close it.
}

void IncomingVerificationDialog::refresh()
{
    reject_->setText(expired_ ? u"Đóng"_s : u"Từ chối"_s);
    reject_->setEnabled(!busy_);
    accept_->setText(busy_ ? QString() : u"Chấp nhận"_s);
    accept_->setEnabled(!busy_ && !expired_);
    if (auto* spinner = accept_->findChild<BusySpinner*>(u"acceptSpinner"_s))
        spinner->setVisible(busy_);
    messageLabel_->setText(message_);
    messageLabel_->setVisible(!message_.isEmpty());
}

void IncomingVerificationDialog::accept_clicked()
{
    if (busy_ || expired_)
        return;
    if (!hooks_.ownerIsCurrent()) {
        abortStaleClient();
        return;
    }
    busy_ = true;
    refresh();
    QPointer<IncomingVerificationDialog> self(this);
    const auto coordinator = coordinator_;
    runVerificationStep([coordinator] { return coordinator->acceptIncoming(); }, this, [self](std::exception_ptr failure) {
        if (!self)
            return;
        if (failure) {
            AppLogService::warn(u"Chấp nhận yêu cầu xác minh thất bại: "_s + server_detail::errorTypeName(failure),
                {.tag = kDialogTag});
            self->showSnackBar(u"Không thể chấp nhận yêu cầu xác minh. Vui lòng thử lại."_s);
            self->close(IncomingDialogResult::aborted);
            return;
        }
        if (!self->hooks_.ownerIsCurrent()) {
            self->abortStaleClient();
            return;
        }
        if (!self->hooks_.openComparison || !self->hooks_.openComparison()) {
            AppLogService::warn(u"Đã chấp nhận xác minh nhưng không còn navigator để mở màn so khớp"_s, {.tag = kDialogTag});
            self->close(IncomingDialogResult::aborted);
            return;
        }
        self->close(IncomingDialogResult::accepted);
    });
}

void IncomingVerificationDialog::reject_clicked()
{
    if (busy_)
        return;
    if (!hooks_.ownerIsCurrent()) {
        abortStaleClient();
        return;
    }
    if (expired_) {
        close(IncomingDialogResult::aborted);
        return;
    }
    busy_ = true;
    message_.clear();
    refresh();
    QPointer<IncomingVerificationDialog> self(this);
    const auto coordinator = coordinator_;
    runVerificationStep([coordinator] { return coordinator->cancel(); }, this, [self](std::exception_ptr failure) {
        if (!self)
            return;
        if (failure) {
            AppLogService::warn(u"Gửi cancel m.user thất bại: "_s + server_detail::errorTypeName(failure), {.tag = kDialogTag});
            if (!self->expired_)
                self->message_ = u"Không thể từ chối yêu cầu xác minh. Vui lòng thử lại."_s;
        } else {
            if (self->hooks_.release)
                self->hooks_.release();
            if (self->hooks_.ownerIsCurrent())
                self->close(IncomingDialogResult::rejected);
        }
        if (self) {
            self->busy_ = false;
            if (!self->closed_)
                self->refresh();
        }
    });
}

void IncomingVerificationDialog::onExpiryTick()
{
    if (closed_)
        return;
    if (!hooks_.ownerIsCurrent()) {
        expiry_.stop();
        abortStaleClient();
        return;
    }
    const auto& request = coordinator_->verification();
    const bool ended = !request || request->canceled() || request->isFinished();
    if (!ended) {
        if (hooks_.now() < request->createdAt() + matrix::e2ee::KeyVerification::kTimeoutMs)
            return;
        expiry_.stop();
        if (hooks_.release)
            hooks_.release();
        expired_ = true;
        busy_ = false;
        message_ = u"Yêu cầu đã hết hạn. Thiết bị chưa được xác minh."_s;
        refresh();
        return;
    }
    expiry_.stop();
    close(IncomingDialogResult::aborted);
}

void IncomingVerificationDialog::abortStaleClient()
{
    AppLogService::warn(u"Client Matrix đã đổi; không mở màn xác minh của client cũ"_s, {.tag = kDialogTag});
    close(IncomingDialogResult::aborted);
}

void IncomingVerificationDialog::close(IncomingDialogResult result)
{
    if (closed_)
        return;
    closed_ = true;
    expiry_.stop();
    result_ = result;
    done(int(result));
    emit closedWith(result);
}

void IncomingVerificationDialog::showSnackBar(const QString& text)
{
    if (QWidget* page = parentWidget())
        SnackBarOverlay::show(page, text, 4000);
}

} // namespace zv
