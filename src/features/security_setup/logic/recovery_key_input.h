#pragma once

#include <QString>

namespace zv {

// The fewest characters a recovery key keeps once white space and hyphens are taken out; the engine judges
// the key itself, this only stops what cannot be a key.
inline constexpr qsizetype kMinimumRecoveryKeyCharacters = 24;

// The key as typed, trimmed, with every run of white space (blanks, tabs, line breaks) made one blank; the
// hyphens stay.
QString normalizeRecoveryKey(const QString& typed);

// Whether the normalised key keeps at least kMinimumRecoveryKeyCharacters characters without its white space
// and hyphens.
bool isValidRecoveryKey(const QString& normalized);

} // namespace zv
