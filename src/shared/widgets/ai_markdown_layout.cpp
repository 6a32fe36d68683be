#include "shared/widgets/ai_markdown_layout.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kFence = u"```"_s;

bool isLanguageChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
        || u == u'-';
}

// What "." of the inline pattern does not match: the line terminators of the model's text.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// The end of the shortest run from `from` to the next `marker`, or -1 when a line terminator comes first.
qsizetype closingMarker(const QString& line, qsizetype from, QStringView marker)
{
    for (qsizetype i = from; i + marker.size() <= line.size(); ++i) {
        if (QStringView(line).mid(i, marker.size()) == marker)
            return i;
        if (isLineTerminator(line.at(i)))
            return -1;
    }
    return -1;
}

// Code blocks keep one dark palette in every theme.
constexpr QRgb kCardBackground = 0xFF1E1E2E;
constexpr QRgb kCardHeader = 0xFF181825;
constexpr QRgb kCardLabel = 0xFFBAC2DE;
constexpr QRgb kCardCode = 0xFFCDD6F4;
constexpr qreal kCardRadius = 10;
constexpr qreal kCardMargin = 8;
constexpr qreal kCodePadding = 12;
constexpr qreal kHeaderPaddingX = 12;
constexpr qreal kHeaderPaddingY = 7;
constexpr qreal kProseMargin = 2;
constexpr qreal kChipPadding = 4;
constexpr char16_t kCopyGlyph = 0xe14d;
constexpr char16_t kChipPad = 0x00A0;

