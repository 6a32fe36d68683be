#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zv {

// The full emoji picker's fixed set: six categories in tab order (270 entries, 242 distinct emoji) and the
// search words of the popular ones.
namespace FullEmojiCatalogue {

struct Category
{
    QString name;
    QStringList emoji;
};

const std::vector<Category>& categories();
// The space-separated search words of a popular emoji; empty for every other one.
QString keywordsOf(const QString& emoji);
// `query` trimmed and lower-cased, as the search field hands it on.
QString normalizedQuery(const QString& fieldText);
// The emoji whose text or (lower-cased) keyword text contains `query` as a substring, each once at its first
// place in category order; empty for an empty query.
QStringList search(const QString& query);

} // namespace FullEmojiCatalogue

} // namespace zv
