#include "features/chat_cards/task_ai_consent.h"

#include "core/theme/app_colors.h"
#include "features/chat_cards/dialog_send.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

TaskAiConsent::TaskAiConsent(std::shared_ptr<platform::PreferencesService> preferences)
    : preferences_(std::move(preferences))
{
}

TaskAiConsent& TaskAiConsent::instance()
{
    static TaskAiConsent consent(
        platform::registry().service<platform::PreferencesService>(platform::names::preferences));
    return consent;
}

QString TaskAiConsent::storageKey(const QString& userId)
{
    return QString::fromLatin1(kKeyPrefix)
        + QString::fromLatin1(userId.trimmed().toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString TaskAiConsent::vendorOf(const AIConfig& config)
{
    return config.displayName();
}

bool TaskAiConsent::granted(const QString& userId) const
{
    return preferences_ && preferences_->value(storageKey(userId)).toString() == u"true"_s;
}

bool TaskAiConsent::grant(const QString& userId)
{
    return preferences_ && preferences_->setValue(storageKey(userId), u"true"_s);
}

QCoro::Task<bool> TaskAiConsent::ensure(QWidget* context, QString userId, QString vendor)
{
    if (granted(userId))
        co_return true;
    if (!context)
        co_return false;
    QPointer<TaskAiConsentDialog> dialog = new TaskAiConsentDialog(vendor, context);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds{-1});
    co_await finished;
    const bool agreed = dialog && dialog->result() == QDialog::Accepted;
    if (dialog)
        dialog->deleteLater();
    if (!agreed)
        co_return false;
    grant(userId);
    co_return true;
}

QString TaskAiConsentDialog::question(const QString& vendor)
{
    return u"Để tự động điền, nội dung tin nhắn này sẽ được gửi tới %1 để phân tích. Tin nhắn của phòng mã hóa đầu "
           u"cuối cũng rời khỏi thiết bị. Bạn đồng ý gửi chứ? Câu trả lời được ghi nhớ cho tài khoản này."_s
        .arg(vendor);
}

TaskAiConsentDialog::TaskAiConsentDialog(const QString& vendor, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"task_ai_consent_dialog"_s);
    setWindowTitle(u"Gửi nội dung tới AI?"_s);
    setModal(true);
    setFixedWidth(400);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor text = AppColors::textPrimary(theme);
    setStyleSheet(u"QDialog { background: %1; } QLabel { color: %2; }"_s.arg(AppColors::surface(theme).name(),
                                                                           text.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* title = new QLabel(u"✨ Gửi nội dung tới AI?"_s, this);
    title->setFont(WidgetTheme::font(700, 16));
    column->addWidget(title);
    question_ = new QLabel(question(vendor), this);
    question_->setTextFormat(Qt::PlainText);
    question_->setWordWrap(true);
    question_->setFont(WidgetTheme::font(400, 13));
    column->addWidget(question_);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    refuse_ = new QPushButton(u"Không gửi"_s, this);
    refuse_->setStyleSheet(cancelButtonStyle(AppColors::textSecondary(theme)));
    connect(refuse_, &QPushButton::clicked, this, &QDialog::reject);
    agree_ = new QPushButton(u"Đồng ý gửi"_s, this);
    agree_->setStyleSheet(submitButtonStyle(AppColors::primaryOf(theme)));
    connect(agree_, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(refuse_);
    actions->addWidget(agree_);
    column->addLayout(actions);
}

} // namespace zv
