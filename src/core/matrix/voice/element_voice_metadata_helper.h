#pragma once

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace zv {

// The voice content format of audio messages: the keys that mark an m.audio event as a voice message and carry
// its duration and waveform, written when sending and read from every received event. On the wire a waveform is
// a list of integers 0..1024; inside the application it is a list of reals.
//
// Written: "org.matrix.msc1767.audio" {"duration" (ms, only when positive), "waveform"}; for a voice message also
// "org.matrix.msc3245.voice" {}, "org.matrix.msc1767.file" {name, mimetype, size}, "org.matrix.msc1767.text" and
// "org.matrix.msc1767.message" [{body, "text/plain"}]. Read: the voice markers (".voice" or ".voice.v2", at the
// top or inside "info"), the duration and the waveform from the audio object, then "info", then the fallbacks.
// Stateless; the readers never throw on malformed content, they skip the value.
class ElementVoiceMetadataHelper
{
public:
    ElementVoiceMetadataHelper() = delete;

    static bool isVoiceMessage(const nlohmann::json& content);
    // The first positive "duration" of the audio object, of "info", of the file object, truncated to whole ms.
    static std::optional<qint64> parseDurationMs(const nlohmann::json& content);
    // The first waveform present (audio object, "info", the audio object inside "info", the voice object),
    // each value divided by 1024 and held within 0.02..1; none when it is not a list or nothing usable is left.
    static std::optional<std::vector<double>> parseWaveform(const nlohmann::json& content);

    // The keys to merge into the event, in the order written; an empty object when there is nothing to add.
    static nlohmann::ordered_json buildVoiceExtraContent(std::optional<qint64> durationMs, const QString& fileName,
        bool isVoice, const QString& mimeType, qint64 sizeBytes, const std::optional<std::vector<double>>& waveform);

    // Each value times 1024, rounded half away from zero, held within 0..1024 (a value that is not a number
    // counts as silence); none for none or an empty list.
    static std::optional<std::vector<int>> normalizeWaveformTo1024(const std::optional<std::vector<double>>& waveform);
    // The wire list back to reals: numbers as they are, other items as text parsed as an integer or a decimal
    // (skipped when neither), each divided by 1024 and held within 0.02..1.
    static std::optional<std::vector<double>> normalizeWaveformFrom1024(const nlohmann::json& raw);
    // "Voice message (MM:SS)" for a positive duration, else "Voice message".
    static QString formatFallbackText(std::optional<qint64> durationMs);
    // "00:00" for 0 or less; whole minutes (not capped at 59) and seconds, each at least two digits.
    static QString formatDuration(qint64 ms);
};

} // namespace zv
