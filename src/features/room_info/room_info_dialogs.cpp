#include "features/room_info/room_info_dialogs.h"

#include "core/theme/app_colors.h"
#include "features/room_admin/dialog_barrier.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QLabel* plainText(const QString& text, int weight, double size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(WidgetTheme::font(weight, size, 0));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QString buttonStyle(const QColor& fill, const QColor& text, bool outlined)
{
    if (outlined)
        return u"QPushButton { border: none; background: transparent; color: %1; padding: 8px 14px; border-radius: 8px; }"
               "QPushButton:hover { background: rgba(127,127,127,0.12); }"_s.arg(text.name());
    return u"QPushButton { border: none; background: %1; color: %2; padding: 8px 16px; border-radius: 8px; font-weight: 600; }"
           "QPushButton:hover { background: %3; }"_s.arg(fill.name(), text.name(), fill.darker(110).name());
}

} // namespace

RoomInfoDialog::RoomInfoDialog(const QString& iconLigature, const QColor& iconColor, const QString& title,
    QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), title_(title)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(title);
    setMinimumWidth(400);
    setMaximumWidth(460);
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    if (!iconLigature.isEmpty()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(glyphIcon(iconLigature, iconColor, 24).pixmap(24, 24));
        titleRow->addWidget(icon, 0, Qt::AlignTop);
    }
    titleLabel_ = plainText(title, 700, 17, AppColors::textPrimary(theme), this);
    titleLabel_->setObjectName(u"roomInfoDialogTitle"_s);
    titleRow->addWidget(titleLabel_, 1);
    outer->addLayout(titleRow);
    body_ = new QVBoxLayout;
    body_->setSpacing(10);
    outer->addLayout(body_);
}

void RoomInfoDialog::setTitleColor(const QColor& color)
{
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, color);
    titleLabel_->setPalette(palette);
}

void RoomInfoDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = WidgetTheme::isDark(parentWidget());
    painter.setPen(QPen(dark ? QColor(u"#334155"_s) : QColor(u"#E5E7EB"_s), 1));
    painter.setBrush(dark ? QColor(u"#1E293B"_s) : QColor(Qt::white));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

QPushButton* RoomInfoDialog::addButtons(const QString& confirmText, const QColor& color)
{
    const AppThemeData theme = WidgetTheme::of(parentWidget());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cancel_ = new QPushButton(u"Hủy"_s, this);
    cancel_->setObjectName(u"cancelButton"_s);
    cancel_->setStyleSheet(buttonStyle({}, AppColors::textSecondary(theme), true));
    cancel_->setCursor(Qt::PointingHandCursor);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel_);
    if (!confirmText.isEmpty()) {
        confirm_ = new QPushButton(confirmText, this);
        confirm_->setObjectName(u"confirmButton"_s);
        confirm_->setDefault(true);
        confirm_->setCursor(Qt::PointingHandCursor);
        confirm_->setStyleSheet(buttonStyle(color.isValid() ? color : AppColors::primaryOf(theme), Qt::white, false));
        row->addWidget(confirm_);
    }
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return confirm_;
}

RoomConfirmDialog::RoomConfirmDialog(const QString& iconLigature, const QColor& iconColor, const QString& title,
    const QString& message, const QString& confirmText, const QColor& confirmColor, std::function<void()> onConfirm,
    QWidget* parent)
    : RoomInfoDialog(iconLigature, iconColor, title, parent), message_(message)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* text = plainText(message, 400, 14, AppColors::textSecondary(theme), this);
    text->setObjectName(u"roomInfoDialogMessage"_s);
    body()->addWidget(text);
    QPushButton* confirm = addButtons(confirmText, confirmColor);
    connect(confirm, &QPushButton::clicked, this, [this, onConfirm = std::move(onConfirm)] {
        accept();
        if (onConfirm)
            onConfirm();
    });
}

