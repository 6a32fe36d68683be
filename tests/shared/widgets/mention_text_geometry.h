#pragma once

#include "shared/widgets/vanu_mention_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPoint>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace zv::test {

// The centre of the character at `position` of the text's document, in widget coordinates.
inline QPoint centreOf(const VanuMentionText& text, int position)
{
    QTextDocument* document = text.document();
    const QTextBlock block = document->findBlock(position);
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const qreal left = line.cursorToX(position - block.position());
    const qreal right = line.cursorToX(position + 1 - block.position());
    return QPointF(origin.x() + (left + right) / 2, origin.y() + line.y() + line.height() / 2).toPoint();
}

} // namespace zv::test
