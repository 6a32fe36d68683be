#include "core/utils/message_search_text.h"

#include "core/utils/vietnamese_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Offsets at which grapheme clusters start, followed by the text's length: cluster i is [b[i], b[i+1]).
std::vector<int> clusterBounds(const QString& text)
{
    std::vector<int> bounds{0};
    if (text.isEmpty())
        return bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        bounds.push_back(int(finder.position()));
    if (bounds.back() != text.size())
        bounds.push_back(int(text.size()));
    return bounds;
}

// Folds Vietnamese letters and drops combining diacritical marks (U+0300-U+036F).
QString searchFold(const QString& text)
{
    QString folded = VietnameseText::fold(text);
    folded.removeIf([](QChar c) { return c.unicode() >= 0x0300 && c.unicode() <= 0x036F; });
    return folded;
}

} // namespace

QList<SearchTextRange> MessageSearchText::ranges(const QString& text, const std::optional<QString>& query)
{
    const QString needle = searchFold(query.value_or(QString()).trimmed());
    if (clusterBounds(needle).size() - 1 < 2)
        return {};

    // Each code unit of the folded text remembers the cluster of the original text it came from.
    QString folded;
    std::vector<int> clusterStart;
    std::vector<int> clusterEnd;
    const std::vector<int> bounds = clusterBounds(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QString part = searchFold(text.mid(bounds[i], bounds[i + 1] - bounds[i]));
        folded += part;
        clusterStart.insert(clusterStart.end(), part.size(), bounds[i]);
        clusterEnd.insert(clusterEnd.end(), part.size(), bounds[i + 1]);
    }

    QList<SearchTextRange> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype hit = folded.indexOf(needle, from);
        if (hit < 0)
            break;
        const SearchTextRange range{clusterStart[hit], clusterEnd[hit + needle.size() - 1]};
        // Two hits inside one cluster would give overlapping ranges; keep the first.
        if (found.isEmpty() || range.start >= found.back().end)
            found.append(range);
        from = hit + needle.size();
    }
    return found;
}

QString MessageSearchText::snippet(const QString& text, const std::optional<QString>& query)
{
    const std::vector<int> bounds = clusterBounds(text);
    const int count = int(bounds.size()) - 1;
    if (count <= kSnippetClusters)
        return text;

    int hitStart = 0;
    int hitEnd = 0;
    if (const auto hits = ranges(text, query); !hits.isEmpty()) {
        const SearchTextRange first = hits.front();
        for (int i = 0; i < count && bounds[i] <= first.start; ++i)
            hitStart = i;
        for (int i = 0; i < count; ++i) {
            if (bounds[i + 1] >= first.end) {
                hitEnd = i + 1;
                break;
            }
        }
    }

    const int context = std::clamp((kSnippetClusters - (hitEnd - hitStart)) / 2, 0, kSnippetClusters);
    const int windowStart = std::clamp(hitStart - context, 0, count - kSnippetClusters);
    const int windowEnd = std::min(windowStart + kSnippetClusters, count);

    QString result;
    if (windowStart > 0)
        result += u'…';
    result += text.mid(bounds[windowStart], bounds[windowEnd] - bounds[windowStart]);
    if (windowEnd < count)
        result += u'…';
    return result;
}

} // namespace zv
