#pragma once

#include "core/theme/app_theme.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QPainter;
class QWidget;

namespace zv {

struct BubbleRow;

// A view that draws one kind of media message (pictures, videos, voice) inside its bubble in place of the card.
// The bubble painter asks it for the box of a row before anything is loaded, and has it paint into that box;
// a tap on the box reaches activate. The view keeps whatever per-message state it needs (bounded) and emits
// changed when a message it draws looks different now, so that lists showing it paint again. The application
// installs one per kind; a kind without one keeps its card. Main thread only.
class BubbleMediaView : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The media's box for the row when the bubble's content may be `maxWidth` wide; never wider than that.
    virtual QSizeF sizeFor(const BubbleRow& row, qreal maxWidth) = 0;
    virtual void paint(QPainter& painter, const QRectF& box, const BubbleRow& row, const AppThemeData& theme) = 0;
    // A tap inside the box; `context` is the widget the row is drawn in.
    virtual void activate(const BubbleRow& row, QWidget* context) = 0;

    // The view installed for a kind, or null.
    static BubbleMediaView* installedFor(BubbleContent content);
    // Installs (or with null removes) the view of a kind.
    static void install(BubbleContent content, std::shared_ptr<BubbleMediaView> view);
    // Relays changed of every installed view, so that a list connects once.
    static BubbleMediaView* notifier();

signals:
    void changed(const QString& eventId);
};

} // namespace zv
