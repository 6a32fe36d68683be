// The sign-in form's validators, in login and register mode.
#include "features/sign_in/logic/credential_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::sign_in {
namespace {

TEST(CredentialValidators, FollowTheMode)
{
    EXPECT_EQ(validateUserName(u""_s), CredentialProblem::userEmpty);
    EXPECT_FALSE(validateUserName(u"   "_s)); // not trimmed for this test
    EXPECT_EQ(validatePassword(u""_s, false), CredentialProblem::passwordEmpty);
    EXPECT_EQ(validatePassword(u""_s, true), CredentialProblem::passwordEmpty);
    EXPECT_FALSE(validatePassword(u"x"_s, false));
    EXPECT_EQ(validatePassword(u"1234567"_s, true), CredentialProblem::passwordShort);
    EXPECT_FALSE(validatePassword(u"12345678"_s, true));
    EXPECT_EQ(validateServer(u""_s), CredentialProblem::serverEmpty);
    EXPECT_FALSE(validateServer(u"x"_s));
}

} // namespace
} // namespace zv::sign_in
