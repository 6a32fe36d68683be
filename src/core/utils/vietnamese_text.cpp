#include "core/utils/vietnamese_text.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QHash<QChar, QChar>& foldingMap()
{
    static const QHash<QChar, QChar> map = [] {
        const struct {
            const char16_t* accented;
            char16_t base;
        } groups[] = {
            {u"àáạảãâầấậẩẫăằắặẳẵ", u'a'},
            {u"èéẹẻẽêềếệểễ", u'e'},
            {u"ìíịỉĩ", u'i'},
            {u"òóọỏõôồốộổỗơờớợởỡ", u'o'},
            {u"ùúụủũưừứựửữ", u'u'},
            {u"ỳýỵỷỹ", u'y'},
            {u"đĐ", u'd'},
        };
        QHash<QChar, QChar> built;
        for (const auto& group : groups) {
            for (const char16_t* c = group.accented; *c; ++c)
                built.insert(QChar(*c), QChar(group.base));
        }
        return built;
    }();
    return map;
}

} // namespace

QString VietnameseText::fold(const QString& text)
{
    QString folded = text.toLower();
    const auto& map = foldingMap();
    for (QChar& c : folded) {
        if (c.unicode() < 0x80) // no ASCII character carries an accent
            continue;
        if (const auto it = map.constFind(c); it != map.constEnd())
            c = *it;
    }
    return folded;
}

bool VietnameseText::matches(const std::optional<QString>& text, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    if (!text)
        return false;
    // Folding lower-cases the whole text, then maps it character by character: a text that holds the query in
    // another case holds it folded too, so the folded texts alone decide.
    return fold(*text).contains(fold(trimmed));
}

} // namespace zv
