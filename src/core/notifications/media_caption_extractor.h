#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zv {

// The caption of a media message: its "body" when it says something of its own, not when it only repeats
// the file name ("filename") or, without one, looks like a file name.
class MediaCaptionExtractor
{
public:
    MediaCaptionExtractor() = delete;

    static constexpr qsizetype kMaxLength = 120;

    // The trimmed body when it is a caption; none otherwise.
    static std::optional<QString> extractForDisplay(const nlohmann::json& content);
    // The caption on one line (line breaks with the blanks around them become one space), cut to 120
    // characters followed by "…" when longer; none when there is no caption.
    static std::optional<QString> extract(const nlohmann::json& content);
};

} // namespace zv
