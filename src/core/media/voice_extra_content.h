#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace zv {

// The extensible-event keys of an audio message. For a voice message, or an audio file with a waveform or a
// duration: "org.matrix.msc1767.audio" {duration when above 0, waveform: each sample (0..1) times 1024, rounded
// and held within 0..1024}. A voice message also gets "org.matrix.msc3245.voice" {}, "org.matrix.msc1767.file"
// {name, mimetype, size}, "org.matrix.msc1767.text" "Voice message (mm:ss)" ("Voice message" without a positive
// duration) and "org.matrix.msc1767.message" [{body: that text, mimetype "text/plain"}]. An empty object
// otherwise. An empty waveform counts as none.
nlohmann::ordered_json buildVoiceExtraContent(std::optional<qint64> durationMs, const QString& fileName, bool isVoice,
    const QString& mimeType, qint64 sizeBytes, const std::optional<std::vector<double>>& waveform);

} // namespace zv