QFont monospace(int weight, double size)
{
    QFont font = WidgetTheme::font(weight, size);
    font.setFamilies({u"monospace"_s, QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

qreal pixelSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

namespace aimarkdown {

std::vector<AIMarkdownSegment> parseContent(const QString& text)
{
    std::vector<AIMarkdownSegment> segments;
    qsizetype done = 0;
    qsizetype open = text.indexOf(kFence);
    while (open >= 0) {
        qsizetype cursor = open + 3;
        while (cursor < text.size() && isLanguageChar(text.at(cursor)))
            ++cursor;
        const QString language = text.mid(open + 3, cursor - open - 3);
        if (cursor < text.size() && text.at(cursor) == u'\n')
            ++cursor;
        const qsizetype close = text.indexOf(kFence, cursor);
        // Without a closing fence no later opening can close either: the rest is prose.
        if (close < 0)
            break;
        if (open > done)
            segments.push_back({.text = text.mid(done, open - done)});
        segments.push_back({.isCode = true, .code = text.mid(cursor, close - cursor), .language = language});
        done = close + 3;
        open = text.indexOf(kFence, done);
    }
    if (done < text.size())
        segments.push_back({.text = text.mid(done)});
    return segments;
}

std::vector<AIMarkdownPiece> parseInlineFormatting(const QString& line)
{
    std::vector<AIMarkdownPiece> pieces;
    qsizetype plainFrom = 0;
    qsizetype i = 0;
    const auto flushPlain = [&](qsizetype to) {
        if (to > plainFrom)
            pieces.push_back({AIMarkdownPieceKind::plain, line.mid(plainFrom, to - plainFrom)});
    };
    // At each place bold is tried first, then a chip; the content of either is not parsed further.
    static const std::array<std::pair<QStringView, AIMarkdownPieceKind>, 2> markers{
        std::pair{QStringView(u"**"), AIMarkdownPieceKind::bold}, std::pair{QStringView(u"`"), AIMarkdownPieceKind::code}};
    while (i < line.size()) {
        bool matched = false;
        for (const auto& [marker, kind] : markers) {
            if (!QStringView(line).mid(i).startsWith(marker))
                continue;
            const qsizetype close = closingMarker(line, i + marker.size(), marker);
            if (close < 0)
                continue;
            flushPlain(i);
            pieces.push_back({kind, line.mid(i + marker.size(), close - i - marker.size())});
            i = plainFrom = close + marker.size();
            matched = true;
            break;
        }
        if (!matched)
            ++i;
    }
    flushPlain(line.size());
    return pieces;
}

int headingLevel(const QString& line)
{
    if (line.startsWith(u"### "_s))
        return 3;
    if (line.startsWith(u"## "_s))
        return 2;
    return line.startsWith(u"# "_s) ? 1 : 0;
}

std::vector<AIMarkdownLine> formatTextSpan(const QString& text)
{
    std::vector<AIMarkdownLine> lines;
    for (const QString& line : text.split(u'\n')) {
        const int level = headingLevel(line);
        if (level)
            lines.push_back({.headingLevel = level, .heading = line.mid(level + 1)});
        else
            lines.push_back({.pieces = parseInlineFormatting(line)});
    }
    return lines;
}

QString codeLanguageLabel(const QString& language)
{
    return language.isEmpty() ? u"CODE"_s : language.toUpper();
}

} // namespace aimarkdown

AIMarkdownStyle AIMarkdownStyle::of(const QWidget* widget)
{
    const AppThemeData theme = WidgetTheme::of(widget);
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    AIMarkdownStyle style;
    style.text = AppColors::textPrimary(theme);
    style.secondary = AppColors::textSecondary(theme);
    style.primary = AppColors::primaryOf(theme);
    style.selection = palette.color(QPalette::Active, QPalette::Highlight);
    style.selectedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    style.body = WidgetTheme::font(400, 14);
    style.bold = WidgetTheme::font(700, 14);
    style.headings = {WidgetTheme::font(700, 18), WidgetTheme::font(700, 16), WidgetTheme::font(700, 14)};
    style.inlineCode = monospace(600, 13);
    style.codeHeader = monospace(700, 11);
    style.code = monospace(400, 13);
    style.placeholder = WidgetTheme::font(400, 12);
    style.placeholder.setItalic(true);
    return style;
}

bool AIMarkdownStyle::operator==(const AIMarkdownStyle& other) const
{
    return text == other.text && secondary == other.secondary && primary == other.primary
        && selection == other.selection && selectedText == other.selectedText && body == other.body
        && bold == other.bold && headings == other.headings && inlineCode == other.inlineCode
        && codeHeader == other.codeHeader && code == other.code && placeholder == other.placeholder;
}

// One laid-out line of prose or of code.
struct AIMarkdownLayout::Paragraph
{
    enum class Kind { prose, heading, code };

    Kind kind = Kind::prose;
    int level = 0;
    QString source;
    int block = 0;
    // The laid-out text: the shown text with a narrow pad on each side of every chip.
    QString laid;
    std::vector<bool> pad;
    std::vector<Run> runs;     // in shown-text offsets
    std::vector<Run> laidRuns; // the same runs in laid-out offsets, pads included
    QTextLayout layout;
    qreal laidWidth = -1;
    qreal textHeight = 0;
    QRectF box;

    bool sameAs(const Paragraph& other) const
    {
        return kind == other.kind && level == other.level && source == other.source;
    }
};

struct AIMarkdownLayout::Block
{
    bool isCode = false;
    int first = 0;
    int count = 0;
    QString code{};
    QString language{};
    QRectF card{};
    QRectF header{};
    QRectF copy{};
};

AIMarkdownLayout::AIMarkdownLayout() = default;
AIMarkdownLayout::~AIMarkdownLayout() = default;

void AIMarkdownLayout::setStyle(const AIMarkdownStyle& style)
{
    if (style == style_)
        return;
    style_ = style;
    for (auto& paragraph : paragraphs_)
        paragraph->laidWidth = -1;
    dirty_ = true;
}

void AIMarkdownLayout::setText(const QString& text, bool isStreaming)
{
    if (text == text_ && isStreaming == streaming_ && !paragraphs_.empty())
        return;
    if (text != text_)
        clearSelection();
    text_ = text;
    streaming_ = isStreaming;
    segments_ = aimarkdown::parseContent(text_);
    rebuild();
    dirty_ = true;
}

void AIMarkdownLayout::rebuild()
{
    std::vector<std::unique_ptr<Paragraph>> previous = std::move(paragraphs_);
    paragraphs_.clear();
    blocks_.clear();
    const auto add = [&](Paragraph::Kind kind, int level, const QString& source) {
        auto paragraph = std::make_unique<Paragraph>();
        paragraph->kind = kind;
        paragraph->level = level;
        paragraph->source = source;
        paragraph->block = static_cast<int>(blocks_.size()) - 1;
        const std::size_t index = paragraphs_.size();
        // The same line at the same place keeps its layout.
        if (index < previous.size() && previous[index] && previous[index]->sameAs(*paragraph)) {
            previous[index]->block = paragraph->block;
            paragraphs_.push_back(std::move(previous[index]));
            return;
        }
        prepare(*paragraph);
        paragraphs_.push_back(std::move(paragraph));
    };
    for (const AIMarkdownSegment& segment : segments_) {
        if (segment.isCode) {
            blocks_.push_back({.isCode = true, .first = static_cast<int>(paragraphs_.size()), .code = segment.code,
                .language = segment.language});
            for (const QString& line : segment.code.split(u'\n'))
                add(Paragraph::Kind::code, 0, line);
        } else {
            if (segment.text.trimmed().isEmpty())
                continue;
            blocks_.push_back({.isCode = false, .first = static_cast<int>(paragraphs_.size())});
            for (const QString& line : segment.text.split(u'\n')) {
                const int level = aimarkdown::headingLevel(line);
                add(level ? Paragraph::Kind::heading : Paragraph::Kind::prose, level, line);
            }
        }
        blocks_.back().count = static_cast<int>(paragraphs_.size()) - blocks_.back().first;
    }
}

void AIMarkdownLayout::prepare(Paragraph& paragraph)
{
    if (paragraph.kind != Paragraph::Kind::prose) {
        paragraph.laid = paragraph.kind == Paragraph::Kind::heading ? paragraph.source.mid(paragraph.level + 1)
                                                                    : paragraph.source;
        paragraph.pad.assign(paragraph.laid.size(), false);
        return;
    }
    // Each chip gets a pad on either side that lays out 4 px wide and is never part of the shown text.
    int shown = 0;
    for (const AIMarkdownPiece& piece : aimarkdown::parseInlineFormatting(paragraph.source)) {
        const int start = static_cast<int>(paragraph.laid.size());
        const int length = static_cast<int>(piece.text.size());
        if (piece.kind == AIMarkdownPieceKind::code) {
            paragraph.laid += QChar(kChipPad) + piece.text + QChar(kChipPad);
            paragraph.pad.push_back(true);
            paragraph.pad.insert(paragraph.pad.end(), piece.text.size(), false);
            paragraph.pad.push_back(true);
            paragraph.laidRuns.push_back({start, length + 2, piece.kind});
        } else {
            paragraph.laid += piece.text;
            paragraph.pad.insert(paragraph.pad.end(), piece.text.size(), false);
            if (piece.kind == AIMarkdownPieceKind::bold)
                paragraph.laidRuns.push_back({start, length, piece.kind});
        }
        if (piece.kind != AIMarkdownPieceKind::plain)
            paragraph.runs.push_back({shown, length, piece.kind});
        shown += length;
    }
}

void AIMarkdownLayout::layoutParagraph(Paragraph& paragraph, qreal width)
{
    QFont font = style_.body;
    qreal lineHeight = pixelSize(style_.body) * 1.5;
    QList<QTextLayout::FormatRange> formats;
    if (paragraph.kind == Paragraph::Kind::code) {
        font = style_.code;
        lineHeight = pixelSize(style_.code) * 1.45;
    } else if (paragraph.kind == Paragraph::Kind::heading) {
        font = style_.headings[paragraph.level - 1];
        lineHeight = pixelSize(font) * 1.4;
    } else {
        QFont padFont = style_.inlineCode;
        padFont.setLetterSpacing(QFont::AbsoluteSpacing,
            kChipPadding - QFontMetricsF(style_.inlineCode).horizontalAdvance(QChar(kChipPad)));
        for (const Run& run : paragraph.laidRuns) {
            if (run.kind == AIMarkdownPieceKind::bold) {
                QTextCharFormat bold;
                bold.setFont(style_.bold);
                formats.append({run.start, run.length, bold});
                continue;
            }
            QTextCharFormat padFormat;
            padFormat.setFont(padFont);
            formats.append({run.start, 1, padFormat});
            formats.append({run.start + run.length - 1, 1, padFormat});
            QTextCharFormat chip;
            chip.setFont(style_.inlineCode);
            chip.setForeground(style_.primary);
            formats.append({run.start + 1, run.length - 2, chip});
        }
    }
    QTextLayout& layout = paragraph.layout;
    layout.clearLayout();
    layout.setText(paragraph.laid);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        const qreal pitch = std::max(line.height(), lineHeight);
        line.setPosition(QPointF(0, y + (pitch - line.height()) / 2));
        y += pitch;
    }
    layout.endLayout();
    paragraph.textHeight = std::max(y, lineHeight);
    paragraph.laidWidth = width;
    ++relaid_;
}

qreal AIMarkdownLayout::layout(qreal width)
{
    if (width == asked_ && !dirty_)
        return height_;
    asked_ = width;
    dirty_ = false;
    relaid_ = 0;
    width = std::max<qreal>(width, 2 * kCodePadding + 1);
    width_ = width;
    caret_ = {};
    placeholder_ = {};
    if (showsPlaceholder()) {
        const qreal line = QFontMetricsF(style_.placeholder).height();
        placeholder_ = QRectF(0, 0, width, std::max(kSpinnerSize, line));
        height_ = placeholder_.height();
        return height_;
    }
    const qreal codeWidth = width - 2 * kCodePadding;
    const qreal headerHeight = QFontMetricsF(style_.codeHeader).height() + 2 * kHeaderPaddingY;
    qreal y = 0;
    for (Block& block : blocks_) {
        if (!block.isCode) {
            y += kProseMargin;
            for (int i = block.first; i < block.first + block.count; ++i) {
                Paragraph& paragraph = *paragraphs_[i];
                if (paragraph.laidWidth != width)
                    layoutParagraph(paragraph, width);
                paragraph.box = QRectF(0, y, width, paragraph.textHeight);
                y += paragraph.textHeight;
            }
            y += kProseMargin;
            continue;
        }
        y += kCardMargin;
        const qreal top = y;
        block.header = QRectF(0, top, width, headerHeight);
        const QFontMetricsF labelMetrics(style_.codeHeader);
        const qreal copyWidth = labelMetrics.height() + 4 + labelMetrics.horizontalAdvance(u"Sao chép"_s);
        block.copy = QRectF(width - kHeaderPaddingX - copyWidth, top + kHeaderPaddingY - 3, copyWidth,
            labelMetrics.height() + 6);
        y += headerHeight + kCodePadding;
        for (int i = block.first; i < block.first + block.count; ++i) {
            Paragraph& paragraph = *paragraphs_[i];
            if (paragraph.laidWidth != codeWidth)
                layoutParagraph(paragraph, codeWidth);
            paragraph.box = QRectF(kCodePadding, y, codeWidth, paragraph.textHeight);
            y += paragraph.textHeight;
        }
        y += kCodePadding;
        block.card = QRectF(0, top, width, y - top);
        y += kCardMargin;
    }
    if (showsCaret()) {
        caret_ = QRectF(0, y + kCaretGap, kCaretWidth, kCaretHeight);
        y = caret_.bottom();
    }
    height_ = y;
    return height_;
}

void AIMarkdownLayout::paint(QPainter& painter, const QPointF& origin, int spinnerAngle) const
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!placeholder_.isEmpty()) {
        const QRectF ring(1, placeholder_.center().y() - kSpinnerSize / 2 + 1, kSpinnerSize - 2, kSpinnerSize - 2);
        QPen stroke(style_.primary, 2);
        stroke.setCapStyle(Qt::RoundCap);
        painter.setPen(stroke);
        painter.drawArc(ring, -spinnerAngle * 16, 270 * 16);
        painter.setPen(style_.secondary);
        painter.setFont(style_.placeholder);
        painter.drawText(placeholder_.adjusted(kSpinnerSize + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            u"Đang suy nghĩ..."_s);
        painter.restore();
        return;
    }
    // Only what the paint reaches is drawn: a long answer kept at its end while it streams repaints a few of its
    // lines, not all of them. The widget's paint region and the painter's own clip, in layout coordinates.
    QRectF visible;
    if (const QPaintEngine* engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        visible = painter.deviceTransform().inverted().mapRect(QRectF(engine->systemClip().boundingRect()));
    if (painter.hasClipping())
        visible = visible.isEmpty() ? painter.clipBoundingRect() : visible.intersected(painter.clipBoundingRect());
    const auto reached = [&visible](const QRectF& box) { return visible.isEmpty() || visible.intersects(box); };
    for (const Block& block : blocks_) {
        if (!block.isCode || !reached(block.card))
            continue;
        painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
        painter.setBrush(QColor::fromRgb(kCardBackground));
        painter.drawRoundedRect(block.card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
        QPainterPath header;
        const QRectF bar = block.header.adjusted(1, 1, -1, 0);
        header.addRoundedRect(bar, kCardRadius - 1, kCardRadius - 1);
        QPainterPath lower;
        lower.addRect(bar.adjusted(0, bar.height() / 2, 0, 0));
        painter.fillPath(header.united(lower), QColor::fromRgb(kCardHeader));
        const QColor label = QColor::fromRgb(kCardLabel);
        painter.setPen(label);
        painter.setFont(style_.codeHeader);
        painter.drawText(block.header.adjusted(kHeaderPaddingX, 0, -block.copy.width() - 2 * kHeaderPaddingX, 0),
            Qt::AlignLeft | Qt::AlignVCenter, aimarkdown::codeLanguageLabel(block.language));
        const qreal icon = QFontMetricsF(style_.codeHeader).height();
        const QRectF glyphBox(block.copy.left(), block.header.center().y() - icon / 2, icon, icon);
        drawIconGlyph(painter, glyphBox, kCopyGlyph, label, static_cast<int>(icon));
        painter.setPen(label);
        painter.setFont(style_.codeHeader);
        painter.drawText(QRectF(glyphBox.right() + 4, block.header.top(), block.copy.right() - glyphBox.right() - 4,
                             block.header.height()),
            Qt::AlignLeft | Qt::AlignVCenter, u"Sao chép"_s);
    }
    const auto [from, to] = orderedSelection();
    const qreal chipHeight = QFontMetricsF(style_.inlineCode).height() + 2;
    for (int i = 0; i < paragraphCount(); ++i) {
        const Paragraph& paragraph = *paragraphs_[i];
        if (paragraph.laidWidth < 0 || !reached(paragraph.box))
            continue;
        for (const Run& run : paragraph.laidRuns) {
            if (run.kind != AIMarkdownPieceKind::code)
                continue;
            for (int l = 0; l < paragraph.layout.lineCount(); ++l) {
                const QTextLine line = paragraph.layout.lineAt(l);
                const int a = std::max(run.start, line.textStart());
                const int b = std::min(run.start + run.length, line.textStart() + line.textLength());
                if (a >= b)
                    continue;
                const qreal x1 = line.cursorToX(a);
                const qreal x2 = line.cursorToX(b);
                const QRectF chip(paragraph.box.left() + x1,
                    paragraph.box.top() + line.y() + (line.height() - chipHeight) / 2, x2 - x1, chipHeight);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 20));
                painter.drawRoundedRect(chip, 4, 4);
            }
        }
        QList<QTextLayout::FormatRange> selections;
        if (hasSelection() && i >= from.paragraph && i <= to.paragraph) {
            const int start = i == from.paragraph ? from.offset : 0;
            const int end = i == to.paragraph ? to.offset : static_cast<int>(paragraph.laid.size());
            if (end > start) {
                QTextCharFormat selected;
                selected.setBackground(style_.selection);
                selected.setForeground(style_.selectedText);
                selections.append({start, end - start, selected});
            }
        }
        QColor pen = style_.text;
        if (paragraph.kind == Paragraph::Kind::heading)
            pen = style_.primary;
        else if (paragraph.kind == Paragraph::Kind::code)
            pen = QColor::fromRgb(kCardCode);
        painter.setPen(pen);
        paragraph.layout.draw(&painter, paragraph.box.topLeft(), selections);
    }
    if (!caret_.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(style_.primary);
        painter.drawRoundedRect(caret_, 2, 2);
    }
    painter.restore();
}

int AIMarkdownLayout::codeBlockCount() const
{
    return static_cast<int>(std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.isCode; }));
}

