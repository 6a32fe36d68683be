#include "features/settings_dashboard/logout_confirm_dialog.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kLogoutRed(0xEF, 0x44, 0x44);
constexpr int kMessageWidth = 400;

class LogoutIcon : public QWidget
{
public:
    explicit LogoutIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = kLogoutRed;
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect());
        drawMaterialGlyph(painter, rect(), glyph::logout, kLogoutRed, 26);
    }
};

} // namespace

LogoutConfirmDialog::LogoutConfirmDialog(const QString& userId, bool hasKeyBackup, QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    setWindowTitle(u"Đăng xuất tài khoản?"_s);
    const AppThemeData theme = WidgetTheme::of(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    // A fixed text width lets the wrapped message claim the height it needs.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(new LogoutIcon(this));
    title_ = new QLabel(u"Đăng xuất tài khoản?"_s, this);
    title_->setFont(WidgetTheme::font(QFont::Bold, 18));
    header->addWidget(title_, 1);
    column->addLayout(header);

    message_ = new QLabel(message(userId, hasKeyBackup), this);
    message_->setWordWrap(true);
    message_->setFixedWidth(kMessageWidth);
    message_->setFont(WidgetTheme::font(QFont::Normal, 14));
    QPalette messagePalette = message_->palette();
    messagePalette.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    message_->setPalette(messagePalette);
    column->addWidget(message_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(u"Hủy"_s, this);
    cancel_->setCursor(Qt::PointingHandCursor);
    // The quiet choice: an outlined button beside the red one.
    cancel_->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
                           " padding: 8px 18px; font-weight: 600; }"_s
                               .arg(AppColors::textPrimary(theme).name(), AppColors::border(theme).name()));
    confirm_ = new QPushButton(u"Đăng xuất"_s, this);
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setStyleSheet(u"QPushButton { background: #EF4444; color: white; border: none; border-radius: 8px;"
                            " padding: 8px 18px; font-weight: 600; }"
                            " QPushButton:hover { background: #DC2626; }"_s);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
}

QString LogoutConfirmDialog::message(const QString& userId, bool hasKeyBackup)
{
    if (userId.isEmpty())
        return u"Bạn có chắc chắn muốn đăng xuất khỏi phiên làm việc hiện tại?"_s;
    // Signing out deletes this device's keys; saying they stay safe would mislead the user.
    QString text = u"Bạn có chắc chắn muốn đăng xuất khỏi tài khoản "_s + userId + u"?\n\n"_s
        + u"Khóa mã hóa E2EE trên thiết bị này sẽ bị xóa. Lịch sử tin nhắn mã hóa chỉ đọc lại được bằng khóa "
          u"khôi phục hoặc bản sao lưu khóa."_s;
    if (!hasKeyBackup)
        text += u"\n\nCảnh báo: tài khoản chưa có bản sao lưu khóa. Hãy lưu khóa khôi phục trước khi đăng xuất, "
                u"nếu không sẽ không đọc lại được tin nhắn mã hóa cũ."_s;
    return text;
}

QCoro::Task<bool> LogoutConfirmDialog::ask(QWidget* context, QString userId, bool hasKeyBackup)
{
    // The dialog stays alive until the answer has been read: the wait resumes after the signal, and a dialog
    // deleted on close could be gone by then.
    QPointer<LogoutConfirmDialog> dialog = new LogoutConfirmDialog(userId, hasKeyBackup, context);
    dialog->open();
    // With a time-out argument the wait gives no value, instead of an undefined one, if the dialog dies unanswered.
    auto finished = qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds{-1});
    const auto result = co_await finished;
    const bool confirmed = result.has_value() && *result == QDialog::Accepted;
    if (dialog)
        dialog->deleteLater();
    co_return confirmed;
}

} // namespace zv
