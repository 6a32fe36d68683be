#pragma once

#include "core/vanu/social_records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zv {

// The rows of the feed list: the blocks above the posts (banner, composer, stories, filters, strips: live
// widgets the view places over their rows), then one painted row per post keyed by its id, then the tail (the
// first-load placeholders, or the empty state) and the closing spacer.
//
// A new list never resets the model: rows whose key stays keep their identity, and the change is told as it is:
// rows removed, moved (one at a time for a few, as one new layout for many), inserted, and posts that changed
// as data changes, in runs. Each post row carries a revision that moves only when its post changed, so the
// painter's cached layout of an unchanged post is kept.
class FeedListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, PostIdRole, BlockRole, RevisionRole };
    enum class RowKind { block, post, skeleton, emptyState, spacer };
    // What follows the posts: nothing, three first-load placeholders, or the empty state.
    enum class Tail { none, skeletons, emptyState };

    // One post list shared with whoever built it, so that the rows point into it and no post is copied.
    using Posts = std::shared_ptr<const QList<PostDto>>;

    static constexpr int kSkeletonCount = 3;
    // Above this many out-of-place rows a reorder is told as one new layout instead of single moves.
    static constexpr int kMaxSingleMoves = 24;

    explicit FeedListModel(QObject* parent = nullptr);
    ~FeedListModel() override;

    // Shows `blocks` (block names, in order), then `posts` in their order, then `tail` and the spacer.
    void apply(const QStringList& blocks, Posts posts, Tail tail);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    RowKind kindAt(int row) const;
    // The post of a post row; null for any other row and out of range.
    const PostDto* postAt(int row) const;
    // A post row's revision: raised whenever the row's post changed.
    quint64 revisionAt(int row) const;
    QString blockAt(int row) const;
    QString keyAt(int row) const;
    int rowOfKey(const QString& key) const;
    int rowOfPost(const QString& postId) const { return rowOfKey(postKey(postId)); }
    int blockCount() const;
    int postCount() const;

    static QString postKey(const QString& postId) { return QStringLiteral("post:") + postId; }
    static QString blockKey(const QString& block) { return QStringLiteral("block:") + block; }

    // Diagnostics of the last apply: what it told the views.
    struct ChangeCounts
    {
        int removed = 0;
        int moved = 0;
        int inserted = 0;
        int changed = 0;
        bool relaidOut = false;
    };
    const ChangeCounts& lastChange() const { return lastChange_; }

private:
    struct Row
    {
        QString key;
        RowKind kind = RowKind::post;
        const PostDto* post = nullptr;
        quint64 revision = 0;
    };

    // The rows of a new list and the row of each key.
    static std::vector<Row> rowsFor(const QStringList& blocks, const Posts& posts, Tail tail, QHash<QString, int>& index);
    // Whether a new list gives exactly the rows shown now, in the same order.
    bool sameRows(const QStringList& blocks, const Posts& posts, Tail tail) const;
    void removeMissing(const QHash<QString, int>& next);
    void reorder(const std::vector<Row>& next, const QHash<QString, int>& nextIndex);
    void insertNew(std::vector<Row>& next);
    void updateChanged(const std::vector<Row>& next);
    void reindex();

    std::vector<Row> rows_;
    QHash<QString, int> rowOfKey_;
    Posts posts_;
    quint64 nextRevision_ = 1;
    ChangeCounts lastChange_;
};

} // namespace zv
