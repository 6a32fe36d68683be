#pragma once

#include "core/theme/app_theme.h"
#include "core/voip/call_history_projection.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace zv {

// One call of the call history drawn as a card: a video-camera or phone icon (red for a missed call), the kind
// and direction ("Gọi video · Gọi đi"), the outcome with the duration ("Đã kết thúc · 2:05"), the start time
// ("dd/MM HH:mm") and, where a call-back action is offered and the call's kind is known, a "Gọi lại" button.
// It is painted, never one widget per call: the timeline and the history lists draw it from their delegates.
class CallHistoryCard
{
public:
    static constexpr qreal kMaxWidth = 360;
    static constexpr qreal kHeight = 76;

    // Whether the call was a video call; none when its invite is not among the loaded events.
    static std::optional<bool> isVideo(const ProjectedCallHistory& call);
    // The label every view shows for an outcome.
    static QString outcomeLabel(CallHistoryOutcome outcome);
    // " · " and the whole minutes, ":" and the seconds as two digits (125 s: " · 2:05"; 3725 s: " · 62:05").
    static QString durationSuffix(qint64 durationMs);

    // The three lines of the card.
    static QString kindLine(const ProjectedCallHistory& call);
    static QString outcomeLine(const ProjectedCallHistory& call);
    static QString timeLine(const ProjectedCallHistory& call);
    // The three lines joined, for screen readers.
    static QString accessibleText(const ProjectedCallHistory& call);
    static char16_t iconGlyph(const ProjectedCallHistory& call);
    // The icon's colour: the error colour for a missed call, the primary colour for every other outcome.
    static QColor iconColor(const ProjectedCallHistory& call, const AppThemeData& theme);
    // The call-back button shows only when an action is offered and the call's kind is known.
    static bool showsCallBack(const ProjectedCallHistory& call, bool callBackOffered);
    static char16_t callBackGlyph(const ProjectedCallHistory& call);

    // The card's size in a place `available` px wide.
    static QSizeF sizeFor(qreal available);
    // The card inside `box`: right-aligned for an outgoing call, left-aligned otherwise.
    static QRectF cardRect(const ProjectedCallHistory& call, const QRectF& box);
    // The call-back button of the card drawn in `box`.
    static QRectF callBackRect(const ProjectedCallHistory& call, const QRectF& box);
    static void paint(QPainter& painter, const QRectF& box, const ProjectedCallHistory& call, const AppThemeData& theme,
                      bool callBackOffered);
};

} // namespace zv
