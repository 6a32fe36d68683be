#pragma once

#include "core/matrix/session/homeserver_info.h"
#include "features/sign_in/models/sign_in_deployment.h"

#include <QString>

#include <optional>

namespace zv::sign_in {

// The address with one leading "http://" or "https://" removed (case-sensitive, first occurrence only).
QString withoutScheme(const QString& address);

// Whether the address names a loopback host: exactly "localhost" (any case), or an IP literal in 127.0.0.0/8
// or ::1, after parsing. "localhost.example.com" and "127.0.0.1.example.com" are not loopback.
bool isLoopbackAddress(const QString& address);

// The homeserver URL a sign-in or sign-on goes to, from the effective address: "https://" in front of the
// address without its scheme; a port or a path passes through unchanged. A loopback host (a homeserver on this
// machine) is reached over "http://" instead, the only case where a password travels without TLS.
QString signInUrl(const QString& effectiveAddress);

// The address handed to homeserver discovery, from the typed text: without its scheme, so that the well-known
// document is asked for over https; "http://" and the address for a loopback host.
QString discoveryAddress(const QString& typedAddress);

// The server a discovery answered, as the screen keeps it: a well-known document without a homeserver base
// URL counts as no document, so the typed address stays in use.
HomeserverInfo discoveredServer(const HomeserverInfo& answer, const QString& discoveryAddress);

enum class HomeserverKind { organisation, publicServer, other };

// The organisation test: the address, trimmed and lower-cased, without its scheme and trailing "/", equals the
// organisation's homeserver host or contains the organisation's domain.
bool isOrganisationHomeserver(const QString& effectiveAddress, const SignInDeployment& deployment);
// The public test: the address, trimmed and lower-cased, contains the public homeserver's host.
bool isPublicHomeserver(const QString& effectiveAddress, const SignInDeployment& deployment);

// Which sign-on button the screen offers: the organisation test first.
HomeserverKind signOnKind(const QString& effectiveAddress, const SignInDeployment& deployment);
// Which registration notice register mode shows: the public test first.
HomeserverKind registrationNoticeKind(const QString& effectiveAddress, const SignInDeployment& deployment);

// The identity provider of a sign-on: "oidc" when the sign-on's base URL contains the organisation's domain
// (case-sensitive), else none.
std::optional<QString> signOnIdentityProvider(const QString& baseUrl, const SignInDeployment& deployment);

// The messages of the credential validators; none when the value passes.
enum class CredentialProblem { userEmpty, passwordEmpty, passwordShort, serverEmpty };
std::optional<CredentialProblem> validateUserName(const QString& userName);
// Register mode asks for at least 8 characters; login mode for any.
std::optional<CredentialProblem> validatePassword(const QString& password, bool registerMode);
std::optional<CredentialProblem> validateServer(const QString& address);

} // namespace zv::sign_in
