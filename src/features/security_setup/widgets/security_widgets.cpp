#include "features/security_setup/widgets/security_widgets.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QPixmap glyphPixmap(char16_t glyph, const QColor& colour, int size)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawMaterialGlyph(painter, QRectF(0, 0, size, size), glyph, colour, size);
    return pixmap;
}

QColor toneColour(TintedBox::Tone tone, const AppThemeData& theme)
{
    switch (tone) {
    case TintedBox::Tone::error:
        return AccountColors::error(theme);
    case TintedBox::Tone::warning:
        return AccountColors::warning(theme);
    case TintedBox::Tone::success:
        return AccountColors::success(theme);
    case TintedBox::Tone::info:
        break;
    }
    return AppColors::primaryOf(theme);
}

} // namespace

SecurityButton::SecurityButton(const QString& label, SecurityButtonKind kind, std::optional<char16_t> glyph,
    QWidget* parent)
    : QPushButton(parent)
    , kind_(kind)
    , glyph_(glyph)
{
    setLabel(label);
    setCursor(Qt::PointingHandCursor);
    setFont(WidgetTheme::font(600, 14));
    if (kind_ == SecurityButtonKind::primary || kind_ == SecurityButtonKind::danger)
        setMinimumHeight(44);
    else
        setMinimumHeight(38);
    restyle();
}

void SecurityButton::setLabel(const QString& label)
{
    setText(QString(label).replace(u'&', u"&&"_s));
}

QString SecurityButton::label() const
{
    return QString(text()).replace(u"&&"_s, u"&"_s);
}

void SecurityButton::setAccent(std::optional<QColor> accent)
{
    accent_ = accent;
    restyle();
}

void SecurityButton::setGlyph(std::optional<char16_t> glyph)
{
    glyph_ = glyph;
    restyle();
}

void SecurityButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        QMetaObject::invokeMethod(this, [this] { restyle(); }, Qt::QueuedConnection);
}

void SecurityButton::restyle()
{
    const AppThemeData theme = WidgetTheme::of(parentWidget() ? parentWidget() : this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor danger = AccountColors::error(theme);
    const QColor muted = AppColors::textSecondary(theme);
    QColor content = Qt::white;
    QString sheet;
    switch (kind_) {
    case SecurityButtonKind::primary:
    case SecurityButtonKind::danger: {
        const QColor fill = kind_ == SecurityButtonKind::primary ? primary : danger;
        sheet = u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; padding: 8px 18px; }"
                u" QPushButton:hover { background: %2; }"
                u" QPushButton:disabled { background: %3; color: %4; }"_s
                    .arg(fill.name(), fill.darker(110).name(), AppColors::border(theme).name(), muted.name());
        content = isEnabled() ? QColor(Qt::white) : muted;
        break;
    }
    case SecurityButtonKind::outlined:
        sheet = u"QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 10px;"
                u" padding: 8px 16px; } QPushButton:disabled { color: %3; border-color: %4; }"_s
                    .arg(primary.name(), primary.name(), muted.name(), AppColors::border(theme).name());
        content = isEnabled() ? primary : muted;
        break;
    case SecurityButtonKind::text:
    case SecurityButtonKind::dangerText: {
        const QColor colour = accent_.value_or(kind_ == SecurityButtonKind::text ? primary : danger);
        sheet = u"QPushButton { background: transparent; color: %1; border: none; padding: 6px 10px; text-align: left; }"
                u" QPushButton:hover { text-decoration: underline; } QPushButton:disabled { color: %2; }"_s
                    .arg(colour.name(), muted.name());
        content = isEnabled() ? colour : muted;
        break;
    }
    }
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    if (glyph_) {
        setIcon(QIcon(glyphPixmap(*glyph_, content, 18)));
        setIconSize(QSize(18, 18));
    } else {
        setIcon(QIcon());
    }
}

ForwardCard::ForwardCard(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

QColor ForwardCard::restingEdge(const AppThemeData& theme) const
{
    return AppColors::border(theme);
}

void ForwardCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.setPen(QPen(underMouse() ? AppColors::primaryOf(theme) : restingEdge(theme), 1.2));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 14, 14);
    paintContent(painter, theme);
    drawMaterialGlyph(painter, QRectF(width() - 38, (height() - 24) / 2.0, 24, 24), glyph::chevronRight,
        AppColors::textSecondary(theme), 22);
}

void ForwardCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void ForwardCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

TintedBox::TintedBox(Tone tone, std::optional<char16_t> glyph, const QString& title, const QString& text,
    QWidget* parent)
    : QFrame(parent)
    , tone_(tone)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    if (glyph) {
        mark_ = new QLabel(this);
        mark_->setFixedSize(22, 22);
        mark_->setProperty("glyph", static_cast<int>(*glyph));
        row->addWidget(mark_, 0, Qt::AlignTop);
    }
    content_ = new QVBoxLayout();
    content_->setSpacing(4);
    if (!title.isEmpty()) {
        title_ = plainLabel(title, 700, 14, this);
        content_->addWidget(title_);
    }
    text_ = plainLabel(text, 400, 13, this);
    text_->setVisible(!text.isEmpty());
    content_->addWidget(text_);
    row->addLayout(content_, 1);
    restyle();
}

