#include "features/sign_on/screens/sso_callback_screen.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/services/app_log_service.h"
#include "core/sign_in/sign_in_completion.h"
#include "core/theme/app_colors.h"
#include "features/sign_on/widgets/sign_on_style.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanor_logo.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The failure box: the failure red at 10 % behind, at 30 % around.
class ErrorBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = QColor::fromRgba(sign_on::kFailureRed);
        fill.setAlphaF(0.10);
        QColor border = QColor::fromRgba(sign_on::kFailureRed);
        border.setAlphaF(0.30);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

void setCallbackTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* wrappedLabel(QWidget* parent, Qt::Alignment alignment = Qt::AlignCenter)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

} // namespace

SsoCallbackScreen::SsoCallbackScreen(platform::state::ProviderContainer& providers,
                                     platform::router::Router* router, std::optional<QString> loginToken,
                                     QString homeserverUrl, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , activeHomeserver_(std::move(homeserverUrl))
{
    setObjectName(u"SsoCallbackScreen"_s);
    setAutoFillBackground(true);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* column = new QWidget(content);
    column->setMaximumWidth(440);
    auto* centre = new QHBoxLayout();
    centre->addStretch(1);
    centre->addWidget(column, 10);
    centre->addStretch(1);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 24, 24, 24);
    page->addStretch(1);
    page->addLayout(centre);
    page->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new VanorLogo(72, column), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    title_ = wrappedLabel(column);
    title_->setText(u"QVR SSO Authentication"_s);
    layout->addWidget(title_);
    layout->addSpacing(8);
    subtitle_ = wrappedLabel(column);
    subtitle_->setObjectName(u"ssoCallbackSubtitle"_s);
    subtitle_->setText(u"Xác thực tài khoản qua máy chủ Matrix ("_s + activeHomeserver_ + u")"_s);
    layout->addWidget(subtitle_);
    layout->addSpacing(32);

    processingBlock_ = new QWidget(column);
    auto* processingLayout = new QVBoxLayout(processingBlock_);
    processingLayout->setContentsMargins(0, 0, 0, 0);
    processingLayout->setSpacing(16);
    processingLayout->addWidget(new BusySpinner(36), 0, Qt::AlignHCenter);
    processingLabel_ = wrappedLabel(processingBlock_);
    processingLabel_->setText(u"Đang xử lý đăng nhập tài khoản QVR..."_s);
    processingLayout->addWidget(processingLabel_);
    layout->addWidget(processingBlock_);

    form_ = new QWidget(column);
    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    errorBox_ = new ErrorBox(form_);
    errorBox_->setObjectName(u"ssoCallbackError"_s);
    auto* errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setContentsMargins(16, 16, 16, 16);
    errorLayout->setSpacing(12);
    errorLayout->addWidget(new ErrorIcon(36, QColor::fromRgba(sign_on::kFailureRed)), 0, Qt::AlignHCenter);
    errorLabel_ = wrappedLabel(errorBox_);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(errorLabel_);
    formLayout->addWidget(errorBox_);
    formLayout->addSpacing(20);

    prompt_ = wrappedLabel(form_);
    prompt_->setText(u"Vui lòng nhập Login Token được cấp từ hệ thống SSO:"_s);
    formLayout->addWidget(prompt_);
    formLayout->addSpacing(12);

    tokenCaption_ = wrappedLabel(form_, Qt::AlignLeft);
    tokenCaption_->setObjectName(u"ssoCallbackTokenCaption"_s);
    formLayout->addWidget(tokenCaption_);
    formLayout->addSpacing(6);
    tokenInput_ = new QLineEdit(form_);
    tokenInput_->setObjectName(u"ssoCallbackToken"_s);
    tokenInput_->setMinimumHeight(44);
    tokenInput_->setClearButtonEnabled(true);
    connect(tokenInput_, &QLineEdit::returnPressed, this, &SsoCallbackScreen::submitInput);
    formLayout->addWidget(tokenInput_);
    formLayout->addSpacing(20);

    signIn_ = new VanuButton(u"Đăng nhập"_s, [this] { submitInput(); });
    signIn_->setObjectName(u"ssoCallbackSignIn"_s);
    signIn_->setFixedHeight(48);
    formLayout->addWidget(signIn_);
    formLayout->addSpacing(8);
    back_ = new VanuButton(u"Quay lại trang Đăng nhập"_s,
                           [target = QPointer<platform::router::Router>(router)] {
                               if (target)
                                   target->go(u"/login"_s);
                           },
                           VanuButtonVariant::text);
    back_->setObjectName(u"ssoCallbackBack"_s);
    formLayout->addWidget(back_, 0, Qt::AlignHCenter);
    layout->addWidget(form_);

    applyTheme();
    showState();

    const QString token = loginToken.value_or(QString());
    if (!token.isEmpty()) {
        // Signs in once the page has been shown.
        processing_ = true;
        showState();
        QTimer::singleShot(0, this, [this, token] { processLogin(token); });
    }
}

