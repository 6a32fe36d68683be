#include "core/ui_logic/html_span_builder.h"

#include "core/ui_logic/message_link_policy.h"
#include "core/ui_logic/message_markup.h"
#include "core/ui_logic/shared_component_colors.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/utils/html_unescape_util.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using RE = QRegularExpression;
namespace cc = component_colors;

const RE& tablePattern()
{
    static const RE pattern(u"<table\\b[^>]*>([\\s\\S]*?)<\\/table>"_s, RE::CaseInsensitiveOption);
    return pattern;
}

const RE& tagPattern()
{
    static const RE pattern(u"<(\\/)?([a-zA-Z0-9]+)([^>]*)>"_s);
    return pattern;
}

std::optional<QString> attributeColor(const QString& attributes)
{
    static const RE style(u"color:\\s*(#[0-9a-fA-F]{3,8}|[a-zA-Z]+)"_s, RE::CaseInsensitiveOption);
    static const RE attribute(u"color=[\"\\x27](#[0-9a-fA-F]{3,8}|[a-zA-Z]+)[\"\\x27]"_s, RE::CaseInsensitiveOption);
    if (const auto m = style.match(attributes); m.hasMatch())
        return m.captured(1);
    if (const auto m = attribute.match(attributes); m.hasMatch())
        return m.captured(1);
    return std::nullopt;
}

std::optional<QString> attributeHref(const QString& attributes)
{
    static const RE href(u"href=[\"\\x27]([^\"\\x27]+)[\"\\x27]"_s);
    if (const auto m = href.match(attributes); m.hasMatch())
        return m.captured(1);
    return std::nullopt;
}

Qt::Alignment cellAlignment(const QString& attributes, bool header)
{
    const QString a = attributes.toLower();
    auto has = [&](std::initializer_list<const char16_t*> needles) {
        return std::any_of(needles.begin(), needles.end(), [&](const char16_t* n) { return a.contains(QStringView(n)); });
    };
    if (has({u"align=\"center\"", u"align='center'", u"text-align: center", u"text-align:center"}))
        return Qt::AlignHCenter;
    if (has({u"align=\"right\"", u"align='right'", u"text-align: right", u"text-align:right"}))
        return Qt::AlignRight;
    return header ? Qt::AlignHCenter : Qt::AlignLeft;
}

} // namespace

struct HtmlSpanBuilder::SegmentState
{
    int bold = 0;
    int italic = 0;
    int underline = 0;
    int strike = 0;
    int code = 0;
    int quote = 0;
    int heading = 0;
    QList<QColor> colors;
    std::optional<QString> link;
};

HtmlSpanBuilder::HtmlSpanBuilder(const MentionSpanBuilder& plain, MessageBodyColors colors)
    : plain_(plain)
    , colors_(std::move(colors))
{
}

void HtmlSpanBuilder::addLineBreak(MessageSpans& spans, int count)
{
    if (spans.isEmpty())
        return;
    int trailing = 0;
    for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
        if (!it->isText())
            break;
        if (it->text.isEmpty())
            continue;
        for (auto c = it->text.crbegin(); c != it->text.crend() && *c == u'\n'; ++c)
            ++trailing;
        break;
    }
    if (trailing < count)
        spans.append(MessageSpan::plain(QString(count - trailing, u'\n')));
}

MessageSpans HtmlSpanBuilder::build(const QColor& textColor, const QString& html) const
{
    const QString cleaned = MessageMarkup::sanitizeHtml(html);
    MessageSpans out;
    qsizetype cursor = 0;
    for (auto it = tablePattern().globalMatch(cleaned); it.hasNext();) {
        const auto m = it.next();
        parseSegment(textColor, cleaned.mid(cursor, m.capturedStart() - cursor), out);
        if (auto table = buildTable(m.captured(1), textColor)) {
            addLineBreak(out, 1);
            out.append(MessageSpan::grid(std::move(table)));
            addLineBreak(out, 1);
        }
        cursor = m.capturedEnd();
    }
    parseSegment(textColor, cleaned.mid(cursor), out);
    return out;
}

