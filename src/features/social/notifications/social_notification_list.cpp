#include "features/social/notifications/social_notification_list.h"

#include "core/theme/app_colors.h"
#include "core/time/relative_time.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

// -- the model --

SocialNotificationListModel::SocialNotificationListModel(QObject* parent) : QAbstractListModel(parent) {}

void SocialNotificationListModel::apply(QList<SocialNotificationItem> next)
{
    lastChange_ = {};
    const qsizetype before = items_.size();
    const qsizetype after = next.size();
    // The entries kept at both ends; whatever lies between is the stretch that was replaced.
    qsizetype head = 0;
    while (head < before && head < after && items_[head].id == next[head].id)
        ++head;
    qsizetype tail = 0;
    while (tail < before - head && tail < after - head
           && items_[before - 1 - tail].id == next[after - 1 - tail].id)
        ++tail;
    const qsizetype removed = before - head - tail;
    const qsizetype inserted = after - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        items_.remove(head, removed);
        endRemoveRows();
        lastChange_.removed = int(removed);
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i)
            items_.insert(head + i, next[head + i]);
        endInsertRows();
        lastChange_.inserted = int(inserted);
    }
    // The kept rows whose entry changed (a read mark), told in runs.
    int runStart = -1;
    for (qsizetype row = 0; row <= items_.size(); ++row) {
        const bool differs = row < items_.size() && !(items_[row] == next[row]);
        if (differs) {
            items_[row] = next[row];
            ++lastChange_.changed;
            if (runStart < 0)
                runStart = int(row);
        } else if (runStart >= 0) {
            emit dataChanged(index(runStart), index(int(row) - 1));
            runStart = -1;
        }
    }
}

const SocialNotificationItem* SocialNotificationListModel::itemAt(int row) const
{
    return row >= 0 && row < items_.size() ? &items_[row] : nullptr;
}

int SocialNotificationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant SocialNotificationListModel::data(const QModelIndex& index, int role) const
{
    const SocialNotificationItem* item = itemAt(index.row());
    if (!item)
        return {};
    if (role == IdRole)
        return item->id;
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
        return item->actorName;
    return {};
}

// -- the tile --

namespace {

constexpr int kDot = 9;
constexpr int kBadge = 22;
constexpr int kRowGap = 12;
constexpr int kChipMaxWidth = 165;

int layOut(QTextLayout& layout, int width, int maxLines, bool* elided = nullptr)
{
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (++lines == maxLines) {
            if (elided)
                *elided = line.textStart() + line.textLength() < layout.text().size();
            break;
        }
    }
    layout.endLayout();
    return int(std::ceil(y));
}

} // namespace

SocialNotificationDelegate::SocialNotificationDelegate(bool compact, SocialNotificationPeople people,
    std::function<qint64()> nowMs, ListAvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent)
    , compact_(compact)
    , people_(std::move(people))
    , nowMs_(std::move(nowMs))
    , avatars_(avatars)
    , nameFont_(WidgetTheme::font(QFont::Bold, compact ? 13.5 : 14))
    , bodyFont_(WidgetTheme::font(QFont::Normal, compact ? 13.5 : 14))
    , previewFont_(WidgetTheme::font(QFont::Normal, 12.5))
    , timeFont_(WidgetTheme::font(QFont::Normal, 12))
    , chipFont_(WidgetTheme::font(QFont::Medium, 11))
    , layouts_(400)
{
}

SocialNotificationDelegate::~SocialNotificationDelegate() = default;

void SocialNotificationDelegate::invalidate()
{
    layouts_.clear();
    contents_.clear();
}

const SocialNotificationTileContent& SocialNotificationDelegate::content(const SocialNotificationItem& item) const
{
    auto found = contents_.find(item.id);
    if (found == contents_.end())
        found = contents_.insert(item.id, socialNotificationTile(item, people_));
    return *found;
}

QPixmap SocialNotificationDelegate::glyph(const QString& ligature, const QColor& color, int size, qreal devicePixelRatio) const
{
    return glyphs_.get(ligature, color, size, devicePixelRatio);
}

