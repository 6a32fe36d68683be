#include "features/password_reset/screens/verify_account_screen.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "features/password_reset/providers/verify_account_controller.h"
#include "shared/widgets/account_form.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/vanu_button.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

VerifyAccountScreen::VerifyAccountScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, std::unique_ptr<VerifyAccountController> controller, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , controller_(std::move(controller))
{
    if (!controller_)
        controller_ = std::make_unique<VerifyAccountController>(providers_.read(passwordResetStateProvider),
            providers_.read(matrixServiceProvider));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new CenteredColumn(480, 24, this);
    outer->addWidget(page);
    QVBoxLayout* column = page->column();
    column->addStretch(1);
    column->addWidget(new IconTile(glyph::markEmailRead, 80, 40, 24, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* title = new ThemedLabel(u"Kiểm tra email"_s, 700, 24, ThemedLabel::Role::text, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto* description = new ThemedLabel(u"Mở liên kết xác minh trong email, sau đó đặt mật khẩu mới. Chúng tôi chỉ "
                                        u"hoàn tất khi máy chủ xác nhận."_s,
        400, 14, ThemedLabel::Role::muted, this);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addSpacing(24);
    password_ = new FormField(u"Mật khẩu mới"_s, QString(), glyph::lock, this);
    password_->setMasked(true);
    // Spaces belong to the password: nothing is trimmed or replaced.
    password_->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(password_, &FormField::submitted, this, &VerifyAccountScreen::submitNewPassword);
    column->addWidget(password_);
    column->addSpacing(16);
    progress_ = new BusySpinner(28, this);
    progress_->hide();
    column->addWidget(progress_, 0, Qt::AlignHCenter);
    message_ = new ThemedLabel(QString(), 500, 14, ThemedLabel::Role::text, this);
    message_->setObjectName(u"verification-message"_s);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    column->addWidget(message_);
    column->addSpacing(16);
    reset_ = new QPushButton(u"Đặt lại mật khẩu"_s, this);
    reset_->setFixedHeight(52);
    reset_->setCursor(Qt::PointingHandCursor);
    connect(reset_, &QPushButton::clicked, this, &VerifyAccountScreen::submitNewPassword);
    column->addWidget(reset_);
    column->addSpacing(12);
    cancel_ = new VanuButton(u"Huỷ"_s, [this] { cancel(); }, VanuButtonVariant::outline, QIcon(),
        IconPosition::leading, this);
    column->addWidget(cancel_);
    column->addStretch(1);

    connect(controller_.get(), &platform::state::StateHolderBase::changed, this, &VerifyAccountScreen::refresh);
    refresh();
}

VerifyAccountScreen::~VerifyAccountScreen() = default;

QLabel* VerifyAccountScreen::messageLabel() const
{
    return message_;
}

void VerifyAccountScreen::refresh()
{
    const VerifyAccountViewState& state = controller_->value();
    reset_->setEnabled(!state.submitting);
    progress_->setVisible(state.submitting || state.waiting);
    message_->setVisible(state.message.has_value());
    if (state.message) {
        message_->setText(toText(*state.message));
        const bool good = *state.message == VerifyAccountMessage::done;
        message_->setRole(good ? ThemedLabel::Role::primary : ThemedLabel::Role::error);
        if (good)
            password_->setText(QString());
    }
}

void VerifyAccountScreen::submitNewPassword()
{
    if (controller_->submit(password_->text()) == VerifyAccountController::SubmitOutcome::noReset)
        cancel();
}

void VerifyAccountScreen::cancel()
{
    controller_->cancel();
    if (router_ && router_->canPop())
        router_->pop();
}

} // namespace zv
