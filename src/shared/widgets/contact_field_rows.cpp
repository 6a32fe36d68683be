#include "shared/widgets/contact_field_rows.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "core/utils/contact_interaction_utils.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kTileSize = 36;
constexpr int kBadgeHeight = 26;

QLabel* tile(const QString& ligature, const QColor& color, QWidget* parent)
{
    auto* mark = new QLabel(parent);
    mark->setFixedSize(kTileSize, kTileSize);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(glyphIcon(ligature, color, 18).pixmap(18, 18));
    mark->setStyleSheet(u"QLabel { background: %1; border-radius: 10px; }"_s.arg(
        withAlpha(color, 0.14).name(QColor::HexArgb)));
    return mark;
}

// The value on one line, its font made smaller until it fits the width it is given (never below 10 px).
class FitToWidthLabel : public QLabel
{
public:
    FitToWidthLabel(const QString& text, QWidget* parent) : QLabel(parent), base_(WidgetTheme::font(600, 14))
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(base_);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(24);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFont font = base_;
        const int available = event->size().width();
        while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(text()) > available)
            font.setPixelSize(font.pixelSize() - 1);
        setFont(font);
        QLabel::resizeEvent(event);
    }

private:
    QFont base_;
};

QWidget* textColumn(const QString& label, QLabel* valueLabel, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    const AppThemeData theme = WidgetTheme::of(parent);
    if (!label.isEmpty()) {
        auto* caption = WidgetTheme::plainLabel(label, 400, 11, AppColors::textSecondary(theme), column);
        caption->setObjectName(u"contact_row_label"_s);
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        caption->setText(caption->fontMetrics().elidedText(label, Qt::ElideRight, 260));
        layout->addWidget(caption);
    }
    valueLabel->setObjectName(u"contact_row_value"_s);
    layout->addWidget(valueLabel);
    return column;
}

} // namespace

void launchContactValue(ContactLaunch launch, const QString& value)
{
    // The result is not shown: a system without a handler for the link opens nothing.
    switch (launch) {
    case ContactLaunch::directCall:
        ContactInteractionUtils::launchDirectPhoneCall(value);
        return;
    case ContactLaunch::quenta:
        ContactInteractionUtils::launchQuenta(value);
        return;
    case ContactLaunch::whatsApp:
        ContactInteractionUtils::launchWhatsApp(value);
        return;
    case ContactLaunch::sms:
        ContactInteractionUtils::launchSms(value);
        return;
    case ContactLaunch::email:
        ContactInteractionUtils::launchEmail(value);
        return;
    case ContactLaunch::mapSearch:
        ContactInteractionUtils::launchMapSearch(value);
        return;
    }
}

void copyContactValue(QWidget* context, const QString& value, const QString& confirmationPrefix)
{
    const QString trimmed = value.trimmed();
    if (!ContactInteractionUtils::copyToClipboard(trimmed))
        return;
    if (!context)
        return;
    if (SnackBarOverlay* shown = SnackBarOverlay::current(context->window()))
        shown->hideCurrent();
    SnackBarOverlay::show(context->window(), confirmationPrefix + trimmed, 2000);
}

ContactActionIconButton::ContactActionIconButton(const QString& ligature, const QString& toolTip,
                                                 const QColor& color, int size, int iconSize, QWidget* parent)
    : QAbstractButton(parent), ligature_(ligature), color_(color), size_(size), iconSize_(iconSize)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(size_, size_);
}

QSize ContactActionIconButton::sizeHint() const
{
    return {size_, size_};
}

void ContactActionIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color_, underMouse() || hasFocus() ? 0.22 : 0.12));
    painter.drawEllipse(rect());
    const QRect glyph((size_ - iconSize_) / 2, (size_ - iconSize_) / 2, iconSize_, iconSize_);
    glyphIcon(ligature_, color_, iconSize_).paint(&painter, glyph);
}

ContactBadgeButton::ContactBadgeButton(const QString& text, const std::optional<QString>& ligature,
                                       const QString& toolTip, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), ligature_(ligature), color_(color)
{
    setText(text);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(WidgetTheme::font(700, 11));
    setFixedSize(sizeHint());
}

