#include "features/security_sessions/session_widgets.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/tooltip_delay.h"
#include "shared/widgets/widget_theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

namespace zv {

QString quotedName(const QString& name)
{
    return u"\""_s + name + u"\""_s;
}

QLabel* sessionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* glyphLabel(const QString& ligature, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(glyphIcon(ligature, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QColor sessionSecondaryText(const QWidget* widget)
{
    return AppColors::textSecondary(WidgetTheme::of(widget));
}

QFont sessionMonospace(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

QAbstractButton* sessionIconButton(const QString& ligature, const QString& toolTip, QWidget* parent, int size)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(glyphIcon(ligature, sessionSecondaryText(parent), size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(toolTip);
    return button;
}

// -- SessionButton

SessionButton::SessionButton(const QString& text, const QString& glyph, SessionButtonTone tone, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), tone_(tone)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(WidgetTheme::font(QFont::DemiBold, 13));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SessionButton::setBusy(bool busy)
{
    busy_ = busy;
    if (busy) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        timer->start(80);
    }
    update();
}

QSize SessionButton::sizeHint() const
{
    const int glyph = glyph_.isEmpty() && !busy_ ? 0 : 24;
    return QSize(fontMetrics().horizontalAdvance(text()) + glyph + 28, 36);
}

void SessionButton::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QColor fill = Qt::transparent;
    QColor content = AppColors::primaryOf(theme);
    QColor edge = Qt::transparent;
    switch (tone_) {
    case SessionButtonTone::primary:
        fill = AppColors::primaryOf(theme);
        content = Qt::white;
        break;
    case SessionButtonTone::outline:
        edge = AppColors::primaryOf(theme);
        break;
    case SessionButtonTone::text:
        break;
    case SessionButtonTone::danger:
        content = kSessionRed;
        break;
    case SessionButtonTone::dangerFilled:
        fill = kSessionRed;
        content = Qt::white;
        break;
    }
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.45);
        content.setAlphaF(0.5);
        edge.setAlphaF(edge.alphaF() * 0.45);
    } else if (underMouse() && fill.alpha() == 0) {
        fill = content;
        fill.setAlphaF(0.1);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(edge.alpha() ? QPen(edge, 1.2) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 10, 10);
    int x = 14;
    if (busy_) {
        painter.setPen(QPen(content, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(x, height() / 2.0 - 8, 16, 16), -angle_ * 16, 270 * 16);
        x += 24;
    } else if (!glyph_.isEmpty()) {
        painter.drawPixmap(x, height() / 2 - 9, glyphIcon(glyph_, content, 18).pixmap(18, 18));
        x += 24;
    }
    painter.setPen(content);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

QAbstractButton* sessionButton(const QString& text, const QString& glyph, SessionButtonTone tone, QWidget* parent)
{
    return new SessionButton(text, glyph, tone, parent);
}

// -- boxes, cards, badges

SessionTintedBox::SessionTintedBox(const QColor& tint, QWidget* parent) : QWidget(parent), tint_(tint) {}

void SessionTintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint_;
    fill.setAlphaF(0.1);
    QColor edge = tint_;
    edge.setAlphaF(0.45);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

SessionCard::SessionCard(QWidget* parent) : QWidget(parent) {}

void SessionCard::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

SessionBadge::SessionBadge(const QString& text, const QColor& color, const QString& glyph, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), glyph_(glyph)
{
    setFont(WidgetTheme::font(QFont::DemiBold, 12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize SessionBadge::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text_) + (glyph_.isEmpty() ? 20 : 38), 24);
}

void SessionBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    fill.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    int x = 10;
    if (!glyph_.isEmpty()) {
        painter.drawPixmap(x, height() / 2 - 8, glyphIcon(glyph_, color_, 16).pixmap(16, 16));
        x += 20;
    }
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

SessionNameLabel::SessionNameLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(plainToolTip(text));
    setText(text);
}

QSize SessionNameLabel::minimumSizeHint() const
{
    return QSize(40, QLabel::minimumSizeHint().height());
}

void SessionNameLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void SessionNameLabel::elide()
{
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, width());
    if (shown != text())
        setText(shown);
}

// -- menu entries

namespace {

class SessionMenuEntry : public QWidget
{
public:
    SessionMenuEntry(QAction* action, QMenu* menu) : QWidget(menu), action_(action), menu_(menu)
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!isEnabled() || !underMouse())
            return;
        QPainter painter(this);
        QColor hover = AppColors::primaryOf(WidgetTheme::of(this));
        hover.setAlphaF(0.1);
        painter.fillRect(rect(), hover);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !isEnabled() || !rect().contains(event->position().toPoint()))
            return;
        menu_->hide();
        action_->trigger();
    }

private:
    QAction* action_;
    QMenu* menu_;
};

} // namespace

