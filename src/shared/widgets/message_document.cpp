#include "shared/widgets/message_document.h"

#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/mention_pill_object.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace cc = component_colors;

QTextCharFormat charFormatOf(const SpanStyle& style, const MessageDocumentStyle& base)
{
    QTextCharFormat format;
    QFont font = base.font;
    if (style.size)
        font.setPixelSize(std::max(1, int(std::lround(*style.size * base.textScale))));
    if (style.weight)
        font.setWeight(QFont::Weight(*style.weight));
    if (style.italic)
        font.setItalic(*style.italic);
    if (style.family) {
        font.setFamilies({*style.family});
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(style.color.value_or(base.textColor));
    if (style.background)
        format.setBackground(*style.background);
    if (style.underline.value_or(false))
        format.setFontUnderline(true);
    if (style.strikeOut.value_or(false))
        format.setFontStrikeOut(true);
    if (style.decorationColor && style.underline.value_or(false))
        format.setUnderlineColor(*style.decorationColor);
    return format;
}

QTextBlockFormat blockFormatFor(const MessageDocumentStyle& style)
{
    // At least the style's line height: a line holding a pill or a larger run grows instead of being scaled.
    QTextBlockFormat block;
    block.setLineHeight(style.lineHeight * QFontInfo(style.font).pixelSize(), QTextBlockFormat::MinimumHeight);
    return block;
}

void insertSpans(QTextCursor& cursor, const MessageSpans& spans, const MessageDocumentStyle& style);

void insertTable(QTextCursor& cursor, const MessageTable& table, const MessageDocumentStyle& style)
{
    int columns = 0;
    for (const auto& row : table.rows)
        columns = std::max(columns, int(row.cells.size()));
    if (columns == 0)
        return;
    const bool dark = style.dark;
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(1);
    format.setBorderBrush(cc::tableBorder(dark));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setTopMargin(8);
    format.setBottomMargin(8);
    format.setAlignment(Qt::AlignLeft);
    QTextTable* grid = cursor.insertTable(int(table.rows.size()), columns, format);

    MessageDocumentStyle cellStyle = style;
    cellStyle.lineHeight = 1.35;
    cellStyle.font.setPixelSize(std::max(1, int(std::lround(13 * style.textScale))));
    for (int r = 0; r < table.rows.size(); ++r) {
        const MessageTableRow& row = table.rows.at(r);
        const QColor fill = row.header ? cc::tableHeaderFill(dark) : (r % 2 == 0 ? cc::tableEvenRow(dark) : cc::tableOddRow(dark));
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = grid->cellAt(r, c);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            const MessageTableCell* data = c < row.cells.size() ? &row.cells.at(c) : nullptr;
            const bool header = data ? data->header : row.header;
            cellFormat.setBackground(header ? cc::tableHeaderFill(dark) : fill);
            cellFormat.setLeftPadding(header ? 10 : 8);
            cellFormat.setRightPadding(header ? 10 : 8);
            cellFormat.setTopPadding(header ? 8 : 6);
            cellFormat.setBottomPadding(header ? 8 : 6);
            cellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            const QBrush inner = cc::tableInnerLine(dark);
            const QBrush outer = cc::tableBorder(dark);
            cellFormat.setLeftBorder(c == 0 ? 1 : 0.8);
            cellFormat.setLeftBorderBrush(c == 0 ? outer : inner);
            cellFormat.setRightBorder(c == columns - 1 ? 1 : 0.8);
            cellFormat.setRightBorderBrush(c == columns - 1 ? outer : inner);
            cellFormat.setTopBorder(r == 0 ? 1 : 0.8);
            cellFormat.setTopBorderBrush(r == 0 ? outer : inner);
            cellFormat.setBottomBorder(r == table.rows.size() - 1 ? 1 : 0.8);
            cellFormat.setBottomBorderBrush(r == table.rows.size() - 1 ? outer : inner);
            cell.setFormat(cellFormat);
            if (!data)
                continue;
            QTextCursor inCell = cell.firstCursorPosition();
            QTextBlockFormat block = blockFormatFor(cellStyle);
            block.setAlignment(data->alignment);
            inCell.setBlockFormat(block);
            MessageDocumentStyle contentStyle = cellStyle;
            contentStyle.font.setWeight(header ? QFont::Bold : QFont::Normal);
            insertSpans(inCell, data->content, contentStyle);
        }
    }
    cursor = grid->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

void insertSpans(QTextCursor& cursor, const MessageSpans& spans, const MessageDocumentStyle& style)
{
    bool afterTable = false;
    for (const MessageSpan& span : spans) {
        switch (span.kind) {
        case MessageSpanKind::text:
        case MessageSpanKind::link: {
            QString text = span.text;
            // A table ends its own block: the line break that follows it in the spans is already there.
            if (afterTable && text.startsWith(u'\n'))
                text.remove(0, 1);
            afterTable = false;
            if (text.isEmpty())
                break;
            QTextCharFormat format = charFormatOf(span.style, style);
            if (span.kind == MessageSpanKind::link) {
                format.setProperty(MessageDocument::kLinkTarget, span.linkTarget);
                format.setAnchor(true);
                format.setAnchorHref(span.linkTarget);
            }
            cursor.insertText(text, format);
            break;
        }
        case MessageSpanKind::pill:
            afterTable = false;
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), MentionPillObject::formatFor(span.pill, style.font));
            break;
        case MessageSpanKind::table:
            if (span.table)
                insertTable(cursor, *span.table, style);
            afterTable = true;
            break;
        }
    }
}

} // namespace