RoomTextEditDialog::RoomTextEditDialog(Field field, const QString& current, std::function<void(const QString&)> onSave,
    QWidget* parent)
    : RoomInfoDialog(QString(), QColor(),
                     field == Field::name ? u"Đổi tên phòng trò chuyện"_s : u"Đổi mô tả / chủ đề phòng"_s, parent)
    , field_(field)
    , onSave_(std::move(onSave))
{
    const AppThemeData theme = WidgetTheme::of(parent);
    const QString fieldStyle = u"border: 1px solid %1; border-radius: 10px; padding: 8px 10px; background: transparent; color: %2;"_s
                                   .arg(AppColors::border(theme).name(), AppColors::textPrimary(theme).name());
    if (field == Field::name) {
        line_ = new QLineEdit(current, this);
        line_->setObjectName(u"roomNameField"_s);
        line_->setPlaceholderText(u"Nhập tên phòng mới..."_s);
        line_->setStyleSheet(u"QLineEdit { %1 }"_s.arg(fieldStyle));
        line_->selectAll();
        body()->addWidget(line_);
        setFocusProxy(line_);
        connect(line_, &QLineEdit::returnPressed, this, &RoomTextEditDialog::save);
    } else {
        text_ = new QPlainTextEdit(this);
        text_->setObjectName(u"roomTopicField"_s);
        text_->setPlainText(current);
        text_->setPlaceholderText(u"Nhập chủ đề hoặc thông báo của phòng..."_s);
        text_->setStyleSheet(u"QPlainTextEdit { %1 }"_s.arg(fieldStyle));
        const int lineHeight = text_->fontMetrics().lineSpacing();
        text_->setFixedHeight(lineHeight * 3 + 24);
        body()->addWidget(text_);
        setFocusProxy(text_);
    }
    QPushButton* confirm = addButtons(u"Lưu thay đổi"_s, QColor());
    connect(confirm, &QPushButton::clicked, this, &RoomTextEditDialog::save);
}

QString RoomTextEditDialog::editedText() const
{
    return (line_ ? line_->text() : text_->toPlainText()).trimmed();
}

void RoomTextEditDialog::save()
{
    const QString text = editedText();
    if (field_ == Field::name && text.isEmpty())
        return;
    accept();
    if (onSave_)
        onSave_(text);
}

RoomNotificationDialog::RoomNotificationDialog(std::function<void(int level)> onLevel, std::function<void()> onSettings,
    QWidget* parent)
    : RoomInfoDialog(u"notifications"_s, QColor(u"#3B82F6"_s), u"Cài đặt thông báo phòng"_s, parent)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    struct Entry
    {
        QString text;
        QString icon;
        QColor color;
    };
    const Entry entries[] = {
        {u"Bật thông báo"_s, u"notifications_active"_s, QColor(u"#10B981"_s)},
        {u"Chỉ thông báo khi được nhắc"_s, u"notifications"_s, QColor(u"#F59E0B"_s)},
        {u"Tắt đến khi bật lại"_s, u"notifications_off"_s, QColor(u"#EF4444"_s)},
        {u"Cài đặt phòng & Âm báo riêng..."_s, u"settings"_s, AppColors::textSecondary(theme)},
    };
    const QString style = u"QPushButton { text-align: left; border: none; background: transparent; color: %1; padding: 10px 8px; border-radius: 8px; }"
                          "QPushButton:hover { background: rgba(127,127,127,0.12); }"_s.arg(AppColors::textPrimary(theme).name());
    for (int i = 0; i < 4; ++i) {
        if (i == 3) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(u"color: %1;"_s.arg(AppColors::border(theme).name()));
            body()->addWidget(line);
        }
        // "&" is a mnemonic marker in button texts.
        QString text = entries[i].text;
        auto* button = new QPushButton(glyphIcon(entries[i].icon, entries[i].color, 22), text.replace(u'&', u"&&"_s), this);
        button->setIconSize(QSize(22, 22));
        button->setStyleSheet(style);
        button->setCursor(Qt::PointingHandCursor);
        body()->addWidget(button);
        entries_.append(button);
        connect(button, &QPushButton::clicked, this, [this, i, onLevel, onSettings] {
            accept();
            if (i < 3 && onLevel)
                onLevel(i);
            else if (i == 3 && onSettings)
                onSettings();
        });
    }
}

void openRoomInfoDialog(QDialog* dialog)
{
    dialog->adjustSize();
    QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (host) {
        const QPoint centre = host->mapToGlobal(host->rect().center());
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    // The window dims behind the dialog and a click on it dismisses the dialog, as with the room settings.
    DialogBarrier::open(dialog, host);
    if (dialog->focusProxy())
        dialog->focusProxy()->setFocus();
}

} // namespace zv
