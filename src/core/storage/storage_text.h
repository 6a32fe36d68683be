#pragma once

// Small text helpers shared by the encrypted stores.

#include <QString>

#include <exception>
#include <initializer_list>
#include <optional>

namespace zv {

// The lower-case hex SHA-256 of the UTF-8 of the compact JSON array of the given strings (a missing one is
// written as null). JSON escapes only what the grammar requires.
QString hashOfJsonArray(std::initializer_list<std::optional<QString>> items);

// The bare class name of an exception ("DraftUnavailable", "SecureStoreError", "parse_error"): what
// diagnostics print in place of the failure's text, which might carry data.
QString exceptionTypeName(std::exception_ptr failure);

} // namespace zv
