#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace zv {

// One piece of a model's text in text order: prose, or a fenced code block as written between its fences.
struct AIMarkdownSegment
{
    bool isCode = false;
    QString text{};     // prose, unchanged
    QString code{};     // the code between the fences, the line break before the closing fence included
    QString language{}; // the word after the opening fence (letters, digits, "_" and "-"), possibly empty

    bool operator==(const AIMarkdownSegment&) const = default;
};

enum class AIMarkdownPieceKind { plain, bold, code };

// A run of one line of prose: plain, bold (between "**") or an inline code chip (between backticks).
struct AIMarkdownPiece
{
    AIMarkdownPieceKind kind = AIMarkdownPieceKind::plain;
    QString text;

    bool operator==(const AIMarkdownPiece&) const = default;
};

// One line of prose: a heading of level 1 to 3 (its text never parsed further), else its inline pieces.
struct AIMarkdownLine
{
    int headingLevel = 0;
    QString heading{};
    std::vector<AIMarkdownPiece> pieces{};

    bool operator==(const AIMarkdownLine&) const = default;
};

// The small markdown subset language models write: fenced code blocks, three levels of headings, bold and inline
// code, over plain text runs. Nothing else is interpreted: HTML, links, lists and single asterisks show as written.
namespace aimarkdown {

// Cuts the text at each closed fence ("```lang\n...```"); an unclosed fence stays inside the prose.
std::vector<AIMarkdownSegment> parseContent(const QString& text);
// The lines of a prose segment (split at every "\n"; a trailing line break gives a last empty line).
std::vector<AIMarkdownLine> formatTextSpan(const QString& text);
// 1 to 3 for a line that starts with "# ", "## " or "### ", else 0.
int headingLevel(const QString& line);
// The pieces of one line; a line without markers is one plain piece, an empty line none.
std::vector<AIMarkdownPiece> parseInlineFormatting(const QString& line);
// The header word of a code block: the language in upper case, "CODE" when it has none.
QString codeLanguageLabel(const QString& language);

} // namespace aimarkdown

// Colours and fonts a model's text is drawn with, taken from the theme a widget is in. Code blocks keep their own
// dark palette in every theme.
struct AIMarkdownStyle
{
    QColor text;
    QColor secondary;
    QColor primary;
    QColor selection;
    QColor selectedText;
    QFont body;
    QFont bold;
    std::array<QFont, 3> headings; // levels 1, 2, 3: 18, 16 and 14 px
    QFont inlineCode;
    QFont codeHeader;
    QFont code;
    QFont placeholder;

    static AIMarkdownStyle of(const QWidget* widget);
    bool operator==(const AIMarkdownStyle& other) const;
};

// A model's text laid out and painted at a width: the view behind AIMarkdownMessage and the painting delegates of
// message lists. Each line of prose and of code is its own paragraph; a new text keeps the laid-out paragraphs
// that did not change, so a streamed answer relays only the lines its new piece touched (the last, as a rule).
class AIMarkdownLayout
{
public:
    // A place in the shown text: a paragraph and a position inside its laid-out text.
    struct Position
    {
        int paragraph = -1;
        int offset = 0;
        bool operator==(const Position&) const = default;
    };

    static constexpr qreal kCaretWidth = 8;
    static constexpr qreal kCaretHeight = 14;
    static constexpr qreal kCaretGap = 6;
    static constexpr qreal kSpinnerSize = 14;

    AIMarkdownLayout();
    ~AIMarkdownLayout();
    AIMarkdownLayout(const AIMarkdownLayout&) = delete;
    AIMarkdownLayout& operator=(const AIMarkdownLayout&) = delete;

    // A different style lays out everything again at the next layout().
    void setStyle(const AIMarkdownStyle& style);
    const AIMarkdownStyle& style() const { return style_; }

    // Parses the text again; the selection is dropped when the text changed.
    void setText(const QString& text, bool isStreaming);
    const QString& text() const { return text_; }
    bool isStreaming() const { return streaming_; }
    const std::vector<AIMarkdownSegment>& segments() const { return segments_; }

    // Lays out at `width` what is not laid out at that width yet; returns the height. Nothing is done when neither
    // the width nor the text or style changed since the last call.
    qreal layout(qreal width);
    qreal height() const { return height_; }
    // Paragraphs laid out by the last layout() (the others kept theirs).
    int relaidParagraphs() const { return relaid_; }

    // Paints at `origin`; `spinnerAngle` turns the thinking placeholder's arc.
    void paint(QPainter& painter, const QPointF& origin, int spinnerAngle = 0) const;

    // The thinking placeholder (empty text while streaming) and the caret after a growing text.
    bool showsPlaceholder() const { return streaming_ && text_.isEmpty(); }
    bool showsCaret() const { return streaming_ && !text_.isEmpty(); }
    QRectF caretRect() const { return caret_; }

    // Code blocks in text order, their copy actions and their code as the segment holds it.
    int codeBlockCount() const;
    QRectF copyActionRect(int codeBlock) const;
    QRectF codeBlockRect(int codeBlock) const;
    QString codeOf(int codeBlock) const;
    QString codeLabelOf(int codeBlock) const;
    std::optional<int> copyActionAt(const QPointF& point) const;

    // Paragraph geometry for tests and accessibility: the shown text of each line, its box and its font.
    int paragraphCount() const { return static_cast<int>(paragraphs_.size()); }
    QString paragraphText(int paragraph) const;
    QRectF paragraphRect(int paragraph) const;
    QFont paragraphFont(int paragraph) const;
    // The shown text, one line per line, without markers or fences.
    QString plainText() const;
    // The runs of a paragraph drawn in another face (bold pieces, chips), in shown-text offsets.
    struct Run
    {
        int start = 0;
        int length = 0;
        AIMarkdownPieceKind kind = AIMarkdownPieceKind::plain;
    };
    std::vector<Run> paragraphRuns(int paragraph) const;

    // Selection over the shown text.
    Position positionAt(const QPointF& point) const;
    void setSelection(Position anchor, Position cursor);
    void selectAll();
    void clearSelection();
    bool hasSelection() const;
    QString selectedText() const;

private:
    struct Paragraph;
    struct Block;

    void rebuild();
    // The shown text of a new paragraph and its runs (what does not depend on the style).
    static void prepare(Paragraph& paragraph);
    void layoutParagraph(Paragraph& paragraph, qreal width);
    QString shownText(const Paragraph& paragraph, int from, int to) const;
    std::pair<Position, Position> orderedSelection() const;

    AIMarkdownStyle style_;
    QString text_;
    bool streaming_ = false;
    std::vector<AIMarkdownSegment> segments_;
    std::vector<std::unique_ptr<Paragraph>> paragraphs_;
    std::vector<Block> blocks_;
    qreal width_ = -1;
    qreal asked_ = -1;
    bool dirty_ = true;
    qreal height_ = 0;
    QRectF caret_;
    QRectF placeholder_;
    int relaid_ = 0;
    Position anchor_;
    Position cursor_;
};

} // namespace zv
