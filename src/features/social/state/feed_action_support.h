#pragma once

// What the feed state holder's action files share: counts held in range, the text of an error, hashtags, the
// author test and the emotion counters of a comment.
#include "core/matrix/social/social_ids.h"
#include "core/vanu/social_records.h"
#include "platform/matrix/api/matrix_exception.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace zv::feedactions {

inline constexpr qint64 kMaxCount = 999999;

inline qint64 heldCount(qint64 value)
{
    return std::clamp<qint64>(value, 0, kMaxCount);
}

inline QString errorText(const std::exception& error)
{
    if (const auto* social = dynamic_cast<const SocialDeletionException*>(&error))
        return social->toString();
    return QString::fromUtf8(error.what());
}

// "#name" for every match of "#([\p{L}\p{N}_]+)", duplicates removed, in order of first appearance.
inline QStringList hashtagsOf(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("#([\\p{L}\\p{N}_]+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    QStringList tags;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QString tag = u'#' + it.next().captured(1);
        if (!tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

inline bool isAuthor(const PostDto& post, const QString& viewer)
{
    return !viewer.isEmpty() && (post.author.id == viewer || post.author.matrixId == viewer);
}

// Reaction keys of a comment's counters as the reactions' emoji; counts of keys that become one are added.
inline QMap<QString, qint64> countersByEmoji(const QMap<QString, qint64>& reactions)
{
    QMap<QString, qint64> counters;
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it) {
        QString key = it.key();
        if (const auto resolved = reactiontype::tryResolve(key))
            key = reactiontype::emoji(*resolved);
        counters[key] += it.value();
    }
    return counters;
}

inline void decrement(QMap<QString, qint64>& counters, const QString& key)
{
    const qint64 left = counters.value(key, 1) - 1;
    if (left <= 0)
        counters.remove(key);
    else
        counters.insert(key, left);
}

inline bool isDuplicateAnnotation(const std::exception& error)
{
    const auto* server = dynamic_cast<const matrix::MatrixException*>(&error);
    return server && server->is("M_DUPLICATE_ANNOTATION");
}

} // namespace zv::feedactions
