#include "shared/widgets/ai_third_party_notice.h"

#include "core/ai/ai_config.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QLabel* plainLabel(const QString& text, int weight, double size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(weight, size));
    label->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexArgb)));
    return label;
}

QString textButtonStyle(const QColor& color)
{
    return u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; "
           u"border-radius: 8px; min-height: 0px; }"
           u"QPushButton:hover { background: rgba(127,127,127,0.12); }"_s.arg(color.name());
}

QPushButton* textButton(const QString& caption, const QString& name, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(600, 14));
    button->setStyleSheet(textButtonStyle(color));
    return button;
}

} // namespace

QString AiThirdPartyNotice::ackKey(const QString& userId)
{
    return u"vanu_ai_illustration_notice_ack_v1_"_s + userId;
}

QString AiThirdPartyNotice::serviceDomain()
{
    const QString configured = AIDeployment::current().textToImageBaseUrl.trimmed();
    const QString host = QUrl(configured).host();
    return host.isEmpty() ? configured : host;
}

QCoro::Task<bool> AiThirdPartyNotice::confirmIllustration(QWidget* context,
    platform::state::ProviderContainer& providers)
{
    return confirmIllustrationFor(context, providers.read(currentUserIdProvider));
}

QCoro::Task<bool> AiThirdPartyNotice::confirmIllustrationFor(QWidget* context, std::optional<QString> userId,
    platform::prefs::Preferences preferences)
{
    QPointer<QWidget> owner = context;
    const QString who = userId && !userId->isEmpty() ? *userId : u"anonymous"_s;
    const QString key = ackKey(who);
    if (preferences.getBool(key))
        co_return true;
    if (!owner || !owner->isVisible())
        co_return false;

    const AlertFrame frame = makeAlertFrame(owner, u"ai_third_party_notice"_s);
    QDialog* dialog = frame.dialog;
    QVBoxLayout* column = frame.column;
    const AppThemeData theme = WidgetTheme::of(owner);
    QLabel* title = plainLabel(u"Gửi mô tả tới dịch vụ tạo ảnh bên ngoài"_s, 700, 18, AppColors::textPrimary(theme),
        dialog);
    title->setObjectName(u"ai_third_party_notice_title"_s);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* text = plainLabel(u"Mô tả ảnh (hoặc nội dung bài viết nếu để trống) sẽ được AI chuyển thành câu lệnh "
                              u"tiếng Anh rồi gửi tới dịch vụ tạo ảnh bên ngoài "_s
            + serviceDomain()
            + u" — dịch vụ miễn phí của bên thứ ba, không thuộc QVR. Không đưa thông tin nội bộ hay dữ liệu cá "
              u"nhân vào mô tả."_s,
        400, 14, AppColors::textSecondary(theme), dialog);
    text->setObjectName(u"ai_third_party_notice_text"_s);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* dontAsk = new QCheckBox(u"Đã hiểu, không nhắc lại"_s, dialog);
    dontAsk->setObjectName(u"ai_third_party_notice_dont_ask"_s);
    dontAsk->setFont(WidgetTheme::font(400, 14));
    dontAsk->setStyleSheet(u"QCheckBox { color: %1; }"_s.arg(AppColors::textPrimary(theme).name()));
    column->addWidget(dontAsk);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = textButton(u"Huỷ"_s, u"ai_third_party_notice_cancel"_s, AppColors::textSecondary(theme),
        dialog);
    QPushButton* proceed = textButton(u"Tiếp tục"_s, u"ai_third_party_notice_continue"_s,
        AppColors::primaryOf(theme), dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    column->addLayout(buttons);
    // The dialog's surface follows a theme change while it is open; its texts follow with it.
    new ThemeChangeWatcher(dialog, [dialog, title, text, dontAsk, cancel, proceed] {
        const AppThemeData now = WidgetTheme::of(dialog);
        title->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(now).name(QColor::HexArgb)));
        text->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(now).name(QColor::HexArgb)));
        dontAsk->setStyleSheet(u"QCheckBox { color: %1; }"_s.arg(AppColors::textPrimary(now).name()));
        cancel->setStyleSheet(textButtonStyle(AppColors::textSecondary(now)));
        proceed->setStyleSheet(textButtonStyle(AppColors::primaryOf(now)));
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<QDialog> guard = dialog;
    presentInWindow(dialog, owner, true);
    const auto result = co_await qCoro(dialog, &QDialog::finished, std::chrono::milliseconds{-1});
    const bool accepted = result && *result == QDialog::Accepted;
    const bool remember = guard && guard->findChild<QCheckBox*>()->isChecked();
    if (guard)
        guard->deleteLater();
    if (accepted && remember && !preferences.setBool(key, true)) {
        // The user chose to go on; only the "do not ask again" is lost, so the notice shows next time.
        AppLogService::log(LogLevel::warn, u"AI"_s, u"the illustration notice's acknowledgement could not be stored"_s);
    }
    co_return accepted;
}

} // namespace zv
