#include "core/utils/contact_interaction_utils.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The entries of `text` split at `separators`, trimmed, empty ones dropped, each kept once by `identity`.
QStringList splitDistinct(const std::optional<QString>& text, const QRegularExpression& separators,
    const std::function<QString(const QString&)>& identity, QSet<QString>& seen)
{
    QStringList entries;
    if (!text || text->isEmpty())
        return entries;
    for (const QString& part : text->split(separators)) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        const QString key = identity(entry);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        entries.append(entry);
    }
    return entries;
}

const QRegularExpression& valueSeparators()
{
    static const QRegularExpression separators(u"[,;|/\\r\\n]+"_s);
    return separators;
}

const QRegularExpression& addressSeparators()
{
    static const QRegularExpression separators(u"[;|\\r\\n]+"_s);
    return separators;
}

QString exact(const QString& entry)
{
    return entry;
}

QString caseless(const QString& entry)
{
    return entry.toLower();
}

// A phone number's digits, with the national 0 of a long number written as the country code 84.
QString phoneIdentity(const QString& entry)
{
    QString digits;
    for (const QChar c : entry) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    if (digits.isEmpty())
        return u"text:"_s + entry.toLower();
    if (digits.startsWith(u'0') && digits.size() > 9)
        return u"84"_s + digits.mid(1);
    return digits;
}

QString mergeAll(const QList<std::optional<QString>>& values, const QRegularExpression& separators,
    const std::function<QString(const QString&)>& identity, const QString& joiner)
{
    QSet<QString> seen;
    QStringList merged;
    for (const std::optional<QString>& value : values)
        merged.append(splitDistinct(value, separators, identity, seen));
    return merged.join(joiner);
}

} // namespace

QStringList ContactInteractionUtils::parseMultiValues(const std::optional<QString>& text)
{
    QSet<QString> seen;
    return splitDistinct(text, valueSeparators(), exact, seen);
}

QStringList ContactInteractionUtils::parseMultiAddresses(const std::optional<QString>& text)
{
    QSet<QString> seen;
    return splitDistinct(text, addressSeparators(), caseless, seen);
}

QString ContactInteractionUtils::mergeMultiEmails(const QList<std::optional<QString>>& values)
{
    return mergeAll(values, valueSeparators(), caseless, u", "_s);
}

QString ContactInteractionUtils::mergeMultiPhones(const QList<std::optional<QString>>& values)
{
    return mergeAll(values, valueSeparators(), phoneIdentity, u", "_s);
}

QString ContactInteractionUtils::mergeMultiAddresses(const QList<std::optional<QString>>& values)
{
    return mergeAll(values, addressSeparators(), caseless, u"; "_s);
}

} // namespace zv
