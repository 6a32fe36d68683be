#pragma once

#include "core/l10n/l10n.h"

#include <QList>
#include <QString>

#include <optional>

namespace zv::onboarding {

// The button labels follow the catalogue in use; without a catalogue they are Vietnamese.
QString skipLabel(const L10n* catalogue);
QString nextLabel(const L10n* catalogue);
QString getStartedLabel(const L10n* catalogue);

// The language chip: the flag and code of the four languages ("🇻🇳 VN"), "🌐" for any other code.
QString languageChipLabel(const QString& localeCode);

// The rows of the language sheet, in order.
struct LanguageOption
{
    QString code;
    QString text;
};
QList<LanguageOption> languageOptions();

// A title split around the first occurrence of its highlight.
struct TitleParts
{
    QString before;
    QString highlight;
    QString after;

    bool operator==(const TitleParts&) const = default;
};

// None when the highlight is empty or the title does not contain it: the title then shows plainly.
std::optional<TitleParts> splitHighlightedTitle(const QString& title, const QString& highlight);

} // namespace zv::onboarding
