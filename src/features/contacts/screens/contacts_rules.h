#pragma once

#include "core/matrix/contacts/matrix_directory_search.h"
#include "core/matrix/providers/known_contacts.h"
#include "core/vanu/social_records.h"
#include "features/contacts/logic/contact_list.h"
#include "features/contacts/screens/contact_rows.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

// Whether a painted row asks for its person's presence: only for a row of the tab shown now while the tab bar is
// not changing tabs, for an available person whose id looks like "@local:server".
bool shouldPrefetchPresence(const QString& userId, bool unavailable, ContactsTab rowTab, ContactsTab shownTab,
                            bool tabChanging);

// What the directory tab is drawn from.
struct DirectoryRowsInput
{
    // The local list in its sort order.
    QList<ContactEntry> sorted;
    // How many contacts are known in all.
    qsizetype knownCount = 0;
    QString query;
    MatrixDirectorySearchState search;
    // The person shown in the detail pane (wide layout only).
    std::optional<QString> selectedUserId;
    // The cached presence of a person.
    std::function<std::optional<PresencePresentation>(const QString&)> presence;
};

// The directory tab's rows: header, local people, then the server search rows (offer, running, results, limited,
// nothing found, failure) as far as the search state and the query call for them.
QList<ContactRow> directoryRows(const DirectoryRowsInput& input);

// A person row of a contact: tap opens the profile, the trailing button starts a chat.
ContactRow contactPersonRow(const ContactEntry& contact, const std::optional<PresencePresentation>& presence,
                            bool selected);

// The id a typed text stands for: a trimmed text starting with "@" and holding ":" as typed; otherwise "@", the
// text without any "@", ":" and the server name.
QString addFriendTargetId(const QString& text, const QString& serverName);

// The greeting a friend request posts into the one-to-one room.
QString friendGreetingText(const QString& peerName, const QString& ownName);

// The friends whose name, or else whose Matrix id, holds the query (accents and case ignored); a blank query keeps
// all. The order is kept.
QList<FriendDto> filterFriends(const QList<FriendDto>& friends, const QString& query);

} // namespace zv
