#include "core/ui_logic/mention_span_builder.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

const QColor kText = QColor::fromRgba(0xFF0F172A);
const QColor kLink = QColor::fromRgba(0xFF0068FF);

RoomParticipants roomMembers(quint64 version = 1)
{
    return {{
                {u"@alice:example.org"_s, u"Alice Nguyen"_s, u"mxc://example.org/alice"_s},
                {u"@bob:example.org"_s, u"Bob"_s, {}},
                {u"@binh:example.org"_s, u"Trần Văn Bình"_s, {}},
                {u"@hoa:example.org"_s, u"Lê Hoa NV0123"_s, {}},
                {u"@12345:example.org"_s, u"@12345:example.org"_s, {}},
                {u"@alicia:example.org"_s, u"Alicia"_s, {}},
            },
            version};
}

// A compact form of spans for comparisons: "text", "[link -> target]" or "<pill label|user id>".
QStringList describe(const MessageSpans& spans)
{
    QStringList out;
    for (const auto& span : spans) {
        switch (span.kind) {
        case MessageSpanKind::text:
            out << span.text;
            break;
        case MessageSpanKind::link:
            out << u"[%1 -> %2]"_s.arg(span.text, span.linkTarget);
            break;
        case MessageSpanKind::pill:
            out << u"<%1|%2>"_s.arg(span.pill.label, span.pill.isGroup ? u"group"_s : span.pill.userId);
            break;
        case MessageSpanKind::table:
            out << u"{table}"_s;
            break;
        }
    }
    return out;
}

class MentionSpans : public ::testing::Test
{
protected:
    void SetUp() override { ParticipantIndexCache::clear(); }

    QStringList spansOf(const QString& text, const RoomParticipants& members = roomMembers())
    {
        return describe(MentionSpanBuilder(u"!room:example.org"_s, members).buildSpans(kText, kLink, text));
    }
};

struct SpanCase
{
    const char* name;
    const char* text;
    QStringList expected;
};

void PrintTo(const SpanCase& c, std::ostream* out)
{
    *out << c.name;
}

