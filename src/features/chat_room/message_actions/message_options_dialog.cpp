#include "features/chat_room/message_actions/message_options_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kOptionsMaxWidth = 400;
constexpr int kGridItemHeight = 76;
constexpr char16_t kOptionsAddGlyph = 0xe148;

// The reaction pill: six emojis and the plus, spread over the width.
class ReactionPill : public QWidget
{
public:
    std::function<void(const QString&)> onEmoji;
    std::function<void()> onAdd;

    explicit ReactionPill(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"message_options_reactions"_s);
        setFixedHeight(48);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }
    QRectF cell(int i) const
    {
        const int count = int(ReactionChips::optionsReactions().size()) + 1;
        const qreal w = (width() - 16) / qreal(count);
        return QRectF(8 + i * w, 0, w, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        const bool dark = theme.isDark();
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(0x0F172A) : QColor(0xF1F5F9));
        painter.drawRoundedRect(QRectF(rect()), 24, 24);
        const QStringList& emojis = ReactionChips::optionsReactions();
        const QFont font = ReactionChips::emojiFont(22);
        for (int i = 0; i < emojis.size(); ++i) {
            if (emojis[i].contains(u"❤"_s)) {
                ReactionChips::paintHeart(painter, cell(i), 24);
                continue;
            }
            painter.setFont(font);
            painter.setPen(AppColors::textPrimary(theme));
            painter.drawText(cell(i), Qt::AlignCenter, emojis[i]);
        }
        const QRectF plus = QRectF(0, 0, 28, 28).translated(cell(int(emojis.size())).center() - QPointF(14, 14));
        painter.setBrush(dark ? QColor(255, 255, 255, 16) : QColor(Qt::white));
        painter.drawEllipse(plus);
        drawIconGlyph(painter, plus, kOptionsAddGlyph, AppColors::textSecondary(theme), 20);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QStringList& emojis = ReactionChips::optionsReactions();
        for (int i = 0; i <= emojis.size(); ++i) {
            if (!cell(i).contains(event->position()))
                continue;
            if (i < emojis.size()) {
                if (onEmoji)
                    onEmoji(emojis[i]);
            } else if (onAdd) {
                onAdd();
            }
            return;
        }
    }
};

} // namespace

MessageActionGridItem::MessageActionGridItem(MessageMenuEntry entry, QWidget* parent)
    : QWidget(parent)
    , entry_(std::move(entry))
{
    setObjectName(u"message_option_"_s + QString::number(int(entry_.id)));
    setAccessibleName(entry_.label);
    setFixedHeight(kGridItemHeight);
    setEnabled(entry_.enabled);
    setCursor(entry_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    pressTimer_ = new QTimer(this);
    pressTimer_->setSingleShot(true);
    pressTimer_->setInterval(500);
    connect(pressTimer_, &QTimer::timeout, this, [this] {
        longPressFired_ = true;
        emit longPressed();
    });
}

QSize MessageActionGridItem::sizeHint() const
{
    return QSize(72, kGridItemHeight);
}

void MessageActionGridItem::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void MessageActionGridItem::leaveEvent(QEvent*)
{
    hovered_ = false;
    pressTimer_->stop();
    update();
}

void MessageActionGridItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    longPressFired_ = false;
    pressTimer_->start();
}

void MessageActionGridItem::mouseReleaseEvent(QMouseEvent* event)
{
    pressTimer_->stop();
    if (event->button() != Qt::LeftButton || longPressFired_ || !rect().contains(event->position().toPoint()))
        return;
    emit tapped();
}

void MessageActionGridItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    QColor accent = entry_.accentRgb ? QColor(QRgb(entry_.accentRgb)) : AppColors::primaryOf(theme);
    if (!entry_.enabled)
        accent = dark ? QColor(0x475569) : QColor(0xCBD5E1);
    const QRectF circle((width() - 40) / 2.0, 4, 40, 40);
    QColor fill = accent;
    fill.setAlphaF(dark ? (hovered_ ? 0.25 : 0.15) : (hovered_ ? 0.16 : 0.08));
    QColor ring = accent;
    ring.setAlphaF(0.25);
    painter.setPen(QPen(ring, 1.2));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    drawIconGlyph(painter, circle, entry_.glyph, accent, 20);
    if (!entry_.badge.isEmpty()) {
        const QFont badgeFont = WidgetTheme::font(700, 8);
        const qreal w = QFontMetricsF(badgeFont).horizontalAdvance(entry_.badge) + 8;
        const QRectF badge(circle.right() - w + 6, circle.top() - 3, w, 13);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x10B981));
        painter.drawRoundedRect(badge, 6.5, 6.5);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, entry_.badge);
    }
    painter.setFont(WidgetTheme::font(500, 11));
    painter.setPen(entry_.enabled ? AppColors::textPrimary(theme) : accent);
    painter.drawText(QRectF(0, 48, width(), height() - 48), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
        entry_.label);
}

