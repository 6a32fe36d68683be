// Picked files made ready for the model: the kinds by extension, the size limit, the text of Word and Excel
// files read from real ZIP archives, and archives built to exhaust memory (a zip bomb, entity expansion).
#include "core/ai/ai_file_attachment.h"
#include "tests/core/ai/zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <map>
#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::documentXml;
using test::zipOf;

QByteArray sheetXml(const QByteArray& rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        + rows + "</sheetData></worksheet>";
}

struct KindCase
{
    const char* name;
    QString fileName;
    QByteArray bytes;
    std::optional<AiAttachment> expected;
    friend std::ostream& operator<<(std::ostream& out, const KindCase& c) { return out << c.name; }
};

class AttachmentKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(AttachmentKind, FollowsTheLowerCasedExtension)
{
    EXPECT_EQ(AiFileAttachment::process(GetParam().bytes, GetParam().fileName), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AttachmentKind, ::testing::Values(
    KindCase{"image", u"a.PNG"_s, "png!", AiAttachment{AiAttachmentKind::image, u"a.PNG"_s, u"cG5nIQ=="_s, std::nullopt}},
    KindCase{"pdfUpperCase", u"r.PDF"_s, "%PDF", AiAttachment{AiAttachmentKind::pdf, u"r.PDF"_s,
             u"data:application/pdf;base64,JVBERg=="_s, std::nullopt}},
    KindCase{"audio", u"v.m4a"_s, "aud", AiAttachment{AiAttachmentKind::audio, u"v.m4a"_s,
             u"data:audio/mp4;base64,YXVk"_s, std::nullopt}},
    KindCase{"textWithMalformedUtf8", u"n.txt"_s, "a\xff" "b", AiAttachment{AiAttachmentKind::text, u"n.txt"_s,
             std::nullopt, u"a\uFFFDb"_s}},
    KindCase{"blankText", u"n.md"_s, " \n\t", std::nullopt},
    KindCase{"noDot", u"README"_s, "text", std::nullopt},
    KindCase{"legacyWord", u"old.doc"_s, "text", std::nullopt},
    KindCase{"legacyExcel", u"old.xls"_s, "text", std::nullopt},
    KindCase{"docxThatIsNoZip", u"x.docx"_s, "not a zip", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttachmentLimits, TwentyMebibytesAndSixtyThousandUnits)
{
    const QByteArray limit(AiFileAttachment::kMaxFileBytes, 'a');
    EXPECT_TRUE(AiFileAttachment::process(limit, u"big.bmp"_s).has_value());
    EXPECT_FALSE(AiFileAttachment::process(limit + "a", u"big.bmp"_s).has_value());

    const QByteArray whole(60000, 'x');
    EXPECT_EQ(AiFileAttachment::process(whole, u"t.log"_s)->text, QString::fromLatin1(whole));
    EXPECT_EQ(AiFileAttachment::process(whole + "y", u"t.log"_s)->text,
              QString::fromLatin1(whole) + u"\n…(đã cắt bớt)"_s);
}

TEST(AttachmentLists, PickerTypesAndAudioMimeTypes)
{
    EXPECT_EQ(AiFileAttachment::pickerExtensions(),
              (QStringList{u"pdf"_s, u"doc"_s, u"docx"_s, u"xls"_s, u"xlsx"_s, u"mp3"_s, u"m4a"_s, u"wav"_s, u"ogg"_s,
                           u"aac"_s, u"flac"_s, u"opus"_s, u"weba"_s, u"txt"_s, u"csv"_s, u"md"_s, u"json"_s, u"log"_s,
                           u"xml"_s, u"yaml"_s, u"yml"_s}));
    EXPECT_EQ(AiFileAttachment::audioMimeOf(u"opus"_s), u"audio/ogg"_s);
    EXPECT_EQ(AiFileAttachment::audioMimeOf(u"weba"_s), u"audio/webm"_s);
    EXPECT_EQ(AiFileAttachment::audioMimeOf(u"xyz"_s), u"audio/mpeg"_s);
}

TEST(AttachmentContext, JoinsTheNonBlankDocumentTexts)
{
    const std::vector<AiAttachment> list{
        {AiAttachmentKind::image, u"a.png"_s, u"AAAA"_s, std::nullopt},
        {AiAttachmentKind::text, u"blank.txt"_s, std::nullopt, u"  "_s},
    };
    EXPECT_EQ(AiFileAttachment::buildTextContext(list), QString());
    std::vector<AiAttachment> two = list;
    two.push_back({AiAttachmentKind::text, u"a.txt"_s, std::nullopt, u"\n một \n"_s});
    two.push_back({AiAttachmentKind::text, u"b.csv"_s, std::nullopt, u"hai"_s});
    EXPECT_EQ(AiFileAttachment::buildTextContext(two),
              u"--- Nội dung tệp \"a.txt\" ---\nmột\n\n--- Nội dung tệp \"b.csv\" ---\nhai"_s);
}

TEST(WordDocument, GivesEachParagraphALineWithTabsAndBreaks)
{
    const QByteArray docx = zipOf({{"word/document.xml", documentXml(
        "<w:p><w:r><w:t>Họp</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\">dự án </w:t><w:br/>"
        "<w:t><![CDATA[9h & 10h]]></w:t></w:r></w:p>"
        "<w:p/>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>ô 1</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>ngoài</w:t><w:pict><w:p><w:r><w:t>trong</w:t></w:r></w:p></w:pict></w:r></w:p>")}});
    ASSERT_FALSE(docx.isEmpty());
    EXPECT_EQ(AiFileAttachment::extractDocx(docx), u"Họp\tdự án \n9h & 10h\n\nô 1\nngoàitrong\ntrong\n"_s);
    const auto attachment = AiFileAttachment::process(docx, u"Biên bản.DOCX"_s);
    ASSERT_TRUE(attachment.has_value());
    EXPECT_EQ(attachment->kind, AiAttachmentKind::text);
}

TEST(WordDocument, WithoutTextOrItsPartIsRefused)
{
    EXPECT_FALSE(AiFileAttachment::process(zipOf({{"word/Document.xml", documentXml("<w:p><w:t>x</w:t></w:p>")}}),
                                           u"a.docx"_s));
    EXPECT_FALSE(AiFileAttachment::process(zipOf({{"word/document.xml", documentXml("<w:p/><w:p></w:p>")}}),
                                           u"a.docx"_s));
    EXPECT_FALSE(AiFileAttachment::extractDocx(zipOf({{"word/document.xml", documentXml("<w:p><w:t>x</w:p>")}})));
    EXPECT_FALSE(AiFileAttachment::extractDocx(zipOf({{"word/document.xml", documentXml("<w:p><w:t>\xC3(</w:t></w:p>")}})));
}

TEST(Workbook, ReadsSharedAndInlineStringsSheetBySheetInNameOrder)
{
    std::map<std::string, QByteArray> entries{
        {"xl/sharedStrings.xml", R"(<sst xmlns="x"><si><t>Tên</t></si><si><r><t>Ng</t></r><r><t>ày</t></r></si></sst>)"},
        {"xl/worksheets/sheet1.xml", sheetXml(
            R"(<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c><v>45000</v></c></row>)"
            R"(<row><c t="s"><v>7</v></c><c t="s"><v>-1</v></c><c t="s"><v>x</v></c></row>)"
            R"(<row><c r="A3" t="inlineStr"><is><t>An</t></is></c><c r="C3" t="b"><v>1</v></c><c><f>SUM(A1)</f></c></row>)")},
        {"xl/worksheets/sheet2.xml", sheetXml(R"(<row><c t="str"><v>hai</v></c></row>)")},
        {"xl/worksheets/sheet10.xml", sheetXml(R"(<row><c t="str"><v>mười</v></c></row>)")},
    };
    EXPECT_EQ(AiFileAttachment::extractXlsx(zipOf(entries)),
              u"Tên\tNgày\t45000\nAn\t1\t\n\nmười\n\nhai\n\n"_s);
    EXPECT_FALSE(AiFileAttachment::extractXlsx(zipOf({{"xl/workbook.xml", "<workbook/>"}})));
}

// Archives made to take the memory: each must be refused, never expanded.
TEST(HostileDocuments, AZipBombAndEntityExpansionAreRefused)
{
    // 65 MiB of one character deflates to well under the 20 MiB file limit.
    QByteArray bomb = documentXml("<w:p><w:t>");
    bomb.append(QByteArray(65 * 1024 * 1024, 'a'));
    bomb.append("</w:t></w:p>");
    const QByteArray docxBomb = zipOf({{"word/document.xml", bomb}});
    ASSERT_LT(docxBomb.size(), AiFileAttachment::kMaxFileBytes);
    EXPECT_FALSE(AiFileAttachment::process(docxBomb, u"bomb.docx"_s));
    const QByteArray sheetBomb = zipOf({{"xl/worksheets/sheet1.xml", QByteArray(65 * 1024 * 1024, ' ')}});
    EXPECT_FALSE(AiFileAttachment::process(sheetBomb, u"bomb.xlsx"_s));

    const QByteArray laughs = R"(<?xml version="1.0"?><!DOCTYPE w:document [)"
        R"(<!ENTITY a "hahahahahahahahahahaha"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
        R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">)"
        R"(<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>)"
        R"(<w:document xmlns:w="w"><w:body><w:p><w:t>&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</w:t></w:p></w:body></w:document>)";
    EXPECT_FALSE(AiFileAttachment::process(zipOf({{"word/document.xml", laughs}}), u"laughs.docx"_s));
    EXPECT_FALSE(AiFileAttachment::process(zipOf({{"xl/sharedStrings.xml", laughs},
                                                  {"xl/worksheets/sheet1.xml", sheetXml("<row><c><v>1</v></c></row>")}}),
                                           u"laughs.xlsx"_s));
    // Any document type declaration is refused, even one whose entity is small.
    const QByteArray small = R"(<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "ha">]>)"
        R"(<w:document xmlns:w="w"><w:body><w:p><w:t>&a;</w:t></w:p></w:body></w:document>)";
    EXPECT_FALSE(AiFileAttachment::process(zipOf({{"word/document.xml", small}}), u"small.docx"_s));
    // The same document without its declarations is read.
    EXPECT_TRUE(AiFileAttachment::process(zipOf({{"word/document.xml", documentXml("<w:p><w:t>ha</w:t></w:p>")}}),
                                          u"fine.docx"_s));
}

} // namespace
} // namespace zv
