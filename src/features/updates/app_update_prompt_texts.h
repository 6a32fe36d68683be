#pragma once

#include <QString>

#include <optional>

namespace zv {

// The texts of the update prompt that follow the language of the text catalogue. Every other text of the
// prompt is Vietnamese in every language.
struct AppUpdatePromptTexts
{
    QString primaryLabel;   // the download button
    QString cardTitle;      // before "v<version>"
    QString cardSubtitle;
    QString later;

    // Vietnamese without a catalogue language; English for a language without its own texts.
    static AppUpdatePromptTexts forLanguage(const std::optional<QString>& languageCode);
};

} // namespace zv
