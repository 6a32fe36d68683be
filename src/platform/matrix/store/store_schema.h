#pragma once

#include "platform/db/migration.h"

#include <vector>

namespace matrix {

// The schema of the per-account store, one step per version (PRAGMA user_version). Add steps at the end;
// never change a step that has shipped.
const std::vector<zv::platform::db::MigrationStep>& storeMigrations();

} // namespace matrix
