#pragma once

#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <optional>
#include <vector>

namespace zv {

// Reads the voice-message data of a message content: the voice marker, the audio duration and the waveform.
// The media pipeline provides it; without one a message carries no voice data beyond its kind.
class VoiceMetadataReader
{
public:
    virtual ~VoiceMetadataReader() = default;

    // True when the content or its "info" map holds "org.matrix.msc3245.voice" or "org.matrix.msc3245.voice.v2".
    virtual bool isVoiceMessage(const nlohmann::json& content) const = 0;
    // The first positive "duration" of the audio map, of "info" and of the file map, in whole milliseconds.
    virtual std::optional<qint64> parseDurationMs(const nlohmann::json& content) const = 0;
    // The first waveform found, each sample divided by 1024 and held within 0.02-1.0; none when empty.
    virtual std::optional<std::vector<double>> parseWaveform(const nlohmann::json& content) const = 0;
};

} // namespace zv
