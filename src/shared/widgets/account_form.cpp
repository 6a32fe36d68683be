#include "shared/widgets/account_form.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const AppThemeData& fixedTheme(const AppThemeData& theme)
{
    static const AppThemeData light = AppTheme::light();
    static const AppThemeData dark = AppTheme::dark();
    return theme.isDark() ? dark : light;
}

QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

QColor AccountColors::error(const AppThemeData& theme)
{
    return fixedTheme(theme).colorScheme.error;
}

QColor AccountColors::errorContainer(const AppThemeData& theme)
{
    return lerpColor(theme.surface, error(theme), theme.isDark() ? 0.22 : 0.12);
}

QColor AccountColors::onErrorContainer(const AppThemeData& theme)
{
    return theme.isDark() ? lerpColor(error(theme), Qt::white, 0.55) : lerpColor(error(theme), Qt::black, 0.35);
}

QColor AccountColors::success(const AppThemeData& theme)
{
    return fixedTheme(theme).vanuColors.success;
}

QColor AccountColors::warning(const AppThemeData& theme)
{
    return fixedTheme(theme).vanuColors.warning;
}

// ---- ThemedLabel

ThemedLabel::ThemedLabel(const QString& text, int weight, double size, Role role, QWidget* parent)
    : QLabel(text, parent)
    , role_(role)
{
    setFont(WidgetTheme::font(weight, size));
    restyle();
}

void ThemedLabel::setRole(Role role)
{
    role_ = role;
    restyle();
}

void ThemedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Later, not now: a theme change reaches this while the application re-polishes every widget, and a
    // style sheet changed in the middle of that pulls the style out from under it.
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &ThemedLabel::restyle, Qt::QueuedConnection);
}

void ThemedLabel::restyle()
{
    if (restyling_)
        return;
    // The theme comes from the parent: the label's own palette is what its style sheet made of it.
    const AppThemeData theme = WidgetTheme::of(parentWidget() ? parentWidget() : this);
    QColor color = theme.text;
    switch (role_) {
    case Role::text:
        break;
    case Role::muted:
        color = AppColors::textSecondary(theme);
        break;
    case Role::primary:
        color = AppColors::primaryOf(theme);
        break;
    case Role::error:
        color = AccountColors::error(theme);
        break;
    case Role::onPrimary:
        color = Qt::white;
        break;
    }
    // A style sheet rather than the palette: the application style sheet would otherwise win.
    const QString sheet = u"color: %1;"_s.arg(css(color));
    if (styleSheet() == sheet)
        return;
    restyling_ = true;
    setStyleSheet(sheet);
    restyling_ = false;
}

// ---- FormField

FormField::FormField(const QString& label, const QString& hint, char16_t leadingGlyph, QWidget* parent)
    : QWidget(parent)
    , glyph_(leadingGlyph)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label_ = new ThemedLabel(label, 600, 13, ThemedLabel::Role::muted, this);
    label_->setVisible(!label.isEmpty());
    column->addWidget(label_);
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(hint);
    edit_->setMinimumHeight(52);
    edit_->installEventFilter(this);
    column->addWidget(edit_);
    trailing_ = new QWidget(edit_);
    auto* row = new QHBoxLayout(trailing_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    trailing_->hide();
    // Controls shown or hidden later change the room they need.
    trailing_->installEventFilter(this);
    error_ = new ThemedLabel(QString(), 400, 12, ThemedLabel::Role::error, this);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    connect(edit_, &QLineEdit::returnPressed, this, &FormField::submitted);
    restyle();
}

QString FormField::text() const
{
    return edit_->text();
}

void FormField::setText(const QString& text)
{
    edit_->setText(text);
}

void FormField::setLabel(const QString& label)
{
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
}

void FormField::setHint(const QString& hint)
{
    edit_->setPlaceholderText(hint);
}

void FormField::setMasked(bool masked)
{
    edit_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void FormField::addTrailing(QWidget* widget)
{
    widget->setParent(trailing_);
    trailing_->layout()->addWidget(widget);
    trailing_->show();
    placeTrailing();
}

bool FormField::validate()
{
    const QString message = validator_ ? validator_(edit_->text()) : QString();
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
    return message.isEmpty();
}

QString FormField::errorText() const
{
    return error_->isVisible() ? error_->text() : QString();
}

void FormField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &FormField::restyle, Qt::QueuedConnection);
}

bool FormField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeTrailing();
    else if (watched == trailing_ && event->type() == QEvent::LayoutRequest)
        placeTrailing();
    return QWidget::eventFilter(watched, event);
}

void FormField::placeTrailing()
{
    int reserved = 0;
    if (trailing_->isVisibleTo(edit_)) {
        const QSize size = trailing_->sizeHint();
        trailing_->setGeometry(edit_->width() - size.width() - 10, (edit_->height() - size.height()) / 2,
            size.width(), size.height());
        reserved = size.width() + 6;
    }
    // Room for the trailing controls on the right (the leading icon has its own).
    edit_->setTextMargins(0, 0, reserved, 0);
}

void FormField::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    edit_->setFont(WidgetTheme::font(400, 15));
    const auto actions = edit_->actions();
    for (QAction* action : actions)
        edit_->removeAction(action);
    edit_->addAction(glyphIcon(glyph_, AppColors::textSecondary(theme), 20), QLineEdit::LeadingPosition);
    placeTrailing();
}

