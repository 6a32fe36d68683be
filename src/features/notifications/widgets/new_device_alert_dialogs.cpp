#include "features/notifications/widgets/new_device_alert_dialogs.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr const char* kRed = "#E53935";

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

NewDeviceAlertDialog::NewDeviceAlertDialog(const NewDeviceLoginAlert& alert, QWidget* parent)
    : QDialog(parent), alert_(alert)
{
    setObjectName(u"NewDeviceAlertDialog"_s);
    setWindowTitle(u"Đăng nhập mới"_s);
    setModal(true);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);

    badge_ = new QLabel(u"!"_s, this);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFixedSize(56, 56);
    layout->addWidget(badge_, 0, Qt::AlignHCenter);

    heading_ = plainLabel(u"Đăng nhập mới. Đây có phải là bạn không?"_s, this);
    heading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading_);
    name_ = plainLabel(alert.displayName, this);
    name_->setObjectName(u"NewDeviceName"_s);
    name_->setAlignment(Qt::AlignCenter);
    layout->addWidget(name_);
    detail_ = plainLabel(detailLine(alert), this);
    detail_->setObjectName(u"NewDeviceDetail"_s);
    detail_->setAlignment(Qt::AlignCenter);
    layout->addWidget(detail_);
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    no_ = new QPushButton(u"Không"_s, this);
    yes_ = new QPushButton(u"Đó là tôi"_s, this);
    for (auto* button : {no_, yes_}) {
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    yes_->setDefault(true);
    layout->addLayout(buttons);
    connect(no_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(yes_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    applyTheme();
}

QString NewDeviceAlertDialog::detailLine(const NewDeviceLoginAlert& alert)
{
    QString line = u"Chưa xác thực · Hoạt động cuối "_s;
    line += alert.lastSeenAt ? alert.lastSeenAt->toString(u"HH:mm"_s) : u"Vừa xong"_s;
    if (alert.lastSeenIp && !alert.lastSeenIp->isEmpty())
        line += u" · "_s + *alert.lastSeenIp;
    return line + u" · "_s + alert.deviceId;
}

void NewDeviceAlertDialog::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    badge_->setStyleSheet(u"background: %1; color: white; border-radius: 28px; font-size: 30px; font-weight: 800;"_s
                              .arg(QString::fromLatin1(kRed)));
    heading_->setFont(WidgetTheme::font(QFont::Bold, 18));
    name_->setFont(WidgetTheme::font(QFont::DemiBold, 15));
    detail_->setFont(WidgetTheme::font(QFont::Normal, 12.5));
    heading_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    name_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    detail_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    no_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1.5px solid %1; border-radius: 10px;"
                       u" font-weight: 600; padding: 0 16px; }"_s.arg(QString::fromLatin1(kRed)));
    const QString fill = dark ? u"#ECEFF4"_s : u"#1F2430"_s;
    const QString ink = dark ? u"#1F2430"_s : u"#FFFFFF"_s;
    yes_->setStyleSheet(u"QPushButton { color: %1; background: %2; border: none; border-radius: 10px; font-weight: 600;"
                        u" padding: 0 16px; }"_s.arg(ink, fill));
}

void NewDeviceAlertDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

SignOutStrangeDeviceDialog::SignOutStrangeDeviceDialog(const QString& deviceName, const QString& deviceId,
                                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"SignOutStrangeDeviceDialog"_s);
    setWindowTitle(u"Đăng xuất thiết bị lạ?"_s);
    setModal(true);
    setMinimumWidth(400);
    const AppThemeData theme = WidgetTheme::of(parent ? parent : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = plainLabel(u"Đăng xuất thiết bị lạ?"_s, this);
    title->setFont(WidgetTheme::font(QFont::Bold, 18));
    title->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    layout->addWidget(title);
    text_ = plainLabel(u"Hệ thống sẽ ngay lập tức hủy phiên đăng nhập của thiết bị \"%1\" (%2)."_s.arg(deviceName, deviceId),
                       this);
    text_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    layout->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(u"Hủy"_s, this);
    signOut_ = new QPushButton(u"Đăng xuất ngay"_s, this);
    signOut_->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                            u" font-weight: 600; padding: 8px 16px; }"_s.arg(QString::fromLatin1(kRed)));
    cancel_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 16px; }"_s
                               .arg(AppColors::primaryOf(theme).name()));
    buttons->addWidget(cancel_);
    buttons->addWidget(signOut_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(signOut_, &QPushButton::clicked, this, &QDialog::accept);
}

QString SignOutStrangeDeviceDialog::text() const
{
    return text_->text();
}

} // namespace zv
