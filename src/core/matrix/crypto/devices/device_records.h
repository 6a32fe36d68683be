#pragma once

// The records of an account's devices that the encryption services hand to screens: the server's device list
// (id, name, last seen) and the device keys the engine stores for each device.
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/store/crypto_types.h"
