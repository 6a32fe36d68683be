#include "features/security_setup/screens/e2ee_setup_screen.h"

#include "core/matrix/providers/e2ee_notifier.h"
#include "core/theme/app_colors.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// One way forward: a bordered card with a tinted mark, a title and a description, tappable as a whole.
class SetupCard : public ForwardCard
{
public:
    SetupCard(const QString& title, const QString& description, char16_t glyph, QWidget* parent)
        : ForwardCard(parent)
        , description_(description)
        , glyph_(glyph)
    {
        setText(title);
        setMinimumHeight(92);
    }

    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int textWidth = std::max(100, width - 124);
        const QFontMetrics title(WidgetTheme::font(700, 15));
        const QFontMetrics body(WidgetTheme::font(400, 13));
        const int bodyHeight = body.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, description_).height();
        return std::max(92, 16 + title.height() + 6 + bodyHeight + 16);
    }

protected:
    void paintContent(QPainter& painter, const AppThemeData& theme) override
    {
        const QColor primary = AppColors::primaryOf(theme);
        const QRectF tile(16, 16, 48, 48);
        QColor tint = primary;
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(tile, 12, 12);
        drawMaterialGlyph(painter, tile, glyph_, primary, 26);
        const int left = 80;
        const int textWidth = width() - left - 44;
        const QFont titleFont = WidgetTheme::font(700, 15);
        painter.setFont(titleFont);
        painter.setPen(theme.text);
        const QFontMetrics titleMetrics(titleFont);
        painter.drawText(QRect(left, 16, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
        painter.setFont(WidgetTheme::font(400, 13));
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(QRect(left, 16 + titleMetrics.height() + 6, textWidth, height()), Qt::TextWordWrap,
            description_);
    }

private:
    QString description_;
    char16_t glyph_;
};

} // namespace

E2EESetupScreen::E2EESetupScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    setObjectName(u"E2EESetupScreen"_s);
    leaveTimer_.setSingleShot(true);
    connect(&leaveTimer_, &QTimer::timeout, this, [this] {
        if (router_)
            router_->go(u"/"_s);
    });
    topBar_ = new AccountTopBar(u"Bảo mật tin nhắn"_s, this);
    topBar_->backButton()->hide();
    auto* skip = new SecurityButton(u"Bỏ qua"_s, SecurityButtonKind::text, std::nullopt, topBar_);
    skip_ = skip;
    connect(skip, &QPushButton::clicked, this, [this] {
        notifier().skipSetup();
        if (router_)
            router_->go(u"/"_s);
    });
    topBar_->addAction(skip);
    CenteredColumn* page = addAccountPage(this, topBar_, 560);
    views_ = new QStackedWidget(page);
    loading_ = new QWidget(views_);
    auto* loading = new QVBoxLayout(loading_);
    loading->addSpacing(120);
    loading->addWidget(new BusySpinner(32, loading_), 0, Qt::AlignHCenter);
    loading->addStretch(1);
    views_->addWidget(loading_);
    firstDevice_ = buildFirstDeviceSetup();
    verification_ = buildVerificationNeeded();
    complete_ = buildSetupComplete();
    error_ = buildError();
    for (QWidget* view : {firstDevice_, verification_, complete_, error_})
        views_->addWidget(view);
    page->column()->addWidget(views_);
    page->column()->addStretch(1);

    E2EENotifier& holder = notifier();
    connect(&holder, &platform::state::StateHolderBase::changed, this, &E2EESetupScreen::refresh);
    refresh();
    QPointer<E2EESetupScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->notifier().checkSetupStatus();
    }, Qt::QueuedConnection);
}

E2EESetupScreen::~E2EESetupScreen() = default;

E2EENotifier& E2EESetupScreen::notifier() const
{
    return providers_.read(e2eeProvider);
}

QAbstractButton* E2EESetupScreen::skipButton() const
{
    return skip_;
}

QWidget* E2EESetupScreen::currentView() const
{
    return views_->currentWidget();
}

QWidget* E2EESetupScreen::column(char16_t glyph, const QString& heading, const QString& text, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(14);
    // The views share the stack's height; their content stays packed at the top.
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new IconTile(glyph, 80, 44, 40, view), 0, Qt::AlignHCenter);
    auto* title = new ThemedLabel(heading, 700, 22, ThemedLabel::Role::text, view);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* body = new ThemedLabel(text, 400, 14, ThemedLabel::Role::muted, view);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setVisible(!text.isEmpty());
    layout->addWidget(body);
    layout->addSpacing(8);
    return view;
}

