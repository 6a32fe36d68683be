#include "features/social/models/feed_list_model.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The positions (into `values`) of one longest strictly increasing run, patience style.
std::vector<bool> longestIncreasing(const std::vector<int>& values)
{
    std::vector<int> tails;      // index into values of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&values](int index, int value) { return values[index] < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(values.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i])
        kept[i] = true;
    return kept;
}

} // namespace

FeedListModel::FeedListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

FeedListModel::~FeedListModel() = default;

std::vector<FeedListModel::Row> FeedListModel::rowsFor(const QStringList& blocks, const Posts& posts, Tail tail,
                                                      QHash<QString, int>& index)
{
    std::vector<Row> rows;
    rows.reserve(blocks.size() + (posts ? posts->size() : 0) + kSkeletonCount + 1);
    index.reserve(int(rows.capacity()));
    auto add = [&rows, &index](Row row) {
        // One row per key: a list that names a post twice shows its first copy.
        if (index.contains(row.key))
            return;
        index.insert(row.key, int(rows.size()));
        rows.push_back(std::move(row));
    };
    for (const QString& block : blocks)
        add({blockKey(block), RowKind::block, nullptr, 0});
    if (posts) {
        for (const PostDto& post : *posts)
            add({postKey(post.id), RowKind::post, &post, 0});
    }
    if (tail == Tail::skeletons) {
        for (int i = 0; i < kSkeletonCount; ++i)
            add({u"skeleton:"_s + QString::number(i), RowKind::skeleton, nullptr, 0});
    } else if (tail == Tail::emptyState) {
        add({u"empty"_s, RowKind::emptyState, nullptr, 0});
    }
    add({u"spacer"_s, RowKind::spacer, nullptr, 0});
    return rows;
}

bool FeedListModel::sameRows(const QStringList& blocks, const Posts& posts, Tail tail) const
{
    const std::size_t postCount = posts ? std::size_t(posts->size()) : 0;
    std::size_t tailCount = 0;
    RowKind tailKind = RowKind::spacer;
    if (tail == Tail::skeletons) {
        tailCount = kSkeletonCount;
        tailKind = RowKind::skeleton;
    } else if (tail == Tail::emptyState) {
        tailCount = 1;
        tailKind = RowKind::emptyState;
    }
    if (rows_.size() != std::size_t(blocks.size()) + postCount + tailCount + 1)
        return false;
    std::size_t r = 0;
    for (const QString& block : blocks) {
        if (rows_[r].kind != RowKind::block || rows_[r].key != blockKey(block))
            return false;
        ++r;
    }
    for (std::size_t i = 0; i < postCount; ++i, ++r) {
        if (rows_[r].kind != RowKind::post || rows_[r].post->id != (*posts)[qsizetype(i)].id)
            return false;
    }
    for (std::size_t i = 0; i < tailCount; ++i, ++r) {
        if (rows_[r].kind != tailKind)
            return false;
    }
    return rows_[r].kind == RowKind::spacer;
}

void FeedListModel::apply(const QStringList& blocks, Posts posts, Tail tail)
{
    lastChange_ = {};
    // The same rows in the same order (a post changed in place, or nothing did): only the changed posts are told.
    if (sameRows(blocks, posts, tail)) {
        std::vector<Row> next = rows_;
        const std::size_t first = std::size_t(blocks.size());
        for (qsizetype i = 0; posts && i < posts->size(); ++i)
            next[first + std::size_t(i)].post = &(*posts)[i];
        Posts previous = std::exchange(posts_, std::move(posts));
        updateChanged(next);
        return;
    }
    // The rows still point into the previous list until every step has run.
    Posts previous = posts_;
    QHash<QString, int> nextIndex;
    std::vector<Row> next = rowsFor(blocks, posts, tail, nextIndex);

    removeMissing(nextIndex);
    reorder(next, nextIndex);
    insertNew(next);
    posts_ = std::move(posts);
    updateChanged(next);
    reindex();
}

void FeedListModel::removeMissing(const QHash<QString, int>& next)
{
    int last = int(rows_.size()) - 1;
    while (last >= 0) {
        if (next.contains(rows_[last].key)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !next.contains(rows_[first - 1].key))
            --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        lastChange_.removed += last - first + 1;
        last = first - 1;
    }
}