namespace {

template <typename Blocks>
auto* codeBlock(Blocks& blocks, int index)
{
    for (auto& block : blocks) {
        if (block.isCode && index-- == 0)
            return &block;
    }
    return static_cast<decltype(&blocks.front())>(nullptr);
}

} // namespace

QRectF AIMarkdownLayout::copyActionRect(int index) const
{
    const Block* block = codeBlock(blocks_, index);
    return block ? block->copy : QRectF();
}

QRectF AIMarkdownLayout::codeBlockRect(int index) const
{
    const Block* block = codeBlock(blocks_, index);
    return block ? block->card : QRectF();
}

QString AIMarkdownLayout::codeOf(int index) const
{
    const Block* block = codeBlock(blocks_, index);
    return block ? block->code : QString();
}

QString AIMarkdownLayout::codeLabelOf(int index) const
{
    const Block* block = codeBlock(blocks_, index);
    return block ? aimarkdown::codeLanguageLabel(block->language) : QString();
}

std::optional<int> AIMarkdownLayout::copyActionAt(const QPointF& point) const
{
    for (int i = 0; i < codeBlockCount(); ++i) {
        if (copyActionRect(i).contains(point))
            return i;
    }
    return std::nullopt;
}

QString AIMarkdownLayout::shownText(const Paragraph& paragraph, int from, int to) const
{
    QString shown;
    for (int i = std::max(from, 0); i < std::min<int>(to, paragraph.laid.size()); ++i) {
        if (!paragraph.pad[i])
            shown += paragraph.laid.at(i);
    }
    return shown;
}

