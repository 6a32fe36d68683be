#include "features/chat_room/contact_card/contact_card.h"

#include "core/utils/display_name_sanitizer.h"
#include "core/utils/vietnamese_text.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool breaksLine(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph || c == QChar(0x2028) || c == QChar(0x2029);
}

} // namespace

QString ContactCards::displayNameFor(const QString& userId, const QString& calculatedName)
{
    if (!DisplayNameSanitizer::isRawOrInvalid(calculatedName))
        return calculatedName;
    return DisplayNameSanitizer::cleanMatrixId(userId);
}

std::vector<ContactCardEntry> ContactCards::collectAllKnownContacts(const ContactCardSource& source, const QString& roomId)
{
    const QString own = source.ownUserId();
    const QStringList rooms = source.roomIds();

    // The member lists are read first so that the entries and the index by id are sized once for everybody.
    const std::optional<std::vector<ContactMember>> roomMembers = source.participants(roomId);
    std::vector<std::vector<ContactMember>> otherMembers;
    otherMembers.reserve(size_t(rooms.size()));
    size_t total = roomMembers ? roomMembers->size() : 0;
    for (const QString& otherRoom : rooms) {
        if (otherRoom == roomId)
            continue;
        std::optional<std::vector<ContactMember>> members = source.participants(otherRoom);
        if (!members || members->empty())
            continue;
        total += members->size();
        otherMembers.push_back(std::move(*members));
    }

    std::vector<ContactCardEntry> entries;
    entries.reserve(total);
    QHash<QString, size_t> indexOf;
    indexOf.reserve(qsizetype(total));
    auto entryOf = [](const ContactMember& member, bool inRoom) {
        ContactCardEntry entry;
        entry.userId = member.userId;
        entry.displayName = displayNameFor(member.userId, member.displayName);
        if (!member.avatarUrl.isEmpty())
            entry.avatarUrl = member.avatarUrl;
        entry.isRoomMember = inRoom;
        return entry;
    };

    if (roomMembers) {
        for (const ContactMember& member : *roomMembers) {
            if (member.userId == own)
                continue;
            // A later duplicate replaces the earlier one in its place.
            const qsizetype known = indexOf.size();
            size_t& index = indexOf[member.userId];
            if (indexOf.size() == known) {
                entries[index] = entryOf(member, true);
                continue;
            }
            index = entries.size();
            entries.push_back(entryOf(member, true));
        }
    }
    for (const std::vector<ContactMember>& members : otherMembers) {
        for (const ContactMember& member : members) {
            if (member.userId == own)
                continue;
            const qsizetype known = indexOf.size();
            size_t& index = indexOf[member.userId];
            if (indexOf.size() == known)
                continue;
            index = entries.size();
            entries.push_back(entryOf(member, false));
        }
    }

    // Lower-casing once per entry keeps the sort cheap for tens of thousands of members; equal names keep the
    // order in which the rooms listed them. Members of the room were collected first, so each group is a run of
    // its own, sorted alone without looking the entries up.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(entries[i].displayName.toLower(), i);
    const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto firstOther = std::find_if(keys.begin(), keys.end(),
        [&entries](const auto& key) { return !entries[key.second].isRoomMember; });
    std::stable_sort(keys.begin(), firstOther, byName);
    std::stable_sort(firstOther, keys.end(), byName);
    std::vector<ContactCardEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(entries[key.second]));
    return sorted;
}

QString ContactCards::singleLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool lastWasBreak = false;
    for (const QChar c : text) {
        if (breaksLine(c)) {
            if (!lastWasBreak)
                out.append(u' ');
            lastWasBreak = true;
            continue;
        }
        lastWasBreak = false;
        out.append(c);
    }
    return out;
}

QString ContactCards::cardText(const ContactCardEntry& entry)
{
    return u"📇 [Danh thiếp Liên hệ]\n👤 Họ tên: %1\n🆔 Tài khoản: %2"_s.arg(singleLine(entry.displayName),
        singleLine(entry.userId));
}

bool ContactCards::matches(const ContactCardEntry& entry, const QString& query)
{
    if (query.isEmpty())
        return true;
    return VietnameseText::matches(entry.displayName, query) || VietnameseText::matches(entry.userId, query);
}

QString ContactCards::insertIntoComposer(const QString& composerText, const QString& card)
{
    qsizetype end = composerText.size();
    while (end > 0 && composerText.at(end - 1).isSpace())
        --end;
    if (end == 0)
        return card;
    return composerText.left(end) + u"\n\n"_s + card;
}

} // namespace zv
