#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace matrix {
class Room;
}

namespace zv {

class ViewerPeerIdentityStore;

// Every person the signed-in user shares a room with, once each, in the order first met. Compared entry by
// entry with names and pictures, so a renamed person is a change (a profile alone compares by user id).
struct CompanyDirectory
{
    QList<MatrixProfile> entries;

    friend bool operator==(const CompanyDirectory& a, const CompanyDirectory& b);
};

// Builds the directory from the participants the rooms hold locally (no request). Names the library has
// no good form of come from the identities the viewer remembered, else from the id's local part, else
// "Thành viên"; every good name met is remembered in `identities`.
CompanyDirectory buildCompanyDirectory(const QString& ownUserId, const std::vector<std::shared_ptr<matrix::Room>>& rooms,
    ViewerPeerIdentityStore& identities);

// The directory of the current client, rebuilt on every room list the room service emits and whenever a room's
// membership or member state changes. An error (MatrixServiceError "Matrix client not initialized") without a
// client.
extern const platform::state::Provider<platform::state::AsyncValue<CompanyDirectory>> companyDirectoryProvider;

} // namespace zv
