#include "core/ui_logic/message_markup.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using RE = QRegularExpression;

// A line of table cells followed by a delimiter row ("|---|:--:|").
bool hasMarkdownTable(const QString& text)
{
    static const RE delimiterRow(u"^\\s*\\|?\\s*:?-+:?\\s*(\\|\\s*:?-+:?\\s*)*\\|?\\s*$"_s);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString& header = lines.at(i);
        const QString& delimiter = lines.at(i + 1);
        if (header.contains(u'|') && delimiter.contains(u'|') && delimiterRow.match(delimiter).hasMatch())
            return true;
    }
    return false;
}

// Chat text keeps every line break, while Markdown folds a single line break into a space. Lines that continue
// a paragraph, list item or quote are therefore joined with U+2028, which the reader keeps as a line break
// inside the block; lines that start a block of their own stay on their own line.
class SoftBreakKeeper
{
public:
    static QString apply(const QString& text)
    {
        QStringList lines = text.split(u'\n');
        for (QString& line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
        QString out;
        QString fence;
        bool inTable = isTableHeader(lines, 0);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            const QString separator = i > 0 ? separatorBefore(lines, i, fence, inTable) : QString();
            out += separator;
            out += separator == QString(QChar(0x2028)) ? joined(line) : line;
            updateFence(line, fence);
        }
        return out;
    }

    static bool isListItem(const QString& line)
    {
        static const RE listItem(u"^\\s*([-*+]|\\d{1,9}[.)])\\s+"_s);
        return listItem.match(line).hasMatch();
    }

private:
    static bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

    static QString fenceOpening(const QString& line)
    {
        static const RE pattern(u"^\\s{0,3}(`{3,}|~{3,})"_s);
        const auto match = pattern.match(line);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    static void updateFence(const QString& line, QString& fence)
    {
        const QString marker = fenceOpening(line);
        if (fence.isEmpty()) {
            fence = marker;
        } else if (!marker.isEmpty() && marker.at(0) == fence.at(0) && marker.size() >= fence.size()
                   && line.trimmed() == marker) {
            fence.clear();
        }
    }

    static int quoteDepth(const QString& line)
    {
        static const RE pattern(u"^\\s{0,3}((?:>\\s?)+)"_s);
        const auto match = pattern.match(line);
        return match.hasMatch() ? int(match.captured(1).count(u'>')) : 0;
    }

    static bool startsBlock(const QString& line)
    {
        static const RE heading(u"^\\s{0,3}#{1,6}(\\s|$)"_s);
        return heading.match(line).hasMatch() || isListItem(line) || !fenceOpening(line).isEmpty()
               || isThematicBreak(line);
    }

    static bool isThematicBreak(const QString& line)
    {
        static const RE pattern(u"^\\s{0,3}([-*_])(\\s*\\1){2,}\\s*$"_s);
        return pattern.match(line).hasMatch();
    }

    static bool isHeading(const QString& line)
    {
        static const RE heading(u"^\\s{0,3}#{1,6}(\\s|$)"_s);
        return heading.match(line).hasMatch();
    }

    static bool isDelimiterRow(const QString& line)
    {
        static const RE pattern(u"^\\s*\\|?\\s*:?-+:?\\s*(\\|\\s*:?-+:?\\s*)*\\|?\\s*$"_s);
        return line.contains(u'|') && pattern.match(line).hasMatch();
    }

    static bool isTableHeader(const QStringList& lines, qsizetype i)
    {
        return i + 1 < lines.size() && lines.at(i).contains(u'|') && isDelimiterRow(lines.at(i + 1));
    }

    // What goes between line i - 1 and line i.
    static QString separatorBefore(const QStringList& lines, qsizetype i, const QString& fence, bool& inTable)
    {
        const QString& previous = lines.at(i - 1);
        const QString& line = lines.at(i);
        if (!fence.isEmpty())
            return u"\n"_s;
        if (inTable && line.contains(u'|') && !isBlank(line))
            return u"\n"_s;
        // A line without cells would still be read as a row: the table ends with a blank line.
        const bool tableEnded = inTable;
        inTable = false;
        if (isTableHeader(lines, i)) {
            inTable = true;
            return isBlank(previous) ? u"\n"_s : u"\n\n"_s;
        }
        if (tableEnded && !isBlank(line))
            return u"\n\n"_s;
        if (isBlank(previous) || isBlank(line) || isHeading(previous) || isThematicBreak(previous)
            || !fenceOpening(previous).isEmpty())
            return u"\n"_s;
        if (isThematicBreak(line))
            return u"\n\n"_s; // a rule under a line of text, not a heading underline
        if (startsBlock(line))
            return u"\n"_s;
        const int depth = quoteDepth(line);
        const int previousDepth = quoteDepth(previous);
        if (depth > 0 && depth != previousDepth)
            return u"\n"_s;
        // A quote or a list item ends with its line: the next plain line is a paragraph of its own.
        if ((depth == 0 && previousDepth > 0) || isListItem(previous))
            return u"\n\n"_s;
        return QString(QChar(0x2028));
    }

    // A line joined to the one before it, without its indentation and quote markers.
    static QString joined(const QString& line)
    {
        static const RE quoteMarkers(u"^\\s{0,3}(?:>\\s?)+"_s);
        QString text = line;
        text.remove(quoteMarkers);
        while (!text.isEmpty() && text.at(0).isSpace())
            text.remove(0, 1);
        return text;
    }
};

// Writes a document read from Markdown as the HTML subset the message renderer draws.
class MarkdownHtmlWriter
{
public:
    static QString write(const QTextDocument& document)
    {
        QStringList items;
        QStringList codeLines;
        auto flushCode = [&] {
            if (!codeLines.isEmpty())
                items.append(u"<pre>"_s + codeLines.join(u"<br>"_s) + u"</pre>"_s);
            codeLines.clear();
        };
        for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* frame = it.currentFrame()) {
                flushCode();
                if (auto* table = qobject_cast<QTextTable*>(frame))
                    items.append(tableHtml(*table));
                continue;
            }
            const QTextBlock block = it.currentBlock();
            if (isCode(block)) {
                codeLines.append(inlineHtml(block, false));
                continue;
            }
            flushCode();
            const QString item = blockHtml(block);
            if (!item.isEmpty())
                items.append(item);
        }
        flushCode();
        return items.join(u"<br>"_s);
    }

