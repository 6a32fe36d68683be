#include "features/sign_on/screens/desktop_sso_screen.h"

#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/sign_on/widgets/sign_on_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTimedOutText = u"Hết thời gian chờ đăng nhập. Bấm Thử lại để mở trình duyệt lần nữa."_s;
const QString kBrowserFailedText =
    u"Không mở được trình duyệt. Hãy thử lại hoặc đăng nhập bằng tài khoản và mật khẩu."_s;
const QString kListenFailedText = u"Không khởi động được bộ nhận kết quả đăng nhập trên máy này. Hãy thử lại "
                                  u"hoặc đăng nhập bằng tài khoản và mật khẩu."_s;

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

DesktopSsoScreen::DesktopSsoScreen(QString baseUrl, QString organisationDomain, LoopbackFactory loopbackFactory,
                                   SignInHandler signIn, QWidget* parent)
    : SignOnPage(parent)
    , baseUrl_(std::move(baseUrl))
    , organisationDomain_(std::move(organisationDomain))
    , loopbackFactory_(std::move(loopbackFactory))
    , signInHandler_(std::move(signIn))
{
    setObjectName(u"DesktopSsoScreen"_s);
    setAutoFillBackground(true);
    appBar_ = new VanuAppBar(title());
    appBar_->setCanGoBack(true);
    connect(appBar_, &VanuAppBar::backRequested, this, &DesktopSsoScreen::goBack);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar_);
    auto* body = new QHBoxLayout();
    body->setContentsMargins(24, 24, 24, 24);
    body->addStretch(1);
    body->addWidget(buildStatus(), 20, Qt::AlignVCenter);
    body->addStretch(1);
    layout->addLayout(body, 1);

    applyTheme();
    showPhase();
    run();
}

DesktopSsoScreen::~DesktopSsoScreen()
{
    if (!settled_ && loopback_)
        loopback_->cancel();
}

QString DesktopSsoScreen::titleFor(const QString& baseUrl, const QString& organisationDomain)
{
    if (!organisationDomain.isEmpty() && baseUrl.contains(organisationDomain))
        return u"Đăng nhập QVR SSO"_s;
    return u"Đăng nhập Matrix SSO"_s;
}

QString DesktopSsoScreen::title() const
{
    return titleFor(baseUrl_, organisationDomain_);
}

void DesktopSsoScreen::goBack()
{
    cancelAttempt();
    closeWith(false);
}

QCoro::Task<void> DesktopSsoScreen::run()
{
    const QPointer<DesktopSsoScreen> self(this);
    const int attempt = ++attempt_;
    loopback_ = loopbackFactory_ ? loopbackFactory_() : nullptr;
    if (!loopback_) {
        fail(kListenFailedText);
        co_return;
    }
    DesktopSsoResult result;
    try {
        auto starting = loopback_->start();
        result = co_await starting;
    } catch (const std::exception& error) {
        // Nothing listens, so nothing can come back: say so and offer Retry instead of waiting forever.
        AppLogService::warn(u"Desktop SSO loopback could not start: "_s + QString::fromUtf8(error.what()),
                            {.details = std::nullopt, .tag = u"SSO"_s});
        if (self && attempt == self->attempt_ && !self->isClosed())
            self->fail(kListenFailedText);
        co_return;
    }
    if (!self || attempt != self->attempt_ || self->isClosed())
        co_return;
    switch (result.outcome) {
    case DesktopSsoOutcome::success:
        self->signIn(result.loginToken.value_or(QString()));
        break;
    case DesktopSsoOutcome::cancelled:
        break;
    case DesktopSsoOutcome::timedOut:
        self->fail(kTimedOutText);
        break;
    case DesktopSsoOutcome::browserFailed:
        self->fail(kBrowserFailedText);
        break;
    }
}

void DesktopSsoScreen::fail(const QString& text)
{
    settled_ = true;
    phase_ = Phase::failed;
    errorText_ = text;
    showPhase();
}

QCoro::Task<void> DesktopSsoScreen::signIn(QString token)
{
    const QPointer<DesktopSsoScreen> self(this);
    phase_ = Phase::signingIn;
    showPhase();
    std::optional<QString> failure;
    if (signInHandler_) {
        auto signingIn = signInHandler_(token);
        failure = co_await signingIn;
    } else {
        failure = u"Đăng nhập SSO không thành công."_s;
    }
    if (!self || self->isClosed())
        co_return;
    if (!failure) {
        self->settled_ = true;
        self->closeWith(true);
        co_return;
    }
    self->fail(*failure);
}

