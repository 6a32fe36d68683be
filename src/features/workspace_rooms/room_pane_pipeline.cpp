#include "features/workspace_rooms/room_pane_pipeline.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_catalogues.h"
#include "core/utils/vietnamese_text.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString counted(const QString& opening, int count)
{
    return opening + QString::number(count) + u')';
}

bool holdsFolded(const std::optional<QString>& text, const QString& foldedQuery)
{
    return text && VietnameseText::fold(*text).contains(foldedQuery);
}

RoomPaneEntry roomEntry(const RoomInfoList::Record& room)
{
    return RoomPaneEntry{.kind = RoomPaneEntry::Kind::room, .key = u"room:"_s + room->roomId, .room = room,
                         .headerText = {}, .invitationsHeader = false};
}

RoomPaneEntry headerEntry(const QString& bucket, QString text, bool invitations = false)
{
    return RoomPaneEntry{.kind = RoomPaneEntry::Kind::header, .key = u"header:"_s + bucket, .room = {},
                         .headerText = std::move(text), .invitationsHeader = invitations};
}

RoomPaneEntry spacerEntry(const QString& bucket)
{
    return RoomPaneEntry{.kind = RoomPaneEntry::Kind::spacer, .key = u"spacer:"_s + bucket, .room = {},
                         .headerText = {}, .invitationsHeader = false};
}

} // namespace

const RoomSearchIndex::Folded& RoomSearchIndex::foldedOf(const RoomInfoList::Record& room)
{
    auto found = folded_.find(room.get());
    if (found == folded_.end()) {
        found = folded_.insert(room.get(), Folded{room, VietnameseText::fold(room->name),
                                                  VietnameseText::fold(room->lastMessage.value_or(QString()))});
    }
    return *found;
}

bool RoomSearchIndex::matches(const RoomInfoList::Record& room, const QString& foldedQuery)
{
    const Folded& texts = foldedOf(room);
    return texts.name.contains(foldedQuery) || texts.lastMessage.contains(foldedQuery);
}

void RoomSearchIndex::warm(const RoomInfoList& rooms)
{
    folded_.reserve(qsizetype(rooms.size()));
    for (const auto& record : rooms.records())
        foldedOf(record);
}

void RoomSearchIndex::retainOnly(const RoomInfoList& rooms)
{
    if (folded_.isEmpty())
        return;
    QSet<const RoomInfo*> live;
    live.reserve(qsizetype(rooms.size()));
    for (const auto& record : rooms.records())
        live.insert(record.get());
    for (auto it = folded_.begin(); it != folded_.end();) {
        if (live.contains(it.key()))
            ++it;
        else
            it = folded_.erase(it);
    }
}

const L10n& paneCatalogue(const L10n* l10n)
{
    return l10n ? *l10n : lookupL10n(u"vi"_s);
}

QString invitationsHeaderText(int count, const L10n* l10n)
{
    return counted(paneCatalogue(l10n).pick(u"LỜI MỜI MỚI ("_s, u"NEW INVITES ("_s, u"ការអញ្ជើញថ្មី ("_s, u"新邀请 ("_s),
                   count);
}

QString pinnedHeaderText(int count, const L10n* l10n)
{
    return counted(paneCatalogue(l10n).pick(u"ĐÃ GHIM ("_s, u"PINNED ("_s, u"បានខ្ទាស់ ("_s, u"已置顶 ("_s), count);
}

QString restHeaderText(QuickRoomFilter filter, int count, const L10n* l10n)
{
    const L10n& texts = paneCatalogue(l10n);
    switch (filter) {
    case QuickRoomFilter::direct:
        return counted(texts.pick(u"CÁ NHÂN ("_s, u"DIRECT MESSAGES ("_s, u"សារផ្ទាល់ខ្លួន ("_s, u"私聊消息 ("_s), count);
    case QuickRoomFilter::groups:
        return counted(texts.pick(u"NHÓM TRÒ CHUYỆN ("_s, u"GROUP CHATS ("_s, u"ក្រុមជជែក ("_s, u"群聊会话 ("_s), count);
    case QuickRoomFilter::unread:
        return counted(texts.pick(u"CHƯA ĐỌC ("_s, u"UNREAD ("_s, u"មិនទាន់អាន ("_s, u"未读消息 ("_s), count);
    case QuickRoomFilter::all:
    case QuickRoomFilter::pinned:
    case QuickRoomFilter::invites:
        break;
    }
    return counted(texts.pick(u"TẤT CẢ PHÒNG ("_s, u"ALL ROOMS ("_s, u"បន្ទប់ទាំងអស់ ("_s, u"所有房间 ("_s), count);
}

