#pragma once

#include "core/theme/app_theme.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

namespace zv {

// The small quick-reaction bar laid over a bubble's lower corner: reply, like, heart and, while the message is
// the selected one, more options. Painted and hit-tested without a widget, like the rest of the row.
class QuickReactionBar
{
public:
    QuickReactionBar() = delete;

    static constexpr qreal kCircle = 24;
    static constexpr qreal kGap = 4;
    // The controls' tooltips wake after this rest of the pointer.
    static constexpr int kToolTipWakeMs = 300;
    // What each control's hit payload names.
    static inline const QString kReply = QStringLiteral("reply");
    static inline const QString kMore = QStringLiteral("more");

    struct Control
    {
        // kReply, kMore or the reaction key ("👍", "❤️").
        QString payload;
        QRectF rect;
        QString toolTip;
        bool active = false;
    };
    struct Layout
    {
        std::vector<Control> controls;
        qreal width = 0;
    };

    // The bar at the origin for a message with these own reaction keys; `withMore` adds the options control.
    static Layout layout(const QStringList& ownKeys, bool withMore);
    static void paint(QPainter& painter, const QPointF& origin, const Layout& layout, const AppThemeData& theme);
};

} // namespace zv
