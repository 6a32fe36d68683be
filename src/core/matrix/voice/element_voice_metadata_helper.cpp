#include "core/matrix/voice/element_voice_metadata_helper.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_content.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;

namespace zv {

namespace {

constexpr const char* kAudioKey = "org.matrix.msc1767.audio";
constexpr const char* kFileKey = "org.matrix.msc1767.file";
constexpr const char* kVoiceKey = "org.matrix.msc3245.voice";
constexpr const char* kVoiceV2Key = "org.matrix.msc3245.voice.v2";

// The object under `key`, or null when it is missing or not an object.
const json* objectAt(const json& content, const char* key)
{
    const json* found = platform::json::findMember(content, key);
    if (!found || !found->is_object())
        return nullptr;
    return found;
}

// The value under `key` of a container that may be missing, when present and not null.
const json* presentAt(const json* container, const char* key)
{
    const json* found = container ? platform::json::findMember(*container, key) : nullptr;
    if (!found || found->is_null())
        return nullptr;
    return found;
}

bool hasVoiceMarker(const json& object)
{
    return object.contains(kVoiceKey) || object.contains(kVoiceV2Key);
}

// A waveform item written as text: an integer, else a decimal number.
std::optional<double> parseNumberText(const QString& text)
{
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return static_cast<double>(whole);
    const double decimal = text.toDouble(&ok);
    if (ok && std::isfinite(decimal))
        return decimal;
    return std::nullopt;
}

} // namespace

bool ElementVoiceMetadataHelper::isVoiceMessage(const json& content)
{
    if (!content.is_object())
        return false;
    if (hasVoiceMarker(content))
        return true;
    const json* info = objectAt(content, "info");
    return info && hasVoiceMarker(*info);
}

std::optional<qint64> ElementVoiceMetadataHelper::parseDurationMs(const json& content)
{
    for (const char* container : {kAudioKey, "info", kFileKey}) {
        const json* duration = presentAt(objectAt(content, container), "duration");
        if (!duration || !duration->is_number())
            continue;
        const double value = duration->get<double>();
        // Durations past what 64 bits hold are nonsense rather than long recordings.
        if (std::isfinite(value) && value > 0 && value < 9.0e18)
            return static_cast<qint64>(value);
    }
    return std::nullopt;
}

std::optional<std::vector<double>> ElementVoiceMetadataHelper::parseWaveform(const json& content)
{
    const json* audio = objectAt(content, kAudioKey);
    const json* info = objectAt(content, "info");
    const json* raw = presentAt(audio, "waveform");
    if (!raw)
        raw = presentAt(info, "waveform");
    if (!raw && info)
        raw = presentAt(objectAt(*info, kAudioKey), "waveform");
    if (!raw)
        raw = presentAt(objectAt(content, kVoiceKey), "waveform");
    if (!raw)
        return std::nullopt;
    return normalizeWaveformFrom1024(*raw);
}

ordered_json ElementVoiceMetadataHelper::buildVoiceExtraContent(std::optional<qint64> durationMs, const QString& fileName,
    bool isVoice, const QString& mimeType, qint64 sizeBytes, const std::optional<std::vector<double>>& waveform)
{
    // The client library writes the keys in their order; this class decides their values.
    matrix::content::VoiceMetadata voice;
    voice.durationMs = durationMs;
    voice.waveform = normalizeWaveformTo1024(waveform);
    voice.isVoice = isVoice;
    voice.fileName = fileName;
    voice.mimetype = mimeType;
    voice.size = sizeBytes;
    voice.text = formatFallbackText(durationMs);
    return matrix::content::voiceMetadata(voice);
}

std::optional<std::vector<int>> ElementVoiceMetadataHelper::normalizeWaveformTo1024(
    const std::optional<std::vector<double>>& waveform)
{
    if (!waveform || waveform->empty())
        return std::nullopt;
    std::vector<int> scaled;
    scaled.reserve(waveform->size());
    for (const double value : *waveform) {
        // std::round rounds half away from zero; NaN is silence, infinities fall on the bounds.
        const double rounded = std::isnan(value) ? 0.0 : std::round(value * 1024.0);
        scaled.push_back(static_cast<int>(std::clamp(rounded, 0.0, 1024.0)));
    }
    return scaled;
}

std::optional<std::vector<double>> ElementVoiceMetadataHelper::normalizeWaveformFrom1024(const json& raw)
{
    if (!raw.is_array() || raw.empty())
        return std::nullopt;
    std::vector<double> values;
    values.reserve(raw.size());
    for (const json& item : raw) {
        std::optional<double> value;
        if (item.is_number()) {
            value = item.get<double>();
        } else {
            QString text;
            if (item.is_string())
                text = QString::fromStdString(item.get<std::string>());
            else
                text = QString::fromStdString(item.dump());
            value = parseNumberText(text.trimmed());
        }
        if (!value || std::isnan(*value))
            continue;
        values.push_back(std::clamp(*value / 1024.0, 0.02, 1.0));
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

QString ElementVoiceMetadataHelper::formatFallbackText(std::optional<qint64> durationMs)
{
    if (durationMs && *durationMs > 0)
        return u"Voice message ("_s + formatDuration(*durationMs) + u')';
    return u"Voice message"_s;
}

QString ElementVoiceMetadataHelper::formatDuration(qint64 ms)
{
    if (ms <= 0)
        return u"00:00"_s;
    const qint64 minutes = ms / 60000;
    const qint64 seconds = (ms / 1000) % 60;
    return u"%1:%2"_s.arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}

} // namespace zv
