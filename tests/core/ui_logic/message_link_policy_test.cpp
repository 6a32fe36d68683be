#include "core/ui_logic/message_link_policy.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::MessageLinkAction;
using zv::MessageLinkPolicy;

namespace {

struct PolicyLinkCase
{
    const char* target;
    MessageLinkAction action;
};

void PrintTo(const PolicyLinkCase& c, std::ostream* out)
{
    *out << c.target;
}

class LinkActions : public ::testing::TestWithParam<PolicyLinkCase> {};

TEST_P(LinkActions, OnlyWebMailAndPermalinksOpen)
{
    EXPECT_EQ(MessageLinkPolicy::actionFor(QString::fromUtf8(GetParam().target)), GetParam().action)
        << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, LinkActions,
    ::testing::Values(PolicyLinkCase{"https://example.org/a?b=c", MessageLinkAction::openExternal},
                      PolicyLinkCase{"HTTP://Example.org", MessageLinkAction::openExternal},
                      PolicyLinkCase{"mailto:an@example.org", MessageLinkAction::openExternal},
                      PolicyLinkCase{"https://matrix.to/#/@an:example.org", MessageLinkAction::openInApp},
                      PolicyLinkCase{"https://matrix.to/#/!room:example.org", MessageLinkAction::openInApp},
                      PolicyLinkCase{"file:///etc/passwd", MessageLinkAction::none},
                      PolicyLinkCase{"smb://share/x", MessageLinkAction::none},
                      PolicyLinkCase{"javascript:alert(1)", MessageLinkAction::none},
                      PolicyLinkCase{"zidirera://login?token=x", MessageLinkAction::none},
                      PolicyLinkCase{"/relative/path", MessageLinkAction::none},
                      PolicyLinkCase{"https://", MessageLinkAction::none},
                      PolicyLinkCase{"mailto:", MessageLinkAction::none}));

TEST(PermalinkUserId, DecodesUserPermalinksOnly)
{
    EXPECT_EQ(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/%40an%3Aexample.org"_s), u"@an:example.org"_s);
    EXPECT_EQ(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/@an:example.org?via=x"_s), u"@an:example.org"_s);
    EXPECT_FALSE(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/!room:example.org"_s));
    EXPECT_FALSE(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/%40an%zz"_s));
    EXPECT_FALSE(MessageLinkPolicy::permalinkUserId(u"https://evil.org/#/@an:example.org"_s));
}

// The pattern is kept between calls: after the host is configured, links of the new host decode and those of
// the old one no longer do.
TEST(PermalinkUserId, FollowsTheConfiguredHost)
{
    ASSERT_EQ(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/@an:example.org"_s), u"@an:example.org"_s);
    MessageLinkPolicy::setPermalinkHost(u"links.example.org"_s);
    EXPECT_EQ(MessageLinkPolicy::permalinkUserId(u"https://links.example.org/#/@an:example.org"_s),
              u"@an:example.org"_s);
    EXPECT_FALSE(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/@an:example.org"_s));
    MessageLinkPolicy::setPermalinkHost(u"matrix.to"_s);
    EXPECT_EQ(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/@an:example.org"_s), u"@an:example.org"_s);
}

} // namespace