QWidget* E2EESetupScreen::buildSetupCard(const QString& title, const QString& description, char16_t glyph,
    const QString& route, QWidget* parent)
{
    auto* card = new SetupCard(title, description, glyph, parent);
    connect(card, &QAbstractButton::clicked, this, [this, route] {
        if (router_)
            router_->push(route);
    });
    return card;
}

QWidget* E2EESetupScreen::buildFirstDeviceSetup()
{
    QWidget* view = column(security_glyph::security, u"Thiết lập mã hóa đầu cuối"_s,
        u"Mã hóa đầu cuối (E2EE) bảo vệ tin nhắn của bạn để chỉ bạn và người nhận mới có thể đọc được."_s, views_);
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    layout->addWidget(buildSetupCard(u"Nhập khóa phục hồi đã có"_s,
        u"Đã dùng Element hoặc thiết bị khác? Nhập khóa phục hồi cũ để đọc lại tin nhắn mã hóa. Đây là lựa chọn đúng "
        u"nếu tài khoản của bạn đã có khóa bảo mật."_s,
        glyph::vpnKey, u"/recovery-key-restore"_s, view));
    layout->addWidget(buildSetupCard(u"Tạo khóa phục hồi mới"_s,
        u"Chỉ dùng khi tài khoản CHƯA có khóa bảo mật. Nếu đã có, việc này sẽ thay khóa cũ và làm mất quyền đọc tin "
        u"nhắn cũ."_s,
        glyph::vpnKey, u"/recovery-key-setup"_s, view));
    layout->addWidget(new TintedBox(TintedBox::Tone::warning, security_glyph::warning, QString(),
        u"Cảnh báo: Nếu bỏ qua, bạn sẽ KHÔNG THỂ đọc được tin nhắn cũ khi đăng nhập trên thiết bị mới."_s, view));
    return view;
}

QWidget* E2EESetupScreen::buildVerificationNeeded()
{
    QWidget* view = column(glyph::devices, u"Xác minh thiết bị này"_s,
        u"Để đọc tin nhắn mã hóa, bạn cần xác minh thiết bị này bằng một trong các cách sau:"_s, views_);
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    layout->addWidget(buildSetupCard(u"Xác minh với thiết bị khác"_s,
        u"So sánh mã emoji hoặc quét QR với một thiết bị đã đăng nhập khác."_s, security_glyph::smartphone,
        u"/recovery-key-restore?tab=devices"_s, view));
    layout->addWidget(buildSetupCard(u"Dùng khóa phục hồi"_s, u"Nhập khóa phục hồi đã lưu trước đó."_s, glyph::vpnKey,
        u"/recovery-key-restore"_s, view));
    unverified_ = new ThemedLabel(QString(), 500, 13, ThemedLabel::Role::muted, view);
    unverified_->setAlignment(Qt::AlignCenter);
    layout->addWidget(unverified_);
    return view;
}

QWidget* E2EESetupScreen::buildSetupComplete()
{
    return column(glyph::checkCircle, u"Thiết lập hoàn tất!"_s, u"Tin nhắn của bạn được bảo vệ"_s, views_);
}

QWidget* E2EESetupScreen::buildError()
{
    QWidget* view = column(glyph::errorOutline, u"Đã xảy ra lỗi"_s, QString(), views_);
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    errorText_ = plainLabel(QString(), 400, 14, view);
    errorText_->setAlignment(Qt::AlignCenter);
    layout->addWidget(errorText_);
    auto* retry = new SecurityButton(u"Thử lại"_s, SecurityButtonKind::primary, glyph::refresh, view);
    connect(retry, &QPushButton::clicked, this, [this] { notifier().checkSetupStatus(); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    return view;
}

void E2EESetupScreen::refresh()
{
    const E2EEState& state = notifier().value();
    QWidget* view = loading_;
    if (!state.isLoading) {
        switch (state.setupState) {
        case E2EESetupState::needsSetup:
            view = firstDevice_;
            break;
        case E2EESetupState::needsVerification:
            view = verification_;
            break;
        case E2EESetupState::complete:
            view = complete_;
            break;
        case E2EESetupState::error:
            view = error_;
            break;
        case E2EESetupState::unknown:
            break;
        }
    }
    const qsizetype unverified = static_cast<qsizetype>(state.unverifiedDevices.size());
    unverified_->setVisible(unverified > 0);
    unverified_->setText(u"Thiết bị chưa xác minh: "_s + QString::number(unverified));
    errorText_->setText(state.error.value_or(QString()));
    errorText_->setVisible(state.error.has_value());
    views_->setCurrentWidget(view);
    // The completion view leaves by itself once each time it is entered, not once per redraw.
    const bool complete = view == complete_;
    if (complete && !showingComplete_)
        leaveTimer_.start(completionDelay_);
    if (!complete)
        leaveTimer_.stop();
    showingComplete_ = complete;
}

} // namespace zv
