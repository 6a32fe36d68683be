#include "features/social/models/feed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

PostDto post(const QString& id, const QString& content = {})
{
    PostDto value;
    value.id = id;
    value.content = content.isEmpty() ? u"text of "_s + id : content;
    value.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL);
    return value;
}

FeedListModel::Posts posts(const QStringList& ids)
{
    auto list = std::make_shared<QList<PostDto>>();
    for (const QString& id : ids)
        list->push_back(post(id));
    return list;
}

QStringList postIds(const FeedListModel& model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        if (const PostDto* value = model.postAt(row))
            ids << value->id;
    return ids;
}

QStringList keys(const FeedListModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.keyAt(row);
    return result;
}

struct Transition
{
    const char* name;
    QStringList before;
    QStringList after;
    int removed;
    int inserted;
    int moved;
    bool relaidOut;
};

class FeedListTransition : public ::testing::TestWithParam<Transition> {};

// Each new list is told as what happened to it, never as a reset, and the rows end in the new order.
TEST_P(FeedListTransition, TellsTheChangeAsItIs)
{
    const Transition& transition = GetParam();
    FeedListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList blocks{u"composer"_s, u"filters"_s};
    model.apply(blocks, posts(transition.before), FeedListModel::Tail::none);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.apply(blocks, posts(transition.after), FeedListModel::Tail::none);

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 0) << "equal posts are no data change";
    EXPECT_EQ(postIds(model), transition.after);
    EXPECT_EQ(model.lastChange().removed, transition.removed);
    EXPECT_EQ(model.lastChange().inserted, transition.inserted);
    EXPECT_EQ(model.lastChange().moved, transition.moved);
    EXPECT_EQ(model.lastChange().relaidOut, transition.relaidOut);
    EXPECT_EQ(model.keyAt(0), FeedListModel::blockKey(u"composer"_s));
    EXPECT_EQ(model.keyAt(model.rowCount() - 1), u"spacer"_s);
}

QStringList numbered(int count, int from = 0)
{
    QStringList ids;
    for (int i = from; i < from + count; ++i)
        ids << u"$p"_s + QString::number(i);
    return ids;
}

QStringList reversed(QStringList ids)
{
    std::reverse(ids.begin(), ids.end());
    return ids;
}

INSTANTIATE_TEST_SUITE_P(Table, FeedListTransition, ::testing::Values(
    Transition{"same", {u"$a"_s, u"$b"_s}, {u"$a"_s, u"$b"_s}, 0, 0, 0, false},
    Transition{"newAtHead", {u"$a"_s, u"$b"_s}, {u"$n"_s, u"$a"_s, u"$b"_s}, 0, 1, 0, false},
    Transition{"removedInMiddle", {u"$a"_s, u"$b"_s, u"$c"_s}, {u"$a"_s, u"$c"_s}, 1, 0, 0, false},
    Transition{"firstMovedToEnd", {u"$a"_s, u"$b"_s, u"$c"_s, u"$d"_s}, {u"$b"_s, u"$c"_s, u"$d"_s, u"$a"_s}, 0, 0, 1,
               false},
    Transition{"lastMovedToHead", {u"$a"_s, u"$b"_s, u"$c"_s}, {u"$c"_s, u"$a"_s, u"$b"_s}, 0, 0, 1, false},
    Transition{"swapAndNewAndGone", {u"$a"_s, u"$b"_s, u"$c"_s, u"$d"_s}, {u"$c"_s, u"$b"_s, u"$x"_s, u"$d"_s}, 1, 1, 1,
               false},
    Transition{"allGone", {u"$a"_s, u"$b"_s}, {}, 2, 0, 0, false},
    Transition{"newSortOfMany", numbered(100), reversed(numbered(100)), 0, 0, 99, true},
    Transition{"filterSwap", numbered(20), numbered(20, 10), 10, 10, 0, false}),
    [](const ::testing::TestParamInfo<Transition>& info) { return std::string(info.param.name); });

TEST(FeedListModel, ChangedPostIsOneDataChangeAndOnlyItsRevisionMoves)
{
    FeedListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply({}, posts({u"$a"_s, u"$b"_s, u"$c"_s}), FeedListModel::Tail::none);
    const quint64 revisionA = model.revisionAt(model.rowOfPost(u"$a"_s));
    const quint64 revisionB = model.revisionAt(model.rowOfPost(u"$b"_s));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    auto next = posts({u"$a"_s, u"$b"_s, u"$c"_s});
    (*std::const_pointer_cast<QList<PostDto>>(next))[1].likesCount = 5;
    model.apply({}, next, FeedListModel::Tail::none);

    ASSERT_EQ(changes.count(), 1);
    const int row = model.rowOfPost(u"$b"_s);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), row);
    EXPECT_EQ(changes.first().at(1).toModelIndex().row(), row);
    EXPECT_NE(model.revisionAt(row), revisionB);
    EXPECT_EQ(model.revisionAt(model.rowOfPost(u"$a"_s)), revisionA);
    EXPECT_EQ(model.postAt(row)->likesCount, 5);
}

TEST(FeedListModel, PersistentIndexFollowsItsPostThroughMovesAndNewSorts)
{
    FeedListModel model;
    model.apply({u"filters"_s}, posts(numbered(60)), FeedListModel::Tail::none);
    const QPersistentModelIndex watched = model.index(model.rowOfPost(u"$p5"_s));
    model.apply({u"filters"_s}, posts(reversed(numbered(60))), FeedListModel::Tail::none);
    EXPECT_EQ(watched.data(FeedListModel::PostIdRole).toString(), u"$p5"_s);
    QStringList oneMoved = reversed(numbered(60));
    oneMoved.move(oneMoved.indexOf(u"$p5"_s), 0);
    model.apply({u"filters"_s}, posts(oneMoved), FeedListModel::Tail::none);
    EXPECT_EQ(watched.row(), 1);
    EXPECT_EQ(watched.data(FeedListModel::PostIdRole).toString(), u"$p5"_s);
}

TEST(FeedListModel, BlocksAndTailAreRowsOfTheirOwn)
{
    FeedListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply({u"banner"_s, u"composer"_s}, posts({}), FeedListModel::Tail::skeletons);
    EXPECT_EQ(keys(model), (QStringList{u"block:banner"_s, u"block:composer"_s, u"skeleton:0"_s, u"skeleton:1"_s,
                                        u"skeleton:2"_s, u"spacer"_s}));
    EXPECT_EQ(model.blockAt(1), u"composer"_s);

    // The banner goes, posts come in place of the placeholders; the composer row keeps its identity.
    const QPersistentModelIndex composer = model.index(1);
    model.apply({u"composer"_s}, posts({u"$a"_s}), FeedListModel::Tail::none);
    EXPECT_EQ(keys(model), (QStringList{u"block:composer"_s, u"post:$a"_s, u"spacer"_s}));
    EXPECT_EQ(composer.row(), 0);

    model.apply({u"composer"_s}, posts({}), FeedListModel::Tail::emptyState);
    EXPECT_EQ(keys(model), (QStringList{u"block:composer"_s, u"empty"_s, u"spacer"_s}));
    EXPECT_EQ(model.kindAt(1), FeedListModel::RowKind::emptyState);
}

TEST(FeedListModel, AListNamingAPostTwiceShowsItOnce)
{
    FeedListModel model;
    model.apply({}, posts({u"$a"_s, u"$b"_s, u"$a"_s}), FeedListModel::Tail::none);
    EXPECT_EQ(postIds(model), (QStringList{u"$a"_s, u"$b"_s}));
}

} // namespace
} // namespace zv
