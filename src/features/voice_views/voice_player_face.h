#pragma once

#include "features/voice_views/live_waveform_painter.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace zv {

struct AppThemeData;

// What a voice message's player shows at one moment; the live player and the painted conversation row draw
// the same face from it.
struct VoicePlayerFaceState {
    std::vector<double> waveform;
    bool isMe = false;
    bool loading = false;
    bool playing = false;
    // The error's message when one is shown.
    std::optional<QString> error;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    double speed = 1.0;
    bool transcribing = false;
    std::optional<QString> transcript;
    bool transcriptShown = false;
    // False where a selectable label of the caller's shows the transcript over its box.
    bool paintsTranscriptText = true;
};

// Where the parts of the face lie in a box of a given width, and how it is painted. 230 to 320 px wide.
class VoicePlayerFace
{
public:
    static constexpr int kMinWidth = 230;
    static constexpr int kMaxWidth = 320;
    static constexpr int kButton = 42;
    static constexpr int kWaveformHeight = 38;
    // The transcript's text inside its box.
    static constexpr qreal kTranscriptPadding = 10;

    struct Geometry {
        QRectF playButton;
        QRectF waveform;
        QRectF speed;
        QRectF caption;
        QRectF link;
        QRectF transcriptBox;
        QRectF bounds;
    };

    // The transcript's box is there only while it is shown and there is a transcript or one is running.
    static Geometry layout(const VoicePlayerFaceState& state, qreal width);
    static QSizeF sizeFor(const VoicePlayerFaceState& state, qreal width) { return layout(state, width).bounds.size(); }

    // The played fraction: position ÷ duration in whole ms, within 0..1; 0 below 1 ms of duration.
    static double progress(qint64 positionMs, qint64 durationMs);
    // "1x", "1.5x", "2.0x".
    static QString speedLabel(double speed);
    // The time under the waveform: the position while playing or past zero, else the duration.
    static QString timeText(const VoicePlayerFaceState& state);
    // The transcription link's label.
    static QString linkText(const VoicePlayerFaceState& state);

    // The bars in an area `width` wide and 38 high; a bar is played when its middle lies at or before `progress`.
    struct Bar {
        QRectF box;
        bool played = false;
    };
    static std::vector<Bar> waveformBars(const std::vector<double>& values, qreal width, double progress);

    static QColor accent(const AppThemeData& theme, bool isMe);
    static QColor unplayed(const AppThemeData& theme);

    // Paints the face at `origin` (its top-left), `width` wide.
    static void paint(QPainter& painter, const QPointF& origin, qreal width, const VoicePlayerFaceState& state,
        const AppThemeData& theme);
};

} // namespace zv