class MentionSpanCases : public MentionSpans, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(MentionSpanCases, BuildsTheExpectedSpans)
{
    EXPECT_EQ(spansOf(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, MentionSpanCases,
    ::testing::Values(
        SpanCase{"EmailBetweenSpaces", "write to an@example.org now",
                 {u"write to "_s, u"[an@example.org -> mailto:an@example.org]"_s, u" now"_s}},
        SpanCase{"MatrixIdBeforePeriod", "ping @alice:example.org.",
                 {u"ping "_s, u"<Alice Nguyen|@alice:example.org>"_s, u"."_s}},
        SpanCase{"UnknownMatrixIdStaysText", "ping @zed:example.org", {u"ping @zed:example.org"_s}},
        SpanCase{"PermalinkOfMember", "see https://matrix.to/#/%40bob%3Aexample.org ok",
                 {u"see "_s, u"<Bob|@bob:example.org>"_s, u" ok"_s}},
        SpanCase{"PermalinkOfStrangerIsWebLink", "see https://matrix.to/#/@zed:example.org",
                 {u"see "_s, u"[https://matrix.to/#/@zed:example.org -> https://matrix.to/#/@zed:example.org]"_s}},
        SpanCase{"MalformedPermalinkIsWebLink", "https://matrix.to/#/%40bob%zz",
                 {u"[https://matrix.to/#/%40bob%zz -> https://matrix.to/#/%40bob%zz]"_s}},
        SpanCase{"BareWwwLinkGetsScheme", "go www.example.org/x now",
                 {u"go "_s, u"[www.example.org/x -> https://www.example.org/x]"_s, u" now"_s}},
        SpanCase{"ThreeWordNameAndOneMoreWord", "@Trần Văn Bình ơi, xem nhé",
                 {u"<Trần Văn Bình|@binh:example.org>"_s, u" ơi, xem nhé"_s}},
        SpanCase{"NameBeforeColon", "@Bob: xong chưa?", {u"<Bob|@bob:example.org>"_s, u": xong chưa?"_s}},
        SpanCase{"GroupAll", "@all họp nhé", {u"<all|group>"_s, u" họp nhé"_s}},
        SpanCase{"GroupHere", "(@here)", {u"("_s, u"<here|group>"_s, u")"_s}},
        SpanCase{"GroupEveryone", "hi @everyone", {u"hi "_s, u"<all|group>"_s}},
        SpanCase{"GroupVietnamese", "@tất cả chú ý", {u"<all|group>"_s, u" chú ý"_s}},
        SpanCase{"DigitsNeverResolve", "@12345 hello", {u"@12345 hello"_s}},
        SpanCase{"OneLetterNeverResolves", "@a b", {u"@a b"_s}},
        SpanCase{"ShortNameNeedsAt", "Bob said hi", {u"Bob said hi"_s}},
        SpanCase{"LongNameAnywhereAnyCase", "cc ALICE NGUYEN và xalice nguyenx",
                 {u"cc "_s, u"<Alice Nguyen|@alice:example.org>"_s, u" và x"_s, u"<Alice Nguyen|@alice:example.org>"_s,
                  u"x"_s}},
        SpanCase{"EmployeeCode", "@nv0123", {u"<Lê Hoa NV0123|@hoa:example.org>"_s}},
        SpanCase{"NamePrefix", "@ali", {u"<Alice Nguyen|@alice:example.org>"_s}},
        SpanCase{"LocalPart", "@binh", {u"<Trần Văn Bình|@binh:example.org>"_s}},
        SpanCase{"EmailInsideLinkWins", "https://x.org/u/an@example.org/p",
                 {u"https://x.org/u/"_s, u"[an@example.org -> mailto:an@example.org]"_s, u"/p"_s}},
        SpanCase{"AtInsideWordIsNotMention", "mail@bob", {u"mail@bob"_s}},
        SpanCase{"NameBeforeALinkFurtherOn", "nhờ @Trần Văn Bình xem ở https://x.org/a",
                 {u"nhờ "_s, u"<Trần Văn Bình|@binh:example.org>"_s, u" xem ở "_s, u"[https://x.org/a -> https://x.org/a]"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// A body at the event size limit of mentions each running into a link: every mention and every link is found
// (the overlap test of each new element against those found before is a search, not a scan of them all).
TEST_F(MentionSpans, BodyOfThousandsOfMentionsAndLinks)
{
    const QStringList unit{u"<Bob|@bob:example.org>"_s, u" "_s, u"[https://x.org/a -> https://x.org/a]"_s, u" "_s};
    QStringList expected;
    for (int i = 0; i < 3000; ++i)
        expected << unit;
    EXPECT_EQ(spansOf(u"@bob https://x.org/a "_s.repeated(3000)), expected);
}

TEST_F(MentionSpans, PlainRunsCarryOnlyTheTextColour)
{
    const auto spans = MentionSpanBuilder(u"!r"_s, roomMembers()).buildSpans(kText, kLink, u"a www.x.org b"_s);
    ASSERT_EQ(spans.size(), 3);
    EXPECT_EQ(spans[0].style, SpanStyle{.color = kText});
    EXPECT_EQ(spans[1].style.color, kLink);
    EXPECT_EQ(spans[1].style.weight, 500);
    EXPECT_EQ(spans[1].style.underline, true);
}

TEST_F(MentionSpans, GroupPillsAreNotTappableAndPeopleAre)
{
    const auto spans = MentionSpanBuilder(u"!r"_s, roomMembers()).buildSpans(kText, kLink, u"@here @Bob"_s);
    ASSERT_EQ(spans.size(), 3);
    EXPECT_FALSE(spans[0].pill.isTappable());
    EXPECT_TRUE(spans[2].pill.isTappable());
    EXPECT_EQ(MentionSpanBuilder(u"!r"_s, roomMembers()).findMatches(u"@Alice Nguyen"_s).first().avatarUrl,
              u"mxc://example.org/alice"_s);
}

TEST_F(MentionSpans, PillLabelsDropLeadingAtAndFallBack)
{
    EXPECT_EQ(MentionSpanBuilder::pillSpan({}, false, u"@@An "_s, u"@an:x"_s).pill.label, u"An"_s);
    EXPECT_EQ(MentionSpanBuilder::pillSpan({}, false, u"@"_s, u"@an:x"_s).pill.label, u"Thành viên"_s);
    EXPECT_EQ(MentionSpanBuilder::pillSpan({}, true, u""_s, {}).pill.label, u"all"_s);
}

TEST_F(MentionSpans, MemberWithRawNameShowsCleanedId)
{
    // A member whose display name is its raw id: the pill shows the id's local part instead.
    RoomParticipants members{{{u"@lan:example.org"_s, u"@lan:example.org"_s, {}}}, 1};
    EXPECT_EQ(spansOf(u"hi @lan:example.org"_s, members), (QStringList{u"hi "_s, u"<lan|@lan:example.org>"_s}));
}

TEST_F(MentionSpans, RenamedMemberShowsNewNameOnceMemberStateChanges)
{
    RoomParticipants before{{{u"@an:example.org"_s, u"An Old"_s, {}}}, 7};
    RoomParticipants renamed{{{u"@an:example.org"_s, u"An Mới"_s, {}}}, 8};
    EXPECT_EQ(spansOf(u"@an:example.org"_s, before), QStringList{u"<An Old|@an:example.org>"_s});
    // Same participant count, new member-state version: the index follows the rename.
    EXPECT_EQ(spansOf(u"@an:example.org"_s, renamed), QStringList{u"<An Mới|@an:example.org>"_s});
    EXPECT_EQ(spansOf(u"@An Mới"_s, renamed), QStringList{u"<An Mới|@an:example.org>"_s});
}

TEST_F(MentionSpans, MissingRoomKeepsLinksAndAddresses)
{
    EXPECT_EQ(spansOf(u"@Bob an@example.org"_s, RoomParticipants{}),
              (QStringList{u"@Bob "_s, u"[an@example.org -> mailto:an@example.org]"_s}));
}

TEST(ParticipantIndex, EarlierMemberWinsEveryKey)
{
    const ParticipantLookupIndex index({{u"@first:x.org"_s, u"Same Name"_s, {}}, {u"@second:x.org"_s, u"same name"_s, {}}});
    EXPECT_EQ(index.find(u"same name"_s)->userId, u"@first:x.org"_s);
    EXPECT_EQ(index.find(u"second:x.org"_s)->userId, u"@second:x.org"_s);
    EXPECT_EQ(index.find(u"sam"_s)->userId, u"@first:x.org"_s);
    EXPECT_FALSE(index.find(u"sa"_s)); // prefixes need three characters
}

TEST(ParticipantIndex, LongOrDigitLocalpartsAreNotKeys)
{
    const ParticipantLookupIndex index({{u"@abcdefghijklmnopqrstu:x.org"_s, u""_s, {}}, {u"@4242:x.org"_s, u""_s, {}},
                                        {u"@a=b:x.org"_s, u""_s, {}}});
    EXPECT_FALSE(index.find(u"abcdefghijklmnopqrstu"_s));
    EXPECT_FALSE(index.find(u"4242"_s));
    EXPECT_FALSE(index.find(u"a=b"_s));
    EXPECT_TRUE(index.find(u"@4242:x.org"_s));
}

} // namespace