void SsoCallbackScreen::submitInput()
{
    if (processing_)
        return;
    const QString token = tokenInput_->text().trimmed();
    if (!token.isEmpty())
        processLogin(token);
}

QCoro::Task<void> SsoCallbackScreen::processLogin(QString token)
{
    const QPointer<SsoCallbackScreen> self(this);
    processing_ = true;
    errorText_.reset();
    showState();
    QPointer<MatrixAuthNotifier> auth(&providers_.read(matrixAuthProvider));
    std::optional<bool> signedIn;
    std::optional<QString> failure;
    try {
        auto signingIn = auth->loginWithToken(activeHomeserver_, token.trimmed());
        signedIn = co_await signingIn;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (signedIn.value_or(false)) {
        AppLogService::info(u"Signed in through the sign-on callback"_s, u"SSO"_s);
        SignInCompletion::resetAccountState(self->providers_);
        SignInCompletion::leaveForMainShell(self->providers_, self->router_);
        co_return;
    }
    self->processing_ = false;
    if (failure) {
        self->errorText_ = u"Lỗi xác thực SSO ("_s + self->activeHomeserver_ + u"): "_s + *failure;
    } else {
        const std::optional<QString> stateError = auth ? auth->value().error : std::nullopt;
        self->errorText_ = stateError.value_or(u"Đăng nhập SSO không thành công. Token có thể đã hết hạn."_s);
    }
    self->showState();
}

void SsoCallbackScreen::showState()
{
    processingBlock_->setVisible(processing_);
    form_->setVisible(!processing_);
    const bool failed = errorText_.has_value();
    errorBox_->setVisible(failed);
    errorLabel_->setText(errorText_.value_or(QString()));
    prompt_->setVisible(!failed);
    tokenCaption_->setText(failed ? u"Hoặc dán Matrix Login Token"_s : u"Matrix Login Token"_s);
    tokenInput_->setPlaceholderText(failed ? QString::fromLatin1(kTokenPrefix) + u"..."_s
                                           : u"Nhập token từ SSO redirect..."_s);
    signIn_->setText(failed ? u"Tiếp tục với Token này"_s : u"Đăng nhập"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    back_->setIcon(failed ? glyphIcon(glyph::arrowBack, AppColors::primaryOf(theme), 18) : QIcon());
    // The label stays whole: the shared button's size hint leaves its rounded ends 8 px short.
    back_->setFixedWidth(back_->sizeHint().width() + 16);
}

void SsoCallbackScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyTheme();
}

void SsoCallbackScreen::applyTheme()
{
    if (!title_)
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    title_->setFont(WidgetTheme::font(QFont::Bold, 18));
    setCallbackTextColor(title_, AppColors::textPrimary(theme));
    subtitle_->setFont(WidgetTheme::font(QFont::Normal, 12));
    setCallbackTextColor(subtitle_, AppColors::textSecondary(theme));
    processingLabel_->setFont(WidgetTheme::font(QFont::Normal, 14));
    setCallbackTextColor(processingLabel_, AppColors::textSecondary(theme));
    prompt_->setFont(WidgetTheme::font(QFont::Normal, 14));
    setCallbackTextColor(prompt_, AppColors::textPrimary(theme));
    tokenCaption_->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    setCallbackTextColor(tokenCaption_, AppColors::textSecondary(theme));
    errorLabel_->setFont(WidgetTheme::font(QFont::Normal, 14));
    setCallbackTextColor(errorLabel_, QColor::fromRgba(sign_on::kFailureRed));
    tokenInput_->setFont(WidgetTheme::font(QFont::Normal, 14));
    const QIcon key = glyphIcon(glyph::vpnKey, AppColors::textSecondary(theme), 18);
    if (!keyAction_)
        keyAction_ = tokenInput_->addAction(key, QLineEdit::LeadingPosition);
    else
        keyAction_->setIcon(key);
    showState();
}

QWidget* createSsoCallbackScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 const QVariantMap& arguments)
{
    std::optional<QString> token;
    if (arguments.contains(u"loginToken"_s))
        token = arguments.value(u"loginToken"_s).toString();
    return new SsoCallbackScreen(providers, router, token, arguments.value(u"homeserverUrl"_s).toString());
}

} // namespace zv