// ---- MessageCard

MessageCard::MessageCard(char16_t glyph, const QString& text, Tone tone, QWidget* parent)
    : QFrame(parent)
    , glyph_(glyph)
    , tone_(tone)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    icon_ = new QLabel(this);
    icon_->setFixedSize(24, 24);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    text_ = new QLabel(text, this);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text_);
    detail_ = new QLabel(this);
    detail_->setWordWrap(true);
    detail_->hide();
    column->addWidget(detail_);
    row->addLayout(column, 1);
    restyle();
}

void MessageCard::setText(const QString& text)
{
    text_->setText(text);
}

QString MessageCard::text() const
{
    return text_->text();
}

void MessageCard::setTone(Tone tone)
{
    tone_ = tone;
    restyle();
}

void MessageCard::setDetail(const QString& detail)
{
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

QString MessageCard::detail() const
{
    return detail_->text();
}

void MessageCard::setGlyph(std::optional<char16_t> glyph)
{
    glyph_ = glyph;
    restyle();
}

void MessageCard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &MessageCard::restyle, Qt::QueuedConnection);
}

void MessageCard::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QColor foreground = theme.text;
    QColor iconColor = AppColors::primaryOf(theme);
    switch (tone_) {
    case Tone::neutral:
    case Tone::primary:
        break;
    case Tone::error:
        foreground = AccountColors::onErrorContainer(theme);
        iconColor = AccountColors::error(theme);
        break;
    case Tone::success:
        iconColor = AccountColors::success(theme);
        break;
    }
    icon_->setVisible(glyph_.has_value());
    if (glyph_)
        icon_->setPixmap(glyphIcon(*glyph_, iconColor, 22).pixmap(22, 22));
    const QString sheet = u"color: %1; background: transparent;"_s.arg(css(foreground));
    text_->setFont(WidgetTheme::font(500, 14));
    text_->setStyleSheet(sheet);
    detail_->setFont(WidgetTheme::font(400, 13));
    detail_->setStyleSheet(sheet);
    update();
}

void MessageCard::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QColor fill = theme.surface;
    QColor outline = theme.border;
    switch (tone_) {
    case Tone::neutral:
        break;
    case Tone::error:
        fill = AccountColors::errorContainer(theme);
        outline = withAlpha(AccountColors::error(theme), 0.35);
        break;
    case Tone::success:
        fill = withAlpha(AccountColors::success(theme), theme.isDark() ? 0.16 : 0.10);
        outline = withAlpha(AccountColors::success(theme), 0.45);
        break;
    case Tone::primary:
        fill = withAlpha(AppColors::primaryOf(theme), theme.isDark() ? 0.16 : 0.08);
        outline = withAlpha(AppColors::primaryOf(theme), 0.35);
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- CenteredColumn

CenteredColumn::CenteredColumn(int maxWidth, int padding, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    auto* viewport = new QWidget;
    viewport->setProperty("zvRole", u"scrollContent"_s);
    auto* centring = new QHBoxLayout(viewport);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(viewport);
    body->setMaximumWidth(maxWidth);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addWidget(body);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(padding, padding, padding, padding);
    column_->setSpacing(0);
    scroll_->setWidget(viewport);
}

// ---- AccountTopBar

AccountTopBar::AccountTopBar(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* back = new GlyphButton(glyph::arrowBack, QString(), this);
    back_ = back;
    connect(back, &QAbstractButton::clicked, this, &AccountTopBar::backRequested);
    row->addWidget(back);
    title_ = new ThemedLabel(title, 700, 17, ThemedLabel::Role::text, this);
    title_->setAlignment(Qt::AlignCenter);
    row->addWidget(title_, 1);
    actions_ = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    // The title stays centred: the action side is at least as wide as the back button.
    actions_->setMinimumWidth(back->sizeHint().width());
    row->addWidget(actions_);
    setMinimumHeight(56);
}

void AccountTopBar::setTitle(const QString& title)
{
    title_->setText(title);
}

QString AccountTopBar::title() const
{
    return title_->text();
}

void AccountTopBar::addAction(QAbstractButton* button)
{
    button->setParent(actions_);
    actions_->layout()->addWidget(button);
}

CenteredColumn* addAccountPage(QWidget* screen, AccountTopBar* topBar, int maxWidth)
{
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(topBar);
    auto* page = new CenteredColumn(maxWidth, 24, screen);
    outer->addWidget(page, 1);
    return page;
}

// ---- IconTile

IconTile::IconTile(char16_t glyph, int size, int glyphSize, double radius, QWidget* parent, std::optional<QColor> color,
    double tint)
    : QWidget(parent)
    , glyph_(glyph)
    , glyphSize_(glyphSize)
    , radius_(radius)
    , color_(color)
    , tint_(tint)
{
    setFixedSize(size, size);
}

void IconTile::paintEvent(QPaintEvent*)
{
    const QColor color = color_.value_or(AppColors::primaryOf(WidgetTheme::of(this)));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, tint_));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    drawIconGlyph(painter, QRectF(rect()), glyph_, color, glyphSize_);
}

} // namespace zv
