#include "features/thread_list/thread_list_model.h"

#include "features/thread_list/thread_list_glyphs.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/sender_account_status_badge.h"
#include "shared/widgets/widget_theme.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


constexpr int kSide = 12;     // card margin left and right
constexpr int kGap = 5;       // card margin above and below
constexpr int kPad = 14;      // inside the card
constexpr int kAvatar = 28;
constexpr int kHeader = 28;
constexpr int kFooter = 24;
constexpr int kSpacing = 8;
constexpr int kTrailer = 52;

QFont nameFont() { return WidgetTheme::font(QFont::DemiBold, 14); }
QFont timeFont() { return WidgetTheme::font(QFont::Normal, 12); }
QFont bodyFont() { return WidgetTheme::font(QFont::Normal, 14); }
QFont pillFont() { return WidgetTheme::font(QFont::DemiBold, 12); }
QFont badgeFont() { return WidgetTheme::font(QFont::DemiBold, 11); }

QRect cardRect(const QRect& item)
{
    return item.adjusted(kSide, kGap, -kSide, -kGap);
}

int bodyLineHeight()
{
    return QFontMetrics(bodyFont()).lineSpacing();
}

// At most two lines of `text` in `width`, the second elided when more would follow.
QStringList twoLines(const QString& text, int width)
{
    QString flat = text;
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, bodyFont());
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
        if (lines.size() == 2 && line.textStart() + line.textLength() < flat.size())
            lines.last() = QFontMetrics(bodyFont()).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

QRect pill(QPainter& painter, int left, int top, int height, const QString& text, char16_t glyph, const QColor& fill,
           const QColor& ink)
{
    const QFontMetrics metrics(pillFont());
    const int width = 8 + 14 + 4 + metrics.horizontalAdvance(text) + 10;
    const QRect box(left, top, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box), height / 2.0, height / 2.0);
    drawIconGlyph(painter, QRectF(left + 8, top, 14, height), glyph, ink, 14);
    painter.setFont(pillFont());
    painter.setPen(ink);
    painter.drawText(QRect(left + 8 + 14 + 4, top, width - 26, height), Qt::AlignLeft | Qt::AlignVCenter, text);
    return box;
}

QString replyPill(const ThreadInfo& info)
{
    return u"%1 phản hồi"_s.arg(info.replyCount);
}

} // namespace

// -- model --

void ThreadListModel::setCards(std::vector<ThreadListCard> cards, Trailer trailer)
{
    const bool sameShape = cards.size() == cards_.size() && (trailer == Trailer::none) == (trailer_ == Trailer::none);
    if (!sameShape) {
        beginResetModel();
        cards_ = std::move(cards);
        trailer_ = trailer;
        endResetModel();
        return;
    }
    int first = -1;
    int last = -1;
    for (size_t i = 0; i < cards.size(); ++i) {
        const bool same = cards[i].info == cards_[i].info && cards[i].senderStatus == cards_[i].senderStatus
            && cards[i].timeLabel == cards_[i].timeLabel && cards[i].senderInactive == cards_[i].senderInactive
            && cards[i].nameColor == cards_[i].nameColor;
        if (same)
            continue;
        if (first < 0)
            first = int(i);
        last = int(i);
    }
    const bool trailerChanged = trailer != trailer_;
    cards_ = std::move(cards);
    trailer_ = trailer;
    if (trailerChanged) {
        if (first < 0)
            first = int(cards_.size());
        last = int(cards_.size());
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last));
}

int ThreadListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(cards_.size()) + (trailer_ == Trailer::none ? 0 : 1);
}

QVariant ThreadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || isTrailer(index)) {
        if (index.isValid() && role == Qt::DisplayRole && trailer_ == Trailer::loadMoreButton)
            return u"Tải thêm luồng cũ hơn"_s;
        return {};
    }
    const ThreadListCard& card = cards_[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return card.info.rootText;
    if (role == Qt::UserRole)
        return card.info.threadRootId;
    return {};
}

// -- delegate --

