// The e-mail session of a password reset: when it is complete, how a refusal reads, and the next attempt.
#include "features/password_reset/models/password_reset_state.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TEST(PasswordResetState, AnAcceptedRequestIsCompleteAndCountsItsAttempts)
{
    const QUrl homeserver(u"https://hs.example.org"_s);
    const PasswordResetState sent = PasswordResetState::fromResponse(u"secret"_s, homeserver, 1, u"sid-1"_s);
    EXPECT_TRUE(sent.isComplete());
    EXPECT_EQ(sent.mode, PasswordResetMode::emailSent);
    const PasswordResetState again = sent.nextSendAttempt();
    EXPECT_EQ(again.sendAttempt, 2);
    EXPECT_EQ(again.clientSecret, u"secret"_s);
    EXPECT_EQ(again.sid, u"sid-1"_s);
    EXPECT_EQ(again.homeserverUrl, homeserver);
    EXPECT_EQ(again.nextSendAttempt().sendAttempt, 3);
}

TEST(PasswordResetState, ARefusalIsIncompleteStartsOverAndTellsAnUnknownAddressApart)
{
    struct Case {
        const char* errcode;
        PasswordResetMode mode;
    };
    for (const Case c : {Case{"M_THREEPID_NOT_FOUND", PasswordResetMode::emailUnavailable},
             Case{"M_THREEPID_DENIED", PasswordResetMode::failed}, Case{"M_UNKNOWN", PasswordResetMode::failed}}) {
        const PasswordResetState refused = PasswordResetState::fromRequestTokenError(QString::fromUtf8(c.errcode));
        EXPECT_EQ(refused.mode, c.mode) << c.errcode;
        EXPECT_EQ(refused.sendAttempt, 0) << c.errcode;
        EXPECT_FALSE(refused.isComplete()) << c.errcode;
        EXPECT_FALSE(refused.clientSecret.has_value()) << c.errcode;
        // Only a complete state moves on.
        EXPECT_EQ(refused.nextSendAttempt(), refused) << c.errcode;
    }
    PasswordResetState missingSid = PasswordResetState::fromResponse(u"s"_s, QUrl(u"https://hs"_s), 1, u"x"_s);
    missingSid.sid.reset();
    EXPECT_FALSE(missingSid.isComplete());
}

} // namespace
} // namespace zv