void MessageDocument::fill(QTextDocument& document, const MessageSpans& spans, const MessageDocumentStyle& style)
{
    document.clear();
    document.setDocumentMargin(0);
    document.setDefaultFont(style.font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    cursor.setBlockFormat(blockFormatFor(style));
    cursor.setBlockCharFormat(charFormatOf({}, style));
    insertSpans(cursor, spans, style);

    // Trailing line breaks (a closing paragraph, a table's last break) would draw as empty lines.
    while (document.blockCount() > 1) {
        const QTextBlock last = document.lastBlock();
        if (!last.text().isEmpty() || QTextCursor(last.previous()).currentTable())
            break;
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.deletePreviousChar();
    }
}

std::optional<QTextCharFormat> MessageDocument::formatAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position >= fragment.position() && position < fragment.position() + fragment.length())
            return fragment.charFormat();
    }
    return std::nullopt;
}

std::optional<QString> MessageDocument::linkAt(const QTextDocument& document, int position)
{
    const auto format = formatAt(document, position);
    if (!format || !format->hasProperty(kLinkTarget))
        return std::nullopt;
    return format->stringProperty(kLinkTarget);
}

std::optional<MentionPill> MessageDocument::pillAt(const QTextDocument& document, int position)
{
    const auto format = formatAt(document, position);
    if (!format || format->objectType() != MentionPillObject::kObjectType)
        return std::nullopt;
    return MentionPillObject::pillOf(*format);
}

QString MessageDocument::selectedText(const QTextCursor& selection)
{
    if (!selection.hasSelection())
        return {};
    const QTextDocument* document = selection.document();
    QString text;
    for (int position = selection.selectionStart(); position < selection.selectionEnd(); ++position) {
        const QChar c = document->characterAt(position);
        if (c == QChar::ObjectReplacementCharacter) {
            if (const auto pill = pillAt(*document, position))
                text += u'@' + pill->label;
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            text += u'\n';
        } else {
            text += c;
        }
    }
    return text;
}

QList<qreal> MessageDocument::lineBottoms(const QTextDocument& document)
{
    QList<qreal> bottoms;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            bottoms << layout->frameBoundingRect(frame).bottom();
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QTextLayout* text = block.layout();
        if (!text)
            continue;
        const qreal top = layout->blockBoundingRect(block).top();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            bottoms << top + line.y() + line.height();
        }
    }
    return bottoms;
}

int MessageDocument::characterAt(const QTextDocument& document, const QPointF& point)
{
    const int position = document.documentLayout()->hitTest(point, Qt::ExactHit);
    if (position < 0)
        return -1;
    // The hit position is a cursor position: the character is the one before it when the point lies left of it.
    const QTextBlock block = document.findBlock(position);
    if (block.isValid() && block.layout()) {
        const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        if (line.isValid() && point.x() < origin.x() + line.cursorToX(position - block.position()))
            return position - 1;
    }
    return position;
}

MessageDocument::TapTarget MessageDocument::tapTargetAt(const QTextDocument& document, const QPointF& point)
{
    const int character = characterAt(document, point);
    if (character < 0)
        return {};
    if (const auto pill = pillAt(document, character); pill && pill->isTappable())
        return {TapTarget::pill, pill->userId};
    if (const auto link = linkAt(document, character))
        return {TapTarget::link, *link};
    return {};
}

} // namespace zv
