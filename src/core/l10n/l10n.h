#pragma once

#include <QLocale>
#include <QString>

namespace zv {

// The localised text catalogue of the application language: one of the Vietnamese, English, Khmer and Chinese
// catalogues (core/l10n/l10n_catalogues.h). Each text of a screen that uses the catalogue has an accessor here.
// Screens that carry their own texts in four languages ask which catalogue is active (language(), pick()).
class L10n
{
public:
    enum class Language { vi, en, zh, km };

    virtual ~L10n() = default;

    virtual Language language() const = 0;

    // The language code of this catalogue: "vi", "en", "zh" or "km".
    QString languageCode() const;

    // The text of a screen's own four-language set for this catalogue: Chinese for the Chinese catalogue,
    // Vietnamese for the Vietnamese one, Khmer for the Khmer one and English for any other.
    QString pick(const QString& vi, const QString& en, const QString& km, const QString& zh) const;
    // The same for a catalogue named by its language.
    static QString pickFor(Language language, const QString& vi, const QString& en, const QString& km,
                           const QString& zh);
    // The locale month and weekday names are written in for a catalogue's language (English for English).
    static QLocale localeFor(Language language);

    // Onboarding screen.
    QString onboardingSkip() const;
    QString onboardingNext() const;
    QString onboardingGetStarted() const;
};

} // namespace zv
