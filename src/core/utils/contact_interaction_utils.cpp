#include "core/utils/contact_interaction_utils.h"

#include "core/utils/contact_link_hosts.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>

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

// -- cleaning, links, launching, copying --

namespace {

QString digitsOf(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

QUrl schemeUrl(const QString& scheme, const QString& path)
{
    if (path.isEmpty())
        return {};
    QUrl url;
    url.setScheme(scheme);
    url.setPath(path);
    return url;
}

QUrl webUrl(const QString& host, const QString& path, const QString& query = {})
{
    if (host.trimmed().isEmpty())
        return {};
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(host.trimmed());
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::shared_ptr<platform::UrlLauncherService> launcher()
{
    return platform::registry().service<platform::UrlLauncherService>(platform::names::urlLauncher);
}

// Whether the launcher opened the URL; a missing launcher or an exception is a refusal.
bool launchOnce(const QUrl& url)
{
    try {
        const auto service = launcher();
        return service && service->launch(url);
    } catch (...) {
        return false;
    }
}

// tel:, sms: and mailto: have no handler on many desktops; the link is offered once more when the first
// attempt is refused (the desktop has one opening mode, so the second attempt is the same call).
bool launchSystemScheme(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (launchOnce(url))
        return true;
    return launchOnce(url);
}

bool launchWeb(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return launchOnce(url);
}

} // namespace

QString ContactInteractionUtils::cleanPhoneForDirectCall(const QString& phone)
{
    const QString trimmed = phone.trimmed();
    const QString digits = digitsOf(trimmed);
    if (trimmed.startsWith(u'+'))
        return u"+"_s + digits;
    return digits;
}

QString ContactInteractionUtils::cleanPhoneForWhatsApp(const QString& phone)
{
    const QString digits = digitsOf(phone);
    if (digits.startsWith(u'0') && digits.size() >= 10)
        return u"84"_s + digits.mid(1);
    return digits;
}

QString ContactInteractionUtils::cleanPhoneForQuenta(const QString& phone)
{
    const QString digits = digitsOf(phone);
    if (digits.startsWith(u"84"_s) && digits.size() >= 11)
        return u"0"_s + digits.mid(2);
    return digits;
}

QUrl ContactInteractionUtils::directCallUrl(const QString& phone)
{
    const QString number = cleanPhoneForDirectCall(phone);
    // A lone "+" dials nothing.
    if (digitsOf(number).isEmpty())
        return {};
    return schemeUrl(u"tel"_s, number);
}

QUrl ContactInteractionUtils::smsUrl(const QString& phone)
{
    const QString number = cleanPhoneForDirectCall(phone);
    if (digitsOf(number).isEmpty())
        return {};
    return schemeUrl(u"sms"_s, number);
}

QUrl ContactInteractionUtils::emailUrl(const QString& email)
{
    const QString address = email.trimmed();
    if (address.count(u'@') != 1)
        return {};
    const qsizetype at = address.indexOf(u'@');
    if (at == 0 || at == address.size() - 1)
        return {};
    for (const QChar c : address) {
        if (c.isSpace() || c == u'?' || c == u'&' || c == u'%' || c == u'/' || c == u':' || c == u',' || c == u';'
            || c == u'|' || c == u'#' || c.category() == QChar::Other_Control)
            return {};
    }
    QUrl url;
    url.setScheme(u"mailto"_s);
    url.setPath(address, QUrl::DecodedMode);
    return url;
}

QUrl ContactInteractionUtils::mapSearchUrl(const QString& address)
{
    const QString place = address.trimmed();
    if (place.isEmpty())
        return {};
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(place));
    return webUrl(ContactLinkHosts::mapsHost(), u"/maps/search/"_s, u"api=1&query="_s + encoded);
}

QUrl ContactInteractionUtils::whatsAppUrl(const QString& phone)
{
    const QString digits = cleanPhoneForWhatsApp(phone);
    if (digits.isEmpty())
        return {};
    return webUrl(ContactLinkHosts::whatsAppHost(), u"/"_s + digits);
}

QUrl ContactInteractionUtils::quentaUrl(const QString& phone)
{
    const QString digits = cleanPhoneForQuenta(phone);
    if (digits.isEmpty())
        return {};
    return webUrl(ContactLinkHosts::quentaHost(), u"/"_s + digits);
}

QCoro::Task<bool> ContactInteractionUtils::launchDirectPhoneCall(QString phone)
{
    co_return launchSystemScheme(directCallUrl(phone));
}

QCoro::Task<bool> ContactInteractionUtils::launchSms(QString phone)
{
    co_return launchSystemScheme(smsUrl(phone));
}

QCoro::Task<bool> ContactInteractionUtils::launchEmail(QString email)
{
    co_return launchSystemScheme(emailUrl(email));
}

QCoro::Task<bool> ContactInteractionUtils::launchMapSearch(QString address)
{
    co_return launchWeb(mapSearchUrl(address));
}

QCoro::Task<bool> ContactInteractionUtils::launchWhatsApp(QString phone)
{
    co_return launchWeb(whatsAppUrl(phone));
}

QCoro::Task<bool> ContactInteractionUtils::launchQuenta(QString phone)
{
    co_return launchWeb(quentaUrl(phone));
}

bool ContactInteractionUtils::copyToClipboard(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return true;
}

} // namespace zv
