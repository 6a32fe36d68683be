#include "features/contacts/screens/contacts_rules.h"

#include "core/utils/vietnamese_text.h"
#include "features/contacts/screens/contacts_glyphs.h"

using namespace Qt::StringLiterals;

namespace zv {

bool shouldPrefetchPresence(const QString& userId, bool unavailable, ContactsTab rowTab, ContactsTab shownTab,
                            bool tabChanging)
{
    if (unavailable || userId.isEmpty())
        return false;
    if (rowTab != shownTab || tabChanging)
        return false;
    return userId.startsWith(u'@') && userId.contains(u':');
}

ContactRow contactPersonRow(const ContactEntry& contact, const std::optional<PresencePresentation>& presence,
                            bool selected)
{
    ContactRow row;
    row.kind = ContactRowKind::person;
    row.title = contact.displayName;
    row.subtitle = u"Không rõ trạng thái"_s;
    row.userId = contact.userId;
    row.avatarUrl = contact.avatarUrl;
    row.presence = presence;
    row.selected = selected;
    row.messageButton = true;
    row.reportsVisibility = true;
    row.unavailable = contact.unavailable;
    return row;
}

QList<ContactRow> directoryRows(const DirectoryRowsInput& input)
{
    QList<ContactRow> rows;
    rows.reserve(input.sorted.size() + input.search.results.size() + 6);
    ContactRow header;
    header.kind = ContactRowKind::tabHeader;
    header.title = u"Danh bạ (%1)"_s.arg(input.sorted.size());
    rows.append(header);
    auto presenceOf = [&](const QString& userId) -> std::optional<PresencePresentation> {
        return input.presence ? input.presence(userId) : std::nullopt;
    };
    for (const ContactEntry& contact : input.sorted)
        rows.append(contactPersonRow(contact, presenceOf(contact.userId), input.selectedUserId == contact.userId));

    const QString trimmed = input.query.trimmed();
    const MatrixDirectorySearchState& search = input.search;
    const bool offer = trimmed.size() >= MatrixDirectorySearchNotifier::kMinimumQueryLength
        && (input.sorted.isEmpty() || input.sorted.size() < input.knownCount);
    const bool sameQuery = search.query == trimmed;
    if (offer) {
        ContactRow row;
        row.kind = ContactRowKind::action;
        row.title = u"Tìm trên máy chủ"_s;
        row.icon = glyph::globe;
        row.enabled = !search.isLoading;
        rows.append(row);
    }
    if (search.isLoading) {
        ContactRow row;
        row.kind = ContactRowKind::status;
        row.title = u"Đang tìm trên máy chủ..."_s;
        row.spinner = true;
        rows.append(row);
    }
    if (sameQuery) {
        for (const MatrixProfile& profile : search.results) {
            ContactEntry entry = ContactEntry::fromProfile(profile);
            rows.append(contactPersonRow(entry, presenceOf(entry.userId), input.selectedUserId == entry.userId));
        }
    }
    if (search.limited) {
        ContactRow row;
        row.kind = ContactRowKind::status;
        row.title = u"Kết quả do máy chủ giới hạn"_s;
        rows.append(row);
    }
    if (sameQuery && !search.query.isEmpty() && !search.isLoading && !search.failure && search.results.isEmpty()
        && !search.limited) {
        ContactRow row;
        row.kind = ContactRowKind::status;
        row.title = u"Không tìm thấy người dùng phù hợp"_s;
        rows.append(row);
    }
    if (search.failure) {
        ContactRow row;
        row.kind = ContactRowKind::retry;
        row.title = u"Không thể tìm trên máy chủ"_s;
        row.buttons = {u"Thử lại"_s};
        rows.append(row);
    }
    return rows;
}

QString addFriendTargetId(const QString& text, const QString& serverName)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'@') && trimmed.contains(u':'))
        return trimmed;
    QString local = trimmed;
    local.remove(u'@');
    return u"@"_s + local + u":"_s + serverName;
}

QString friendGreetingText(const QString& peerName, const QString& ownName)
{
    return u"👋 Xin chào %1! Mình là %2, rất vui được kết nối cùng bạn trên i-Zentrivo."_s.arg(peerName, ownName);
}

QList<FriendDto> filterFriends(const QList<FriendDto>& friends, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return friends;
    QList<FriendDto> kept;
    for (const FriendDto& friendEntry : friends) {
        if (VietnameseText::matches(friendEntry.displayName, needle)
            || VietnameseText::matches(friendEntry.matrixId, needle))
            kept.append(friendEntry);
    }
    return kept;
}

} // namespace zv
