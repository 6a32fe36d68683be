#pragma once

#include "core/l10n/l10n.h"

#include <QString>
#include <QStringList>

namespace zv {

// How the application turns its locale into a catalogue. The locale is a language code as the locale holder
// keeps it; the supported ones, in order, are "vi", "en", "km", "zh", and a locale whose language is not among
// them resolves to the first, Vietnamese.
class L10nDelegate
{
public:
    L10nDelegate() = delete;

    static QStringList supportedLocales();

    // The language part of a locale: lower case, without a region ("zh_CN" and "zh-Hans" give "zh").
    static QString languageCodeOf(const QString& locale);

    static bool isSupported(const QString& locale);

    // The supported locale a locale falls on: its language when supported, else "vi".
    static QString resolve(const QString& locale);

    // The catalogue of a supported locale (lookupL10n).
    static const L10n& load(const QString& locale);

    // Catalogues hold no state, so a change of locale never needs the old one loaded again.
    static bool shouldReload() { return false; }
};

} // namespace zv