QString noSearchMatchText(const L10n* l10n)
{
    return paneCatalogue(l10n).pick(u"Không tìm thấy kết quả phù hợp"_s, u"No matching results found"_s,
                                  u"រកមិនឃើញលទ្ធផលដែលត្រូវគ្នាទេ"_s, u"未找到匹配结果"_s);
}

RoomPanePipelineResult runRoomPanePipeline(const RoomPanePipelineInput& input)
{
    RoomPanePipelineResult result;
    const QuickRoomFilter filter = input.filter;
    const bool invitationsBucket = filter != QuickRoomFilter::invites && filter != QuickRoomFilter::pinned;
    const bool pinnedBucket =
        filter == QuickRoomFilter::all || filter == QuickRoomFilter::direct || filter == QuickRoomFilter::groups;
    const QString foldedQuery = input.query.isEmpty() ? QString() : VietnameseText::fold(input.query);
    const std::optional<QSet<QString>>* space = input.spaceRoomIds;

    std::vector<RoomInfoList::Record> invitations;
    std::vector<RoomInfoList::Record> pinned;
    std::vector<RoomInfoList::Record> rest;
    if (input.rooms) {
        for (const RoomInfoList::Record& record : input.rooms->records()) {
            const RoomInfo& room = *record;
            if (!foldedQuery.isEmpty()) {
                const bool hit = input.searchIndex
                    ? input.searchIndex->matches(record, foldedQuery)
                    : holdsFolded(room.name, foldedQuery) || holdsFolded(room.lastMessage, foldedQuery);
                if (!hit)
                    continue;
            }
            if (!passesQuickRoomFilter(filter, room))
                continue;
            if (space && *space && !(*space)->contains(room.roomId))
                continue;
            if (invitationsBucket && room.membership == matrix::Membership::Invite)
                invitations.push_back(record);
            else if (pinnedBucket && room.isFavourite)
                pinned.push_back(record);
            else
                rest.push_back(record);
        }
    }

    result.roomCount = int(invitations.size() + pinned.size() + rest.size());
    if (result.roomCount == 0) {
        result.emptyText = foldedQuery.isEmpty() ? localizedEmptyMessage(filter, paneCatalogue(input.l10n))
                                                 : noSearchMatchText(input.l10n);
        return result;
    }
    auto& entries = result.entries;
    entries.reserve(std::size_t(result.roomCount) + 5);
    if (!invitations.empty()) {
        entries.push_back(headerEntry(u"invitations"_s, invitationsHeaderText(int(invitations.size()), input.l10n),
                                      true));
        for (const auto& room : invitations)
            entries.push_back(roomEntry(room));
        if (!pinned.empty() || !rest.empty())
            entries.push_back(spacerEntry(u"invitations"_s));
    }
    if (!pinned.empty()) {
        entries.push_back(headerEntry(u"pinned"_s, pinnedHeaderText(int(pinned.size()), input.l10n)));
        for (const auto& room : pinned)
            entries.push_back(roomEntry(room));
        if (!rest.empty())
            entries.push_back(spacerEntry(u"pinned"_s));
    }
    if (!rest.empty()) {
        if (!invitations.empty() || !pinned.empty())
            entries.push_back(headerEntry(u"rest"_s, restHeaderText(filter, int(rest.size()), input.l10n)));
        for (const auto& room : rest)
            entries.push_back(roomEntry(room));
    }
    return result;
}

} // namespace zv
