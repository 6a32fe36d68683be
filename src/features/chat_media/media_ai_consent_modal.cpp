#include "features/chat_media/media_ai_consent_modal.h"

#include "features/chat_media/media_ai_sheet_parts.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kMessageWidth = 420;

class ShieldIcon : public QWidget
{
public:
    ShieldIcon(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(color)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawIconGlyph(painter, rect(), glyph::shield, color_, 24);
    }

private:
    QColor color_;
};

} // namespace

MediaAiConsentModal::MediaAiConsentModal(const std::optional<QString>& message, QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    setObjectName(u"media_ai_consent_dialog"_s);
    setWindowTitle(QString::fromUtf8(kTitle));
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(new ShieldIcon(primary, this));
    auto* title = new QLabel(QString::fromUtf8(kTitle), this);
    title->setFont(WidgetTheme::font(QFont::Bold, 18));
    header->addWidget(title, 1);
    column->addLayout(header);

    message_ = new QLabel(message.value_or(defaultMessage()), this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFixedWidth(kMessageWidth);
    message_->setFont(WidgetTheme::font(QFont::Normal, 14));
    QPalette messagePalette = message_->palette();
    messagePalette.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    message_->setPalette(messagePalette);
    column->addWidget(message_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = mediaAiButton(this, u"Huỷ"_s, u"media_ai_consent_cancel_button"_s, MediaAiButtonKind::text);
    auto* oneTime = mediaAiButton(this, u"Chỉ lần này"_s, u"media_ai_consent_one_time_button"_s,
                                  MediaAiButtonKind::outlined);
    auto* always = mediaAiButton(this, u"Luôn cho phép trong phòng này"_s, u"media_ai_consent_always_button"_s,
                                 MediaAiButtonKind::filled);
    for (QPushButton* button : {cancel, oneTime, always})
        buttons->addWidget(button);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { choose(MediaAiConsentChoice::cancel); });
    connect(oneTime, &QPushButton::clicked, this, [this] { choose(MediaAiConsentChoice::oneTime); });
    connect(always, &QPushButton::clicked, this, [this] { choose(MediaAiConsentChoice::alwaysForRoom); });
}

QString MediaAiConsentModal::defaultMessage()
{
    return u"Nội dung sẽ được gửi tới AI để phân tích. Vì cuộc trò chuyện này được mã hóa đầu cuối, ZidiRera cần sự đồng "
           u"ý rõ ràng của bạn trước khi gửi dữ liệu tệp đã giải mã tới máy chủ AI."_s;
}

void MediaAiConsentModal::choose(MediaAiConsentChoice choice)
{
    choice_ = choice;
    accept();
}

QCoro::Task<std::optional<MediaAiConsentChoice>> MediaAiConsentModal::show(QWidget* context, std::optional<QString> message)
{
    QPointer<MediaAiConsentModal> dialog = new MediaAiConsentModal(message, context);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds{-1});
    co_await finished;
    std::optional<MediaAiConsentChoice> choice;
    if (dialog) {
        choice = dialog->choice();
        dialog->deleteLater();
    }
    co_return choice;
}

QString AiRoomConsentGate::message()
{
    return u"Các tin nhắn liên quan sẽ được giải mã trên máy và gửi tới máy chủ AI đang cấu hình để xử lý. Vì cuộc trò "
           u"chuyện này được mã hóa đầu cuối, ZidiRera cần sự đồng ý rõ ràng của bạn trước khi nội dung rời khỏi thiết "
           u"bị."_s;
}

QCoro::Task<bool> AiRoomConsentGate::ensure(QWidget* context, bool roomIsEncrypted, QString roomId,
                                            MediaAiConsentStore* store)
{
    if (!roomIsEncrypted)
        co_return true;
    MediaAiConsentStore& consents = store ? *store : MediaAiConsentStore::instance();
    if (consents.hasConsent(true, roomId))
        co_return true;
    QPointer<QWidget> view = context;
    if (!view || !view->isVisible())
        co_return false;
    auto asking = MediaAiConsentModal::show(view, message());
    const std::optional<MediaAiConsentChoice> choice = co_await std::move(asking);
    if (!choice || *choice == MediaAiConsentChoice::cancel)
        co_return false;
    consents.recordConsent(*choice, roomId);
    co_return true;
}

} // namespace zv
