#include "features/matrix_login/screens/matrix_login_screen.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "core/sign_in/homeserver_address.h"
#include "core/sign_in/registration_flow_policy.h"
#include "core/sign_in/sign_in_completion.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/account_form.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kAnonymousScope = u"anonymous"_s;

// The large chat-bubble mark above the title, in the theme's primary colour.
class HeaderMark : public QWidget
{
public:
    explicit HeaderMark(QWidget* parent) : QWidget(parent) { setFixedHeight(80); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box((width() - 80) / 2.0, 0, 80, 80);
        drawIconGlyph(painter, box, glyph::chatBubble, AppColors::primaryOf(WidgetTheme::of(this)), 80);
    }
};

QCoro::Task<void> runDiscovery(QPointer<MatrixLoginScreen> screen, QPointer<HomeserverDiscoveryNotifier> discovery,
    QString address, std::function<void(std::optional<HomeserverInfo>)> done)
{
    std::optional<HomeserverInfo> answer;
    if (discovery) {
        auto discovering = discovery->discover(address);
        answer = co_await std::move(discovering);
    }
    if (!screen)
        co_return;
    done(answer);
}

QCoro::Task<void> runLogin(QPointer<MatrixAuthNotifier> auth,
    platform::state::ProviderContainer* providers, QPointer<platform::router::Router> router, QString homeserver,
    QString password, QString username)
{
    if (!auth)
        co_return;
    auto signingIn = auth->loginWithPassword(homeserver, password, username);
    const bool signedIn = co_await std::move(signingIn);
    // Also when the screen has already gone: the session's state change may have moved the router first, and
    // the selection of the previous account must not survive the sign-in.
    if (signedIn)
        SignInCompletion::leaveForMainShell(*providers, router);
}

QCoro::Task<void> runRegistrationProbe(QPointer<MatrixLoginScreen> screen, HomeserverCapabilityService* probe,
    QPointer<platform::router::Router> router, QUrl homeserver, std::function<void(bool)> setBusy)
{
    HomeserverCapabilities found;
    bool probed = false;
    try {
        auto probing = probe->discover(homeserver.toString(), kAnonymousScope, true);
        found = co_await std::move(probing);
        probed = true;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [MatrixLogin] Registration probe failed: "_s + QString::fromUtf8(error.what());
    }
    if (!screen)
        co_return;
    if (probed) {
        const RegistrationDecision decision = RegistrationFlowPolicy::decide(found);
        if (decision.mode == RegistrationMode::matrixForm && router) {
            const QString target = u"/register?homeserver="_s
                + QString::fromLatin1(QUrl::toPercentEncoding(homeserver.toString()));
            auto pushing = router->push(target);
            co_await std::move(pushing);
        } else if (screen) {
            SnackBarOverlay::show(screen, decision.message);
        }
    }
    if (screen)
        setBusy(false);
}

} // namespace

MatrixLoginScreen::MatrixLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    QString publicHomeserverHost, HomeserverCapabilityService* probe, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , publicHomeserverHost_(std::move(publicHomeserverHost))
    , probe_(probe ? *probe : HomeserverCapabilityService::instance())
{
    session_ = providers_.read(matrixServiceProvider);
    auth_ = &providers_.read(matrixAuthProvider);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new CenteredColumn(480, 24, this);
    outer->addWidget(page);
    QVBoxLayout* column = page->column();
    column->addWidget(buildHeader());
    buildFields(column);
    column->addStretch(1);

    connect(auth_, &platform::state::StateHolderBase::changed, this, &MatrixLoginScreen::refresh);
    refresh();
    // Once the screen is on its way to the screen: the session may already be signed in.
    QTimer::singleShot(0, this, &MatrixLoginScreen::initializeAndCheckLogin);
}

