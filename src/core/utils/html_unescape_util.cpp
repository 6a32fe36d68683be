#include "core/utils/html_unescape_util.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Replaces each match whose number (group 1, in `base`) is a code point in 1..0x10FFFF; others stay as written.
QString replaceReferences(const QString& text, const QRegularExpression& pattern, int base)
{
    QString result;
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        bool ok = false;
        const qulonglong code = match.captured(1).toULongLong(&ok, base);
        if (!ok || code < 1 || code > 0x10FFFF)
            continue;
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        const char32_t codePoint = char32_t(code);
        result += QString::fromUcs4(&codePoint, 1);
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

QString HtmlUnescapeUtil::unescape(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    static const QRegularExpression decimal(u"&#([0-9]+);"_s);
    static const QRegularExpression hexadecimal(u"&#[xX]([0-9a-fA-F]+);"_s);

    QString result = replaceReferences(text, decimal, 10);
    result = replaceReferences(result, hexadecimal, 16);
    result.replace(u"&quot;"_s, u"\""_s);
    result.replace(u"&apos;"_s, u"'"_s);
    result.replace(u"&lt;"_s, u"<"_s);
    result.replace(u"&gt;"_s, u">"_s);
    result.replace(u"&nbsp;"_s, u" "_s);
    result.replace(u"&amp;"_s, u"&"_s);
    return result;
}

} // namespace zv
