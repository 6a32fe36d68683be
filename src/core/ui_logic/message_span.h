#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

// The style of one run of a message body. Unset fields inherit from the body's base style.
struct SpanStyle
{
    std::optional<QColor> color = std::nullopt;
    std::optional<QColor> background = std::nullopt;
    std::optional<int> weight = std::nullopt; // 400, 500, 700
    std::optional<bool> italic = std::nullopt;
    std::optional<bool> underline = std::nullopt;
    std::optional<bool> strikeOut = std::nullopt;
    std::optional<QColor> decorationColor = std::nullopt;
    std::optional<double> size = std::nullopt; // logical pixels
    std::optional<double> lineHeight = std::nullopt; // multiple of the size
    std::optional<QString> family = std::nullopt; // "monospace" for code

    friend bool operator==(const SpanStyle&, const SpanStyle&) = default;

    // This style with every field that `over` sets taken from `over`.
    SpanStyle overlaidWith(const SpanStyle& over) const;
};

// A mention drawn as a pill: a person (tappable when it has a user id) or the whole room.
struct MentionPill
{
    QString userId;
    QString label;
    QString avatarUrl;
    bool isGroup = false;

    friend bool operator==(const MentionPill&, const MentionPill&) = default;

    bool isTappable() const { return !isGroup && !userId.isEmpty(); }
};

struct MessageTable;

enum class MessageSpanKind { text, link, pill, table };

// One piece of a rendered message body, in reading order: styled text, a tappable link (web, e-mail or
// permalink), a mention pill or a table.
struct MessageSpan
{
    MessageSpanKind kind = MessageSpanKind::text;
    QString text; // text and link
    SpanStyle style;
    QString linkTarget; // link
    MentionPill pill; // pill
    std::shared_ptr<const MessageTable> table; // table

    friend bool operator==(const MessageSpan& a, const MessageSpan& b);

    static MessageSpan plain(QString text, SpanStyle style = {});
    static MessageSpan link(QString text, QString target, SpanStyle style);
    static MessageSpan mention(MentionPill pill);
    static MessageSpan grid(std::shared_ptr<const MessageTable> table);

    bool isText() const { return kind == MessageSpanKind::text || kind == MessageSpanKind::link; }
    // A pill or a table stands for one character of the body's plain text.
    int plainLength() const { return isText() ? int(text.size()) : 1; }
};

using MessageSpans = QList<MessageSpan>;

struct MessageTableCell
{
    bool header = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    MessageSpans content;

    friend bool operator==(const MessageTableCell&, const MessageTableCell&) = default;
};

struct MessageTableRow
{
    bool header = false;
    QList<MessageTableCell> cells;

    friend bool operator==(const MessageTableRow&, const MessageTableRow&) = default;
};

// A table of an HTML or Markdown body. Rows are those that kept at least one cell.
struct MessageTable
{
    QList<MessageTableRow> rows;

    friend bool operator==(const MessageTable&, const MessageTable&) = default;
};

// The object replacement character that stands for a pill or a table in a body's plain text.
inline constexpr char16_t kInlineObjectCharacter = u'\uFFFC';

// The plain text of spans: their text, one kInlineObjectCharacter per pill or table.
QString plainTextOf(const MessageSpans& spans);

} // namespace zv
