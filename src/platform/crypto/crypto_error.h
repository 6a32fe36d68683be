#pragma once

#include <stdexcept>

namespace zv::platform::crypto {

// Thrown for misuse (wrong key or IV size, negative lengths) and for failures of the crypto library itself.
// Expected outcomes such as a failed GCM authentication are not errors: they are returned as empty results.
// Messages name the operation and the offending size only, never key material or data.
class CryptoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace zv::platform::crypto
