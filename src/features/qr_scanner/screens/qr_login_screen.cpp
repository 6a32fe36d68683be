#include "features/qr_scanner/screens/qr_login_screen.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "shared/widgets/account_form.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The flat card of the page: the surface colour, 24 px corners and a border in the border colour.
class NoticeCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::border(theme), 1));
        painter.setBrush(AppColors::surface(theme));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
};

// The advice box: the primary colour at 8 % with 12 px corners.
class AdviceBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(AppColors::primaryOf(WidgetTheme::of(this)), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QString lineHeight(const QString& text, int percent)
{
    return u"<div style=\"line-height:%1%;\">%2</div>"_s.arg(percent).arg(text.toHtmlEscaped());
}

} // namespace

QrLoginScreen::QrLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    topBar_ = new AccountTopBar(QString(), this);
    connect(topBar_, &AccountTopBar::backRequested, this, [this] {
        if (router_)
            router_->go(u"/login"_s);
    });
    CenteredColumn* page = addAccountPage(this, topBar_, 440);
    page->column()->addStretch(1);
    auto* card = new NoticeCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    const QColor orange = AccountColors::warning(WidgetTheme::of(this));
    column->addWidget(new IconTile(glyph::qrCode, 72, 40, 36, card, orange, 0.12), 0, Qt::AlignHCenter);
    heading_ = new ThemedLabel(QString(), 700, 20, ThemedLabel::Role::text, card);
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    column->addWidget(heading_);
    explanation_ = new ThemedLabel(QString(), 400, 14, ThemedLabel::Role::muted, card);
    explanation_->setWordWrap(true);
    explanation_->setTextFormat(Qt::RichText);
    column->addWidget(explanation_);
    auto* adviceBox = new AdviceBox(card);
    auto* adviceColumn = new QVBoxLayout(adviceBox);
    adviceColumn->setContentsMargins(16, 16, 16, 16);
    advice_ = new ThemedLabel(QString(), 500, 14, ThemedLabel::Role::text, adviceBox);
    advice_->setWordWrap(true);
    advice_->setTextFormat(Qt::RichText);
    adviceColumn->addWidget(advice_);
    column->addWidget(adviceBox);
    button_ = new QPushButton(card);
    button_->setMinimumHeight(52);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setIcon(glyphIcon(glyph::password, Qt::white, 20));
    connect(button_, &QPushButton::clicked, this, [this] {
        if (router_)
            router_->go(u"/login"_s);
    });
    column->addWidget(button_);
    page->column()->addWidget(card);
    page->column()->addStretch(1);

    providers_.listen(l10nProvider, this, [this] { applyTexts(); });
    applyTexts();
}

void QrLoginScreen::applyTexts()
{
    const L10n* l = providers_.read(l10nProvider);
    const auto pick = [l](const QString& vi, const QString& en, const QString& zh, const QString& km) {
        return l ? l->pick(vi, en, km, zh) : en;
    };
    topBar_->setTitle(pick(u"Đăng nhập bằng mã QR"_s, u"Login with QR Code"_s, u"二维码登录"_s, u"ចូលដោយប្រើ QR"_s));
    heading_->setText(pick(u"Đăng nhập QR chưa khả dụng"_s, u"QR Login Unavailable"_s, u"二维码登录暂不可用"_s,
        u"ការចូលដោយ QR មិនទាន់មានទេ"_s));
    explanation_->setText(lineHeight(pick(
        u"Máy chủ Matrix hiện chưa hỗ trợ liên kết thiết bị bằng mã QR an toàn. Để bảo vệ tài khoản và khóa mã hóa "
        u"đầu cuối của bạn, ứng dụng không gửi thông tin đăng nhập qua dịch vụ trung gian."_s,
        u"The Matrix server does not currently support secure QR device rendezvous. To protect your account and "
        u"E2EE keys, login credentials are not sent through third-party services."_s,
        u"Matrix 服务器当前尚未开启安全的二维码设备对接。为保护您的账号和端到端加密密钥，登录凭据不会通过第三方服务中转。"_s,
        u"ម៉ាស៊ីនបម្រើ Matrix បច្ចុប្បន្នមិនទាន់គាំទ្រការភ្ជាប់ឧបករណ៍ QR ដោយសុវត្ថិភាពទេ។ ដើម្បីការពារគណនី "
        u"និងសោអ៊ិនគ្រីបរបស់អ្នក កម្មវិធីមិនបញ្ជូនព័ត៌មានសម្ងាត់តាមរយៈសេវាកម្មភាគីទីបីឡើយ។"_s),
        145));
    advice_->setText(lineHeight(pick(
        u"Hãy đăng nhập bằng mật khẩu trên thiết bị mới, rồi mở Cài đặt > Thiết bị để xác minh bằng emoji và đồng bộ "
        u"khóa E2EE."_s,
        u"Please log in with password on the new device, then open Settings > Devices to verify with emoji and sync "
        u"your E2EE keys."_s,
        u"请在新设备上使用密码登录，随后前往“设置 > 设备”通过表情符号进行交互验证并同步密钥。"_s,
        u"សូមចូលដោយប្រើពាក្យសម្ងាត់នៅលើឧបករណ៍ថ្មី បន្ទាប់មកបើកការកំណត់ > ឧបករណ៍ ដើម្បីផ្ទៀងផ្ទាត់ដោយ Emoji "
        u"និងធ្វើសមកាលកម្មសោ E2EE។"_s),
        140));
    button_->setText(pick(u"Đăng nhập bằng mật khẩu"_s, u"Log in with Password"_s, u"使用密码登录"_s,
        u"ចូលដោយប្រើពាក្យសម្ងាត់"_s));
}

} // namespace zv