ThreadListDelegate::ThreadListDelegate(const ThreadListModel& model, ListAvatarPainter& avatars)
    : model_(model)
    , avatars_(avatars)
{
}

QSize ThreadListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = list_ ? list_->viewport()->width() : option.rect.width();
    if (model_.isTrailer(index))
        return QSize(width, kTrailer);
    const ThreadListCard& card = model_.cards()[size_t(index.row())];
    const int lines = int(twoLines(card.info.rootText, width - 2 * kSide - 2 * kPad).size());
    const int height = kGap + kPad + kHeader + kSpacing + std::max(1, lines) * bodyLineHeight() + kSpacing + kFooter
        + kPad + kGap;
    return QSize(width, height);
}

QRect ThreadListDelegate::unreadMarkRect(const QRect& item, const ThreadListCard& card) const
{
    if (!card.info.unread)
        return {};
    const QRect box = cardRect(item);
    const int footerTop = box.bottom() - kPad - kFooter + 1;
    const QFontMetrics metrics(pillFont());
    const int replyWidth = 8 + 14 + 4 + metrics.horizontalAdvance(replyPill(card.info)) + 10;
    const int left = box.left() + kPad + replyWidth + 8;
    return QRect(left, footerTop, 8 + 14 + 4 + metrics.horizontalAdvance(u"Mới"_s) + 10, kFooter);
}

void ThreadListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppThemeData theme = WidgetTheme::of(list_);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (model_.isTrailer(index)) {
        const QRect area = option.rect;
        if (model_.trailer() == ThreadListModel::Trailer::loadingMore) {
            const QRectF ring(area.center().x() - 9, area.center().y() - 9, 18, 18);
            painter->setPen(QPen(primary, 2.4, Qt::SolidLine, Qt::RoundCap));
            painter->drawArc(ring, 90 * 16, -270 * 16);
        } else {
            const QString label = model_.data(index, Qt::DisplayRole).toString();
            const QFontMetrics metrics(pillFont());
            const int width = 18 + 6 + metrics.horizontalAdvance(label);
            const int left = area.center().x() - width / 2;
            drawIconGlyph(*painter, QRectF(left, area.top(), 18, area.height()), threadglyph::history, primary, 18);
            painter->setFont(pillFont());
            painter->setPen(primary);
            painter->drawText(QRect(left + 24, area.top(), width, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              label);
        }
        painter->restore();
        return;
    }

    const ThreadListCard& card = model_.cards()[size_t(index.row())];
    const ThreadInfo& info = card.info;
    const QRect box = cardRect(option.rect);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->setPen(QPen(hovered ? primary : AppColors::border(theme), 1));
    painter->setBrush(AppColors::surface(theme));
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const int left = box.left() + kPad;
    const int right = box.right() - kPad;
    int top = box.top() + kPad;
    if (card.senderInactive)
        painter->setOpacity(0.45);
    avatars_.paint(*painter, QRectF(left, top, kAvatar, kAvatar), info.rootSenderAvatarUrl, info.rootSenderName,
                   theme, list_ ? list_->devicePixelRatioF() : 1.0);
    painter->setOpacity(1.0);

    painter->setFont(timeFont());
    const QFontMetrics timeMetrics(timeFont());
    const int timeWidth = timeMetrics.horizontalAdvance(card.timeLabel);
    painter->setPen(muted);
    painter->drawText(QRect(right - timeWidth, top, timeWidth, kHeader), Qt::AlignRight | Qt::AlignVCenter,
                      card.timeLabel);

    const int nameLeft = left + kAvatar + 10;
    int nameRoom = right - timeWidth - 8 - nameLeft;
    int badgeWidth = 0;
    if (card.senderStatus) {
        badgeWidth = QFontMetrics(badgeFont()).horizontalAdvance(*card.senderStatus) + 12;
        nameRoom -= badgeWidth + 6;
    }
    const QString name = QFontMetrics(nameFont()).elidedText(info.rootSenderName, Qt::ElideRight, std::max(0, nameRoom));
    QFont nameLook = nameFont();
    QColor nameInk = card.nameColor.value_or(text);
    if (card.senderInactive) {
        nameLook.setStrikeOut(true);
        nameInk = muted;
    }
    painter->setFont(nameLook);
    painter->setPen(nameInk);
    painter->drawText(QRect(nameLeft, top, std::max(0, nameRoom), kHeader), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (card.senderStatus) {
        const int badgeLeft = nameLeft + QFontMetrics(nameFont()).horizontalAdvance(name) + 6;
        const QRect badge(badgeLeft, top + (kHeader - 18) / 2, badgeWidth, 18);
        const bool alert = SenderAccountStatusBadge::isAlertText(*card.senderStatus);
        const QColor ink = alert ? QColor(0xDC, 0x26, 0x26) : muted;
        QColor fill = ink;
        fill.setAlphaF(0.14);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(badge), 9, 9);
        painter->setFont(badgeFont());
        painter->setPen(ink);
        painter->drawText(badge, Qt::AlignCenter, *card.senderStatus);
    }

    top += kHeader + kSpacing;
    painter->setFont(bodyFont());
    painter->setPen(text);
    const int lineHeight = bodyLineHeight();
    for (const QString& line : twoLines(info.rootText, right - left)) {
        painter->drawText(QRect(left, top, right - left, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }

    const int footerTop = box.bottom() - kPad - kFooter + 1;
    QColor tint = primary;
    tint.setAlphaF(0.12);
    const QRect replies = pill(*painter, left, footerTop, kFooter, replyPill(info), threadglyph::forum, tint, primary);
    int next = replies.right() + 8;
    if (info.unread) {
        const QRect mark = unreadMarkRect(option.rect, card);
        pill(*painter, mark.left(), mark.top(), kFooter, u"Mới"_s, threadglyph::doneAll, primary,
             AppColors::surface(theme));
        next = mark.right() + 8;
    }
    int previewRight = right;
    if (info.participated) {
        drawIconGlyph(*painter, QRectF(right - 16, footerTop, 16, kFooter), glyph::checkCircle, primary, 16);
        previewRight -= 22;
    }
    if (!info.latestPreview.isEmpty() && previewRight - next > 12) {
        painter->setFont(timeFont());
        painter->setPen(muted);
        QString preview = info.latestPreview;
        preview.replace(u'\n', u' ');
        painter->drawText(QRect(next, footerTop, previewRight - next, kFooter), Qt::AlignLeft | Qt::AlignVCenter,
                          timeMetrics.elidedText(preview, Qt::ElideRight, previewRight - next));
    }
    painter->restore();
}

bool ThreadListDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (model_.isTrailer(index)) {
        if (model_.trailer() == ThreadListModel::Trailer::loadMoreButton)
            emit loadMoreClicked();
        return true;
    }
    const QPoint at = mouse->position().toPoint();
    if (!cardRect(option.rect).contains(at))
        return false;
    const ThreadListCard& card = model_.cards()[size_t(index.row())];
    if (unreadMarkRect(option.rect, card).contains(at))
        emit unreadMarkClicked(card.info.threadRootId);
    else
        emit cardClicked(card.info.threadRootId);
    return true;
}

bool ThreadListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && !model_.isTrailer(index)
        && unreadMarkRect(option.rect, model_.cards()[size_t(index.row())]).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"Chạm để đánh dấu luồng này đã đọc"_s, view->viewport());
        return true;
    }
    QToolTip::hideText();
    return event->type() == QEvent::ToolTip;
}

QListView* createThreadList(ThreadListModel& model, ListAvatarPainter& avatars, ThreadListDelegate** delegate,
                            QWidget* parent)
{
    auto* painter = new ThreadListDelegate(model, avatars);
    QListView* view = createPaintedList(model, painter, avatars, parent);
    painter->setList(view);
    view->setResizeMode(QListView::Adjust);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setUniformItemSizes(false);
    // Cards differ in height: a long list is laid out in batches, the first screenful painted before the rest.
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(40);
    view->setCursor(Qt::PointingHandCursor);
    if (delegate)
        *delegate = painter;
    return view;
}

} // namespace zv
