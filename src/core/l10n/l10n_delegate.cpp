#include "core/l10n/l10n_delegate.h"

#include "core/l10n/l10n_catalogues.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

QStringList L10nDelegate::supportedLocales()
{
    return {u"vi"_s, u"en"_s, u"km"_s, u"zh"_s};
}

QString L10nDelegate::languageCodeOf(const QString& locale)
{
    const qsizetype end = locale.indexOf(QRegularExpression(u"[_-]"_s));
    return locale.left(end).trimmed().toLower();
}

bool L10nDelegate::isSupported(const QString& locale)
{
    return supportedLocales().contains(languageCodeOf(locale));
}

QString L10nDelegate::resolve(const QString& locale)
{
    return isSupported(locale) ? languageCodeOf(locale) : supportedLocales().front();
}

const L10n& L10nDelegate::load(const QString& locale)
{
    return lookupL10n(locale);
}

} // namespace zv
