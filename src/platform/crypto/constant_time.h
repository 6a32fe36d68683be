#pragma once

#include <QByteArrayView>

namespace zv::platform::crypto {

// Compares MACs, tags and other secrets in time that depends on the length only, never on where the first
// difference lies. Inputs of different lengths are unequal without their content being read.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace zv::platform::crypto
