#include "features/social/notifications/social_notification_rules.h"
#include "features/social/social_routes.h"

#include "core/utils/display_name_sanitizer.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

bool isReactionType(const QString& type)
{
    return type == u"reaction"_s || type == u"comment_reaction"_s;
}

} // namespace

SocialNotificationTileContent socialNotificationTile(const SocialNotificationItem& item,
    const SocialNotificationPeople& people)
{
    SocialNotificationTileContent tile;
    const QString type = item.type.toLower();
    const std::optional<ReactionType> reaction = reactiontype::tryResolve(item.emoji);
    const QString ownEmoji = item.emoji.value_or(QString()).trimmed();
    tile.glyph = reaction ? reactiontype::emoji(*reaction) : (ownEmoji.isEmpty() ? u"👍"_s : ownEmoji);

    if (type == u"profile_like"_s)
        tile.accent = argb(0xFFEF4444);
    else if (isReactionType(type))
        tile.accent = reaction ? argb(reactiontype::info(*reaction).colorValue) : argb(0xFF3B82F6);
    else if (type == u"mention"_s)
        tile.accent = argb(0xFF8B5CF6);
    else if (type == u"reply"_s)
        tile.accent = argb(0xFF10B981);
    else if (type == u"rsvp"_s || type == u"poll_vote"_s)
        tile.accent = argb(0xFFF59E0B);

    const QString name = item.actorName.trimmed();
    if (!name.isEmpty() && name != u"Tôi"_s && !DisplayNameSanitizer::isRawOrInvalid(name))
        tile.displayName = name;
    else
        tile.displayName = people.resolveName ? people.resolveName(item.actorId)
                                              : DisplayNameSanitizer::cleanMatrixId(item.actorId, u"Thành viên"_s);
    tile.avatarUrl = item.actorAvatarUrl;
    if (!tile.avatarUrl && people.cachedAvatar)
        tile.avatarUrl = people.cachedAvatar(item.actorId);

    if (type == u"profile_like"_s) {
        tile.actionText = u"đã yêu thích trang Dadu vu cá nhân của bạn"_s;
        tile.badgeIcon = u"favorite"_s;
    } else if (isReactionType(type)) {
        tile.actionText = u"đã bày tỏ cảm xúc "_s + tile.glyph
            + (type == u"comment_reaction"_s ? u" về bình luận của bạn"_s : u" về bài viết của bạn"_s);
        if (reaction == ReactionType::love) {
            tile.badgeIcon = u"favorite"_s;
        } else if (reaction == ReactionType::like) {
            tile.badgeIcon = u"thumb_up"_s;
        } else {
            tile.badgeText = tile.glyph;
            tile.badgeNeutral = true;
        }
    } else if (type == u"mention"_s) {
        tile.actionText = item.commentId ? u"đã nhắc đến bạn trong một bình luận"_s
                                         : u"đã gắn thẻ bạn trong một bài viết"_s;
        tile.badgeIcon = u"alternate_email"_s;
    } else if (type == u"reply"_s) {
        tile.actionText = u"đã trả lời bình luận của bạn"_s;
        tile.badgeIcon = u"reply"_s;
    } else if (type == u"rsvp"_s) {
        tile.actionText = u"đã xác nhận tham gia sự kiện của bạn"_s;
        tile.badgeIcon = u"event_available"_s;
    } else if (type == u"poll_vote"_s) {
        tile.actionText = u"đã bình chọn trong khảo sát của bạn"_s;
        tile.badgeIcon = u"poll"_s;
    } else {
        tile.actionText = u"đã bình luận về bài viết của bạn"_s;
        tile.badgeIcon = u"mode_comment"_s;
    }
    return tile;
}

SocialNotificationTarget socialNotificationTarget(const SocialNotificationItem& item)
{
    SocialNotificationTarget target;
    const QString actor = item.actorId.trimmed();
    const bool profile = item.type.toLower() == u"profile_like"_s || item.postId.startsWith(u"profile:"_s);
    if (profile && !actor.isEmpty()) {
        target.profileUserId = actor;
        return target;
    }
    target.postId = item.postId;
    target.commentId = item.commentId;
    target.roomId = item.roomId;
    return target;
}

QString socialNotificationLocation(const SocialNotificationTarget& target)
{
    if (!target.profileUserId.isEmpty())
        return u"/user/"_s + social::routeSegment(target.profileUserId);
    QString location = u"/posts/"_s + social::routeSegment(target.postId);
    QStringList query;
    if (target.commentId && !target.commentId->trimmed().isEmpty())
        query << u"commentId="_s + social::routeSegment(target.commentId->trimmed());
    if (!target.roomId.trimmed().isEmpty())
        query << u"roomId="_s + social::routeSegment(target.roomId.trimmed());
    if (!query.isEmpty())
        location += u'?' + query.join(u'&');
    return location;
}

SocialNotificationsPlacement socialNotificationsPlacement(QSize window, QRect anchor)
{
    const int width = window.width();
    const int height = window.height();
    SocialNotificationsPlacement placement;
    if (!anchor.isEmpty()) {
        placement.top = std::clamp(anchor.y() + anchor.height() + 6, 48, std::max(56, height - 320));
        placement.right = std::clamp(width - (anchor.x() + anchor.width()), 12, std::max(16, width - 436));
    }
    const int budget = std::min(600, height - placement.top - 20);
    placement.width = std::min(width - 24, 416);
    placement.maxHeight = std::max(budget, 300);
    return placement;
}

SocialNotificationsEmptyText socialNotificationsEmptyText(bool unreadOnly)
{
    if (unreadOnly)
        return {u"mark_email_read"_s, u"Bạn đã đọc hết thông báo mới!"_s,
                u"Chuyển sang mục \"Tất cả\" để xem lại lịch sử tương tác."_s};
    return {u"notifications_none"_s, u"Chưa có thông báo tương tác nào"_s,
            u"Khi đồng nghiệp bày tỏ cảm xúc, bình luận hoặc nhắc tên bạn,\nthông báo sẽ xuất hiện tại đây."_s};
}

QString socialNotificationBadge(int unread)
{
    if (unread <= 0)
        return {};
    return unread < 10 ? QString::number(unread) : u"9+"_s;
}

} // namespace zv
