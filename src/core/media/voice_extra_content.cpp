#include "core/media/voice_extra_content.h"

#include "platform/matrix/api/event_content.h"

#include <algorithm>
#include <cmath>

namespace zv {

nlohmann::ordered_json buildVoiceExtraContent(std::optional<qint64> durationMs, const QString& fileName, bool isVoice,
    const QString& mimeType, qint64 sizeBytes, const std::optional<std::vector<double>>& waveform)
{
    matrix::content::VoiceMetadata voice;
    // A duration of zero or less is no duration.
    if (durationMs && *durationMs > 0)
        voice.durationMs = durationMs;
    voice.isVoice = isVoice;
    voice.fileName = fileName;
    voice.mimetype = mimeType;
    voice.size = sizeBytes;
    if (waveform && !waveform->empty()) {
        std::vector<int> samples;
        samples.reserve(waveform->size());
        for (double sample : *waveform) {
            // NaN counts as silence.
            const double scaled = std::isfinite(sample) ? std::round(sample * 1024.0) : 0.0;
            samples.push_back(static_cast<int>(std::clamp(scaled, 0.0, 1024.0)));
        }
        voice.waveform = std::move(samples);
    }
    if (durationMs && *durationMs > 0) {
        const qint64 seconds = *durationMs / 1000;
        voice.text = QStringLiteral("Voice message (%1:%2)")
                         .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                         .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    } else {
        voice.text = QStringLiteral("Voice message");
    }
    return matrix::content::voiceMetadata(voice);
}

} // namespace zv
