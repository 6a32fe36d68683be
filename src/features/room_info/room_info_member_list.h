#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/theme/app_theme.h"
#include "features/room_info/room_info_rules.h"
#include "shared/widgets/shaped_text_cache.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QStyledItemDelegate>

#include <QPixmap>
#include <QStaticText>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QListView;

namespace zv {

class ListAvatarPainter;

// One line of the members block's list: a member, the "Xem thêm" link, a group heading or the empty line.
struct MemberListItem
{
    enum class Kind { member, moreLink, heading, empty };

    Kind kind = Kind::member;
    // The link's, heading's or empty line's text.
    QString text;
    // A heading drawn in red (the banned group).
    bool danger = false;
    RoomInfoMember member;
    bool isSelf = false;
    // The role badge: invited and banned rows carry none, whatever their level.
    bool isAdmin = false;
    bool isModerator = false;
};

// The lines of the members block: the joined members of the current page, the link to the next page, then
// the invited and the banned groups with their headings.
class RoomInfoMemberModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KindRole = Qt::UserRole + 1, UserIdRole, MembershipRole, PowerLevelRole, IsSelfRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(std::vector<MemberListItem> items);
    const std::vector<MemberListItem>& items() const { return items_; }
    const MemberListItem* itemAt(int row) const;
    // The row of the member, -1 when not listed.
    int rowOf(const QString& userId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MemberListItem> items_;
};

// The lines of `groups` as the block shows them: `visibleJoined` joined members, "Xem thêm <n> thành viên"
// when more remain, then "ĐANG CHỜ THAM GIA (<n>)" and the invited, "ĐÃ BỊ CHẶN KHỎI NHÓM (<n>)" and the
// banned; one empty line when no member passes ("Không tìm thấy thành viên phù hợp" while searching).
std::vector<MemberListItem> memberListItems(const MemberGroups& groups, int visibleJoined, const QString& viewerId,
    bool searching);

// Paints a member line: avatar with presence dot, name (with "(Bạn)"), status line, role badge and the
// options button; and the other line kinds. Names are drawn as plain text.
class RoomInfoMemberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kMemberHeight = 56;
    static constexpr int kLineHeight = 32;

    using PresenceLookup = std::function<std::optional<PresencePresentation>(const QString& userId)>;

    RoomInfoMemberDelegate(AppThemeData theme, ListAvatarPainter& avatars, PresenceLookup presence, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The options button of a member line drawn in `rowRect`.
    static QRect optionsRect(const QRect& rowRect);
    void setNow(QDateTime now) { now_ = std::move(now); }

private:
    const QPixmap& badgePixmap(const QString& text, const QColor& color, qreal ratio) const;

    AppThemeData theme_;
    ListAvatarPainter& avatars_;
    PresenceLookup presence_;
    QDateTime now_;
    mutable std::map<QString, QPixmap> badges_;
    // Names and status lines laid out once.
    mutable ShapedTextCache texts_;
};

// The height the list needs to show all of its lines without scrolling.
int memberListContentHeight(const RoomInfoMemberModel& model);

} // namespace zv
