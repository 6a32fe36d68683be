#pragma once

#include "features/chat_room/bubbles/message_bubble_painter.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class QPainter;

namespace zv {

// How the message list measures, paints and hit-tests one message bubble. The list draws the separators and the
// older-history row itself and hands each message to this.
class ChatRowPainter
{
public:
    virtual ~ChatRowPainter() = default;

    virtual void setTheme(const AppThemeData& theme) = 0;
    virtual void setPreferences(const ChatPreferences& preferences) = 0;
    virtual QSize sizeFor(const BubbleRow& row, int width) const = 0;
    virtual void paint(QPainter& painter, const QRect& rect, const BubbleRow& row) const = 0;
    virtual BubbleHit hitTest(const BubbleRow& row, const QRect& rect, const QPoint& point) const = 0;
    // The message row under the mouse pointer, none when it is over no message: only that row (and the selected
    // one) shows its quick-reaction bar.
    virtual void setPointerRow(const std::optional<QString>& eventId) = 0;
    virtual bool showsQuickBar(const BubbleRow& row) const = 0;

    // The room's bubble painter, which the list uses.
    static std::unique_ptr<ChatRowPainter> create();
};

} // namespace zv