QWidget* MatrixLoginScreen::buildHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 48, 0, 48);
    column->setSpacing(12);
    column->addWidget(new HeaderMark(header));
    auto* title = new ThemedLabel(u"i-Zentrivo@QVR"_s, 700, 30, ThemedLabel::Role::text, header);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* subtitle = new ThemedLabel(u"Đăng nhập với Matrix"_s, 400, 15, ThemedLabel::Role::muted, header);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    return header;
}

void MatrixLoginScreen::buildFields(QVBoxLayout* column)
{
    address_ = new FormField(u"Homeserver"_s, publicHomeserverHost_, glyph::dns, this);
    address_->setText(u"https://"_s + publicHomeserverHost_);
    address_->setValidator([](const QString& text) {
        return text.isEmpty() ? u"Vui lòng nhập homeserver"_s : QString();
    });
    discover_ = new GlyphButton(glyph::search, u"Discover homeserver"_s, this);
    connect(discover_, &QAbstractButton::clicked, this, &MatrixLoginScreen::discoverHomeserver);
    discovering_ = new BusySpinner(20, this);
    discovering_->hide();
    address_->addTrailing(discover_);
    address_->addTrailing(discovering_);
    connect(address_, &FormField::submitted, this, &MatrixLoginScreen::discoverHomeserver);
    column->addWidget(address_);

    discoveredCard_ = new MessageCard(glyph::checkCircle, QString(), MessageCard::Tone::primary, this);
    discoveredCard_->hide();
    column->addSpacing(12);
    column->addWidget(discoveredCard_);
    column->addSpacing(4);

    userName_ = new FormField(u"Tên đăng nhập"_s, u"@user:"_s + publicHomeserverHost_ + u" hoặc user"_s,
        glyph::person, this);
    userName_->setValidator([](const QString& text) {
        return text.isEmpty() ? u"Vui lòng nhập tên đăng nhập"_s : QString();
    });
    connect(userName_, &FormField::submitted, this, [this] { password_->edit()->setFocus(); });
    column->addSpacing(12);
    column->addWidget(userName_);

    password_ = new FormField(u"Mật khẩu"_s, QString(), glyph::lock, this);
    password_->setMasked(true);
    password_->setValidator([](const QString& text) { return text.isEmpty() ? u"Vui lòng nhập mật khẩu"_s : QString(); });
    reveal_ = new GlyphButton(glyph::visibility, QString(), this);
    connect(reveal_, &QAbstractButton::clicked, this, [this] {
        passwordShown_ = !passwordShown_;
        password_->setMasked(!passwordShown_);
        reveal_->setGlyph(passwordShown_ ? glyph::visibilityOff : glyph::visibility);
    });
    password_->addTrailing(reveal_);
    connect(password_, &FormField::submitted, this, [this] {
        if (signIn_->isEnabled())
            login();
    });
    column->addSpacing(12);
    column->addWidget(password_);

    errorCard_ = new MessageCard(glyph::errorOutline, QString(), MessageCard::Tone::error, this);
    errorCard_->hide();
    column->addSpacing(16);
    column->addWidget(errorCard_);

    signIn_ = new QPushButton(u"Đăng nhập"_s, this);
    signIn_->setMinimumHeight(56);
    signIn_->setCursor(Qt::PointingHandCursor);
    auto* buttonRow = new QHBoxLayout(signIn_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    signingIn_ = new BusySpinner(20, signIn_);
    signingIn_->setColor(QColor(Qt::white));
    signingIn_->hide();
    buttonRow->addWidget(signingIn_, 0, Qt::AlignCenter);
    connect(signIn_, &QPushButton::clicked, this, &MatrixLoginScreen::login);
    column->addSpacing(16);
    column->addWidget(signIn_);

    register_ = new QPushButton(u"Chưa có tài khoản? Đăng ký"_s, this);
    register_->setProperty("variant", u"text"_s);
    register_->setCursor(Qt::PointingHandCursor);
    connect(register_, &QPushButton::clicked, this, &MatrixLoginScreen::openRegistration);
    column->addSpacing(12);
    column->addWidget(register_, 0, Qt::AlignHCenter);
}

QString MatrixLoginScreen::effectiveAddress() const
{
    if (discovered_)
        return discovered_->baseUrl;
    return address_->text().trimmed();
}

void MatrixLoginScreen::refresh()
{
    const MatrixAuthState state = auth_ ? auth_->value() : MatrixAuthState{};
    signIn_->setEnabled(!state.isLoading);
    signIn_->setText(state.isLoading ? QString() : u"Đăng nhập"_s);
    signingIn_->setVisible(state.isLoading);
    errorCard_->setVisible(state.error.has_value());
    errorCard_->setText(state.error.value_or(QString()));
    discoveredCard_->setVisible(discovered_.has_value());
    if (discovered_)
        discoveredCard_->setText(discovered_->baseUrl);
    discover_->setVisible(!busy_);
    discovering_->setVisible(busy_);
    register_->setEnabled(!busy_);
}

void MatrixLoginScreen::setBusy(bool busy)
{
    busy_ = busy;
    refresh();
}

void MatrixLoginScreen::initializeAndCheckLogin()
{
    if (!session_)
        return;
    // A sign-in finished elsewhere also leaves this screen.
    connect(session_, &MatrixSessionAccess::stateAssigned, this, [this](MatrixServiceState state) {
        if (state == MatrixServiceState::loggedIn || state == MatrixServiceState::syncing)
            leaveWhenSignedIn();
    });
    QPointer<MatrixLoginScreen> self(this);
    [](QPointer<MatrixLoginScreen> screen, QPointer<MatrixSessionAccess> session) -> QCoro::Task<void> {
        if (!session)
            co_return;
        if (session->state() == MatrixServiceState::uninitialized) {
            try {
                auto initializing = session->initialize();
                co_await std::move(initializing);
            } catch (const std::exception& error) {
                qDebug().noquote() << u"⚠️ Matrix init failed on matrix login screen: "_s
                        + QString::fromUtf8(error.what());
                co_return;
            }
        }
        if (screen && session && session->isLoggedIn())
            screen->leaveWhenSignedIn();
    }(self, session_);
}

void MatrixLoginScreen::leaveWhenSignedIn()
{
    if (router_)
        router_->go(u"/"_s);
}

void MatrixLoginScreen::discoverHomeserver()
{
    const QString typed = address_->text().trimmed();
    if (typed.isEmpty() || busy_)
        return;
    setBusy(true);
    QPointer<MatrixLoginScreen> self(this);
    runDiscovery(self, &providers_.read(homeserverDiscoveryProvider), matrixDiscoveryAddress(typed),
        [self](std::optional<HomeserverInfo> server) {
            self->discovered_ = std::move(server);
            self->setBusy(false);
        });
}

void MatrixLoginScreen::login()
{
    if (auth_ && auth_->value().isLoading)
        return;
    bool valid = address_->validate();
    valid = userName_->validate() && valid;
    valid = password_->validate() && valid;
    if (!valid)
        return;
    runLogin(auth_, &providers_, router_, matrixSignInUrl(effectiveAddress()), password_->text(),
        userName_->text().trimmed());
}

void MatrixLoginScreen::openRegistration()
{
    const QString base = effectiveAddress();
    if (base.isEmpty()) {
        SnackBarOverlay::show(this, u"Vui lòng nhập homeserver trước."_s, 4000);
        return;
    }
    const QUrl homeserver(base.contains(u"://"_s) ? base : matrixSignInUrl(base), QUrl::TolerantMode);
    if (!homeserver.isValid() || homeserver.host().isEmpty()) {
        SnackBarOverlay::show(this, u"Homeserver không hợp lệ."_s, 4000);
        return;
    }
    setBusy(true);
    QPointer<MatrixLoginScreen> self(this);
    runRegistrationProbe(self, &probe_, router_, homeserver, [self](bool busy) { self->setBusy(busy); });
}

} // namespace zv
