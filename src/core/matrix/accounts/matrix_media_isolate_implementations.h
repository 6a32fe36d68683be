#pragma once

#include "platform/matrix/client/client_options.h"

namespace zv {

// Which of the Matrix client's heavy operations leave the main thread: image shrinking runs in a background
// context on copies of its input (it touches nothing of the application's state); the secret-storage key
// check, key derivation, upload-key generation, attachment decryption and image metadata stay where the
// client calls them. Every client the Matrix service creates gets this policy.
class MatrixMediaIsolateImplementations
{
public:
    static bool runsInBackground(matrix::HeavyOperation operation);
    // Sets the options' background policy to runsInBackground.
    static void applyTo(matrix::ClientOptions& options);
};

} // namespace zv