void FeedListModel::reorder(const std::vector<Row>& next, const QHash<QString, int>& nextIndex)
{
    Q_UNUSED(next);
    std::vector<int> order;
    order.reserve(rows_.size());
    for (const Row& row : rows_)
        order.push_back(nextIndex.value(row.key));
    if (std::is_sorted(order.begin(), order.end()))
        return;
    const std::vector<bool> kept = longestIncreasing(order);
    const int outOfPlace = int(std::count(kept.begin(), kept.end(), false));

    if (outOfPlace > kMaxSingleMoves) {
        // Many rows change places (a new sort): one new layout, every row keeping its identity.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QStringList keysBefore;
        keysBefore.reserve(before.size());
        for (const QModelIndex& index : before)
            keysBefore.push_back(rows_[index.row()].key);
        std::vector<int> permutation(rows_.size());
        for (int i = 0; i < int(permutation.size()); ++i)
            permutation[i] = i;
        std::stable_sort(permutation.begin(), permutation.end(),
                         [&order](int a, int b) { return order[a] < order[b]; });
        std::vector<Row> sorted;
        sorted.reserve(rows_.size());
        for (int from : permutation)
            sorted.push_back(std::move(rows_[from]));
        rows_ = std::move(sorted);
        QHash<QString, int> rowOf;
        for (int i = 0; i < int(rows_.size()); ++i)
            rowOf.insert(rows_[i].key, i);
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i)
            after.push_back(index(rowOf.value(keysBefore[i]), before[i].column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        lastChange_.moved = outOfPlace;
        lastChange_.relaidOut = true;
        return;
    }

    // A few rows change places: each is moved on its own, right after the row that precedes it in the new
    // order, the longest run already in order staying put.
    std::vector<QString> target;
    std::vector<bool> stays;
    {
        std::vector<int> positions(rows_.size());
        for (int i = 0; i < int(positions.size()); ++i)
            positions[i] = i;
        std::sort(positions.begin(), positions.end(), [&order](int a, int b) { return order[a] < order[b]; });
        for (int position : positions) {
            target.push_back(rows_[position].key);
            stays.push_back(kept[position]);
        }
    }
    auto positionOf = [this](const QString& key) {
        for (int i = 0; i < int(rows_.size()); ++i)
            if (rows_[i].key == key)
                return i;
        return -1;
    };
    for (int k = 0; k < int(target.size()); ++k) {
        if (stays[k])
            continue;
        const int from = positionOf(target[k]);
        const int to = k == 0 ? 0 : positionOf(target[k - 1]) + 1;
        if (from == to)
            continue;
        beginMoveRows({}, from, from, {}, to);
        Row row = std::move(rows_[from]);
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + (from < to ? to - 1 : to), std::move(row));
        endMoveRows();
        ++lastChange_.moved;
    }
}

void FeedListModel::insertNew(std::vector<Row>& next)
{
    // The rows kept are those of the previous list that the new one names: what that list indexed.
    const QHash<QString, int>& present = rowOfKey_;
    int i = 0;
    while (i < int(next.size())) {
        if (present.contains(next[i].key)) {
            ++i;
            continue;
        }
        int end = i;
        while (end < int(next.size()) && !present.contains(next[end].key))
            ++end;
        beginInsertRows({}, i, end - 1);
        std::vector<Row> run;
        run.reserve(end - i);
        for (int j = i; j < end; ++j) {
            Row row = next[j];
            row.revision = nextRevision_++;
            run.push_back(std::move(row));
        }
        rows_.insert(rows_.begin() + i, std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        endInsertRows();
        lastChange_.inserted += end - i;
        i = end;
    }
}

void FeedListModel::updateChanged(const std::vector<Row>& next)
{
    int runStart = -1;
    auto closeRun = [this, &runStart](int end) {
        if (runStart < 0)
            return;
        emit dataChanged(index(runStart), index(end - 1));
        runStart = -1;
    };
    for (int i = 0; i < int(rows_.size()); ++i) {
        Row& row = rows_[i];
        const Row& wanted = next[i];
        bool changed = false;
        if (row.kind == RowKind::post && row.post != wanted.post) {
            changed = !(*row.post == *wanted.post);
            row.post = wanted.post;
        }
        if (changed) {
            row.revision = nextRevision_++;
            ++lastChange_.changed;
            if (runStart < 0)
                runStart = i;
        } else {
            closeRun(i);
        }
    }
    closeRun(int(rows_.size()));
}

void FeedListModel::reindex()
{
    rowOfKey_.clear();
    rowOfKey_.reserve(int(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i)
        rowOfKey_.insert(rows_[i].key, i);
}

int FeedListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant FeedListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case KeyRole:
        return row.key;
    case KindRole:
        return int(row.kind);
    case PostIdRole:
        return row.post ? QVariant(row.post->id) : QVariant();
    case BlockRole:
        return row.kind == RowKind::block ? QVariant(row.key.mid(6)) : QVariant();
    case RevisionRole:
        return row.revision;
    case Qt::AccessibleTextRole:
        return row.post ? QVariant(row.post->content) : QVariant();
    default:
        return {};
    }
}

FeedListModel::RowKind FeedListModel::kindAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[row].kind : RowKind::spacer;
}

const PostDto* FeedListModel::postAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[row].post : nullptr;
}

quint64 FeedListModel::revisionAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[row].revision : 0;
}

QString FeedListModel::blockAt(int row) const
{
    return kindAt(row) == RowKind::block ? rows_[row].key.mid(6) : QString();
}

QString FeedListModel::keyAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[row].key : QString();
}

int FeedListModel::rowOfKey(const QString& key) const
{
    return rowOfKey_.value(key, -1);
}

int FeedListModel::blockCount() const
{
    return int(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.kind == RowKind::block; }));
}

int FeedListModel::postCount() const
{
    return int(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.kind == RowKind::post; }));
}

} // namespace zv
