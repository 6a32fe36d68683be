#include "features/room_info/room_info_member_list.h"

#include "core/matrix/presence/presence_formatter.h"
#include "core/theme/app_colors.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/presence_indicator.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

using namespace Qt::StringLiterals;

namespace zv {

void RoomInfoMemberModel::setItems(std::vector<MemberListItem> items)
{
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

const MemberListItem* RoomInfoMemberModel::itemAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(items_.size()))
        return nullptr;
    return &items_[static_cast<size_t>(row)];
}

int RoomInfoMemberModel::rowOf(const QString& userId) const
{
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].kind == MemberListItem::Kind::member && items_[i].member.userId == userId)
            return static_cast<int>(i);
    }
    return -1;
}

int RoomInfoMemberModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant RoomInfoMemberModel::data(const QModelIndex& index, int role) const
{
    const MemberListItem* item = itemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item->kind == MemberListItem::Kind::member ? item->member.displayName : item->text;
    case KindRole: return static_cast<int>(item->kind);
    case UserIdRole: return item->member.userId;
    case MembershipRole: return matrix::toString(item->member.membership);
    case PowerLevelRole: return item->member.powerLevel;
    case IsSelfRole: return item->isSelf;
    default: return {};
    }
}

std::vector<MemberListItem> memberListItems(const MemberGroups& groups, int visibleJoined, const QString& viewerId,
    bool searching)
{
    std::vector<MemberListItem> items;
    if (groups.empty()) {
        MemberListItem empty;
        empty.kind = MemberListItem::Kind::empty;
        empty.text = searching ? u"Không tìm thấy thành viên phù hợp"_s : u"Chưa có thành viên nào"_s;
        items.push_back(std::move(empty));
        return items;
    }
    const auto memberItem = [&](const RoomInfoMember& row, bool withRole) {
        MemberListItem item;
        item.member = row;
        item.isSelf = row.userId == viewerId;
        if (withRole) {
            const RoomRole role = roleForLevel(row.powerLevel);
            item.isAdmin = role == RoomRole::admin;
            item.isModerator = role == RoomRole::moderator;
        } else {
            item.member.powerLevel = 0;
        }
        return item;
    };
    const size_t shown = std::min(groups.joined.size(), static_cast<size_t>(std::max(visibleJoined, 0)));
    items.reserve(shown + groups.invited.size() + groups.banned.size() + 3);
    for (size_t i = 0; i < shown; ++i)
        items.push_back(memberItem(*groups.joined[i], true));
    if (groups.joined.size() > shown) {
        MemberListItem more;
        more.kind = MemberListItem::Kind::moreLink;
        more.text = u"Xem thêm %1 thành viên"_s.arg(groups.joined.size() - shown);
        items.push_back(std::move(more));
    }
    const auto group = [&](const std::vector<const RoomInfoMember*>& rows, const QString& heading, bool danger) {
        if (rows.empty())
            return;
        MemberListItem head;
        head.kind = MemberListItem::Kind::heading;
        head.text = heading + QString::number(rows.size()) + u")"_s;
        head.danger = danger;
        items.push_back(std::move(head));
        for (const RoomInfoMember* row : rows)
            items.push_back(memberItem(*row, false));
    };
    group(groups.invited, u"ĐANG CHỜ THAM GIA ("_s, false);
    group(groups.banned, u"ĐÃ BỊ CHẶN KHỎI NHÓM ("_s, true);
    return items;
}

RoomInfoMemberDelegate::RoomInfoMemberDelegate(AppThemeData theme, ListAvatarPainter& avatars, PresenceLookup presence,
    QObject* parent)
    : QStyledItemDelegate(parent), theme_(std::move(theme)), avatars_(avatars), presence_(std::move(presence))
{
}

QRect RoomInfoMemberDelegate::optionsRect(const QRect& rowRect)
{
    return QRect(rowRect.right() - 36, rowRect.center().y() - 16, 32, 32);
}

QSize RoomInfoMemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = static_cast<MemberListItem::Kind>(index.data(RoomInfoMemberModel::KindRole).toInt());
    return {option.rect.width(), kind == MemberListItem::Kind::member ? kMemberHeight : kLineHeight};
}

namespace {

QFont fontOf(int weight, double size)
{
    return WidgetTheme::font(weight, size, 0);
}

} // namespace

void RoomInfoMemberDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const RoomInfoMemberModel*>(index.model());
    const MemberListItem* item = model->itemAt(index.row());
    if (!item)
        return;
    const bool dark = theme_.isDark();
    const QColor text = AppColors::textPrimary(theme_);
    const QColor muted = AppColors::textSecondary(theme_);
    const QColor primary = AppColors::primaryOf(theme_);
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    switch (item->kind) {
    case MemberListItem::Kind::empty:
        painter->setFont(fontOf(400, 13));
        painter->setPen(muted);
        painter->drawText(rect, Qt::AlignCenter, item->text);
        break;
    case MemberListItem::Kind::moreLink:
        painter->setFont(fontOf(600, 13));
        painter->setPen(primary);
        painter->drawText(rect, Qt::AlignCenter, item->text);
        break;
    case MemberListItem::Kind::heading:
        painter->setFont(fontOf(700, 11));
        painter->setPen(item->danger ? QColor(u"#EF4444"_s) : muted);
        painter->drawText(rect.adjusted(4, 8, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, item->text);
        break;
    case MemberListItem::Kind::member: {
        const RoomInfoMember& member = item->member;
        const bool banned = member.membership == matrix::Membership::Ban;
        const bool left = member.membership == matrix::Membership::Leave;
        const bool invited = member.membership == matrix::Membership::Invite;
        const bool faded = banned || left;
        if (item->isSelf) {
            QColor wash = dark ? QColor(255, 255, 255) : QColor(u"#3B82F6"_s);
            wash.setAlphaF(0.04);
            painter->setPen(Qt::NoPen);
            painter->setBrush(wash);
            painter->drawRoundedRect(rect.adjusted(0, 2, 0, -2), 10, 10);
        }
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = muted;
            hover.setAlphaF(0.06);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(rect.adjusted(0, 2, 0, -2), 10, 10);
        }
        const QRectF avatar(rect.left() + 4, rect.center().y() - 18, 36, 36);
        const std::optional<QString> url =
            member.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(member.avatarUrl);
        avatars_.paint(*painter, avatar, url, member.displayName, theme_, painter->device()->devicePixelRatioF(),
                       faded ? 0.45 : 1.0);

        // The status line: membership, else presence.
        QString status;
        std::optional<QColor> dot;
        QColor statusColor = muted;
        if (banned) {
            status = u"Đã bị chặn khỏi nhóm"_s;
            statusColor = QColor(u"#EF4444"_s);
        } else if (left) {
            status = u"Đã rời khỏi nhóm"_s;
        } else if (invited) {
            status = u"Đã mời — chờ tham gia"_s;
            statusColor = QColor(u"#F59E0B"_s);
        } else {
            const PresencePresentation presence = (presence_ ? presence_(member.userId) : std::nullopt)
                                                      .value_or(PresencePresentation::unknown(PresenceUnknownReason::loading));
            const PresenceFormattedValue formatted = PresenceFormatter::format(presence, now_.isValid() ? now_ : QDateTime::currentDateTime());
            status = formatted.label;
            dot = PresenceIndicator::dotColorFor(presence, formatted.visualState);
        }
        if (dot) {
            const QRectF dotRect(avatar.right() - 10, avatar.bottom() - 10, 11, 11);
            painter->setPen(QPen(AppColors::surface(theme_), 2));
            painter->setBrush(*dot);
            painter->drawEllipse(dotRect);
        }

        // The role badge and the options button take the right end.
        const QRect options = optionsRect(rect);
        int right = options.left() - 6;
        QString badge;
        QColor badgeColor;
        if (item->isAdmin) {
            badge = u"👑 Trưởng nhóm"_s;
            badgeColor = QColor(u"#D97706"_s);
        } else if (item->isModerator) {
            badge = u"⭐ Phó nhóm"_s;
            badgeColor = QColor(u"#2563EB"_s);
        }
        if (!badge.isEmpty()) {
            const QPixmap& pill = badgePixmap(badge, badgeColor, painter->device()->devicePixelRatioF());
            const QSizeF size = pill.deviceIndependentSize();
            const QRectF badgeRect(right - size.width(), rect.center().y() - size.height() / 2, size.width(), size.height());
            painter->drawPixmap(badgeRect.topLeft(), pill);
            right = static_cast<int>(badgeRect.left()) - 6;
        }
        painter->setFont(fontOf(400, 18));
        painter->setPen(muted);
        painter->drawText(options, Qt::AlignCenter, u"⋯"_s);

        const int textLeft = static_cast<int>(avatar.right()) + 10;
        const QRect nameRect(textLeft, rect.top() + 8, std::max(right - textLeft, 10), 20);
        QFont nameFont = fontOf(600, 14);
        nameFont.setStrikeOut(banned);
        painter->setFont(nameFont);
        QColor nameColor = text;
        if (faded)
            nameColor.setAlphaF(0.55);
        painter->setPen(nameColor);
        QString name = member.displayName;
        if (item->isSelf)
            name += u" (Bạn)"_s;
        const QStaticText& nameText = texts_.shaped(name, nameFont, nameRect.width());
        painter->drawStaticText(QPointF(nameRect.left(), nameRect.center().y() - nameText.size().height() / 2), nameText);
        const QRect statusRect(textLeft, rect.top() + 29, nameRect.width(), 18);
        const QFont statusFont = fontOf(400, 12);
        painter->setFont(statusFont);
        painter->setPen(statusColor);
        const QStaticText& statusText = texts_.shaped(status, statusFont, statusRect.width());
        painter->drawStaticText(QPointF(statusRect.left(), statusRect.center().y() - statusText.size().height() / 2),
                                statusText);
        break;
    }
    }
    painter->restore();
}

const QPixmap& RoomInfoMemberDelegate::badgePixmap(const QString& text, const QColor& color, qreal ratio) const
{
    // The badges carry colour emoji, whose glyphs the font engine decodes from images on every shaping:
    // each badge is drawn once and reused.
    const QString key = text + QString::number(ratio);
    auto found = badges_.find(key);
    if (found != badges_.end())
        return found->second;
    const QFont font = fontOf(600, 10);
    const int width = QFontMetrics(font).horizontalAdvance(text) + 12;
    QPixmap pill(QSize(width, 20) * ratio);
    pill.setDevicePixelRatio(ratio);
    pill.fill(Qt::transparent);
    QPainter painter(&pill);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, width, 20), 10, 10);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, width, 20), Qt::AlignCenter, text);
    painter.end();
    return badges_.emplace(key, pill).first->second;
}

int memberListContentHeight(const RoomInfoMemberModel& model)
{
    int height = 0;
    for (const MemberListItem& item : model.items())
        height += item.kind == MemberListItem::Kind::member ? RoomInfoMemberDelegate::kMemberHeight
                                                            : RoomInfoMemberDelegate::kLineHeight;
    return height;
}

} // namespace zv
