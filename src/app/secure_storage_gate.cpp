#include "app/secure_storage_gate.h"

#include "app/notice_labels.h"
#include "app/root_view.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "platform/securestore/secure_store_error.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTitle = u"Chưa mở được kho khóa bảo mật của hệ thống"_s;
const QString kBody =
    u"Ứng dụng giữ phiên đăng nhập và khóa mã hóa trong kho khóa của hệ thống (Secret Service: gnome-keyring "
    u"hoặc KWallet), nhưng kho khóa đó chưa dùng được: dịch vụ chưa chạy, chưa có kho khóa nào, hoặc kho khóa "
    u"chưa được mở khóa (yêu cầu mở khóa đã bị hủy).\n\nHãy đăng nhập vào phiên làm việc của máy tính, hoặc khởi "
    u"động gnome-keyring hay KWallet và mở khóa kho khóa mặc định, rồi bấm \"Thử lại\"."_s;
const QString kRetry = u"Thử lại"_s;
const QString kRetrying = u"Đang thử lại..."_s;
const QString kStillUnavailable = u"Kho khóa vẫn chưa dùng được. Hãy kiểm tra lại rồi thử lại."_s;

QLabel* namedLabel(QWidget* parent, const QString& name)
{
    QLabel* label = noticeLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

bool isSecureStorageFailure(std::exception_ptr failure)
{
    while (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const platform::SecureStoreError&) {
            return true;
        } catch (const std::nested_exception& nested) {
            failure = nested.nested_ptr();
            continue;
        } catch (...) {
        }
        // A failure that carries its cause beside it, as the service's own error does.
        try {
            std::rethrow_exception(failure);
        } catch (const MatrixServiceError& error) {
            failure = error.cause();
            continue;
        } catch (...) {
        }
        return false;
    }
    return false;
}

SecureStorageGate::SecureStorageGate(QWidget* page, MatrixService& service, QWidget* parent)
    : QWidget(parent), service_(&service), page_(page)
{
    setObjectName(u"SecureStorageGate"_s);
    notice_ = new QWidget(this);
    notice_->setObjectName(u"secureStorageNotice"_s);
    notice_->setAutoFillBackground(true);
    title_ = namedLabel(notice_, u"secureStorageNoticeTitle"_s);
    title_->setText(kTitle);
    body_ = namedLabel(notice_, u"secureStorageNoticeBody"_s);
    body_->setText(kBody);
    status_ = namedLabel(notice_, u"secureStorageNoticeStatus"_s);
    status_->hide();
    retry_ = new VanuButton(kRetry, [this] { retry(); });
    retry_->setObjectName(u"secureStorageNoticeRetry"_s);

    // A fixed width lets the wrapped texts take the height they need.
    auto* column = new QWidget(notice_);
    column->setFixedWidth(460);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    columnLayout->addWidget(title_);
    columnLayout->addWidget(body_);
    columnLayout->addWidget(status_);
    columnLayout->addSpacing(12);
    columnLayout->addWidget(retry_);
    auto* noticeLayout = new QVBoxLayout(notice_);
    noticeLayout->setContentsMargins(24, 24, 24, 24);
    noticeLayout->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(column);
    row->addStretch();
    noticeLayout->addLayout(row);
    noticeLayout->addStretch();

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(page_);
    stack_->addWidget(notice_);
    connect(&service, &MatrixService::stateChanged, this, [this] { follow(); });
    applyTheme();
    follow();
}

bool SecureStorageGate::isBlocking() const
{
    return service_ && service_->state() == MatrixServiceState::error
        && isSecureStorageFailure(service_->initializationFailure());
}

void SecureStorageGate::follow()
{
    if (retrying_)
        return;
    stack_->setCurrentWidget(isBlocking() ? notice_ : page_);
}

void SecureStorageGate::retry()
{
    if (retrying_ || !service_)
        return;
    retrying_ = true;
    retry_->setText(kRetrying);
    retry_->setOnPressed({});
    status_->hide();
    const QPointer<SecureStorageGate> self(this);
    const QPointer<MatrixService> service = service_;
    auto run = [](QPointer<SecureStorageGate> self, QPointer<MatrixService> service) -> QCoro::Task<void> {
        if (service) {
            try {
                auto starting = service->initialize();
                co_await std::move(starting);
            } catch (const std::exception& failure) {
                AppLogService::warn(u"Khởi động lại dịch vụ Matrix sau khi chờ kho khóa thất bại"_s,
                    {.details = QString::fromUtf8(failure.what()), .tag = u"SECURE-STORAGE"_s});
            } catch (...) {
                AppLogService::warn(u"Khởi động lại dịch vụ Matrix sau khi chờ kho khóa thất bại"_s,
                    {.details = std::nullopt, .tag = u"SECURE-STORAGE"_s});
            }
        }
        if (!self)
            co_return;
        self->retrying_ = false;
        self->retry_->setText(kRetry);
        self->retry_->setOnPressed([gate = self.data()] { gate->retry(); });
        if (self->isBlocking()) {
            self->status_->setText(kStillUnavailable);
            self->status_->show();
        }
        self->follow();
    };
    run(self, service);
}

void SecureStorageGate::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyTheme();
}

void SecureStorageGate::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    title_->setFont(WidgetTheme::font(QFont::Bold, 18));
    setNoticeTextColor(title_, AppColors::textPrimary(theme));
    body_->setFont(WidgetTheme::font(QFont::Normal, 14));
    setNoticeTextColor(body_, AppColors::textSecondary(theme));
    status_->setFont(WidgetTheme::font(QFont::Normal, 14));
    setNoticeTextColor(status_, AppColors::textPrimary(theme));
}

void addSecureStorageGate(RootWrappers& wrappers, MatrixService& service)
{
    QPointer<MatrixService> target(&service);
    wrappers.secureStorageGate = [target](QWidget* inside) -> QWidget* {
        return target ? new SecureStorageGate(inside, *target) : inside;
    };
}

} // namespace zv