void HtmlSpanBuilder::parseSegment(const QColor& textColor, const QString& html, MessageSpans& out) const
{
    SegmentState state;
    const bool dark = colors_.dark;
    const QColor accentMark = dark ? cc::quoteMarkerDark() : colors_.primary;
    const QColor bulletMark = dark ? cc::bulletDark() : colors_.primary;
    auto decrement = [](int& counter) { counter = std::max(0, counter - 1); };

    qsizetype cursor = 0;
    for (auto it = tagPattern().globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        addTextSegment(html.mid(cursor, m.capturedStart() - cursor), textColor, state, out);
        cursor = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        const QString attributes = m.captured(3);

        if (!closing) {
            if (tag == u"b"_s || tag == u"strong"_s) {
                ++state.bold;
            } else if (tag == u"i"_s || tag == u"em"_s) {
                ++state.italic;
            } else if (tag == u"u"_s) {
                ++state.underline;
            } else if (tag == u"del"_s || tag == u"s"_s || tag == u"strike"_s) {
                ++state.strike;
            } else if (tag == u"code"_s || tag == u"pre"_s) {
                ++state.code;
            } else if (tag == u"blockquote"_s) {
                ++state.quote;
                addLineBreak(out, 1);
                out.append(MessageSpan::plain(u"▍ "_s, SpanStyle{.color = accentMark, .weight = 700}));
            } else if (tag.size() == 2 && tag.at(0) == u'h' && tag.at(1) >= u'1' && tag.at(1) <= u'6') {
                state.heading = std::min(4, tag.at(1).digitValue());
                addLineBreak(out, 2);
            } else if (tag == u"p"_s || tag == u"div"_s || tag == u"ul"_s || tag == u"ol"_s || tag == u"br"_s) {
                addLineBreak(out, 1);
            } else if (tag == u"li"_s) {
                addLineBreak(out, 1);
                out.append(MessageSpan::plain(u"• "_s, SpanStyle{.color = bulletMark, .weight = 700}));
            } else if (tag == u"hr"_s) {
                addLineBreak(out, 1);
                out.append(MessageSpan::plain(QString(14, QChar(0x2500)) + u'\n', SpanStyle{.color = cc::ruleLine(dark)}));
            } else if (tag == u"span"_s || tag == u"font"_s) {
                if (const auto value = attributeColor(attributes)) {
                    if (const auto color = MessageMarkup::parseHtmlColor(*value, dark))
                        state.colors.append(*color);
                }
            } else if (tag == u"a"_s) {
                // Only targets that may be opened make a link; any other scheme leaves the text plain.
                if (const auto href = attributeHref(attributes)) {
                    const QString target = HtmlUnescapeUtil::unescape(*href);
                    state.link = MessageLinkPolicy::actionFor(target) == MessageLinkAction::none
                                     ? std::nullopt
                                     : std::optional<QString>(target);
                }
            }
            continue;
        }

        if (tag == u"b"_s || tag == u"strong"_s) {
            decrement(state.bold);
        } else if (tag == u"i"_s || tag == u"em"_s) {
            decrement(state.italic);
        } else if (tag == u"u"_s) {
            decrement(state.underline);
        } else if (tag == u"del"_s || tag == u"s"_s || tag == u"strike"_s) {
            decrement(state.strike);
        } else if (tag == u"code"_s || tag == u"pre"_s) {
            decrement(state.code);
        } else if (tag == u"blockquote"_s) {
            decrement(state.quote);
        } else if (tag.size() == 2 && tag.at(0) == u'h' && tag.at(1) >= u'1' && tag.at(1) <= u'6') {
            state.heading = 0;
            addLineBreak(out, 1);
        } else if (tag == u"p"_s || tag == u"div"_s || tag == u"li"_s) {
            addLineBreak(out, 1);
        } else if (tag == u"span"_s || tag == u"font"_s) {
            if (!state.colors.isEmpty())
                state.colors.removeLast();
        } else if (tag == u"a"_s) {
            state.link.reset();
        }
    }
    addTextSegment(html.mid(cursor), textColor, state, out);
}