QAction* addSessionMenuEntry(QMenu* menu, const QString& glyph, const QColor& glyphColor, const QString& title,
    const QColor& titleColor, bool bold, const QString& subtitle)
{
    auto* action = new QWidgetAction(menu);
    action->setText(title);
    auto* entry = new SessionMenuEntry(action, menu);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(14, 8, 18, 8);
    row->setSpacing(12);
    row->addWidget(glyphLabel(glyph, glyphColor, 20, entry), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* heading = sessionLabel(title, entry);
    heading->setWordWrap(false);
    heading->setFont(WidgetTheme::font(bold ? QFont::Bold : QFont::Medium, 14));
    if (titleColor.isValid())
        heading->setStyleSheet(u"color: %1;"_s.arg(titleColor.name()));
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* second = sessionLabel(subtitle, entry);
        second->setWordWrap(false);
        second->setFont(WidgetTheme::font(QFont::Normal, 12));
        second->setStyleSheet(u"color: %1;"_s.arg(sessionSecondaryText(menu).name()));
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    action->setDefaultWidget(entry);
    menu->addAction(action);
    return action;
}

// -- rename dialog

QCoro::Task<std::optional<QString>> SessionRenameDialog::ask(QWidget* parent, QString currentName)
{
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(u"SessionRenameDialog"_s);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(u"Đổi tên thiết bị"_s);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = sessionLabel(u"Đổi tên thiết bị"_s, dialog);
    heading->setFont(WidgetTheme::font(QFont::Bold, 18));
    layout->addWidget(heading);
    layout->addWidget(sessionLabel(u"Tên thiết bị"_s, dialog));
    auto* field = new QLineEdit(currentName, dialog);
    field->setObjectName(u"SessionNameField"_s);
    field->setPlaceholderText(u"Ví dụ: Vanu Điện Thoại, Laptop Công Ty..."_s);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Hủy"_s, QDialogButtonBox::RejectRole);
    buttons->addButton(u"Lưu"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    QPointer<QLineEdit> typed = field;
    dialog->open();
    field->setFocus();
    field->selectAll();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> name;
    if (result == QDialog::Accepted && typed)
        name = typed->text().trimmed();
    if (dialog)
        dialog->deleteLater();
    co_return name;
}

// -- key sheet

DraggableSheet* showSessionKeySheet(QWidget* context, const DeviceSessionInfo& row,
    std::function<void(const QString& text, const QString& notice)> copy)
{
    const AppThemeData theme = WidgetTheme::of(context);
    auto* sheet = new DraggableSheet(context, DraggableSheetSize{0.6, 0.3, 0.9}, AppColors::surface(theme));
    sheet->setObjectName(u"SessionKeySheet"_s);
    auto* content = new QWidget(sheet->content());
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 8, 24, 20);
    layout->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->addWidget(glyphLabel(u"vpn_key"_s, AppColors::primaryOf(theme), 30, content), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    auto* title = sessionLabel(u"Thông tin Khóa Mã hóa E2EE"_s, content);
    title->setFont(WidgetTheme::font(QFont::Bold, 17));
    titles->addWidget(title);
    auto* name = sessionLabel(row.displayName, content);
    name->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    titles->addWidget(name);
    head->addLayout(titles, 1);
    auto* close = sessionIconButton(u"close"_s, u"Đóng"_s, content, 22);
    close->setObjectName(u"SessionKeySheetClose"_s);
    QPointer<DraggableSheet> guarded(sheet);
    QObject::connect(close, &QAbstractButton::clicked, sheet, [guarded] {
        if (guarded)
            guarded->dismiss();
    });
    head->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(head);

    const QString missing = u"Chưa khởi tạo"_s;
    const QString curve = row.curve25519Key.value_or(missing);
    const QString ed = row.ed25519Key.value_or(missing);
    struct Box {
        QString label;
        QString value;
    };
    for (const Box& box : {Box{u"Device ID"_s, row.deviceId}, Box{u"Curve25519 (Olm Key)"_s, curve},
             Box{u"Ed25519 (Identity Key)"_s, ed}}) {
        auto* frame = new SessionTintedBox(AppColors::textSecondary(theme), content);
        frame->setObjectName(u"KeyBox:"_s + box.label);
        auto* boxLayout = new QVBoxLayout(frame);
        boxLayout->setContentsMargins(12, 8, 8, 10);
        auto* labelRow = new QHBoxLayout;
        auto* label = sessionLabel(box.label, frame);
        label->setFont(WidgetTheme::font(QFont::DemiBold, 12));
        labelRow->addWidget(label, 1);
        auto* copyButton = sessionIconButton(u"content_copy"_s, u"Sao chép"_s, frame, 18);
        copyButton->setObjectName(u"KeyCopy"_s);
        const QString value = box.value;
        const QString notice = u"Đã sao chép "_s + box.label + u"!"_s;
        QObject::connect(copyButton, &QAbstractButton::clicked, frame, [copy, value, notice] { copy(value, notice); });
        labelRow->addWidget(copyButton);
        boxLayout->addLayout(labelRow);
        auto* valueLabel = sessionLabel(box.value, frame);
        valueLabel->setObjectName(u"KeyValue"_s);
        valueLabel->setFont(sessionMonospace(13));
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxLayout->addWidget(valueLabel);
        layout->addWidget(frame);
    }
    const QString all = u"Device ID: "_s + row.deviceId + u"\nCurve25519: "_s + curve + u"\nEd25519: "_s + ed;
    auto* copyAll = new SessionButton(u"Sao chép toàn bộ"_s, u"copy_all"_s, SessionButtonTone::primary, content);
    copyAll->setObjectName(u"KeyCopyAll"_s);
    copyAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    copyAll->setFixedHeight(44);
    QObject::connect(copyAll, &QAbstractButton::clicked, sheet, [guarded, copy, all] {
        if (guarded)
            guarded->dismiss();
        copy(all, u"Đã sao chép toàn bộ thông tin khóa mã hóa!"_s);
    });
    layout->addWidget(copyAll);
    sheet->setContent(content);
    sheet->fitPanelToContent();
    return sheet;
}

} // namespace zv
