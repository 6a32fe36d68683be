#include "features/sign_on/screens/in_app_sso_screen.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"
#include "core/services/secret_redactor.h"
#include "core/theme/app_colors.h"
#include "features/sign_on/logic/sso_token_interception.h"
#include "features/sign_on/screens/desktop_sso_screen.h"
#include "features/sign_on/widgets/sign_on_style.h"
#include "platform/async/timeout.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "platform/state/provider_container.h"
#include "platform/web/web_view_service.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTag = u"SSO"_s;
const QString kSignInFailedText = u"Đăng nhập SSO không thành công."_s;
const QString kRefusedLinkText = u"Liên kết đăng nhập này không thuộc lần đăng nhập đang chờ hoặc đã được dùng. "
                                 u"Không có tài khoản nào được đăng nhập."_s;

void debugLine(const QString& line)
{
    AppLogService::debug(line, kTag);
}

// A translucent layer that paints itself (a plain widget with a translucent palette would not).
class DimLayer final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138)); // black at 54 %
    }
};

// A rounded card in one colour.
class Card final : public QWidget
{
public:
    Card(int radius, QWidget* parent) : QWidget(parent), radius_(radius) {}
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    int radius_;
    QColor color_;
};

void setInAppTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

InAppSsoScreen::InAppSsoScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                               QString baseUrl, QString identityProvider, QString organisationDomain,
                               std::shared_ptr<platform::web::WebViewService> webViews, PendingSignOns* signOns,
                               QWidget* parent)
    : SignOnPage(parent)
    , providers_(providers)
    , router_(router)
    , baseUrl_(std::move(baseUrl))
    , identityProvider_(identityProvider.trimmed())
    , organisationDomain_(std::move(organisationDomain))
    , signOns_(signOns ? *signOns : ownSignOns_)
{
    setObjectName(u"InAppSsoScreen"_s);
    setAutoFillBackground(true);

    auto* external = new GlyphButton(glyph::openInNew, u"Mở bằng trình duyệt ngoài"_s);
    external->setTone(GlyphButton::Tone::primaryText);
    external->setObjectName(u"inAppSsoExternal"_s);
    connect(external, &QAbstractButton::clicked, this, [this] { openInExternalBrowser(); });
    auto* reload = new GlyphButton(glyph::refresh, u"Tải lại trang"_s);
    reload->setTone(GlyphButton::Tone::primaryText);
    reload->setObjectName(u"inAppSsoReload"_s);
    connect(reload, &QAbstractButton::clicked, this, [this] { reloadPage(); });
    appBar_ = new VanuAppBar(title(), {external, reload});
    appBar_->setCanGoBack(true);
    connect(appBar_, &VanuAppBar::backRequested, this, &InAppSsoScreen::goBack);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(u"inAppSsoProgress"_s);
    progressBar_->setFixedHeight(2);
    progressBar_->setTextVisible(false);

    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar_);
    layout->addWidget(progressBar_);
    layout->addWidget(body_, 1);

    // While signing in: the page dimmed, a card with a spinner in the middle.
    signingInLayer_ = new DimLayer(body_);
    signingInLayer_->setObjectName(u"inAppSsoSigningIn"_s);
    auto* card = new Card(16, signingInLayer_);
    signingInCard_ = card;
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(12);
    cardLayout->addWidget(new BusySpinner(32), 0, Qt::AlignHCenter);
    signingInTitle_ = new QLabel(u"Đang xác thực tài khoản..."_s, card);
    signingInTitle_->setAlignment(Qt::AlignCenter);
    signingInDetail_ = new QLabel(u"Vui lòng chờ trong giây lát"_s, card);
    signingInDetail_->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(signingInTitle_);
    cardLayout->addWidget(signingInDetail_);
    signingInLayer_->hide();

    // A failure floats over the bottom of the page.
    auto* errorCard = new Card(12, body_);
    errorCard->setColor(QColor::fromRgba(sign_on::kFailureRed));
    errorCard_ = errorCard;
    errorCard_->setObjectName(u"inAppSsoError"_s);
    auto* errorRow = new QHBoxLayout(errorCard_);
    errorRow->setContentsMargins(16, 12, 16, 12);
    errorRow->setSpacing(12);
    errorRow->addWidget(new ErrorIcon(22, Qt::white), 0, Qt::AlignTop);
    errorLabel_ = new QLabel(errorCard_);
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setInAppTextColor(errorLabel_, Qt::white);
    errorRow->addWidget(errorLabel_, 1);
    errorCard_->hide();

    applyTheme();
    initWebView(std::move(webViews));
    updateProgress();
}

InAppSsoScreen::~InAppSsoScreen()
{
    // The web view goes first: it reports nothing more to a screen being taken apart.
    webView_.reset();
    // Nobody waits for this sign-on any more: a late callback with its state signs nobody in.
    signOns_.cancel(state_);
}

