#include "app/route_pages.h"

#include "app/notice_labels.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString pick(const L10n* l10n, const QString& vi, const QString& en, const QString& km, const QString& zh)
{
    return l10n ? l10n->pick(vi, en, km, zh) : vi;
}

} // namespace

PageNotFoundPage::PageNotFoundPage(const QString& location, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"PageNotFoundPage"_s);
    setAutoFillBackground(true);
    message_ = noticeLabel(this);
    message_->setObjectName(u"pageNotFoundMessage"_s);
    message_->setText(u"Page not found: "_s + location);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    layout->addWidget(message_);
    layout->addStretch();
    applyTheme();
}

void PageNotFoundPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyTheme();
}

void PageNotFoundPage::applyTheme()
{
    // The page draws on the theme's window colour; the text takes the theme's primary text colour.
    message_->setFont(WidgetTheme::font(QFont::Normal, 16));
    setNoticeTextColor(message_, AppColors::textPrimary(WidgetTheme::of(this)));
}

LoginLinkNoticePage::LoginLinkNoticePage(platform::state::ProviderContainer& providers,
                                         platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"LoginLinkNoticePage"_s);
    setAutoFillBackground(true);
    const L10n* l10n = providers.read(l10nProvider);

    title_ = noticeLabel(this);
    title_->setObjectName(u"loginLinkNoticeTitle"_s);
    title_->setText(pick(l10n, u"Liên kết đăng nhập không hợp lệ"_s, u"Sign-in link not valid"_s,
                         u"តំណចូលគណនីមិនត្រឹមត្រូវ"_s, u"登录链接无效"_s));
    body_ = noticeLabel(this);
    body_->setObjectName(u"loginLinkNoticeBody"_s);
    body_->setText(pick(l10n,
                        u"Liên kết này không thuộc lần đăng nhập nào đang chờ trên ứng dụng, hoặc đã được dùng. "
                        u"Không có tài khoản nào được đăng nhập. Hãy bắt đầu đăng nhập lại từ ứng dụng."_s,
                        u"This link does not belong to a sign-in waiting in this app, or it was already used. "
                        u"Nobody was signed in. Start the sign-in again from the app."_s,
                        u"តំណនេះមិនមែនជារបស់ការចូលដែលកំពុងរង់ចាំក្នុងកម្មវិធីនេះ ឬត្រូវបានប្រើរួចហើយ។ "
                        u"គ្មានគណនីណាមួយត្រូវបានចូលទេ។ សូមចាប់ផ្ដើមចូលម្ដងទៀតពីកម្មវិធី។"_s,
                        u"此链接不属于本应用中正在等待的登录，或已被使用。未登录任何账户。请从应用中重新开始登录。"_s));
    QPointer<platform::router::Router> target(router);
    back_ = new VanuButton(pick(l10n, u"Về trang đăng nhập"_s, u"Back to sign-in"_s, u"ត្រឡប់ទៅការចូល"_s,
                                u"返回登录"_s),
                           [target] {
                               if (target)
                                   target->go(u"/login"_s);
                           });
    back_->setObjectName(u"loginLinkNoticeBack"_s);

    // A fixed width lets the wrapped texts take the height they need.
    auto* column = new QWidget(this);
    column->setFixedWidth(420);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    columnLayout->addWidget(title_);
    columnLayout->addWidget(body_);
    columnLayout->addSpacing(12);
    columnLayout->addWidget(back_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(column);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    applyTheme();
}

void LoginLinkNoticePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyTheme();
}

void LoginLinkNoticePage::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    title_->setFont(WidgetTheme::font(QFont::Bold, 18));
    setNoticeTextColor(title_, AppColors::textPrimary(theme));
    body_->setFont(WidgetTheme::font(QFont::Normal, 14));
    setNoticeTextColor(body_, AppColors::textSecondary(theme));
}

QString refusedLoginLinkText(const L10n* l10n)
{
    return pick(l10n, u"Liên kết đăng nhập không hợp lệ. Không có tài khoản nào được đăng nhập."_s,
                u"That sign-in link is not valid. Nobody was signed in."_s,
                u"តំណចូលនោះមិនត្រឹមត្រូវ។ គ្មានគណនីណាមួយត្រូវបានចូលទេ។"_s, u"该登录链接无效，未登录任何账户。"_s);
}

} // namespace zv
