#include "core/ui_logic/message_body.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::MessageBody;

namespace {

QString linesOf(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << u"dòng %1"_s.arg(i + 1);
    return lines.join(u'\n');
}

struct FoldCase
{
    const char* name;
    QString text;
    bool folds;
};

void PrintTo(const FoldCase& c, std::ostream* out)
{
    *out << c.name;
}

class Folding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Folding, LongBodiesFold)
{
    EXPECT_EQ(MessageBody::shouldCollapse(GetParam().text), GetParam().folds);
}

INSTANTIATE_TEST_SUITE_P(Limits, Folding,
                         ::testing::Values(FoldCase{"Chars900", QString(900, u'a'), false},
                                           FoldCase{"Chars901", QString(901, u'a'), true},
                                           FoldCase{"Lines14", linesOf(14), false},
                                           FoldCase{"Lines15", linesOf(15), true},
                                           // 450 emoji are 900 UTF-16 units.
                                           FoldCase{"Emoji450",
                                                    QString::fromUcs4(std::u32string(450, U'😀').c_str()), false},
                                           FoldCase{"Emoji451",
                                                    QString::fromUcs4(std::u32string(451, U'😀').c_str()), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BodyKind, HtmlWinsOverMarkdown)
{
    EXPECT_EQ(MessageBody::kindOf(u"<b>**x**</b>"_s), zv::MessageBodyKind::html);
    EXPECT_EQ(MessageBody::kindOf(u"**x**"_s), zv::MessageBodyKind::markdown);
    EXPECT_EQ(MessageBody::kindOf(u"x &amp; y"_s), zv::MessageBodyKind::plain);
}

TEST(BodyKind, PlainBodiesAreUnescapedOnce)
{
    zv::ParticipantIndexCache::clear();
    const zv::MentionSpanBuilder builder(u"!r"_s, {});
    const zv::MessageBodyColors colors{false, Qt::black, Qt::blue, Qt::blue};
    EXPECT_EQ(zv::plainTextOf(MessageBody::spansOf(u"Tom &amp;amp; Jerry &lt;3"_s, builder, colors)),
              u"Tom &amp; Jerry <3"_s);
}

} // namespace
