#pragma once

#include <QString>

namespace zv {

// One account however its user id is written: "@" and the trimmed id without its leading at signs
// ("@@bob:home", " bob:home" and "@bob:home" are one account).
QString accountIdentity(const QString& userId);

// What a second account appends to a per-user name that already belongs to another account: "_" and the
// first 8 lower-case hex digits of the SHA-256 of its identity.
QString collisionSuffix(const QString& identity);

} // namespace zv
