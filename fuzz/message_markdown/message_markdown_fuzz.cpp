// Markdown as the timeline draws it (Markdown to the HTML subset, then spans) and as the composer sends it (the
// plain and HTML bodies with the members' mentions). The input is the text, then, after each 0x1f byte, the
// display name of one more room member (another user's choice, so markup and odd letters included).
//
// Checked: the HTML made of Markdown holds only the subset's own tags and attributes (raw HTML in the text
// stays text); the composer's HTML body holds only its mention links, everything else escaped; the spans of
// the body link only to the web or to e-mail addresses.

#include "core/matrix/rooms/text_content.h"
#include "core/ui_logic/html_span_builder.h"
#include "core/ui_logic/message_body.h"
#include "core/ui_logic/message_markup.h"
#include "text_support/body_checks.h"

#include <QColor>
#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Without the writer's own tags (with only the attributes it writes), its HTML holds no markup at all.
bool holdsOnlyTheSubset(const QString& html)
{
    static const QRegularExpression tag(
        u"<(?:/?(?:b|i|del|code|pre|li|blockquote|h[1-6]|table|tr|th|td|a)|br|hr"
        u"|(?:th|td) align=\"(?:left|center|right)\"|a href=\"[^\"<>]*\")>"_s);
    QString rest = html;
    rest.remove(tag);
    return !rest.contains(u'<') && !rest.contains(u'>') && !rest.contains(u'"');
}

// The composer's HTML body without its mention links holds no markup at all.
bool onlyMentionLinks(const QString& html)
{
    static const QRegularExpression mention(u"<a href=\"https://matrix\\.to/#/[^\"<>]*\">[^<>\"]*</a>"_s);
    QString rest = html;
    rest.remove(mention);
    return !rest.contains(u'<') && !rest.contains(u'>') && !rest.contains(u'"');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList parts = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QChar(0x1f));
    const QString& text = parts.first();

    const QString html = zv::MessageMarkup::markdownToHtml(text);
    ZV_FUZZ_CHECK(holdsOnlyTheSubset(html));
    zv::MessageMarkup::hasMarkdownSyntax(text);

    // The timeline draws a body it takes for Markdown by the HTML renderer's spans of exactly this HTML (the
    // HTML target drives that choice itself): each is made once here, as reading the Markdown and building
    // the spans take nearly all of an execution. The body's spans as any other kind are drawn too.
    const zv::MessageBodyColors colors{false, QColor(0x11, 0x11, 0x11), QColor(0x25, 0x63, 0xEB), QColor(0x00, 0x68, 0xFF)};
    zv::fuzz::checkSpans(zv::HtmlSpanBuilder(zv::fuzz::roomMentions(), colors).build(colors.text, html));
    if (zv::MessageBody::kindOf(text) != zv::MessageBodyKind::markdown)
        zv::fuzz::checkSpans(zv::MessageBody::spansOf(text, zv::fuzz::roomMentions(), colors));

    std::vector<zv::MentionableMember> members;
    for (qsizetype i = 1; i < parts.size(); ++i)
        members.push_back({u"@member%1:example.org"_s.arg(i), parts.at(i)});
    const zv::MatrixMentionPayload payload =
        zv::buildMentionPayload(members, u"@member1:example.org"_s, text, u"matrix.to"_s);
    ZV_FUZZ_CHECK(onlyMentionLinks(payload.formattedBody));
    ZV_FUZZ_CHECK(!payload.userIds.contains(u"@member1:example.org"_s));
    return 0;
}
