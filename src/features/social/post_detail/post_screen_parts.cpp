#include "features/social/post_detail/post_screen_parts.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/social/social_ids.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

ComposerChip::ComposerChip(char16_t glyph, const QString& label, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ComposerChip::setGlyph(char16_t glyph)
{
    glyph_ = glyph;
    update();
}

void ComposerChip::setActive(bool active)
{
    active_ = active;
    update();
}

void ComposerChip::setBusy(bool busy)
{
    busy_ = busy;
    update();
}

QSize ComposerChip::sizeHint() const
{
    const QFontMetrics metrics(WidgetTheme::font(600, 13));
    return {metrics.horizontalAdvance(text()) + 44, 34};
}

void ComposerChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    QColor content = AppColors::textSecondary(theme);
    QPainterPath pill;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (filled_) {
        QColor fill = isEnabled() ? primary : AppColors::border(theme);
        painter.fillPath(pill, fill);
        content = isEnabled() ? QColor(Qt::white) : AppColors::textSecondary(theme);
    } else if (active_) {
        QColor tint = primary;
        tint.setAlpha(36);
        painter.fillPath(pill, tint);
        painter.setPen(QPen(primary, 1));
        painter.drawPath(pill);
        content = primary;
    } else if (underMouse()) {
        painter.fillPath(pill, AppColors::border(theme));
    }
    painter.setPen(content);
    if (busy_) {
        painter.setFont(WidgetTheme::font(700, 13));
        painter.drawText(rect(), Qt::AlignCenter, u"…"_s);
        return;
    }
    painter.setFont(iconGlyphFont(18));
    const QRect glyphBox(12, 0, 20, height());
    painter.drawText(glyphBox, Qt::AlignCenter, QString(QChar(glyph_)));
    painter.setFont(WidgetTheme::font(600, 13));
    painter.drawText(QRect(36, 0, width() - 44, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

namespace postscreens {

QLabel* plainLabel(const QString& text, int weight, double size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(WidgetTheme::font(weight, size));
    return label;
}

QWidget* replyBanner(QWidget* parent, QLabel** label, const std::function<void()>& cancel)
{
    auto* banner = new QWidget(parent);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(4, 0, 0, 0);
    auto* mark = new QLabel(banner);
    mark->setFont(iconGlyphFont(18));
    mark->setText(QString(QChar(kReplyGlyph)));
    mark->setObjectName(u"postPrimary"_s);
    row->addWidget(mark);
    *label = plainLabel(QString(), 500, 13, banner);
    (*label)->setMinimumWidth(40);
    row->addWidget(*label, 1);
    auto* close = new GlyphButton(glyph::close, u"Hủy trả lời"_s, banner, 18);
    QObject::connect(close, &QAbstractButton::clicked, banner, cancel);
    row->addWidget(close);
    banner->hide();
    return banner;
}

QWidget* topBar(QWidget* parent, const std::function<void()>& back, QLabel** title, QLabel** subtitle,
    const QList<QWidget*>& actions)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"postScreenTopBar"_s);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    if (back) {
        auto* button = new GlyphButton(glyph::arrowBack, u"Quay lại"_s, bar);
        QObject::connect(button, &QAbstractButton::clicked, bar, [back] { back(); });
        row->addWidget(button);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    *title = plainLabel(QString(), 700, 16, bar);
    texts->addWidget(*title);
    if (subtitle) {
        *subtitle = plainLabel(QString(), 500, 12, bar);
        (*subtitle)->hide();
        texts->addWidget(*subtitle);
    }
    row->addLayout(texts, 1);
    for (QWidget* action : actions) {
        action->setParent(bar);
        row->addWidget(action);
    }
    return bar;
}

QWidget* stateCard(QWidget* parent, char16_t glyph, const QString& title, const QString& line, int maxWidth,
    QWidget* below)
{
    auto* outer = new QWidget(parent);
    auto* centre = new QVBoxLayout(outer);
    centre->addStretch(1);
    auto* card = new QWidget(outer);
    card->setObjectName(u"postStateCard"_s);
    card->setMaximumWidth(maxWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    if (glyph) {
        auto* mark = new QLabel(card);
        mark->setTextFormat(Qt::PlainText);
        mark->setFont(iconGlyphFont(48));
        mark->setText(QString(QChar(glyph)));
        mark->setAlignment(Qt::AlignCenter);
        mark->setObjectName(u"postStateGlyph"_s);
        column->addWidget(mark);
    }
    auto* heading = plainLabel(title, 700, 16, card);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    heading->setObjectName(u"postStateTitle"_s);
    column->addWidget(heading);
    auto* text = plainLabel(line, 400, 13, card);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setObjectName(u"postStateLine"_s);
    column->addWidget(text);
    if (below) {
        below->setParent(card);
        column->addWidget(below, 0, Qt::AlignHCenter);
    }
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(card, 10);
    across->addStretch(1);
    centre->addLayout(across);
    centre->addStretch(2);
    return outer;
}

void styleScreen(QWidget* screen)
{
    const auto apply = [screen] {
        const AppThemeData theme = WidgetTheme::of(screen);
        const QString background = AppColors::background(theme).name();
        const QString surface = AppColors::surface(theme).name();
        const QString border = AppColors::border(theme).name();
        const QString text = AppColors::textPrimary(theme).name();
        const QString secondary = AppColors::textSecondary(theme).name();
        const QString primary = AppColors::primaryOf(theme).name();
        screen->setStyleSheet(QStringLiteral(
            "#postScreen { background: %1; }"
            "#postScreen QLabel { color: %4; background: transparent; }"
            "#postScreenTopBar { background: %2; border-bottom: 1px solid %3; }"
            "#postStateCard, #postComposer, #postCard { background: %2; border: 1px solid %3; border-radius: 16px; }"
            "#postScreen QLabel#postStateLine, #postScreen QLabel#postSecondary { color: %5; }"
            "#postScreen QLabel#postStateGlyph, #postScreen QLabel#postPrimary { color: %6; }"
            "#postScreen QPlainTextEdit { background: %1; color: %4; border: 1px solid %3; border-radius: 18px;"
            " padding: 6px 10px; }"
            "#postScreen QToolButton#postEmoji { background: transparent; border: none; font-size: 20px; }"
            "#postScreen QToolButton#postEmoji:hover { background: %3; border-radius: 8px; }")
            .arg(background, surface, border, text, secondary, primary));
    };
    screen->setObjectName(u"postScreen"_s);
    screen->setAttribute(Qt::WA_StyledBackground, true);
    apply();
    new ThemeChangeWatcher(screen, apply);
}

QString errorText(const std::exception& error)
{
    if (const auto* social = dynamic_cast<const SocialDeletionException*>(&error))
        return social->toString();
    if (const auto* matrix = dynamic_cast<const MatrixServiceError*>(&error))
        return matrix->toString();
    return QString::fromUtf8(error.what());
}

} // namespace postscreens
} // namespace zv