MessageOptionsDialog* MessageOptionsDialog::open(QWidget* context, GridSource grid, Handler handler,
    std::function<void()> onDetailsLongPress)
{
    QWidget* window = context->window();
    auto* dialog = new MessageOptionsDialog(window, std::move(grid), std::move(handler), std::move(onDetailsLongPress));
    dialog->setGeometry(window->rect());
    dialog->show();
    dialog->raise();
    dialog->setFocus();
    return dialog;
}

MessageOptionsDialog::MessageOptionsDialog(QWidget* window, GridSource grid, Handler handler,
    std::function<void()> onDetailsLongPress)
    : QWidget(window)
    , grid_(std::move(grid))
    , handler_(std::move(handler))
    , onDetailsLongPress_(std::move(onDetailsLongPress))
{
    setObjectName(u"message_options_dialog"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    build();
}

void MessageOptionsDialog::build()
{
    const bool dark = WidgetTheme::isDark(this);
    panel_ = new QWidget(this);
    panel_->setObjectName(u"message_options_panel"_s);
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(u"#message_options_panel { background: %1; border-radius: 20px; }"_s.arg(
        dark ? u"#1E293B"_s : u"#FFFFFF"_s));
    auto* outer = new QVBoxLayout(panel_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"_s);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"Thao tác tin nhắn"_s, body);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WidgetTheme::font(700, 13.5));
    header->addWidget(title, 1);
    auto* close = new QToolButton(body);
    close->setObjectName(u"message_options_close"_s);
    close->setAutoRaise(true);
    close->setIcon(glyphIcon(glyph::close, AppColors::textSecondary(WidgetTheme::of(this)), 20));
    close->setToolTip(u"Đóng"_s);
    connect(close, &QToolButton::clicked, this, &MessageOptionsDialog::dismiss);
    header->addWidget(close);
    column->addLayout(header);
    auto* pill = new ReactionPill(body);
    pill->onEmoji = [this](const QString& emoji) { tapEmoji(emoji); };
    pill->onAdd = [this] { run(MessageActionId::moreReactions, {}); };
    column->addWidget(pill);
    gridLayout_ = new QGridLayout;
    gridLayout_->setHorizontalSpacing(8);
    gridLayout_->setVerticalSpacing(10);
    column->addLayout(gridLayout_);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    fillGrid();
}

void MessageOptionsDialog::fillGrid()
{
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<MessageMenuEntry> entries = grid_ ? grid_() : std::vector<MessageMenuEntry>();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* item = new MessageActionGridItem(entries[i]);
        const MessageActionId id = entries[i].id;
        connect(item, &MessageActionGridItem::tapped, this, [this, id] { run(id, {}); });
        if (id == MessageActionId::readReceipts && onDetailsLongPress_) {
            connect(item, &MessageActionGridItem::longPressed, this, [this] {
                std::function<void()> action = onDetailsLongPress_;
                dismiss();
                action();
            });
        }
        gridLayout_->addWidget(item, int(i / 4), int(i % 4));
    }
    for (int c = 0; c < 4; ++c)
        gridLayout_->setColumnStretch(c, 1);
}

std::vector<MessageActionGridItem*> MessageOptionsDialog::gridItems() const
{
    std::vector<MessageActionGridItem*> items;
    for (int i = 0; i < gridLayout_->count(); ++i) {
        if (auto* item = qobject_cast<MessageActionGridItem*>(gridLayout_->itemAt(i)->widget()))
            items.push_back(item);
    }
    return items;
}

MessageActionGridItem* MessageOptionsDialog::gridItem(MessageActionId id) const
{
    for (MessageActionGridItem* item : gridItems()) {
        if (item->entry().id == id)
            return item;
    }
    return nullptr;
}

void MessageOptionsDialog::tapEmoji(const QString& emoji)
{
    if (closing_)
        return;
    // The reaction starts first; the dialog closes after.
    if (handler_)
        handler_(MessageActionId::react, emoji);
    dismiss();
}

void MessageOptionsDialog::run(MessageActionId id, const QString& emoji)
{
    if (closing_)
        return;
    Handler handler = handler_;
    dismiss();
    if (handler)
        handler(id, emoji);
}

void MessageOptionsDialog::dismiss()
{
    if (closing_)
        return;
    closing_ = true;
    close();
}

void MessageOptionsDialog::place()
{
    const int width = std::min(kOptionsMaxWidth, this->width() - 32);
    panel_->setFixedWidth(width);
    QScrollArea* scroll = panel_->findChild<QScrollArea*>();
    const int content = scroll && scroll->widget() ? scroll->widget()->sizeHint().height() + 2 : 400;
    const int height = std::min(content, this->height() - 48);
    panel_->setFixedHeight(std::max(120, height));
    panel_->move((this->width() - panel_->width()) / 2, (this->height() - panel_->height()) / 2);
}

void MessageOptionsDialog::resizeEvent(QResizeEvent*)
{
    place();
}

bool MessageOptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void MessageOptionsDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void MessageOptionsDialog::mousePressEvent(QMouseEvent* event)
{
    if (!panel_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void MessageOptionsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv
