#pragma once

#include "platform/db/migration.h"

#include <vector>

namespace matrix {

class SecretBox;

// The schema of the per-account store, one step per version (PRAGMA user_version). Add steps at the end;
// never change a step that has shipped. Steps that seal data do so under `secrets`, the store's key; they keep
// it only for the migration.
std::vector<zv::platform::db::MigrationStep> storeMigrations(const SecretBox& secrets);

// The first version at which nothing of an encrypted room is stored in the clear. A file brought to it from an
// older version holds freed space with clear text of those rooms; the store rewrites the file (VACUUM) and
// empties its write-ahead log once the migration is done.
inline constexpr int kSealedEncryptedRoomsVersion = 4;

} // namespace matrix