private:
    static bool isCode(const QTextBlock& block)
    {
        const QTextBlockFormat format = block.blockFormat();
        return format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage);
    }

    static QString blockHtml(const QTextBlock& block)
    {
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            return u"<hr>"_s;
        const int level = format.headingLevel();
        QString content = inlineHtml(block, true, level > 0);
        if (content.isEmpty())
            return {};
        if (level > 0) {
            const QString tag = u"h"_s + QString::number(std::min(level, 6));
            return u"<"_s + tag + u">"_s + content + u"</"_s + tag + u">"_s;
        }
        if (format.marker() == QTextBlockFormat::MarkerType::Checked)
            content.prepend(u"☑ "_s);
        else if (format.marker() == QTextBlockFormat::MarkerType::Unchecked)
            content.prepend(u"☐ "_s);
        if (QTextList* list = block.textList()) {
            const int style = list->format().style();
            const bool ordered = style <= QTextListFormat::ListDecimal;
            if (ordered)
                content = (list->itemText(block) + u' ').toHtmlEscaped() + content;
            else
                content = u"<li>"_s + content + u"</li>"_s;
        }
        if (format.intProperty(QTextFormat::BlockQuoteLevel) > 0)
            content = u"<blockquote>"_s + content + u"</blockquote>"_s;
        return content;
    }

    // `plainWeight`: the block is bold already (a heading or a header cell), so bold runs are not marked.
    static QString inlineHtml(const QTextBlock& block, bool styled, bool plainWeight = false)
    {
        QString html;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                const QString source = format.toImageFormat().name();
                if (source.startsWith(u"http://"_s, Qt::CaseInsensitive)
                    || source.startsWith(u"https://"_s, Qt::CaseInsensitive))
                    html += u"<a href=\""_s + source.toHtmlEscaped() + u"\">"_s + source.toHtmlEscaped() + u"</a>"_s;
                continue;
            }
            QString text = fragment.text().toHtmlEscaped();
            text.replace(QChar(0x2028), u"<br>"_s);
            text.replace(QChar(0x2029), u"<br>"_s);
            text.remove(QChar(kObjectReplacement));
            if (!styled) {
                html += text;
                continue;
            }
            QStringList open;
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                open.append(u"a href=\""_s + format.anchorHref().toHtmlEscaped() + u'"');
            if (format.fontWeight() >= QFont::DemiBold && !plainWeight)
                open.append(u"b"_s);
            // The reader takes "_text_" for underline; in chat it is emphasis, as "*text*" is.
            const bool underscored = format.fontUnderline() && !format.isAnchor();
            if (format.fontItalic() || underscored)
                open.append(u"i"_s);
            if (format.fontStrikeOut())
                open.append(u"del"_s);
            if (format.fontFixedPitch() || format.fontFamilies().toStringList().contains(u"monospace"_s))
                open.append(u"code"_s);
            for (const QString& tag : open)
                html += u'<' + tag + u'>';
            html += text;
            for (auto tag = open.crbegin(); tag != open.crend(); ++tag)
                html += u"</"_s + tag->section(u' ', 0, 0) + u'>';
        }
        return html;
    }

    static QString tableHtml(const QTextTable& table)
    {
        QString html = u"<table>"_s;
        for (int row = 0; row < table.rows(); ++row) {
            html += u"<tr>"_s;
            // The first row of a Markdown table is its header row.
            const QString tag = row == 0 ? u"th"_s : u"td"_s;
            for (int column = 0; column < table.columns(); ++column) {
                const QTextTableCell cell = table.cellAt(row, column);
                QStringList parts;
                Qt::Alignment alignment;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    const QString content = block.isValid() ? inlineHtml(block, true, row == 0) : QString();
                    if (content.isEmpty())
                        continue;
                    if (parts.isEmpty())
                        alignment = block.blockFormat().alignment();
                    parts.append(content);
                }
                QString attributes;
                if (alignment & Qt::AlignHCenter)
                    attributes = u" align=\"center\""_s;
                else if (alignment & Qt::AlignRight)
                    attributes = u" align=\"right\""_s;
                else if (row > 0 && (alignment & Qt::AlignLeft))
                    attributes = u" align=\"left\""_s;
                html += u'<' + tag + attributes + u'>' + parts.join(u"<br>"_s) + u"</"_s + tag + u'>';
            }
            html += u"</tr>"_s;
        }
        return html + u"</table>"_s;
    }

    static constexpr char16_t kObjectReplacement = u'\uFFFC';
};

} // namespace

