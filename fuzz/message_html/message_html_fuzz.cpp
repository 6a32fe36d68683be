// The formatted body of another user's message, drawn as the timeline draws it: the cleaning of its HTML and
// the spans the renderer makes of it. The cleaning must be stable (cleaning its own output changes nothing, so
// no element it removes can be rebuilt from the pieces around it) and a link may only point at the web or an
// e-mail address.

#include "core/ui_logic/html_span_builder.h"
#include "core/ui_logic/message_body.h"
#include "core/ui_logic/message_markup.h"
#include "text_support/body_checks.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString cleaned = zv::MessageMarkup::sanitizeHtml(html);
    ZV_FUZZ_CHECK(zv::MessageMarkup::sanitizeHtml(cleaned) == cleaned);

    const bool dark = size > 0 && (data[0] & 1);
    const zv::MessageBodyColors colors{dark, QColor(0x11, 0x11, 0x11), QColor(0x25, 0x63, 0xEB), QColor(0x00, 0x68, 0xFF)};
    // A body taken for HTML is drawn by exactly the HTML renderer's spans: they are built once for it (building
    // them twice was half of every execution).
    zv::fuzz::checkSpans(zv::MessageBody::spansOf(html, zv::fuzz::roomMentions(), colors));
    if (zv::MessageBody::kindOf(html) != zv::MessageBodyKind::html)
        zv::fuzz::checkSpans(zv::HtmlSpanBuilder(zv::fuzz::roomMentions(), colors).build(colors.text, html));
    return 0;
}
