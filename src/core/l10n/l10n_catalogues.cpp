#include "core/l10n/l10n_catalogues.h"

#include "core/l10n/l10n_delegate.h"

using namespace Qt::StringLiterals;

namespace zv {

UnsupportedLocale::UnsupportedLocale(const QString& locale)
    : std::invalid_argument(u"L10n has no catalogue for the locale \"%1\""_s.arg(locale).toStdString())
    , locale_(locale)
{
}

const L10n& lookupL10n(const QString& locale)
{
    static const L10nVi vi;
    static const L10nEn en;
    static const L10nKm km;
    static const L10nZh zh;
    const QString language = L10nDelegate::languageCodeOf(locale);
    if (language == u"vi"_s)
        return vi;
    if (language == u"en"_s)
        return en;
    if (language == u"km"_s)
        return km;
    if (language == u"zh"_s)
        return zh;
    throw UnsupportedLocale(locale);
}

} // namespace zv
