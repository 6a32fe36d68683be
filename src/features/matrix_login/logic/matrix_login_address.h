#pragma once

#include <QString>

namespace zv {

// The homeserver URL the Matrix sign-in screen signs in to, from its effective address: an address that names
// http or https keeps its scheme (plain http only where the user typed it); a loopback host (exactly
// "localhost", 127.0.0.0/8 or ::1, after parsing) is reached over "http://"; any other address over "https://".
QString matrixSignInUrl(const QString& effectiveAddress);

// The address handed to homeserver discovery: a typed "http://" address as it is, a loopback host with
// "http://", anything else without its scheme (discovery asks over https).
QString matrixDiscoveryAddress(const QString& typedAddress);

} // namespace zv
