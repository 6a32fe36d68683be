#pragma once

#include <stdexcept>
#include <string>

namespace matrix::e2ee {

// What went wrong, for callers that react differently: a wrong pickle key is not a damaged message, and a
// message below the first known index of a group session is answered differently from a forged one.
enum class E2eeErrorCode {
    InvalidArgument,      // a key, size or input of the wrong form given by the caller
    BadPickle,            // wrong pickle key, or a damaged or unknown pickle
    BadKey,               // a public key, session key or exported key that cannot be used
    BadMessage,           // a message or payload that cannot be read (format, version, base64, key id, fields)
    BadMac,               // a message or file whose MAC, signature or hash does not verify
    UnknownMessageIndex,  // a group message older than the first index we hold the key for
    Mismatch,             // a decrypted payload bound to another room, sender or recipient than it arrived for
    Library,              // anything else the crypto library reported
};

// The one exception of the encryption layer. Its message names the operation and the reason only, never a key,
// a pickle, a plaintext or any other secret.
class E2eeError : public std::runtime_error
{
public:
    E2eeError(E2eeErrorCode code, const std::string& message)
        : std::runtime_error(message)
        , code_(code)
    {
    }

    E2eeErrorCode code() const { return code_; }

private:
    E2eeErrorCode code_;
};

} // namespace matrix::e2ee
