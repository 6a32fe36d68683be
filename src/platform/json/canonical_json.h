#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace zv::platform::json {

// Raised when a value has no canonical form: a number with a fraction, a number outside
// [-(2^53)+1, (2^53)-1], NaN or infinity, binary data, or a string that is not valid UTF-8.
class CanonicalJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The canonical JSON text that Matrix signatures and hashes are computed over: object keys sorted by
// Unicode code point (UTF-8 byte order), no insignificant whitespace, UTF-8 written as is, and only the
// escapes the grammar requires (\b \t \n \f \r \" \\ and \u00XX in lowercase hex for other control
// characters). Numbers must be integers in the safe range; a number that was written with an exponent or
// a decimal point but has an integral value (1e10, 2.0, -0.0) is written as that integer, as the Matrix
// examples require. Throws CanonicalJsonError otherwise.
std::string canonicalJson(const nlohmann::json& value);

} // namespace zv::platform::json