QString InAppSsoScreen::title() const
{
    return DesktopSsoScreen::titleFor(baseUrl_, organisationDomain_);
}

void InAppSsoScreen::initWebView(std::shared_ptr<platform::web::WebViewService> webViews)
{
    if (baseUrl_.trimmed().isEmpty()) {
        // A sign-on needs the homeserver it signs in to; a token from elsewhere is never taken.
        pageLoading_ = false;
        setError(u"Chưa có địa chỉ máy chủ để đăng nhập SSO."_s);
        return;
    }
    if (!webViews)
        webViews = platform::registry().service<platform::web::WebViewService>(platform::names::webView);
    beginSignOn();
    debugLine(u"🚀 InAppSsoScreen initializing with URL: "_s + ssoUrl_.toString());
    if (!webViews) {
        pageLoading_ = false;
        const auto entry = platform::registry().entry(platform::names::webView);
        AppLogService::warn(u"The embedded web view is missing: "_s
                                + (entry ? entry->unavailableReason() : u"not registered"_s),
                            {.details = std::nullopt, .tag = kTag});
        setError(u"Trình duyệt nhúng không dùng được trên máy này. Hãy bấm Mở bằng trình duyệt ngoài."_s);
        return;
    }

    platform::web::WebViewSettings settings;
    settings.javaScriptEnabled = true;
    settings.background = Qt::white;
    settings.userAgent = QString::fromLatin1(kUserAgent);
    platform::web::WebViewHandlers handlers;
    handlers.navigationRequest = [this](const QUrl& url) {
        debugLine(u"🧭 Nav request: "_s + url.toString());
        if (isClosed())
            return false;
        return !checkInterceptToken(url);
    };
    handlers.pageStarted = [this](const QUrl& url) {
        debugLine(u"🌐 Page started: "_s + url.toString());
        currentUrl_ = url.toString();
        pageLoading_ = true;
        updateProgress();
        checkInterceptToken(url);
    };
    handlers.pageFinished = [this](const QUrl& url) {
        debugLine(u"✅ Page finished: "_s + url.toString());
        currentUrl_ = url.toString();
        pageLoading_ = false;
        updateProgress();
        checkInterceptToken(url);
    };
    handlers.progress = [this](int percent) {
        progress_ = percent / 100.0;
        updateProgress();
    };
    handlers.urlChanged = [this](const QUrl& url) {
        if (url.isEmpty())
            return;
        debugLine(u"🔗 URL change: "_s + url.toString());
        currentUrl_ = url.toString();
        checkInterceptToken(url);
    };
    handlers.resourceError = [](const QString& description) { debugLine(u"❌ WebResourceError: "_s + description); };
    webView_ = webViews->create(body_, settings, std::move(handlers));
    if (!webView_) {
        // The engine is loaded with the first view; it did not load.
        pageLoading_ = false;
        AppLogService::warn(u"The embedded web view did not start: "_s + webViews->unavailableReason(),
                            {.details = std::nullopt, .tag = kTag});
        setError(u"Trình duyệt nhúng không dùng được trên máy này. Hãy bấm Mở bằng trình duyệt ngoài."_s);
        return;
    }
    body_->layout()->addWidget(webView_->widget());
    webView_->load(ssoUrl_);
    layoutOverlays();
}

void InAppSsoScreen::beginSignOn()
{
    signOns_.cancel(state_);
    state_ = signOns_.begin(baseUrl_);
    const QString redirect = sign_on::inAppRedirectUrl(state_).toString(QUrl::FullyEncoded);
    const std::optional<QString> provider =
        identityProvider_.isEmpty() ? std::nullopt : std::optional<QString>(identityProvider_);
    ssoUrl_ = QUrl(MatrixService::getSsoRedirectUrl(redirect, baseUrl_, provider));
}

bool InAppSsoScreen::checkInterceptToken(const QUrl& url)
{
    if (isClosed() || loggingIn_)
        return true;
    const sign_on::TokenInterception interception = sign_on::interceptToken(url, signOns_);
    switch (interception.kind) {
    case sign_on::TokenInterception::Kind::pass:
        return false;
    case sign_on::TokenInterception::Kind::refuse:
        AppLogService::warn(u"A sign-in link that belongs to no waiting sign-on was refused: "_s + url.toString(),
                            {.details = std::nullopt, .tag = kTag});
        setError(kRefusedLinkText);
        return true;
    case sign_on::TokenInterception::Kind::signIn:
        break;
    }
    debugLine(u"🎯 Đã nhận Matrix loginToken "_s + redactSecret(interception.token) + u" từ URL: "_s
              + url.toString());
    debugLine(u"🔑 Đã chặn được Matrix login token "_s + redactSecret(interception.token)
              + u". Đang đăng nhập vào "_s + interception.homeserver + u"..."_s);
    handleLoginWithToken(interception.token, interception.homeserver);
    return true;
}