void HtmlSpanBuilder::addTextSegment(const QString& raw, const QColor& textColor, const SegmentState& state,
                                     MessageSpans& out) const
{
    if (raw.isEmpty())
        return;
    const QString text = HtmlUnescapeUtil::unescape(raw);
    const bool dark = colors_.dark;
    const bool heading = state.heading >= 1;
    const bool code = state.code > 0;

    QColor color = textColor;
    if (!state.colors.isEmpty())
        color = state.colors.last();
    else if (heading)
        color = cc::heading(dark);
    else if (code)
        color = cc::code(dark);

    SpanStyle style;
    style.color = color;
    if (heading)
        style.size = state.heading == 1 ? 17.0 : state.heading == 2 ? 15.5 : 14.5;
    else if (code)
        style.size = 13.5;
    style.weight = heading || state.bold > 0 ? 700 : 400;
    style.italic = state.italic > 0 || state.quote > 0;
    if (code) {
        style.family = u"monospace"_s;
        style.background = cc::codeBackground(dark);
    }
    const bool underline = state.underline > 0 || state.link.has_value();
    style.underline = underline;
    style.strikeOut = state.strike > 0;
    style.decorationColor = state.link ? colors_.link : color;
    if (heading)
        style.lineHeight = 1.4;
    else if (code)
        style.lineHeight = 1.35;

    if (!state.link) {
        for (MessageSpan span : plain_.buildSpans(color, colors_.link, text)) {
            if (span.kind == MessageSpanKind::text)
                span.style = span.style.overlaidWith(style);
            out.append(std::move(span));
        }
        return;
    }
    if (const auto userId = MessageLinkPolicy::permalinkUserId(*state.link)) {
        const auto member = plain_.findMember(*userId);
        const QString trimmed = text.trimmed();
        const QString label = DisplayNameSanitizer::isRawOrInvalid(trimmed)
                                  ? MentionSpanBuilder::resolveMemberName(member, *userId)
                                  : trimmed;
        out.append(MentionSpanBuilder::pillSpan(member ? member->avatarUrl : QString(), false, label, *userId));
        return;
    }
    SpanStyle linkStyle = style;
    linkStyle.color = colors_.link;
    out.append(MessageSpan::link(text, *state.link, linkStyle));
}

std::shared_ptr<const MessageTable> HtmlSpanBuilder::buildTable(const QString& inner, const QColor& textColor) const
{
    static const RE rowPattern(u"<tr\\b[^>]*>([\\s\\S]*?)<\\/tr>"_s, RE::CaseInsensitiveOption);
    static const RE cellPattern(u"<(th|td)\\b([^>]*)>([\\s\\S]*?)<\\/\\1>"_s, RE::CaseInsensitiveOption);
    auto table = std::make_shared<MessageTable>();
    for (auto rows = rowPattern.globalMatch(inner); rows.hasNext();) {
        const QString rowHtml = rows.next().captured(1);
        MessageTableRow row;
        for (auto cells = cellPattern.globalMatch(rowHtml); cells.hasNext();) {
            const auto m = cells.next();
            MessageTableCell cell;
            cell.header = m.captured(1).toLower() == u"th"_s;
            cell.alignment = cellAlignment(m.captured(2), cell.header);
            const QColor cellText = cell.header ? cc::tableHeaderText(colors_.dark) : textColor;
            cell.content = build(cellText, m.captured(3).trimmed());
            row.header = row.header || cell.header;
            row.cells.append(std::move(cell));
        }
        if (!row.cells.isEmpty())
            table->rows.append(std::move(row));
    }
    if (table->rows.isEmpty())
        return nullptr;
    return table;
}

} // namespace zv