QString AIMarkdownLayout::paragraphText(int index) const
{
    if (index < 0 || index >= paragraphCount())
        return {};
    const Paragraph& paragraph = *paragraphs_[index];
    return shownText(paragraph, 0, static_cast<int>(paragraph.laid.size()));
}

QRectF AIMarkdownLayout::paragraphRect(int index) const
{
    return index >= 0 && index < paragraphCount() ? paragraphs_[index]->box : QRectF();
}

QFont AIMarkdownLayout::paragraphFont(int index) const
{
    return index >= 0 && index < paragraphCount() ? paragraphs_[index]->layout.font() : QFont();
}

std::vector<AIMarkdownLayout::Run> AIMarkdownLayout::paragraphRuns(int index) const
{
    return index >= 0 && index < paragraphCount() ? paragraphs_[index]->runs : std::vector<Run>{};
}

QString AIMarkdownLayout::plainText() const
{
    QStringList lines;
    for (int i = 0; i < paragraphCount(); ++i)
        lines.append(paragraphText(i));
    return lines.join(u'\n');
}

AIMarkdownLayout::Position AIMarkdownLayout::positionAt(const QPointF& point) const
{
    if (paragraphs_.empty())
        return {};
    int index = paragraphCount() - 1;
    for (int i = 0; i < paragraphCount(); ++i) {
        if (point.y() < paragraphs_[i]->box.bottom()) {
            index = i;
            break;
        }
    }
    const Paragraph& paragraph = *paragraphs_[index];
    if (paragraph.laidWidth < 0 || paragraph.layout.lineCount() == 0)
        return {index, 0};
    const QPointF local = point - paragraph.box.topLeft();
    if (local.y() < 0)
        return {index, 0};
    QTextLine line = paragraph.layout.lineAt(paragraph.layout.lineCount() - 1);
    for (int l = 0; l < paragraph.layout.lineCount(); ++l) {
        const QTextLine candidate = paragraph.layout.lineAt(l);
        if (local.y() < candidate.y() + candidate.height()) {
            line = candidate;
            break;
        }
    }
    return {index, line.xToCursor(local.x())};
}