QColor TintedBox::colour() const
{
    return toneColour(tone_, WidgetTheme::of(this));
}

void TintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour();
    fill.setAlphaF(0.10);
    QColor edge = colour();
    edge.setAlphaF(0.35);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void TintedBox::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, [this] { restyle(); }, Qt::QueuedConnection);
}

void TintedBox::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor accent = colour();
    if (mark_)
        mark_->setPixmap(glyphPixmap(static_cast<char16_t>(mark_->property("glyph").toInt()), accent, 22));
    if (title_) {
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, accent);
        title_->setPalette(palette);
    }
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, theme.text);
    text_->setPalette(palette);
    update();
}

SecurityDialog::SecurityDialog(const QString& title, std::optional<char16_t> glyph, bool dismissible,
    QWidget* parent)
    : QDialog(parent)
    , dismissible_(dismissible)
{
    setModal(true);
    setWindowTitle(title);
    const AppThemeData theme = WidgetTheme::of(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    if (glyph) {
        auto* mark = new QLabel(this);
        mark->setPixmap(glyphPixmap(*glyph, AppColors::primaryOf(theme), 26));
        header->addWidget(mark, 0, Qt::AlignVCenter);
    }
    title_ = plainLabel(title, 700, 18, this);
    header->addWidget(title_, 1);
    column->addLayout(header);
    body_ = new QVBoxLayout();
    body_->setSpacing(12);
    column->addLayout(body_);
    buttons_ = new QHBoxLayout();
    buttons_->setSpacing(8);
    buttons_->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons_);
    title_->setFixedWidth(kTextWidth - 36);
}

QLabel* SecurityDialog::addText(const QString& text)
{
    // A themed label follows a theme change while the dialog is open.
    auto* label = new ThemedLabel(text, 400, 14, ThemedLabel::Role::text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(kTextWidth);
    body_->addWidget(label);
    return label;
}

TintedBox* SecurityDialog::addBox(TintedBox* box)
{
    box->setParent(this);
    // The box's margins, its mark and the space beside it.
    box->textLabel()->setFixedWidth(kTextWidth - 28 - 22 - 12);
    body_->addWidget(box);
    return box;
}

SecurityButton* SecurityDialog::addButton(const QString& label, int answer, SecurityButtonKind kind,
    std::optional<char16_t> glyph)
{
    auto* button = new SecurityButton(label, kind, glyph, this);
    connect(button, &QPushButton::clicked, this, [this, answer] { this->answer(answer); });
    buttons_->addWidget(button);
    return button;
}

void SecurityDialog::answer(int answer)
{
    chosen_ = answer;
    accept();
}

void SecurityDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the fields and buttons of the dialog, never to a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SecurityDialog::reject()
{
    if (dismissible_)
        QDialog::reject();
}

QCoro::Task<std::optional<int>> SecurityDialog::ask(SecurityDialog* dialog)
{
    QPointer<SecurityDialog> guarded(dialog);
    dialog->open();
    auto finished = qCoro(dialog, &QDialog::finished, std::chrono::milliseconds{-1});
    co_await finished;
    std::optional<int> chosen;
    if (guarded) {
        chosen = guarded->chosen();
        guarded->deleteLater();
    }
    co_return chosen;
}

SecretField::SecretField(const QString& label, const QString& hint, char16_t leadingGlyph, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    field_ = new FormField(label, hint, leadingGlyph, this);
    field_->setMasked(true);
    field_->setValidator([this](const QString&) { return error_; });
    eye_ = new GlyphButton(glyph::visibility, u"Hiện"_s, this, 20);
    field_->addTrailing(eye_);
    layout->addWidget(field_);
    connect(eye_, &QAbstractButton::clicked, this, &SecretField::toggleHidden);
    connect(field_, &FormField::submitted, this, &SecretField::submitted);
    connect(field_->edit(), &QLineEdit::textEdited, this, [this] {
        if (!error_.isEmpty())
            setError(QString());
        emit edited();
    });
}

QString SecretField::text() const
{
    return field_->text();
}

void SecretField::setText(const QString& text)
{
    field_->setText(text);
}

void SecretField::toggleHidden()
{
    hidden_ = !hidden_;
    field_->setMasked(hidden_);
    // The open eye offers to show the hidden text, the crossed eye to hide it again.
    eye_->setGlyph(hidden_ ? glyph::visibility : glyph::visibilityOff);
}

void SecretField::setError(const QString& error)
{
    error_ = error;
    field_->validate();
}

QString SecretField::error() const
{
    return error_;
}

void showSecuritySnack(QWidget* page, const QString& text, std::optional<QColor> background, int durationMs)
{
    if (!page)
        return;
    SnackBarLook look;
    look.background = background;
    SnackBarOverlay::show(page, text, durationMs, look);
}

QLabel* recoveryKeyLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    label->setFont(font);
    return label;
}

QLabel* plainLabel(const QString& text, int weight, double size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(WidgetTheme::font(weight, size));
    return label;
}

} // namespace zv
