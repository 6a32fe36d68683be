#pragma once

// The engine's key verification of a device or user (its state, its SAS emojis and QR steps, its cancel codes),
// as the encryption services hand it to the verification screens.
#include "platform/matrix/e2ee/verification.h"