bool MessageMarkup::isHtml(const QString& text)
{
    static const QStringList markers = {
        u"<!doctype"_s, u"<!--"_s, u"<html"_s, u"<head"_s, u"<body"_s, u"<style"_s, u"<script"_s, u"<h1"_s,
        u"<h2"_s, u"<h3"_s, u"<h4"_s, u"<h5"_s, u"<h6"_s, u"<p>"_s, u"<p "_s, u"<ul>"_s, u"<ul "_s, u"<ol>"_s,
        u"<ol "_s, u"<li>"_s, u"<li "_s, u"<span"_s, u"<b "_s, u"<b>"_s, u"<strong>"_s, u"<i>"_s, u"<em>"_s,
        u"</div>"_s, u"<div "_s, u"<a "_s, u"<br"_s, u"<table"_s, u"<blockquote"_s, u"<code"_s, u"<pre"_s,
        u"<del>"_s, u"<s>"_s, u"<u>"_s, u"<font"_s};
    const QString lowered = text.toLower();
    for (const QString& marker : markers) {
        if (lowered.contains(marker))
            return true;
    }
    return false;
}

QString MessageMarkup::markdownToHtml(const QString& text)
{
    // Qt's Markdown reader spends time on each list item that grows with the items before it: a body of a few
    // thousand items takes seconds. No chat message needs more items than this; a body with more is drawn as
    // its plain text, every line kept.
    constexpr int kMaxListItems = 1000;
    int listItems = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (SoftBreakKeeper::isListItem(line.toString()) && ++listItems > kMaxListItems) {
            QString plain = text.toHtmlEscaped();
            plain.replace(u"\r\n"_s, u"<br>"_s);
            plain.replace(u'\n', u"<br>"_s);
            return plain;
        }
    }

    QTextDocument document;
    document.setUndoRedoEnabled(false);
    // Read inside one edit block: outside of one, every run of text the reader inserts lays its whole paragraph
    // out again, so a paragraph of many short runs ("*a*a*a…") takes time that grows with the square of its
    // length (seconds for a few thousand characters). The document read is the same.
    QTextCursor reading(&document);
    reading.beginEditBlock();
    document.setMarkdown(SoftBreakKeeper::apply(text),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                         | QTextDocument::MarkdownNoHTML));
    reading.endEditBlock();
    return MarkdownHtmlWriter::write(document);
}

