#include "core/matrix/providers/known_contacts.h"

#include "core/matrix/providers/company_directory.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/utils/vietnamese_text.h"

namespace zv {

using platform::state::AsyncValue;

ContactEntry ContactEntry::fromProfile(const MatrixProfile& profile)
{
    ContactEntry entry;
    entry.userId = profile.userId;
    entry.displayName = DisplayNameSanitizer::sanitizeUserName(profile.displayName);
    entry.avatarUrl = profile.avatarUrl;
    entry.unavailable = profile.availability != PeerAvailabilityStatus::active;
    entry.searchKey = VietnameseText::fold(entry.displayName);
    return entry;
}

QList<ContactEntry> buildKnownContacts(const QList<MatrixProfile>& profiles)
{
    QList<ContactEntry> contacts;
    contacts.reserve(profiles.size());
    for (const MatrixProfile& profile : profiles)
        contacts.append(ContactEntry::fromProfile(profile));
    return contacts;
}

const platform::state::Provider<AsyncValue<QList<ContactEntry>>> knownContactsProvider(
    [](platform::state::Ref& ref) {
        const AsyncValue<CompanyDirectory> directory = ref.watch(companyDirectoryProvider);
        if (directory.isLoading())
            return AsyncValue<QList<ContactEntry>>::loading();
        if (directory.hasError())
            return AsyncValue<QList<ContactEntry>>::error(directory.error());
        return AsyncValue<QList<ContactEntry>>::data(buildKnownContacts(directory.value().entries));
    });

} // namespace zv