QRect SocialNotificationDelegate::avatarRect(const QRect& row) const
{
    return QRect(row.left() + padX(), row.top() + padY(), avatarSize(), avatarSize());
}

SocialNotificationDelegate::Layout& SocialNotificationDelegate::layout(const SocialNotificationItem& item,
    int width) const
{
    const QString key = item.id;
    if (Layout* cached = layouts_.object(key); cached && cached->width == width)
        return *cached;
    auto* entry = new Layout;
    entry->width = width;
    const SocialNotificationTileContent& tile = content(item);
    const int textWidth = std::max(40, width - 2 * padX() - avatarSize() - kRowGap - kDot - 10);

    const QString name = tile.displayName + u' ';
    entry->headline = std::make_unique<QTextLayout>(name + tile.actionText, bodyFont_);
    QTextLayout::FormatRange bold;
    bold.start = 0;
    bold.length = int(name.size());
    bold.format.setFont(nameFont_);
    entry->headline->setFormats({bold});
    entry->headline->setCacheEnabled(true);
    entry->headlineHeight = layOut(*entry->headline, textWidth, 4);

    const QString preview = item.previewText.value_or(QString()).trimmed();
    if (!preview.isEmpty()) {
        QString flat = preview;
        flat.replace(u'\n', u' ');
        entry->preview = std::make_unique<QTextLayout>(flat, previewFont_);
        entry->preview->setCacheEnabled(true);
        bool elided = false;
        entry->previewHeight = layOut(*entry->preview, textWidth - 16, 2, &elided);
        if (elided) {
            // The second line ends with an ellipsis.
            QFontMetrics metrics(previewFont_);
            const QTextLine first = entry->preview->lineAt(0);
            const QString rest = flat.mid(first.textLength());
            const QString cut = metrics.elidedText(rest, Qt::ElideRight, textWidth - 16);
            entry->preview = std::make_unique<QTextLayout>(flat.left(first.textLength()) + cut, previewFont_);
            entry->preview->setCacheEnabled(true);
            entry->previewHeight = layOut(*entry->preview, textWidth - 16, 2);
        }
    }
    const qint64 now = nowMs_ ? nowMs_() : QDateTime::currentMSecsSinceEpoch();
    entry->time = formatRelativeTime(item.createdAt.microsecondsSinceEpoch() / 1000, now, RelativeTimeStyle::vi);

    int column = entry->headlineHeight + 4;
    if (entry->preview)
        column += entry->previewHeight + 12 + 6;
    column += QFontMetrics(timeFont_).height() + 6;
    entry->height = std::max(column, avatarSize()) + 2 * padY();
    layouts_.insert(key, entry);
    return *entry;
}

QSize SocialNotificationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SocialNotificationListModel*>(index.model());
    const SocialNotificationItem* item = model ? model->itemAt(index.row()) : nullptr;
    if (!item)
        return {0, 0};
    int width = option.rect.width();
    if (width <= 0)
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            width = view->viewport()->width();
    width = std::max(width, 200);
    // One pixel below each tile for the divider.
    return {width, layout(*item, width).height + 1};
}

void SocialNotificationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SocialNotificationListModel*>(index.model());
    const SocialNotificationItem* item = model ? model->itemAt(index.row()) : nullptr;
    if (!item)
        return;
    const QWidget* widget = option.widget;
    const AppThemeData theme = WidgetTheme::of(widget);
    const bool dark = theme.isDark();
    const QColor primary = AppColors::primaryOf(theme);
    const SocialNotificationTileContent& tile = content(*item);
    const QColor accent = tile.accent.value_or(primary);
    const QRect row = option.rect.adjusted(0, 0, 0, -1);
    Layout& entry = layout(*item, option.rect.width());
    const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!item->isRead) {
        QColor tint = primary;
        tint.setAlphaF(dark ? 0.13 : 0.06);
        painter->fillRect(row, tint);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = AppColors::textPrimary(theme);
        hover.setAlphaF(0.04);
        painter->fillRect(row, hover);
    }

    const QRect avatar = avatarRect(row);
    if (avatars_)
        avatars_->paint(*painter, QRectF(avatar), tile.avatarUrl, tile.displayName, theme, dpr);
    // The badge on the avatar's lower right corner.
    const QRectF badge(avatar.right() - kBadge + 5, avatar.bottom() - kBadge + 5, kBadge, kBadge);
    const QColor neutral = dark ? QColor::fromRgba(0xFF0F172A) : QColor(Qt::white);
    painter->setPen(QPen(AppColors::surface(theme), 2));
    painter->setBrush(tile.badgeNeutral ? neutral : accent);
    painter->drawEllipse(badge);
    if (tile.badgeNeutral) {
        QFont emoji = WidgetTheme::font(QFont::Normal, 11);
        painter->setFont(emoji);
        painter->setPen(AppColors::textPrimary(theme));
        painter->drawText(badge, Qt::AlignCenter, tile.badgeText);
    } else {
        const QPixmap mark = glyph(tile.badgeIcon, Qt::white, 13, dpr);
        painter->drawPixmap(QPointF(badge.center().x() - 6.5, badge.center().y() - 6.5), mark);
    }

    const int left = avatar.right() + kRowGap;
    int y = row.top() + padY();
    painter->setPen(AppColors::textPrimary(theme));
    entry.headline->draw(painter, QPointF(left, y));
    y += entry.headlineHeight + 4;
    if (entry.preview) {
        const QRect box(left, y + 2, row.right() - padX() - kDot - 10 - left, entry.previewHeight + 12);
        QColor fill = AppColors::textPrimary(theme);
        fill.setAlphaF(dark ? 0.06 : 0.04);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 6, 6);
        QColor border = accent;
        border.setAlphaF(0.75);
        painter->fillRect(QRectF(box.left(), box.top(), 2.5, box.height()), border);
        painter->setPen(AppColors::textSecondary(theme));
        entry.preview->draw(painter, QPointF(box.left() + 10, box.top() + 6));
        y += box.height() + 6;
    }
    QFont time = timeFont_;
    time.setBold(!item->isRead);
    painter->setFont(time);
    painter->setPen(item->isRead ? AppColors::textSecondary(theme) : primary);
    const QFontMetrics timeMetrics(time);
    painter->drawText(QPoint(left, y + timeMetrics.ascent()), entry.time);
    const QString group = item->groupName.value_or(QString()).trimmed();
    if (!group.isEmpty()) {
        const QFontMetrics chipMetrics(chipFont_);
        const int x = left + timeMetrics.horizontalAdvance(entry.time) + 10;
        const int textWidth = std::min(kChipMaxWidth - 24, chipMetrics.horizontalAdvance(group));
        const QRect chip(x, y - 1, textWidth + 26, timeMetrics.height() + 2);
        QColor fill = primary;
        fill.setAlphaF(0.10);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
        painter->drawPixmap(QPoint(chip.left() + 6, chip.center().y() - 6),
                            glyph(u"groups"_s, primary, 12, dpr));
        painter->setFont(chipFont_);
        painter->setPen(primary);
        painter->drawText(QRect(chip.left() + 20, chip.top(), textWidth, chip.height()), Qt::AlignVCenter,
                          chipMetrics.elidedText(group, Qt::ElideRight, textWidth));
    }
    if (!item->isRead) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(primary);
        painter->drawEllipse(QRectF(row.right() - padX() - kDot, row.top() + row.height() / 2.0 - kDot / 2.0, kDot,
                                    kDot));
    }
    // The divider below, indented past the avatar.
    painter->setPen(Qt::NoPen);
    painter->fillRect(QRect(row.left() + (compact_ ? 70 : 72), row.bottom() + 1, row.width(), 1),
                      AppColors::border(theme));
    painter->restore();
}

bool SocialNotificationDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                             const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto* list = qobject_cast<const SocialNotificationListModel*>(model);
    const SocialNotificationItem* item = list ? list->itemAt(index.row()) : nullptr;
    if (!item)
        return false;
    // A tap on the avatar never counts as a tap on the row.
    if (avatarRect(option.rect).contains(mouse->position().toPoint())) {
        if (!item->actorId.trimmed().isEmpty())
            emit avatarClicked(item->actorId.trimmed());
        return true;
    }
    const SocialNotificationItem copy = *item;
    emit tileClicked(copy);
    return true;
}

} // namespace zv
