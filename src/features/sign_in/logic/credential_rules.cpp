#include "features/sign_in/logic/credential_rules.h"

namespace zv::sign_in {

std::optional<CredentialProblem> validateUserName(const QString& userName)
{
    if (userName.isEmpty())
        return CredentialProblem::userEmpty;
    return std::nullopt;
}

std::optional<CredentialProblem> validatePassword(const QString& password, bool registerMode)
{
    if (password.isEmpty())
        return CredentialProblem::passwordEmpty;
    if (registerMode && password.size() < 8)
        return CredentialProblem::passwordShort;
    return std::nullopt;
}

std::optional<CredentialProblem> validateServer(const QString& address)
{
    if (address.isEmpty())
        return CredentialProblem::serverEmpty;
    return std::nullopt;
}

} // namespace zv::sign_in
