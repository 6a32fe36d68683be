#pragma once

#include <QString>

#include <optional>

namespace zv::sign_in {

// The messages of the sign-in form's validators; none when the value passes.
enum class CredentialProblem { userEmpty, passwordEmpty, passwordShort, serverEmpty };
std::optional<CredentialProblem> validateUserName(const QString& userName);
// Register mode asks for at least 8 characters; login mode for any.
std::optional<CredentialProblem> validatePassword(const QString& password, bool registerMode);
std::optional<CredentialProblem> validateServer(const QString& address);

} // namespace zv::sign_in
