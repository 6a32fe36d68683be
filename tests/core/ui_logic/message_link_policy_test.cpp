#include "core/ui_logic/message_link_policy.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::MessageLinkAction;
using zv::MessageLinkPolicy;

namespace {

struct LinkCase
{
    const char* target;
    MessageLinkAction action;
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.target;
}

class LinkActions : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkActions, OnlyWebMailAndPermalinksOpen)
{
    EXPECT_EQ(MessageLinkPolicy::actionFor(QString::fromUtf8(GetParam().target)), GetParam().action)
        << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, LinkActions,
    ::testing::Values(LinkCase{"https://example.org/a?b=c", MessageLinkAction::openExternal},
                      LinkCase{"HTTP://Example.org", MessageLinkAction::openExternal},
                      LinkCase{"mailto:an@example.org", MessageLinkAction::openExternal},
                      LinkCase{"https://matrix.to/#/@an:example.org", MessageLinkAction::openInApp},
                      LinkCase{"https://matrix.to/#/!room:example.org", MessageLinkAction::openInApp},
                      LinkCase{"file:///etc/passwd", MessageLinkAction::none},
                      LinkCase{"smb://share/x", MessageLinkAction::none},
                      LinkCase{"javascript:alert(1)", MessageLinkAction::none},
                      LinkCase{"zidirera://login?token=x", MessageLinkAction::none},
                      LinkCase{"/relative/path", MessageLinkAction::none},
                      LinkCase{"https://", MessageLinkAction::none},
                      LinkCase{"mailto:", MessageLinkAction::none}));

TEST(PermalinkUserId, DecodesUserPermalinksOnly)
{
    EXPECT_EQ(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/%40an%3Aexample.org"_s), u"@an:example.org"_s);
    EXPECT_EQ(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/@an:example.org?via=x"_s), u"@an:example.org"_s);
    EXPECT_FALSE(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/!room:example.org"_s));
    EXPECT_FALSE(MessageLinkPolicy::permalinkUserId(u"https://matrix.to/#/%40an%zz"_s));
    EXPECT_FALSE(MessageLinkPolicy::permalinkUserId(u"https://evil.org/#/@an:example.org"_s));
}

} // namespace
