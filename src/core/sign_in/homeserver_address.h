#pragma once

#include "core/sign_in/sign_in_deployment.h"

#include <QString>

#include <optional>

namespace zv {

// The address with one leading "http://" or "https://" removed (case-sensitive, first occurrence only).
QString withoutScheme(const QString& address);

// Whether the address names a loopback host: exactly "localhost" (any case), or an IP literal in 127.0.0.0/8
// or ::1, after parsing. "localhost.example.com" and "127.0.0.1.example.com" are not loopback. This is the one
// rule for plain http: only a homeserver on this machine is reached without TLS unless the user typed "http://".
bool isLoopbackAddress(const QString& address);

// The homeserver URL a sign-in or sign-on goes to, from the effective address: "https://" in front of the
// address without its scheme; a port or a path passes through unchanged. A loopback host (a homeserver on this
// machine) is reached over "http://" instead, the only case where a password travels without TLS.
QString signInUrl(const QString& effectiveAddress);

// The address handed to homeserver discovery, from the typed text: trimmed and without its scheme; discovery
// composes the scheme itself (https, plain http only for a loopback host).
QString discoveryAddress(const QString& typedAddress);

// The homeserver URL the Matrix sign-in screen signs in to, from its effective address: an address that names
// http or https keeps its scheme (plain http only where the user typed it); a loopback host is reached over
// "http://"; any other address over "https://".
QString matrixSignInUrl(const QString& effectiveAddress);

// The address the Matrix sign-in screen hands to discovery: a typed "http://" address as it is, anything else
// without its scheme (discovery asks over https, or plain http for a loopback host).
QString matrixDiscoveryAddress(const QString& typedAddress);

// The location of the password reset page for the homeserver a sign-in screen holds: "/forgot-password" with
// the address as its "homeserver" query value (percent-encoded); without a query for an empty address.
QString forgotPasswordLocation(const QString& homeserver);

enum class HomeserverKind { organisation, publicServer, other };

// The organisation test: the address, trimmed and lower-cased, without its scheme and trailing "/", equals the
// organisation's homeserver host or contains the organisation's domain.
bool isOrganisationHomeserver(const QString& effectiveAddress, const SignInDeployment& deployment);
// The public test: the address, trimmed and lower-cased, contains the public homeserver's host.
bool isPublicHomeserver(const QString& effectiveAddress, const SignInDeployment& deployment);

// Which sign-on button the sign-in screen offers: the organisation test first.
HomeserverKind signOnKind(const QString& effectiveAddress, const SignInDeployment& deployment);
// Which registration notice register mode shows: the public test first.
HomeserverKind registrationNoticeKind(const QString& effectiveAddress, const SignInDeployment& deployment);

// The identity provider of a sign-on: "oidc" when the sign-on's base URL contains the organisation's domain
// (case-sensitive), else none.
std::optional<QString> signOnIdentityProvider(const QString& baseUrl, const SignInDeployment& deployment);

} // namespace zv