QCoro::Task<void> InAppSsoScreen::handleLoginWithToken(QString token, QString homeserver)
{
    if (isClosed() || loggingIn_)
        co_return;
    const QPointer<InAppSsoScreen> self(this);
    loggingIn_ = true;
    setError(std::nullopt);
    QPointer<MatrixAuthNotifier> auth(&providers_.read(matrixAuthProvider));
    std::optional<bool> signedIn;
    std::optional<QString> failure;
    try {
        auto signingIn = auth->loginWithToken(homeserver, token.trimmed());
        auto limited = platform::async::withTimeout(std::move(signingIn),
                                                    std::chrono::milliseconds(kSignInLimit));
        signedIn = co_await limited;
    } catch (const platform::async::TimeoutError&) {
        failure = u"Quá thời gian kết nối (60s). Vui lòng kiểm tra lại mạng hoặc thử lại."_s;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || self->isClosed())
        co_return;
    if (signedIn.value_or(false)) {
        debugLine(u"🎉 SSO login successful! Navigating to home..."_s);
        self->loggingIn_ = false;
        if (self->isShownAsPage())
            self->closeWith(true);
        else if (self->router_)
            self->router_->go(u"/"_s);
        co_return;
    }
    self->loggingIn_ = false;
    if (failure) {
        debugLine(u"❌ Error during SSO login with token: "_s + *failure);
        self->setError(u"Lỗi xác thực: "_s + *failure);
    } else {
        const std::optional<QString> stateError = auth ? auth->value().error : std::nullopt;
        self->setError(stateError.value_or(kSignInFailedText));
    }
    // The state of the spent attempt is gone: the sign-on starts again so that the user can retry in place.
    self->beginSignOn();
    if (self->webView_)
        self->webView_->load(self->ssoUrl_);
}

void InAppSsoScreen::openInExternalBrowser()
{
    auto launcher = platform::registry().service<platform::UrlLauncherService>(platform::names::urlLauncher);
    if (!launcher || !launcher->launch(ssoUrl_))
        debugLine(u"Error launching external browser: "_s + ssoUrl_.toString());
}

void InAppSsoScreen::reloadPage()
{
    if (webView_)
        webView_->reload();
}

void InAppSsoScreen::setError(std::optional<QString> text)
{
    errorText_ = std::move(text);
    errorLabel_->setText(errorText_.value_or(QString()));
    errorCard_->setVisible(errorText_.has_value());
    signingInLayer_->setVisible(loggingIn_);
    layoutOverlays();
}

void InAppSsoScreen::updateProgress()
{
    progressBar_->setVisible(pageLoading_);
    if (progress_ > 0.0) {
        progressBar_->setRange(0, 100);
        progressBar_->setValue(int(progress_ * 100));
    } else {
        progressBar_->setRange(0, 0);
    }
}

void InAppSsoScreen::resizeEvent(QResizeEvent* event)
{
    SignOnPage::resizeEvent(event);
    layoutOverlays();
}

void InAppSsoScreen::layoutOverlays()
{
    const QRect area = body_->rect();
    signingInLayer_->setGeometry(area);
    const QSize card = signingInCard_->sizeHint().expandedTo(QSize(260, 0));
    signingInCard_->setGeometry(QRect(QPoint((area.width() - card.width()) / 2, (area.height() - card.height()) / 2),
                                      card));
    const int width = std::max(0, area.width() - 40);
    const int height = errorCard_->layout()->hasHeightForWidth() ? errorCard_->layout()->totalHeightForWidth(width)
                                                                  : errorCard_->sizeHint().height();
    errorCard_->setGeometry(20, area.height() - 20 - height, width, height);
    signingInLayer_->raise();
    errorCard_->raise();
}

void InAppSsoScreen::changeEvent(QEvent* event)
{
    SignOnPage::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyTheme();
}

void InAppSsoScreen::applyTheme()
{
    if (!errorLabel_)
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    static_cast<Card*>(signingInCard_)->setColor(AppColors::surface(theme));
    signingInTitle_->setFont(WidgetTheme::font(QFont::Bold, 15));
    setInAppTextColor(signingInTitle_, AppColors::textPrimary(theme));
    signingInDetail_->setFont(WidgetTheme::font(QFont::Normal, 12));
    setInAppTextColor(signingInDetail_, AppColors::textSecondary(theme));
    errorLabel_->setFont(WidgetTheme::font(QFont::Normal, 13));
    const QColor primary = AppColors::primaryOf(theme);
    progressBar_->setStyleSheet(u"QProgressBar { border: none; background: transparent; }"
                                u"QProgressBar::chunk { background: %1; }"_s.arg(primary.name()));
}

} // namespace zv
