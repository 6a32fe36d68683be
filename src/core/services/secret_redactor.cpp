#include "core/services/secret_redactor.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QUrl>

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const std::array<QString, 11>& secretKeys()
{
    static const std::array<QString, 11> keys = {u"loginToken"_s, u"login_token"_s, u"token"_s, u"access_token"_s,
        u"accessToken"_s, u"refresh_token"_s, u"refreshToken"_s, u"code"_s, u"id_token"_s, u"client_secret"_s,
        u"password"_s};
    return keys;
}

bool isSecretKey(const QString& key)
{
    const auto& keys = secretKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A secret key assigned at the start of the text or right after "?", "&", "#" or "/", in any case: catches a
// token in the fragment or the path, and a key whose spelling the case-sensitive query check misses.
const std::array<QRegularExpression, 11>& hiddenSecretPatterns()
{
    static const std::array<QRegularExpression, 11> patterns = [] {
        std::array<QRegularExpression, 11> built;
        for (std::size_t i = 0; i < built.size(); ++i)
            built[i] = QRegularExpression(u"(^|[?&#/])"_s + QRegularExpression::escape(secretKeys()[i]) + u'=',
                QRegularExpression::CaseInsensitiveOption);
        return built;
    }();
    return patterns;
}

QString decodeQueryComponent(QString text)
{
    text.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString encodeQueryComponent(const QString& text)
{
    QByteArray encoded = QUrl::toPercentEncoding(text, "-._~");
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

struct QueryParameter {
    QString key;
    QString value;
};

// Form-style query pairs, decoded, in the order their keys first appear; a repeated key keeps its last value.
QList<QueryParameter> parseQuery(const QString& query)
{
    QList<QueryParameter> parameters;
    QHash<QString, qsizetype> positions;
    for (const QString& part : query.split(u'&', Qt::SkipEmptyParts)) {
        const auto equals = part.indexOf(u'=');
        QString key = decodeQueryComponent(equals < 0 ? part : part.left(equals));
        QString value = equals < 0 ? QString() : decodeQueryComponent(part.mid(equals + 1));
        if (const auto it = positions.constFind(key); it != positions.constEnd()) {
            parameters[*it].value = std::move(value);
        } else {
            positions.insert(key, parameters.size());
            parameters.append({std::move(key), std::move(value)});
        }
    }
    return parameters;
}

QString maskedWhole(const QString& url)
{
    return u"<redacted-url:%1 ký tự>"_s.arg(url.size());
}

} // namespace

QString redactSecret(const QString& value)
{
    if (value.isEmpty())
        return u"<empty>"_s;
    return u"<redacted:%1 ký tự>"_s.arg(value.size());
}

QString redactUrl(const std::optional<QString>& url)
{
    if (!url)
        return u"<null>"_s;
    const QString& text = *url;
    if (text.isEmpty())
        return u"<empty>"_s;
    if (!QUrl(text, QUrl::TolerantMode).isValid())
        return maskedWhole(text);

    // The query runs from the first "?" to the first "#" after it; neither may appear unencoded before.
    const auto questionMark = text.indexOf(u'?');
    const auto hash = text.indexOf(u'#');
    const bool hasQuery = questionMark >= 0 && (hash < 0 || questionMark < hash);
    const auto queryEnd = hasQuery && hash >= 0 ? hash : text.size();
    const QList<QueryParameter> parameters =
        hasQuery ? parseQuery(text.mid(questionMark + 1, queryEnd - questionMark - 1)) : QList<QueryParameter>();

    bool carriesSecret = false;
    for (std::size_t i = 0; i < secretKeys().size(); ++i) {
        const QString& key = secretKeys()[i];
        const bool parsed = std::any_of(
            parameters.begin(), parameters.end(), [&](const QueryParameter& p) { return p.key == key; });
        if (parsed)
            carriesSecret = true;
        else if (hiddenSecretPatterns()[i].match(text).hasMatch())
            return maskedWhole(text);
    }
    if (!carriesSecret)
        return text;

    QStringList rebuilt;
    for (const QueryParameter& parameter : parameters) {
        const QString value = isSecretKey(parameter.key) ? redactSecret(parameter.value) : parameter.value;
        QString pair = encodeQueryComponent(parameter.key);
        if (!value.isEmpty())
            pair += u'=' + encodeQueryComponent(value);
        rebuilt.append(pair);
    }
    return text.left(questionMark + 1) + rebuilt.join(u'&') + text.mid(queryEnd);
}

QString redactUrlsInText(const QString& text)
{
    static const QRegularExpression urlPattern(u"[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s\"'<>]+"_s);
    if (!text.contains(u"://"_s))
        return text;
    QString result;
    qsizetype copied = 0;
    auto matches = urlPattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString url = match.captured();
        // Punctuation that closes a sentence or a bracket around the URL is not part of it.
        while (!url.isEmpty() && u".,;:!?)]}"_s.contains(url.back()))
            url.chop(1);
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += redactUrl(url);
        copied = match.capturedStart() + url.size();
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace zv