QSize ContactBadgeButton::sizeHint() const
{
    const int icon = ligature_ ? 13 + 3 : 0;
    return {fontMetrics().horizontalAdvance(text()) + icon + 16, kBadgeHeight};
}

void ContactBadgeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color_, underMouse() || hasFocus() ? 0.24 : 0.13));
    painter.drawRoundedRect(rect(), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    int x = 8;
    if (ligature_) {
        glyphIcon(*ligature_, color_, 13).paint(&painter, QRect(x, (height() - 13) / 2, 13, 13));
        x += 16;
    }
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ContactPhoneItemWidget::ContactPhoneItemWidget(const QString& value, const QString& label, QWidget* parent)
    : QWidget(parent), value_(value.trimmed())
{
    setObjectName(u"contact_phone_row"_s);
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(tile(u"phone"_s, ContactActionColors::phone(), this), 0, Qt::AlignVCenter);
    number_ = new FitToWidthLabel(value_, this);
    QPalette palette = number_->palette();
    palette.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    number_->setPalette(palette);
    row->addWidget(textColumn(label, number_, this), 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    const QString number = value_;
    const auto launching = [number](ContactLaunch launch) { return [number, launch] { launchContactValue(launch, number); }; };
    const QString callTip = u"Gọi điện thoại trực tiếp"_s;
    auto* callBadge = new ContactBadgeButton(u"Gọi"_s, u"phone_forwarded"_s, callTip, ContactActionColors::phone(), this);
    callBadge->setObjectName(u"contact_phone_call_badge"_s);
    auto* callButton = new ContactActionIconButton(u"phone_forwarded"_s, callTip, ContactActionColors::phone(), 26, 14, this);
    callButton->setObjectName(u"contact_phone_call_button"_s);
    auto* quenta = new ContactBadgeButton(u"Quenta"_s, std::nullopt, u"Gọi / Nhắn tin qua Quenta"_s,
                                          ContactActionColors::quenta(), this);
    quenta->setObjectName(u"contact_phone_quenta"_s);
    const QString whatsAppTip = u"Gọi / Nhắn tin qua WhatsApp"_s;
    auto* whatsApp = new ContactBadgeButton(u"WhatsApp"_s, u"call"_s, whatsAppTip, ContactActionColors::whatsApp(), this);
    whatsApp->setObjectName(u"contact_phone_whatsapp"_s);
    auto* whatsAppShort = new ContactBadgeButton(u"WA"_s, std::nullopt, whatsAppTip, ContactActionColors::whatsApp(), this);
    whatsAppShort->setObjectName(u"contact_phone_whatsapp_short"_s);
    auto* sms = new ContactActionIconButton(u"sms"_s, u"Nhắn tin SMS"_s, ContactActionColors::sms(), 26, 14, this);
    sms->setObjectName(u"contact_phone_sms"_s);
    auto* copy = new ContactActionIconButton(u"content_copy"_s, u"Sao chép số điện thoại"_s,
                                             AppColors::textSecondary(theme), 26, 14, this);
    copy->setObjectName(u"contact_phone_copy"_s);

    connect(callBadge, &QAbstractButton::clicked, this, launching(ContactLaunch::directCall));
    connect(callButton, &QAbstractButton::clicked, this, launching(ContactLaunch::directCall));
    connect(quenta, &QAbstractButton::clicked, this, launching(ContactLaunch::quenta));
    connect(whatsApp, &QAbstractButton::clicked, this, launching(ContactLaunch::whatsApp));
    connect(whatsAppShort, &QAbstractButton::clicked, this, launching(ContactLaunch::whatsApp));
    connect(sms, &QAbstractButton::clicked, this, launching(ContactLaunch::sms));
    connect(copy, &QAbstractButton::clicked, this,
            [this, number] { copyContactValue(this, number, u"Đã sao chép số điện thoại: "_s); });

    for (QWidget* action : {static_cast<QWidget*>(callBadge), static_cast<QWidget*>(callButton),
                            static_cast<QWidget*>(quenta), static_cast<QWidget*>(whatsApp),
                            static_cast<QWidget*>(whatsAppShort), static_cast<QWidget*>(sms),
                            static_cast<QWidget*>(copy)})
        actions->addWidget(action, 0, Qt::AlignVCenter);
    row->addLayout(actions);
    callBadge_ = callBadge;
    callButton_ = callButton;
    whatsAppBadge_ = whatsApp;
    whatsAppShort_ = whatsAppShort;
    applyWidth(width());
}

QSize ContactPhoneItemWidget::minimumSizeHint() const
{
    return {260, QWidget::minimumSizeHint().height()};
}

void ContactPhoneItemWidget::resizeEvent(QResizeEvent* event)
{
    applyWidth(event->size().width());
    QWidget::resizeEvent(event);
}

void ContactPhoneItemWidget::applyWidth(int width)
{
    wide_ = width >= kWideWidth;
    callBadge_->setVisible(wide_);
    whatsAppBadge_->setVisible(wide_);
    callButton_->setVisible(!wide_);
    whatsAppShort_->setVisible(!wide_);
}

ContactValueItemWidget::ContactValueItemWidget(const Kind& kind, const QString& value, const QString& label,
                                               QWidget* parent)
    : QWidget(parent), value_(value.trimmed())
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(tile(kind.tileLigature, kind.tileColor, this), 0, kind.alignTileTop ? Qt::AlignTop : Qt::AlignVCenter);
    QLabel* text = WidgetTheme::plainLabel(value_, 500, 14, AppColors::textPrimary(theme), this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(textColumn(label, text, this), 1, kind.alignTileTop ? Qt::AlignTop : Qt::AlignVCenter);

    auto* holder = new QWidget(this);
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight, holder);
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(6);
    auto* act = new ContactActionIconButton(kind.actionLigature, kind.actionToolTip, kind.tileColor, 30, 15, holder);
    act->setObjectName(u"contact_value_action"_s);
    auto* copy = new ContactActionIconButton(u"content_copy"_s, kind.copyToolTip, AppColors::textSecondary(theme), 30,
                                             15, holder);
    copy->setObjectName(u"contact_value_copy"_s);
    buttons_->addWidget(act);
    buttons_->addWidget(copy);
    row->addWidget(holder, 0, Qt::AlignVCenter);

    const QString shown = value_;
    const ContactLaunch launch = kind.launch;
    const QString confirmation = kind.copyConfirmation;
    connect(act, &QAbstractButton::clicked, this, [shown, launch] { launchContactValue(launch, shown); });
    connect(copy, &QAbstractButton::clicked, this, [this, shown, confirmation] { copyContactValue(this, shown, confirmation); });
}

void ContactValueItemWidget::resizeEvent(QResizeEvent* event)
{
    // Two 30 px buttons beside a readable value need about 220 px; below that they stack.
    buttons_->setDirection(event->size().width() < 220 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    QWidget::resizeEvent(event);
}

ContactEmailItemWidget::ContactEmailItemWidget(const QString& value, const QString& label, QWidget* parent)
    : ContactValueItemWidget({.tileLigature = u"email"_s,
                              .tileColor = ContactActionColors::email(),
                              .actionLigature = u"send"_s,
                              .actionToolTip = u"Gửi Email"_s,
                              .launch = ContactLaunch::email,
                              .copyToolTip = u"Sao chép địa chỉ Email"_s,
                              .copyConfirmation = u"Đã sao chép Email: "_s,
                              .alignTileTop = false},
                             value, label, parent)
{
    setObjectName(u"contact_email_row"_s);
}

ContactAddressItemWidget::ContactAddressItemWidget(const QString& value, const QString& label, QWidget* parent)
    : ContactValueItemWidget({.tileLigature = u"location_on"_s,
                              .tileColor = ContactActionColors::address(),
                              .actionLigature = u"map"_s,
                              .actionToolTip = u"Mở Google Maps"_s,
                              .launch = ContactLaunch::mapSearch,
                              .copyToolTip = u"Sao chép địa chỉ"_s,
                              .copyConfirmation = u"Đã sao chép địa chỉ: "_s,
                              .alignTileTop = true},
                             value, label, parent)
{
    setObjectName(u"contact_address_row"_s);
}

} // namespace zv