void AIMarkdownLayout::setSelection(Position anchor, Position cursor)
{
    anchor_ = anchor;
    cursor_ = cursor;
}

void AIMarkdownLayout::selectAll()
{
    if (paragraphs_.empty())
        return;
    anchor_ = {0, 0};
    cursor_ = {paragraphCount() - 1, static_cast<int>(paragraphs_.back()->laid.size())};
}

std::pair<AIMarkdownLayout::Position, AIMarkdownLayout::Position> AIMarkdownLayout::orderedSelection() const
{
    const bool forward = anchor_.paragraph < cursor_.paragraph
        || (anchor_.paragraph == cursor_.paragraph && anchor_.offset <= cursor_.offset);
    return forward ? std::pair{anchor_, cursor_} : std::pair{cursor_, anchor_};
}

void AIMarkdownLayout::clearSelection()
{
    anchor_ = cursor_ = {};
}

bool AIMarkdownLayout::hasSelection() const
{
    return anchor_.paragraph >= 0 && cursor_.paragraph >= 0 && !(anchor_ == cursor_);
}

QString AIMarkdownLayout::selectedText() const
{
    if (!hasSelection())
        return {};
    const auto [from, to] = orderedSelection();
    QStringList lines;
    for (int i = from.paragraph; i <= std::min(to.paragraph, paragraphCount() - 1); ++i) {
        const Paragraph& paragraph = *paragraphs_[i];
        const int start = i == from.paragraph ? from.offset : 0;
        const int end = i == to.paragraph ? to.offset : static_cast<int>(paragraph.laid.size());
        lines.append(shownText(paragraph, start, end));
    }
    return lines.join(u'\n');
}

} // namespace zv
