#include "platform/matrix/model/html_to_text.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

bool isBlockTag(QStringView name)
{
    static const QSet<QString> blocks{u"p"_s,  u"div"_s, u"h1"_s, u"h2"_s, u"h3"_s,         u"h4"_s,
                                      u"h5"_s, u"h6"_s,  u"ul"_s, u"ol"_s, u"blockquote"_s, u"pre"_s,
                                      u"tr"_s, u"table"_s, u"hr"_s, u"details"_s, u"summary"_s};
    return blocks.contains(name.toString());
}

// A named or numeric character reference without its "&" and ";"; nothing when it is not one we know.
std::optional<QString> decodeReference(QStringView reference)
{
    if (reference.startsWith(u'#')) {
        bool ok = false;
        uint code = 0;
        if (reference.size() > 1 && (reference[1] == u'x' || reference[1] == u'X'))
            code = reference.mid(2).toUInt(&ok, 16);
        else
            code = reference.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    static const QHash<QString, QString> named{{u"amp"_s, u"&"_s},   {u"lt"_s, u"<"_s},     {u"gt"_s, u">"_s},
                                               {u"quot"_s, u"\""_s}, {u"apos"_s, u"'"_s},   {u"nbsp"_s, u" "_s}};
    const auto it = named.constFind(reference.toString());
    if (it == named.constEnd())
        return std::nullopt;
    return *it;
}

class Converter
{
public:
    explicit Converter(const QString& html)
        : html_(html)
    {
    }

    QString run()
    {
        qsizetype i = 0;
        const qsizetype size = html_.size();
        out_.reserve(size);
        while (i < size) {
            const QChar c = html_[i];
            if (c == u'<') {
                i = readTag(i);
                continue;
            }
            if (c == u'&') {
                const qsizetype end = html_.indexOf(u';', i + 1);
                if (end > i + 1 && end - i <= 12) {
                    if (const auto decoded = decodeReference(QStringView(html_).mid(i + 1, end - i - 1))) {
                        text(*decoded);
                        i = end + 1;
                        continue;
                    }
                }
            }
            text(c);
            ++i;
        }
        // No trailing or leading line breaks and spaces.
        return out_.trimmed();
    }

private:
    // Reads the tag starting at `start` ("<"), acts on it and returns where reading goes on.
    qsizetype readTag(qsizetype start)
    {
        if (html_.mid(start, 4) == u"<!--") {
            const qsizetype end = html_.indexOf(u"-->", start + 4);
            return end < 0 ? html_.size() : end + 3;
        }
        const qsizetype end = html_.indexOf(u'>', start + 1);
        if (end < 0) { // a lone "<": text
            text(u"<"_s);
            return start + 1;
        }
        QStringView tag = QStringView(html_).mid(start + 1, end - start - 1).trimmed();
        const bool closing = tag.startsWith(u'/');
        if (closing)
            tag = tag.mid(1).trimmed();
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && (tag[nameEnd].isLetterOrNumber() || tag[nameEnd] == u'-'))
            ++nameEnd;
        const QString name = tag.left(nameEnd).toString().toLower();
        if (name.isEmpty()) { // "< b" or "<>": text as written
            text(u"<"_s);
            return start + 1;
        }
        if (name == u"mx-reply" && !closing) {
            const qsizetype close = html_.indexOf(u"</mx-reply>", end + 1, Qt::CaseInsensitive);
            return close < 0 ? html_.size() : close + 11;
        }
        if (name == u"script" || name == u"style") {
            const qsizetype close = html_.indexOf(u"</"_s + name, end + 1, Qt::CaseInsensitive);
            if (close < 0)
                return html_.size();
            const qsizetype closeEnd = html_.indexOf(u'>', close);
            return closeEnd < 0 ? html_.size() : closeEnd + 1;
        }
        if (name == u"br") {
            lineBreak(true);
        } else if (name == u"li") {
            if (!closing) {
                lineBreak(false);
                out_ += u"• "_s;
                pendingSpace_ = false;
            } else {
                lineBreak(false);
            }
        } else if (name == u"pre") {
            lineBreak(false);
            preDepth_ = closing ? std::max(0, preDepth_ - 1) : preDepth_ + 1;
        } else if (name == u"img" && !closing) {
            text(attribute(tag.mid(nameEnd), u"alt"));
        } else if (isBlockTag(name)) {
            lineBreak(false);
        }
        return end + 1;
    }

    static QString attribute(QStringView attributes, QStringView attributeName)
    {
        const QString source = attributes.toString();
        const qsizetype at = source.indexOf(attributeName.toString() + u"="_s, 0, Qt::CaseInsensitive);
        if (at < 0)
            return {};
        qsizetype valueStart = at + attributeName.size() + 1;
        if (valueStart >= source.size())
            return {};
        const QChar quote = source[valueStart];
        if (quote == u'"' || quote == u'\'') {
            const qsizetype valueEnd = source.indexOf(quote, valueStart + 1);
            return valueEnd < 0 ? source.mid(valueStart + 1) : source.mid(valueStart + 1, valueEnd - valueStart - 1);
        }
        qsizetype valueEnd = valueStart;
        while (valueEnd < source.size() && !source[valueEnd].isSpace() && source[valueEnd] != u'/')
            ++valueEnd;
        return source.mid(valueStart, valueEnd - valueStart);
    }

    void text(const QString& piece)
    {
        for (const QChar c : piece)
            text(c);
    }

    void text(QChar c)
    {
        if (preDepth_ == 0 && c.isSpace() && c != QChar::Nbsp) {
            pendingSpace_ = !out_.isEmpty() && !out_.endsWith(u'\n');
            return;
        }
        if (pendingSpace_) {
            out_ += u' ';
            pendingSpace_ = false;
        }
        out_ += c == QChar::Nbsp ? QChar(u' ') : c;
    }

    // A forced break always adds one; a block break only starts a new line when the current one has text.
    void lineBreak(bool forced)
    {
        pendingSpace_ = false;
        if (forced || (!out_.isEmpty() && !out_.endsWith(u'\n')))
            out_ += u'\n';
    }

    const QString& html_;
    QString out_;
    bool pendingSpace_ = false;
    int preDepth_ = 0;
};

} // namespace

QString htmlToPlainText(const QString& html)
{
    return Converter(html).run();
}

} // namespace matrix
