#pragma once

#include "core/ui_logic/message_span.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextCharFormat>

#include <optional>

class QTextCursor;
class QTextDocument;

namespace zv {

// How a message body is laid out: its base font and colour and its line height (a multiple of the size).
struct MessageDocumentStyle
{
    QFont font;
    QColor textColor;
    double lineHeight = 1.52;
    bool dark = false;
    // The user's text-size factor, applied to the sizes the spans name.
    double textScale = 1.0;
};

// Writes the spans of a message body into a QTextDocument: styled runs, links (with their target as a
// property), pills as inline objects (MentionPillObject) and tables as text tables. The document is what the
// message text paints, measures and hit-tests.
class MessageDocument
{
public:
    static constexpr int kLinkTarget = QTextFormat::UserProperty + 20;

    MessageDocument() = delete;

    static void fill(QTextDocument& document, const MessageSpans& spans, const MessageDocumentStyle& style);

    // The format of the character that starts at `position`; none past the end.
    static std::optional<QTextCharFormat> formatAt(const QTextDocument& document, int position);
    static std::optional<QString> linkAt(const QTextDocument& document, int position);
    static std::optional<MentionPill> pillAt(const QTextDocument& document, int position);

    // The selected text with each pill written as "@label".
    static QString selectedText(const QTextCursor& selection);

    // The bottom of every visual line of a laid-out document, in order; a table counts as one line.
    static QList<qreal> lineBottoms(const QTextDocument& document);
    // The character under `point` of a laid-out document (the one left of the nearest cursor position when the
    // point lies left of it); -1 when the point is on no character.
    static int characterAt(const QTextDocument& document, const QPointF& point);

    // What a tap at `point` lands on: a tappable pill (value: its user id) or a link (value: its target).
    struct TapTarget
    {
        enum Kind { none, link, pill } kind = none;
        QString value;
    };
    static TapTarget tapTargetAt(const QTextDocument& document, const QPointF& point);
};

} // namespace zv
