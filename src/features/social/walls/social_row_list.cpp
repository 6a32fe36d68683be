#include "features/social/walls/social_row_list.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetrics>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace zv {

SocialRowModel::SocialRowModel(QObject* parent) : QAbstractListModel(parent) {}

void SocialRowModel::set(std::vector<SocialRow> rows)
{
    bool sameKeys = rows.size() == rows_.size();
    for (size_t i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows[i].key == rows_[i].key;
    if (!sameKeys) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!(rows[i] == rows_[i])) {
            rows_[i] = std::move(rows[i]);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
}

const SocialRow* SocialRowModel::rowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

int SocialRowModel::rowOfKey(const QString& key) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return int(i);
    return -1;
}

int SocialRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SocialRowModel::data(const QModelIndex& index, int role) const
{
    const SocialRow* row = rowAt(index.row());
    if (!row)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row->title;
    return {};
}

SocialRowDelegate::SocialRowDelegate(ListAvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent)
    , avatars_(avatars)
    , titleFont_(WidgetTheme::font(QFont::DemiBold, 14))
    , subtitleFont_(WidgetTheme::font(QFont::Normal, 12))
    , smallFont_(WidgetTheme::font(QFont::DemiBold, 11))
{
}

QPixmap SocialRowDelegate::glyph(const QString& ligature, const QColor& color, int size, qreal devicePixelRatio) const
{
    return glyphs_.get(ligature, color, size, devicePixelRatio);
}

QSize SocialRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

QRect SocialRowDelegate::partRect(const QRect& row, const SocialRow& entry, Part part) const
{
    int right = row.right() - 12;
    const int middle = row.center().y();
    if (entry.checked) {
        const QRect box(right - 22, middle - 11, 22, 22);
        if (part == Part::checkbox)
            return box;
        right = box.left() - 8;
    }
    if (!entry.button.isEmpty()) {
        const int width = QFontMetrics(smallFont_).horizontalAdvance(entry.button) + 24;
        const QRect box(right - width, middle - 15, width, 30);
        if (part == Part::button)
            return box;
        right = box.left() - 6;
    }
    if (entry.menu) {
        const QRect box(right - 32, middle - 16, 32, 32);
        if (part == Part::menu)
            return box;
        right = box.left() - 4;
    }
    if (!entry.chip.isEmpty()) {
        const int width = QFontMetrics(smallFont_).horizontalAdvance(entry.chip) + 20;
        const QRect box(right - width, middle - 13, width, 26);
        if (part == Part::chip)
            return box;
    }
    return {};
}

void SocialRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SocialRowModel*>(index.model());
    const SocialRow* entry = model ? model->rowAt(index.row()) : nullptr;
    if (!entry)
        return;
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = text;
        hover.setAlphaF(0.04);
        painter->fillRect(row, hover);
    }
    const QRectF avatar(row.left() + 14, row.center().y() - 20, 40, 40);
    if (avatars_)
        avatars_->paint(*painter, avatar, entry->avatarUrl, entry->avatarName, theme, dpr);

    // The end of the row first: the text stops before it.
    int textRight = row.right() - 12;
    for (Part part : {Part::chip, Part::menu, Part::button, Part::checkbox}) {
        const QRect box = partRect(row, *entry, part);
        if (box.isEmpty())
            continue;
        textRight = std::min(textRight, box.left() - 8);
        if (part == Part::checkbox) {
            painter->setPen(QPen(*entry->checked ? primary : muted, 2));
            painter->setBrush(*entry->checked ? primary : Qt::transparent);
            painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
            if (*entry->checked)
                painter->drawPixmap(box.adjusted(2, 2, -2, -2),
                                    glyph(u"check"_s, Qt::white, 18, dpr));
        } else if (part == Part::menu) {
            painter->drawPixmap(box.adjusted(5, 5, -5, -5),
                                glyph(u"admin_panel_settings"_s, muted, 22, dpr));
        } else {
            const bool selected = part == Part::chip ? entry->chipSelected : true;
            QColor fill = primary;
            fill.setAlphaF(selected ? 0.16 : 0.0);
            painter->setPen(part == Part::chip && !selected ? QPen(AppColors::border(theme), 1) : Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
            painter->setFont(smallFont_);
            painter->setPen(selected ? primary : muted);
            painter->drawText(box, Qt::AlignCenter, part == Part::chip ? entry->chip : entry->button);
        }
    }
    if (!entry->trailingIcon.isEmpty()) {
        const QRect box(textRight - 22, row.center().y() - 11, 22, 22);
        painter->drawPixmap(box, glyph(entry->trailingIcon, muted, 22, dpr));
        textRight = box.left() - 8;
    }

    const int left = int(avatar.right()) + 12;
    const QFontMetrics titleMetrics(titleFont_);
    const QFontMetrics smallMetrics(smallFont_);
    int extras = 0;
    if (!entry->badge.isEmpty())
        extras += smallMetrics.horizontalAdvance(entry->badge) + 22;
    if (!entry->tag.isEmpty())
        extras += smallMetrics.horizontalAdvance(entry->tag) + 22;
    const int titleWidth = std::max(20, std::min(titleMetrics.horizontalAdvance(entry->title) + 2, textRight - left - extras));
    const int titleTop = row.top() + 12;
    painter->setFont(titleFont_);
    painter->setPen(text);
    const QRect titleBox(left, titleTop, titleWidth, titleMetrics.height());
    painter->drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                      titleMetrics.elidedText(entry->title, Qt::ElideRight, titleWidth));
    int x = titleBox.right() + 8;
    const auto drawTag = [&](const QString& label, const QColor& color) {
        const int width = smallMetrics.horizontalAdvance(label) + 14;
        const QRect box(x, titleTop + 1, width, titleMetrics.height() - 2);
        QColor fill = color;
        fill.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(box), 8, 8);
        painter->setFont(smallFont_);
        painter->setPen(color);
        painter->drawText(box, Qt::AlignCenter, label);
        x = box.right() + 8;
    };
    if (!entry->tag.isEmpty())
        drawTag(entry->tag, primary);
    if (!entry->badge.isEmpty())
        drawTag(entry->badge, entry->badgeColor.isValid() ? entry->badgeColor : primary);
    if (!entry->subtitle.isEmpty()) {
        const QFontMetrics subtitleMetrics(subtitleFont_);
        painter->setFont(subtitleFont_);
        painter->setPen(muted);
        painter->drawText(QRect(left, titleBox.bottom() + 3, textRight - left, subtitleMetrics.height()),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          subtitleMetrics.elidedText(entry->subtitle, Qt::ElideRight, textRight - left));
    }
    painter->fillRect(QRect(left, row.bottom(), row.right() - left, 1), AppColors::border(theme));
    painter->restore();
}

bool SocialRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* rows = qobject_cast<const SocialRowModel*>(model);
    const SocialRow* entry = rows ? rows->rowAt(index.row()) : nullptr;
    if (!entry || mouse->button() != Qt::LeftButton)
        return false;
    const QPoint point = mouse->position().toPoint();
    Part hit = Part::row;
    for (Part part : {Part::checkbox, Part::chip, Part::menu, Part::button})
        if (partRect(option.rect, *entry, part).contains(point))
            hit = part;
    // A tick box row ticks wherever it is clicked.
    if (hit == Part::row && entry->checked)
        hit = Part::checkbox;
    const QString key = entry->key;
    emit clicked(key, hit, mouse->globalPosition().toPoint());
    return true;
}

QListView* createSocialRowList(SocialRowModel& model, SocialRowDelegate*& delegate, QWidget* parent)
{
    auto* avatars = new ListAvatarPainter(parent);
    delegate = new SocialRowDelegate(avatars);
    QListView* list = createPaintedList(model, delegate, *avatars, parent);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTheme::useThinScrollBar(list->verticalScrollBar());
    return list;
}

} // namespace zv
