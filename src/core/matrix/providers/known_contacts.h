#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace zv {

// One person of a contact list.
struct ContactEntry
{
    QString userId;
    // Already sanitised: "Thành viên" when the profile has no usable name.
    QString displayName;
    std::optional<QString> avatarUrl;
    // The account is anything but active.
    bool unavailable = false;
    // The display name folded (lower case, Vietnamese accents removed) for searching.
    QString searchKey;

    friend bool operator==(const ContactEntry&, const ContactEntry&) = default;

    static ContactEntry fromProfile(const MatrixProfile& profile);
};

// The contact rows of the profiles, in their order.
QList<ContactEntry> buildKnownContacts(const QList<MatrixProfile>& profiles);

// The company directory as contact rows; loading and failures of the directory pass through.
extern const platform::state::Provider<platform::state::AsyncValue<QList<ContactEntry>>> knownContactsProvider;

} // namespace zv
