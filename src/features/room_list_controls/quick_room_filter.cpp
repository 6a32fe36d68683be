#include "features/room_list_controls/quick_room_filter.h"

#include "core/l10n/l10n.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// One text in the four languages of the inline sets.
struct FourLanguageText
{
    const char* vi;
    const char* zh;
    const char* km;
    const char* en;

    QString in(const L10n& l10n) const
    {
        return l10n.pick(QString::fromUtf8(vi), QString::fromUtf8(en), QString::fromUtf8(km), QString::fromUtf8(zh));
    }
};

struct FilterTexts
{
    const char* name;
    FourLanguageText label;
    FourLanguageText emptyMessage;
};

const std::array<FilterTexts, kQuickRoomFilters.size()> kFilterTexts{{
    {"all", {"Tất cả", "全部", "ទាំងអស់", "All"},
        {"Chưa có cuộc trò chuyện nào", "暂无会话", "មិនទាន់មានការសន្ទនានៅឡើយទេ", "No conversations yet"}},
    {"unread", {"Chưa đọc", "未读", "មិនទាន់អាន", "Unread"},
        {"Bạn đã đọc hết tin nhắn", "您已读完所有消息", "អ្នកបានអានសារទាំងអស់រួចរាល់ហើយ", "You are all caught up"}},
    {"direct", {"Cá nhân", "私聊", "ផ្ទាល់ខ្លួន", "Direct"},
        {"Chưa có cuộc trò chuyện cá nhân nào", "暂无私聊会话", "មិនទាន់មានការសន្ទនាផ្ទាល់ខ្លួននៅឡើយទេ",
            "No direct conversations yet"}},
    {"groups", {"Nhóm", "群聊", "ក្រុម", "Groups"},
        {"Chưa có nhóm nào", "暂无群聊会话", "មិនទាន់មានក្រុមនៅឡើយទេ", "No group conversations yet"}},
    {"pinned", {"Đã ghim", "已置顶", "បានខ្ទាស់", "Pinned"},
        {"Chưa ghim cuộc trò chuyện nào", "暂无置顶会话", "មិនទាន់បានខ្ទាស់ការសន្ទនាណាមួយនៅឡើយទេ",
            "No pinned conversations yet"}},
    {"invites", {"Lời mời", "邀请", "ការអញ្ជើញ", "Invites"},
        {"Không có lời mời nào", "暂无邀请", "គ្មានការអញ្ជើញទេ", "No invitations"}},
}};

const FilterTexts& filterTextsOf(QuickRoomFilter filter)
{
    return kFilterTexts.at(static_cast<std::size_t>(filter));
}

bool isInviteRoom(const RoomInfo& room)
{
    return room.membership == matrix::Membership::Invite;
}

bool countsAsUnread(const RoomInfo& room)
{
    return isInviteRoom(room) || room.isUnread || room.unreadCount >= 1;
}

} // namespace

QString toString(QuickRoomFilter filter)
{
    return QString::fromLatin1(filterTextsOf(filter).name);
}

QString debugText(QuickRoomFilter filter)
{
    return u"QuickRoomFilter."_s + toString(filter);
}

QString fixedLabel(QuickRoomFilter filter)
{
    return QString::fromUtf8(filterTextsOf(filter).label.vi);
}

QString localizedLabel(QuickRoomFilter filter, const L10n& l10n)
{
    return filterTextsOf(filter).label.in(l10n);
}

QString localizedEmptyMessage(QuickRoomFilter filter, const L10n& l10n)
{
    return filterTextsOf(filter).emptyMessage.in(l10n);
}

bool passesQuickRoomFilter(QuickRoomFilter filter, const RoomInfo& room)
{
    switch (filter) {
    case QuickRoomFilter::all:
        return true;
    case QuickRoomFilter::unread:
        return countsAsUnread(room);
    case QuickRoomFilter::direct:
        return room.isDirect;
    case QuickRoomFilter::groups:
        return !room.isDirect;
    case QuickRoomFilter::pinned:
        return room.isFavourite;
    case QuickRoomFilter::invites:
        return isInviteRoom(room);
    }
    return false;
}

void QuickRoomFilterCounts::add(const RoomInfo& room)
{
    if (countsAsUnread(room))
        ++unread;
    if (isInviteRoom(room))
        ++invites;
}

std::vector<QuickRoomFilter> offeredQuickRoomFilters(QuickRoomFilter current, const QuickRoomFilterCounts& counts)
{
    std::vector<QuickRoomFilter> offered;
    for (const QuickRoomFilter filter : kQuickRoomFilters) {
        if (filter == QuickRoomFilter::invites && counts.invites < 1 && current != QuickRoomFilter::invites)
            continue;
        offered.push_back(filter);
    }
    return offered;
}

std::optional<int> quickRoomFilterChipCount(QuickRoomFilter filter, const QuickRoomFilterCounts& counts)
{
    if (filter == QuickRoomFilter::unread)
        return counts.unread;
    if (filter == QuickRoomFilter::invites)
        return counts.invites;
    return std::nullopt;
}

QString roomCountText(int count)
{
    return count >= 100 ? u"99+"_s : QString::number(count);
}

QString labelWithRoomCount(const QString& label, std::optional<int> count)
{
    if (!count || *count < 1)
        return label;
    return label + u" ("_s + roomCountText(*count) + u')';
}

QString markAllRoomsReadResultText(int marked)
{
    if (marked < 1)
        return u"Tất cả cuộc trò chuyện đã được đánh dấu đã đọc"_s;
    return u"✓ Đã đánh dấu "_s + QString::number(marked) + u" cuộc trò chuyện là đã đọc"_s;
}

} // namespace zv