void DesktopSsoScreen::retry()
{
    settled_ = false;
    phase_ = Phase::waiting;
    errorText_.reset();
    showPhase();
    run();
}

void DesktopSsoScreen::cancelAttempt()
{
    const bool wasSettled = settled_;
    settled_ = true;
    if (!wasSettled && loopback_)
        loopback_->cancel();
}

QWidget* DesktopSsoScreen::buildStatus()
{
    auto* block = new QWidget(this);
    block->setObjectName(u"desktopSsoStatus"_s);
    block->setMaximumWidth(440);
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    indicator_ = new QStackedWidget(block);
    indicator_->addWidget(new BusySpinner(36));
    indicator_->addWidget(new ErrorIcon(40, QColor::fromRgba(sign_on::kFailureRed)));
    indicator_->setFixedSize(40, 40);
    column->addWidget(indicator_, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    statusTitle_ = new QLabel(block);
    statusTitle_->setObjectName(u"desktopSsoTitle"_s);
    statusTitle_->setAlignment(Qt::AlignCenter);
    statusTitle_->setWordWrap(true);
    column->addWidget(statusTitle_);
    column->addSpacing(8);

    statusDetail_ = new QLabel(block);
    statusDetail_->setObjectName(u"desktopSsoDetail"_s);
    statusDetail_->setAlignment(Qt::AlignCenter);
    statusDetail_->setWordWrap(true);
    statusDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(statusDetail_);

    actions_ = new QWidget(block);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 24, 0, 0);
    row->setSpacing(12);
    reopen_ = new VanuButton(u"Mở lại trình duyệt"_s, [this] {
        if (!loopback_)
            return;
        // Its answer is not shown: the page in the browser tells the user what happened.
        loopback_->reopenBrowser();
    });
    reopen_->setObjectName(u"desktopSsoReopen"_s);
    retry_ = new VanuButton(u"Thử lại"_s, [this] { retry(); });
    retry_->setObjectName(u"desktopSsoRetry"_s);
    cancel_ = new VanuButton(u"Hủy"_s, [this] { goBack(); }, VanuButtonVariant::text);
    cancel_->setObjectName(u"desktopSsoCancel"_s);
    // The buttons keep their labels whole: the shared button's size hint leaves its rounded ends 8 px short.
    for (VanuButton* button : {reopen_, retry_, cancel_}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFixedWidth(button->sizeHint().width() + 16);
    }
    row->addStretch(1);
    row->addWidget(reopen_);
    row->addWidget(retry_);
    row->addWidget(cancel_);
    row->addStretch(1);
    column->addWidget(actions_);
    return block;
}

void DesktopSsoScreen::showPhase()
{
    switch (phase_) {
    case Phase::waiting:
        statusTitle_->setText(u"Đang chờ đăng nhập trên trình duyệt…"_s);
        statusDetail_->setText(u"Trình duyệt đã được mở để bạn đăng nhập. Sau khi đăng nhập xong, hãy quay lại "
                               u"đây; ứng dụng sẽ tự tiếp tục."_s);
        break;
    case Phase::signingIn:
        statusTitle_->setText(u"Đang xác thực tài khoản…"_s);
        statusDetail_->setText(u"Vui lòng chờ trong giây lát."_s);
        break;
    case Phase::failed:
        statusTitle_->setText(u"Chưa đăng nhập được"_s);
        statusDetail_->setText(errorText_.value_or(QString()));
        break;
    }
    indicator_->setCurrentIndex(phase_ == Phase::failed ? 1 : 0);
    actions_->setVisible(phase_ != Phase::signingIn);
    reopen_->setVisible(phase_ == Phase::waiting);
    retry_->setVisible(phase_ == Phase::failed);
}

void DesktopSsoScreen::changeEvent(QEvent* event)
{
    SignOnPage::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyTheme();
}

void DesktopSsoScreen::applyTheme()
{
    if (!statusTitle_)
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    statusTitle_->setFont(WidgetTheme::font(QFont::DemiBold, 16));
    setTextColor(statusTitle_, AppColors::textPrimary(theme));
    statusDetail_->setFont(WidgetTheme::font(QFont::Normal, 14));
    setTextColor(statusDetail_, AppColors::textSecondary(theme));
}

} // namespace zv