bool MessageMarkup::hasMarkdownSyntax(const QString& text)
{
    if (text.isEmpty())
        return false;
    static const RE probe(
        u"(\\*\\*[^*\\n]+\\*\\*)|(__[^_\\n]+__)|(\\*[^*\\n]+\\*)|(~~[^~\\n]+~~)|(`[^`\\n]+`)|(```[\\s\\S]+```)"
        u"|(^|\\n)\\s*(>\\s+\\S)|(^|\\n)\\s*[-*]\\s+\\S|(^|\\n)#{1,6}\\s+\\S"
        u"|(\\[[^\\]\\n]+\\]\\((?:https?:\\/\\/|mailto:)[^)\\s]+\\))"_s);
    return probe.match(text).hasMatch() || hasMarkdownTable(text);
}

namespace {

// One round of the cleaning; a removal can join the pieces around it into a new element, which the next
// round removes.
void cleanOnce(QString& text)
{
    const auto ci = RE::CaseInsensitiveOption;
    static const QList<RE> removals = {
        RE(u"<(?:mx_reply|mx-reply)>[\\s\\S]*?<\\/(?:mx_reply|mx-reply)>"_s, ci),
        RE(u"<!DOCTYPE[\\s\\S]*?>"_s, ci),
        RE(u"<!--[\\s\\S]*?-->"_s),
        RE(u"<head[\\s\\S]*?<\\/head>"_s, ci),
        RE(u"<style[\\s\\S]*?<\\/style>"_s, ci),
        RE(u"<script[\\s\\S]*?<\\/script>"_s, ci),
        RE(u"<(?:meta|link|base)[^>]*>"_s, ci),
        RE(u"<\\/?(?:html|body)[^>]*>"_s, ci),
    };
    static const RE betweenTags(u">\\s*\\n+\\s*<"_s);
    static const RE leadingClose(u"^<\\/(?:div|p|span|blockquote)>\\s*"_s, ci);
    static const QStringList strayCloses = {u"</div>"_s, u"</p>"_s, u"</span>"_s, u"</blockquote>"_s};

    for (const RE& pattern : removals)
        text.remove(pattern);
    text.replace(betweenTags, u"><"_s);
    auto startsWithStrayClose = [&] {
        for (const QString& close : strayCloses) {
            if (text.startsWith(close, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    while (startsWithStrayClose()) {
        const auto match = leadingClose.match(text);
        if (!match.hasMatch())
            break;
        text.remove(0, match.capturedLength());
    }
    text = text.trimmed();
}

} // namespace

QString MessageMarkup::sanitizeHtml(const QString& html)
{
    // Every round that changes the text shortens it. Past a few rounds the body nests removed elements into
    // each other on purpose: the openings of what would be removed are escaped, so that no further round can
    // join them, and they are drawn as text.
    constexpr int kRounds = 4;
    static const RE removedOpening(
        u"<(?=\\/?(?:mx_reply|mx-reply|!doctype|!--|head|style|script|meta|link|base|html|body))"_s,
        RE::CaseInsensitiveOption);
    QString text = html.trimmed();
    for (int round = 1;; ++round) {
        const QString before = text;
        cleanOnce(text);
        if (text == before)
            return text;
        if (round == kRounds)
            text.replace(removedOpening, u"&lt;"_s);
    }
}

std::optional<QColor> MessageMarkup::parseHtmlColor(const QString& value, bool dark)
{
    const QString v = value.trimmed().toLower();
    if (v.startsWith(u'#')) {
        QString hex = v.mid(1);
        if (hex.size() == 3)
            hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
        static const RE hexDigits(u"^[0-9a-f]{6}$"_s);
        if (!hexDigits.match(hex).hasMatch())
            return std::nullopt;
        bool ok = false;
        const uint rgb = hex.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        if (dark && rgb < 0x222222)
            return QColor::fromRgba(0xFF93C5FD);
        if (dark && (hex.startsWith(u"cc"_s) || hex.startsWith(u"ee"_s) || hex.startsWith(u"ff00"_s)))
            return QColor::fromRgba(0xFFF87171);
        return QColor::fromRgba(0xFF000000u | rgb);
    }
    if (v == u"red"_s)
        return QColor::fromRgba(dark ? 0xFFF87171 : 0xFFDC2626);
    if (v == u"blue"_s)
        return QColor::fromRgba(dark ? 0xFF60A5FA : 0xFF2563EB);
    if (v == u"green"_s)
        return QColor::fromRgba(dark ? 0xFF4ADE80 : 0xFF16A34A);
    if (v == u"orange"_s)
        return QColor::fromRgba(0xFFF59E0B);
    return std::nullopt;
}

} // namespace zv
