// The post reading screens' rules (thread roots and rows, mentions, emoji, upload names, likers) and the screens
// on the offscreen platform over the feed's state holder: the detail's loading, not-found and post views, the
// highlight scrolled once, the composer's chips and keys, the comments page's grouping and reply banner, the
// likes list, the saved posts and the media viewer, each pictured in both themes.
#include "features/social/post_detail/comment_list_view.h"
#include "features/social/post_detail/comment_threads.h"
#include "features/social/post_detail/post_comments_screen.h"
#include "features/social/post_detail/post_detail_screen.h"
#include "features/social/post_detail/post_list_screens.h"
#include "features/social/post_detail/post_media_viewer_screen.h"
#include "features/social/post_detail/post_screen_parts.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/widgets/post_card_painter.h"
#include "platform/router/router.h"
#include "tests/features/social/story_test_services.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using namespace postdetail;

constexpr qint64 kPostNowMs = 1'767'000'000'000LL;

MicroDateTime minutesAgo(int minutes)
{
    return MicroDateTime::fromMicrosecondsSinceEpoch((kPostNowMs - qint64(minutes) * 60'000) * 1000);
}

PostComment readingComment(const QString& id, const std::optional<QString>& parent, int age, const QString& author = u"@an:hs"_s,
    qint64 likes = 0)
{
    PostComment value;
    value.id = id;
    value.postId = u"$post"_s;
    value.authorId = author;
    value.authorName = author.mid(1, author.indexOf(u':') - 1).toUpper();
    value.content = u"Bình luận "_s + id;
    value.replyToCommentId = parent;
    value.createdAt = minutesAgo(age);
    value.likesCount = likes;
    return value;
}

QStringList ids(const QList<CommentRow>& rows)
{
    QStringList out;
    for (const CommentRow& row : rows) {
        switch (row.kind) {
        case CommentRow::Kind::comment:
            out << (row.isReply ? u"  "_s : QString()) + row.comment.id;
            break;
        case CommentRow::Kind::showMore:
            out << u"+"_s + QString::number(row.hiddenCount);
            break;
        case CommentRow::Kind::hideReplies:
            out << u"-"_s;
            break;
        }
    }
    return out;
}

// -- rules ------------------------------------------------------------------------------------------------------

TEST(PostCommentRules, FindRootFollowsRepliesAndStopsAtGapsAndCycles)
{
    const QList<PostComment> comments{readingComment(u"r"_s, {}, 9), readingComment(u"a"_s, u"r"_s, 8), readingComment(u"b"_s, u"a"_s, 7),
        readingComment(u"gap"_s, u"missing"_s, 6), readingComment(u"x"_s, u"y"_s, 5), readingComment(u"y"_s, u"x"_s, 4)};
    EXPECT_EQ(findRootCommentId(u"b"_s, comments), u"r"_s);
    EXPECT_EQ(findRootCommentId(u"r"_s, comments), u"r"_s);
    EXPECT_EQ(findRootCommentId(u"gap"_s, comments), u"gap"_s);
    EXPECT_EQ(findRootCommentId(u"unknown"_s, comments), u"unknown"_s);
    // A cycle ends at the last id before the repeat.
    EXPECT_EQ(findRootCommentId(u"x"_s, comments), u"y"_s);
}

TEST(PostCommentRules, CleanNamesFallBackToTheCacheThenTheId)
{
    const CachedNameLookup cache = [](const QString& id) -> std::optional<QString> {
        if (id == u"@known:hs"_s)
            return u"Ngọc Anh"_s;
        return std::nullopt;
    };
    struct Case { const char* id; std::optional<QString> name; const char* shown; };
    for (const Case& c : {Case{"@a:hs", u"  Lan  "_s, "Lan"}, Case{"@known:hs", u"Tôi"_s, "Ngọc Anh"},
             Case{"@known:hs", u"Thành viên"_s, "Ngọc Anh"}, Case{"@known:hs", u"@known:hs"_s, "Ngọc Anh"},
             Case{"@minh:hs", std::nullopt, "minh"}, Case{"", std::nullopt, "Thành viên"}})
        EXPECT_EQ(resolveCleanName(QString::fromUtf8(c.id), c.name, cache), QString::fromUtf8(c.shown)) << c.id;
}

TEST(PostCommentRules, DetailThreadsOrderRootsAndCollapseLongThreads)
{
    const QList<PostComment> comments{readingComment(u"old"_s, {}, 50, u"@an:hs"_s, 2), readingComment(u"busy"_s, {}, 40),
        readingComment(u"r1"_s, u"busy"_s, 30), readingComment(u"r2"_s, u"r1"_s, 20), readingComment(u"r3"_s, u"busy"_s, 10),
        readingComment(u"new"_s, {}, 5)};
    // busy: 3 replies (score 9); old: 2 likes (4); new: 0, newer than nothing else at 0.
    EXPECT_EQ(ids(detailThreadRows(comments, kOrderRelevant, {}, {})),
        (QStringList{u"busy"_s, u"+2"_s, u"  r3"_s, u"old"_s, u"new"_s}));
    EXPECT_EQ(ids(detailThreadRows(comments, kOrderNewest, {u"busy"_s}, {})),
        (QStringList{u"new"_s, u"busy"_s, u"  r1"_s, u"  r2"_s, u"  r3"_s, u"-"_s, u"old"_s}));
    EXPECT_EQ(ids(detailThreadRows(comments, kOrderAll, {}, {})),
        (QStringList{u"old"_s, u"busy"_s, u"+2"_s, u"  r3"_s, u"new"_s}));
}

TEST(PostCommentRules, CommentsPageGroupsOrphansCyclesAndNewestFirst)
{
    const QList<PostComment> comments{readingComment(u"a"_s, {}, 60), readingComment(u"a1"_s, u"a"_s, 50),
        readingComment(u"b"_s, {}, 40), readingComment(u"b1"_s, u"b"_s, 35), readingComment(u"b2"_s, u"b1"_s, 30),
        readingComment(u"b3"_s, u"b"_s, 25), readingComment(u"orphan"_s, u"gone"_s, 20), readingComment(u"x"_s, u"y"_s, 15),
        readingComment(u"y"_s, u"x"_s, 10)};
    struct Case { QString order; QSet<QString> expanded; QStringList rows; };
    const QList<Case> cases{
        {kOrderRelevant, {}, {u"a"_s, u"  a1"_s, u"b"_s, u"+3"_s, u"orphan"_s}},
        {kOrderRelevant, {u"b"_s}, {u"a"_s, u"  a1"_s, u"b"_s, u"  b1"_s, u"  b2"_s, u"  b3"_s, u"-"_s, u"orphan"_s}},
        // Roots newest first, replies still oldest first.
        {kOrderNewest, {u"b"_s}, {u"orphan"_s, u"b"_s, u"  b1"_s, u"  b2"_s, u"  b3"_s, u"-"_s, u"a"_s, u"  a1"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(commentsPageRows(comments, c.order, c.expanded, {})), c.rows) << c.order.toStdString();
    const QList<CommentRow> rows = commentsPageRows(comments, kOrderRelevant, {}, u"@an:hs"_s);
    EXPECT_TRUE(rows.first().isPostAuthor);
}

struct MentionCase
{
    QString text;
    int caret;
    std::optional<QString> query;
};

class MentionDetection : public ::testing::TestWithParam<MentionCase> {};

TEST_P(MentionDetection, OpensOnlyForAnAtThatStartsAWordAndAtMost25Characters)
{
    const std::optional<MentionQuery> found = mentionQueryAt(GetParam().text, GetParam().caret);
    ASSERT_EQ(found.has_value(), GetParam().query.has_value()) << GetParam().text.toStdString();
    if (found)
        EXPECT_EQ(found->query, *GetParam().query);
}

INSTANTIATE_TEST_SUITE_P(Table, MentionDetection, ::testing::Values(
    MentionCase{u"@"_s, 1, u""_s},
    MentionCase{u"@lan"_s, 0, std::nullopt},
    MentionCase{u"chào @lan"_s, 9, u"lan"_s},
    MentionCase{u"chào@lan"_s, 8, std::nullopt},
    MentionCase{u"a\n@ngọc"_s, 7, u"ngọc"_s},
    MentionCase{u"@"_s + QString(25, u'x'), 26, QString(25, u'x')},
    MentionCase{u"@"_s + QString(26, u'x'), 27, std::nullopt},
    MentionCase{u"@lan minh"_s, 9, std::nullopt},
    MentionCase{u"@lan"_s, 9, std::nullopt}));

TEST(PostComposerEdits, MentionsEmojiAndTheChip)
{
    const std::optional<TextEdit> mention = applyMention(u"chào @la nhé"_s, 5, 8, u"Lan Anh"_s);
    ASSERT_TRUE(mention);
    EXPECT_EQ(mention->text, u"chào @Lan Anh  nhé"_s);
    EXPECT_EQ(mention->caret, 14);
    EXPECT_FALSE(applyMention(u"@"_s, 1, 1, u"x"_s));
    EXPECT_EQ(applyMention(u"@x"_s, 0, 99, u"Lan"_s)->text, u"@Lan x"_s);

    const TextEdit over = insertEmoji(u"rất tốt lắm"_s, 4, 7, u"🔥"_s);
    EXPECT_EQ(over.text, u"rất 🔥 lắm"_s);
    EXPECT_EQ(over.caret, 4 + int(u"🔥"_s.size()));
    EXPECT_EQ(insertEmoji(u"ok"_s, -1, -1, u"👍"_s).text, u"ok👍"_s);

    EXPECT_EQ(mentionChip(QString()).text, u"@"_s);
    EXPECT_EQ(mentionChip(u"xin chào "_s).text, u"xin chào @"_s);
    EXPECT_EQ(mentionChip(u"xin chào"_s).text, u"xin chào @"_s.replace(u"chào @"_s, u"chào @"_s));
    EXPECT_EQ(mentionChip(u"hi"_s).text, u"hi @"_s);
    EXPECT_EQ(mentionChip(u"hi"_s).caret, 4);

    EXPECT_EQ(commentUploadName(u" anh.jpg "_s, 42), u"anh.jpg"_s);
    EXPECT_EQ(commentUploadName(QString(), 42), u"comment_42.png"_s);
    EXPECT_EQ(commentUploadName(u"blob:http://x/1"_s, 42), u"comment_42.png"_s);
    EXPECT_EQ(quickEmojis().size(), 14);
}

struct LikersCase
{
    qint64 likes;
    int reactors;
    int cards;
    bool placeholder;
};

class LikersTable : public ::testing::TestWithParam<LikersCase> {};

TEST_P(LikersTable, CardsFollowTheCountAndTheReactors)
{
    QList<std::pair<QString, QString>> reactors;
    for (int i = 0; i < GetParam().reactors; ++i)
        reactors.append({u"@u"_s + QString::number(i) + u":hs"_s, u"❤️"_s});
    const QList<LikerEntry> entries = likerEntries(GetParam().likes, reactors, {});
    ASSERT_EQ(entries.size(), GetParam().cards);
    if (!entries.isEmpty())
        EXPECT_EQ(entries.first().placeholder, GetParam().placeholder);
}

INSTANTIATE_TEST_SUITE_P(Table, LikersTable, ::testing::Values(
    LikersCase{0, 0, 0, false}, LikersCase{0, 3, 0, false}, LikersCase{2, 0, 1, true}, LikersCase{3, 2, 2, false}));

TEST(PostLikers, MemberNamesThatCannotBeShownGiveWayToTheResolvedName)
{
    LikerLookups lookups;
    lookups.member = [](const QString& id) -> std::optional<std::pair<QString, QString>> {
        if (id == u"@me:hs"_s)
            return std::pair{u"Tôi"_s, u"mxc://hs/me"_s};
        if (id == u"@lan:hs"_s)
            return std::pair{u" Lan "_s, QString()};
        return std::pair{u"@raw:hs"_s, QString()};
    };
    lookups.resolveUserDisplayName = [](const QString& id) { return u"Tên của "_s + id; };
    lookups.cachedAvatarUrl = [](const QString&) -> std::optional<QString> { return u"https://hs/cached"_s; };
    lookups.mxcToHttp = [](const QString& mxc) -> std::optional<QString> { return u"https://hs/d/"_s + mxc.mid(6); };
    const QList<LikerEntry> entries = likerEntries(3,
        {{u"@me:hs"_s, u"👍"_s}, {u"@lan:hs"_s, u"😆"_s}, {u"@raw:hs"_s, u"❤️"_s}}, lookups);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, u"Tên của @me:hs"_s);
    EXPECT_EQ(entries[0].avatarUrl, u"https://hs/d/hs/me"_s);
    EXPECT_EQ(entries[1].name, u"Lan"_s);
    EXPECT_EQ(entries[1].avatarUrl, u"https://hs/cached"_s);
    EXPECT_EQ(entries[2].name, u"Tên của @raw:hs"_s);
    EXPECT_EQ(entries[1].reactionKey, u"😆"_s);
}

// -- screens ----------------------------------------------------------------------------------------------------

// The session as the screens read it, for screens shown without a signed-in account.
class ScriptedReadingServices final : public PostReadingServices
{
public:
    QString viewerId() const override { return u"@me:hs"_s; }
    std::optional<MatrixProfile> cachedOwnProfile() const override
    {
        MatrixProfile profile;
        profile.userId = u"@me:hs"_s;
        profile.displayName = u"Minh Châu"_s;
        return profile;
    }
    QCoro::Task<std::optional<MatrixProfile>> fetchOwnProfile() override { co_return cachedOwnProfile(); }
    QCoro::Task<QString> uploadFile(QByteArray, QString) override { co_return u"mxc://hs/up"_s; }
    QString mxcToHttpUrl(const QString& mxc) const override { return u"https://hs/_matrix/media/v3/download/"_s + mxc.mid(6); }
    std::vector<MatrixProfile> knownColleagues(const std::optional<QString>&, const QString& query) override
    {
        std::vector<MatrixProfile> people;
        for (int i = 0; i < 7; ++i) {
            MatrixProfile person;
            person.userId = u"@lan"_s + QString::number(i) + u":hs"_s;
            person.displayName = u"Lan "_s + QString::number(i);
            if (person.displayName->contains(query, Qt::CaseInsensitive))
                people.push_back(person);
        }
        return people;
    }
    std::optional<QString> cachedDisplayName(const QString&) override { return std::nullopt; }
    std::optional<QString> cachedAvatarUrl(const QString&) override { return std::nullopt; }
    QString resolveUserDisplayName(const QString& userId) override { return userId.mid(1, userId.indexOf(u':') - 1); }
    QMap<QString, QString> postReactors(const QString&) const override { return reactors; }
    std::optional<std::pair<QString, QString>> memberOf(const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    std::optional<QString> activePostId() const override { return active; }
    void setActivePostId(std::optional<QString> postId) override { active = std::move(postId); }
    void pickImage(std::function<void(std::optional<PickedCommentImage>)> done) override { done(std::nullopt); }

    QMap<QString, QString> reactors;
    std::optional<QString> active;
};

PostDto readingPost(const QString& id, int pictures = 0)
{
    PostDto post;
    post.id = id;
    post.author.id = u"@hoa:hs"_s;
    post.author.matrixId = u"@hoa:hs"_s;
    post.author.displayName = u"Hoa Nguyễn"_s;
    post.content = u"Tuần này nhóm đã hoàn thành bản phát hành, cảm ơn mọi người đã cùng cố gắng! <b>không in đậm</b>"_s;
    post.createdAt = minutesAgo(45);
    post.updatedAt = post.createdAt;
    post.likesCount = 3;
    post.commentsCount = 4;
    post.roomId = u"!wall:hs"_s;
    post.groupName = u"Nhóm Phát triển"_s;
    for (int i = 0; i < pictures; ++i)
        post.mediaUrls << u"mxc://hs/pic"_s + QString::number(i);
    return post;
}

QList<PostComment> sampleComments()
{
    QList<PostComment> comments{readingComment(u"c1"_s, {}, 40, u"@hoa:hs"_s, 2), readingComment(u"c2"_s, u"c1"_s, 30),
        readingComment(u"c3"_s, u"c2"_s, 25, u"@binh:hs"_s), readingComment(u"c4"_s, u"c1"_s, 20, u"@me:hs"_s),
        readingComment(u"c5"_s, {}, 10, u"@binh:hs"_s)};
    comments[2].replyToAuthorName = u"AN"_s;
    comments[4].content = u"<i>Không phải chữ nghiêng</i> — một bình luận dài hơn để xem dòng được ngắt đúng chỗ trong bong bóng"_s;
    return comments;
}

QByteArray solidPicture(const QColor& color)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PostScreensTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 820);
        services_ = std::make_shared<ScriptedReadingServices>();
    }

    FeedNotifier& holder() { return env_.container->read(feedProvider); }
    void setState(FeedState::Changes changes) { holder().set(holder().state().copyWith(std::move(changes))); }

    PostScreenDependencies dependencies()
    {
        const QByteArray blue = solidPicture(QColor(0x3B, 0x82, 0xF6));
        return PostScreenDependencies{
            .providers = *env_.container,
            .router = nullptr,
            .services = services_,
            .fetchPicture = [blue](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return blue; },
            .canOpen = [](const QString& screen) { return screen == u"SocialProfileScreen"_s; },
            .openScreen = [this](QWidget*, const QString& screen, const QVariantMap& arguments) {
                opened_.append({screen, arguments});
            },
            .pop = [] {},
            .nowMs = [] { return kPostNowMs; },
            .videos = nullptr,
        };
    }

    template <typename Screen>
    Screen* show(Screen* screen)
    {
        screen->setParent(window_.get());
        screen->setGeometry(window_->rect());
        screen->show();
        window_->show();
        settle();
        return screen;
    }

    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    bool screenshot(const QString& name)
    {
        settle();
        const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
        return env_.screenshot(*window_, u"post-"_s + name + u'-' + theme);
    }

    test::WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    std::shared_ptr<ScriptedReadingServices> services_;
    QList<std::pair<QString, QVariantMap>> opened_;
};

TEST_P(PostScreensTest, DetailShowsLoadingInTheFirstFrameThenNotFoundAndTellsTheBannerBus)
{
    // A feed that is still loading keeps the loading card after the lookup.
    setState({.isLoading = true});
    auto* screen = new PostDetailScreen(dependencies(), u"$absent"_s, u"$c"_s, u"!room:hs"_s, window_.get());
    // Before any event is processed the loading card is what the first frame shows.
    EXPECT_EQ(screen->view(), PostDetailScreen::View::loading);
    EXPECT_TRUE(screen->isResolving());
    EXPECT_EQ(screen->sortLabel(), kOrderAll);
    EXPECT_EQ(services_->active, u"$absent"_s);
    EXPECT_EQ(screen->title(), u"Chi tiết bài viết"_s);
    show(screen);
    EXPECT_EQ(screen->view(), PostDetailScreen::View::loading);
    EXPECT_TRUE(screenshot(u"detail-loading"_s));
    setState({.isLoading = false});
    // Nobody is signed in: the lookup finds nothing and the not-found card stays.
    EXPECT_TRUE(test::waitUntil([&] { return screen->view() == PostDetailScreen::View::notFound; }));
    EXPECT_TRUE(screenshot(u"detail-not-found"_s));
    // Another screen took the bus meanwhile: leaving does not clear it.
    services_->active = u"$other"_s;
    delete screen;
    EXPECT_EQ(services_->active, u"$other"_s);
    auto* second = new PostDetailScreen(dependencies(), u"$absent"_s, {}, {}, window_.get());
    EXPECT_EQ(services_->active, u"$absent"_s);
    delete second;
    EXPECT_FALSE(services_->active);
}

TEST_P(PostScreensTest, DetailExpandsTheHighlightedReplyAndScrollsOnceHoweverOftenItRebuilds)
{
    QList<PostComment> comments;
    for (int i = 0; i < 40; ++i)
        comments << readingComment(u"root"_s + QString::number(i), {}, 400 - i);
    comments << readingComment(u"r1"_s, u"root30"_s, 50) << readingComment(u"r2"_s, u"r1"_s, 40) << readingComment(u"r3"_s, u"root30"_s, 30);
    setState({.posts = QList<PostDto>{readingPost(u"$p"_s)}, .commentsByPost = QHash<QString, QList<PostComment>>{{u"$p"_s, comments}}});
    auto* screen = show(new PostDetailScreen(dependencies(), u"$p"_s, u"r2"_s, {}, window_.get()));
    EXPECT_EQ(screen->view(), PostDetailScreen::View::post);
    EXPECT_EQ(screen->title(), u"Bài viết của Hoa Nguyễn"_s);
    EXPECT_EQ(screen->subtitle(), u"👥 Nhóm Phát triển"_s);
    EXPECT_TRUE(test::waitUntil([&] { return screen->didScrollToHighlight(); }));
    EXPECT_TRUE(screen->expandedRootIds().contains(u"root30"_s));
    EXPECT_EQ(screen->highlightScrolls(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !screen->list()->isScrollAnimating(); }));
    // The comment sits 28 % down the viewport.
    const QRect row = screen->list()->visualRect(
        screen->list()->commentModel()->index(screen->list()->commentModel()->rowOfComment(u"r2"_s)));
    EXPECT_NEAR(row.top(), screen->list()->viewport()->height() * 0.28, 2);
    EXPECT_TRUE(screenshot(u"detail-highlight"_s));
    // Rebuilds (a new comment, a scroll away) never scroll again.
    screen->list()->verticalScrollBar()->setValue(0);
    comments << readingComment(u"late"_s, {}, 1);
    setState({.commentsByPost = QHash<QString, QList<PostComment>>{{u"$p"_s, comments}}});
    settle();
    EXPECT_EQ(screen->highlightScrolls(), 1);
    EXPECT_EQ(screen->list()->verticalScrollBar()->value(), 0);
}

TEST_P(PostScreensTest, DetailHighlightOfAnUnknownCommentWaitsForItWithoutScrolling)
{
    setState({.posts = QList<PostDto>{readingPost(u"$p"_s)},
        .commentsByPost = QHash<QString, QList<PostComment>>{{u"$p"_s, sampleComments()}}});
    auto* screen = show(new PostDetailScreen(dependencies(), u"$p"_s, u"later"_s, {}, window_.get()));
    settle();
    EXPECT_FALSE(screen->didScrollToHighlight());
    EXPECT_TRUE(screen->expandedRootIds().isEmpty());
    QList<PostComment> comments = sampleComments();
    comments << readingComment(u"later"_s, u"c5"_s, 1);
    setState({.commentsByPost = QHash<QString, QList<PostComment>>{{u"$p"_s, comments}}});
    EXPECT_TRUE(test::waitUntil([&] { return screen->didScrollToHighlight(); }));
    EXPECT_TRUE(screen->expandedRootIds().contains(u"c5"_s));
}

TEST_P(PostScreensTest, DetailComposerChipsMentionsEmojiAndKeys)
{
    setState({.posts = QList<PostDto>{readingPost(u"$p"_s, 2)},
        .commentsByPost = QHash<QString, QList<PostComment>>{{u"$p"_s, sampleComments()}}});
    auto* screen = show(new PostDetailScreen(dependencies(), u"$p"_s, {}, {}, window_.get()));
    EXPECT_TRUE(screenshot(u"detail-post"_s));
    EXPECT_FALSE(screen->sendButton()->isEnabled());

    screen->composer()->setPlainText(u"chào"_s);
    screen->pressMentionChip();
    EXPECT_EQ(screen->composer()->toPlainText(), u"chào @"_s);
    ASSERT_TRUE(screen->mentionQuery());
    EXPECT_EQ(screen->mentionCandidates().size(), 5);
    EXPECT_TRUE(static_cast<ComposerChip*>(screen->chip(u"Nhắc tên"_s))->isActive());
    EXPECT_TRUE(screenshot(u"detail-mentions"_s));
    screen->applyMention(screen->mentionCandidates().at(2));
    EXPECT_EQ(screen->composer()->toPlainText(), u"chào @Lan 2 "_s);
    EXPECT_EQ(screen->composer()->textCursor().position(), screen->composer()->toPlainText().size());
    EXPECT_EQ(screen->mentionedUserIds(), QStringList{u"@lan2:hs"_s});
    EXPECT_FALSE(screen->mentionQuery());
    EXPECT_TRUE(screen->sendButton()->isEnabled());

    // Moving the caret to the start closes suggestions that were open.
    screen->composer()->setPlainText(u"@La"_s);
    screen->composer()->moveCursor(QTextCursor::End);
    EXPECT_TRUE(screen->mentionQuery());
    QTextCursor start = screen->composer()->textCursor();
    start.setPosition(0);
    screen->composer()->setTextCursor(start);
    EXPECT_FALSE(screen->mentionQuery());

    screen->toggleEmojiRow();
    EXPECT_TRUE(screen->isEmojiRowShown());
    screen->composer()->setPlainText(u"rất tốt lắm"_s);
    QTextCursor word = screen->composer()->textCursor();
    word.setPosition(4);
    word.setPosition(7, QTextCursor::KeepAnchor);
    screen->composer()->setTextCursor(word);
    screen->insertEmoji(u"🔥"_s);
    EXPECT_EQ(screen->composer()->toPlainText(), u"rất 🔥 lắm"_s);

    screen->startReply(sampleComments().at(2));
    ASSERT_TRUE(screen->replyBanner()->isVisible());
    EXPECT_TRUE(screen->replyBannerLabel()->text().startsWith(u"Đang trả lời "_s));
    EXPECT_EQ(screen->replyBannerLabel()->textFormat(), Qt::PlainText);
    screen->attachImage(u"/tmp/anh.png"_s, u"anh.png"_s, solidPicture(QColor(0xF5, 0x9E, 0x0B)));
    EXPECT_TRUE(screen->hasAttachment());
    EXPECT_TRUE(screenshot(u"detail-composer"_s));
    screen->removeAttachment();
    screen->clearReply();
    EXPECT_FALSE(screen->replyBanner()->isVisible());

    // Shift+Enter breaks the line; a blank composer never sends.
    screen->composer()->clear();
    screen->composer()->setFocus();
    QTest::keyClick(screen->composer(), Qt::Key_A);
    QTest::keyClick(screen->composer(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(screen->composer()->toPlainText(), u"a\n"_s);
    screen->composer()->clear();
    QTest::keyClick(screen->composer(), Qt::Key_Return);
    EXPECT_FALSE(screen->isSubmitting());
}

TEST_P(PostScreensTest, CommentsPageGroupsThreadsAndMarksTheAuthor)
{
    setState({.posts = QList<PostDto>{readingPost(u"$p"_s)},
        .commentsByPost = QHash<QString, QList<PostComment>>{{u"$p"_s, sampleComments()}}});
    auto* screen = show(new PostCommentsScreen(dependencies(), u"$p"_s, window_.get()));
    EXPECT_EQ(screen->countText(), u"5 bình luận"_s);
    EXPECT_EQ(screen->titleText(), u"3"_s);
    CommentListModel* model = screen->list()->commentModel();
    // c1 has three replies (c2, c3 under c2, c4): collapsed behind "Xem 3 câu trả lời".
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->kindAt(1), CommentListModel::Kind::showMore);
    EXPECT_TRUE(model->commentRowAt(0)->isPostAuthor);
    EXPECT_TRUE(screenshot(u"comments-collapsed"_s));
    screen->list()->activate(1, CommentRowDelegate::Hit::link);
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->kindAt(4), CommentListModel::Kind::hideReplies);
    screen->setSortLabel(kOrderNewest);
    EXPECT_EQ(model->commentRowAt(0)->comment.id, u"c5"_s);
    screen->startReply(sampleComments().at(1));
    EXPECT_TRUE(screen->replyBanner()->isVisible());
    EXPECT_EQ(screen->replyBannerLabel()->text(), u"Đang trả lời AN"_s);
    EXPECT_EQ(screen->composer()->placeholderText(), u"Viết câu trả lời..."_s);
    EXPECT_TRUE(screenshot(u"comments-replying"_s));
    screen->clearReply();
    EXPECT_FALSE(screen->replyBanner()->isVisible());
    EXPECT_EQ(screen->composer()->placeholderText(), u"Viết bình luận..."_s);

    // Three notches upwards at the top of the list ask for the comments again.
    QSignalSpy pulled(screen->list(), &CommentListView::pulledAtTop);
    screen->list()->verticalScrollBar()->setValue(0);
    for (int notch = 0; notch < 3; ++notch) {
        const QPointF at(50, 50);
        QWheelEvent wheel(at, screen->list()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(screen->list()->viewport(), &wheel);
    }
    EXPECT_EQ(pulled.count(), 1);

    // A post without comments shows the invitation to write the first.
    setState({.commentsByPost = QHash<QString, QList<PostComment>>{}});
    settle();
    EXPECT_EQ(model->kindAt(0), CommentListModel::Kind::empty);
    EXPECT_EQ(screen->countText(), u"0 bình luận"_s);
    EXPECT_TRUE(screenshot(u"comments-empty"_s));
}

TEST_P(PostScreensTest, LikesListPlaceholderAndEmptyState)
{
    PostDto post = readingPost(u"$p"_s);
    setState({.posts = QList<PostDto>{post}});
    services_->reactors = {{u"@lan:hs"_s, u"❤️"_s}, {u"@binh:hs"_s, u"😆"_s}};
    auto* likes = show(new PostLikesScreen(dependencies(), u"$p"_s, std::nullopt, window_.get()));
    EXPECT_EQ(likes->title(), u"Lượt thích (3)"_s);
    ASSERT_EQ(likes->model()->rowCount(), 2);
    EXPECT_TRUE(screenshot(u"likes"_s));
    likes->openEntry(0);
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.first().first, u"SocialProfileScreen"_s);
    EXPECT_EQ(opened_.first().second.value(u"userId"_s).toString(), u"@binh:hs"_s);
    delete likes;

    services_->reactors.clear();
    auto* placeholder = show(new PostLikesScreen(dependencies(), u"$p"_s, std::nullopt, window_.get()));
    ASSERT_EQ(placeholder->model()->rowCount(), 1);
    EXPECT_TRUE(placeholder->model()->entries().first().placeholder);
    placeholder->openEntry(0);
    EXPECT_EQ(opened_.size(), 1);
    EXPECT_TRUE(screenshot(u"likes-placeholder"_s));
    delete placeholder;

    // The route's post object counts over the feed's; a post nobody has reacted to shows the empty state.
    PostDto unliked = post;
    unliked.likesCount = 0;
    services_->reactors = {{u"@lan:hs"_s, u"❤️"_s}};
    auto* empty = show(new PostLikesScreen(dependencies(), u"$p"_s, unliked, window_.get()));
    EXPECT_EQ(empty->title(), u"Lượt thích (0)"_s);
    EXPECT_TRUE(empty->showsEmptyState());
    EXPECT_TRUE(screenshot(u"likes-empty"_s));
}

TEST_P(PostScreensTest, SavedPostsFollowTheFeed)
{
    auto* saved = show(new SavedPostsScreen(dependencies(), window_.get()));
    EXPECT_TRUE(saved->showsEmptyState());
    EXPECT_EQ(saved->subtitle(), u"0 bài viết • Đồng bộ tài khoản Matrix"_s);
    EXPECT_TRUE(screenshot(u"saved-empty"_s));
    setState({.posts = QList<PostDto>{readingPost(u"$p"_s, 1), readingPost(u"$q"_s)},
        .savedPostIds = QSet<QString>{u"$p"_s}});
    settle();
    EXPECT_FALSE(saved->showsEmptyState());
    EXPECT_EQ(saved->model()->postCount(), 1);
    EXPECT_EQ(saved->subtitle(), u"1 bài viết • Đồng bộ tài khoản Matrix"_s);
    EXPECT_TRUE(screenshot(u"saved"_s));
}

TEST_P(PostScreensTest, MediaViewerPagesZoomsAndFollowsThePost)
{
    auto* missing = show(new PostMediaViewerScreen(dependencies(), u"$gone"_s, 0, window_.get()));
    EXPECT_TRUE(missing->showsEmptyState());
    EXPECT_TRUE(screenshot(u"media-empty"_s));
    delete missing;

    PostDto post = readingPost(u"$p"_s, 5);
    post.mediaUrls[3] = u"mxc://hs/clip#video.mp4"_s;
    setState({.posts = QList<PostDto>{post}});
    auto* viewer = show(new PostMediaViewerScreen(dependencies(), u"$p"_s, 2, window_.get()));
    EXPECT_EQ(viewer->title(), u"3/5"_s);
    viewer->previous();
    EXPECT_EQ(viewer->title(), u"2/5"_s);
    auto* image = qobject_cast<ZoomableImageView*>(viewer->currentPage());
    ASSERT_TRUE(image);
    EXPECT_TRUE(test::waitUntil([&] { return image->isLoaded(); }));
    image->zoomBy(100);
    EXPECT_DOUBLE_EQ(image->scale(), ZoomableImageView::kMaxScale);
    image->zoomBy(0.001);
    EXPECT_DOUBLE_EQ(image->scale(), ZoomableImageView::kMinScale);
    image->zoomBy(2);
    EXPECT_TRUE(screenshot(u"media"_s));
    // The video page holds a player only while it is the page on screen.
    auto videos = std::make_shared<test::RecordingStoryServices>();
    videos->media.insert(u"mxc://hs/clip"_s, QByteArray("video bytes"));
    videos->players.onOpen = [](test::ScriptedVideoPlayer& player) { player.finishLoading(); };
    PostScreenDependencies withVideos = dependencies();
    withVideos.videos = videos;
    auto* playing = show(new PostMediaViewerScreen(std::move(withVideos), u"$p"_s, 3, window_.get()));
    EXPECT_EQ(playing->title(), u"4/5"_s);
    EXPECT_TRUE(playing->currentIsVideo());
    EXPECT_TRUE(test::waitUntil([&] { return videos->players.counters->created == 1; }));
    playing->next();
    EXPECT_FALSE(playing->currentIsVideo());
    EXPECT_EQ(videos->players.counters->destroyed, 1);
    delete playing;

    // The post leaves the feed: the viewer shows the empty screen.
    setState({.posts = QList<PostDto>{}});
    settle();
    EXPECT_TRUE(viewer->showsEmptyState());
}

TEST(PostCardTargets, TheCountsOpenTheLikesAndTheCommentsAndThePictureTheViewer)
{
    PlainPostCardPainter painter(nullptr, nullptr);
    PostDto post = readingPost(u"$p q"_s, 1);
    const QRect row(0, 0, 700, painter.heightFor(post, 1, 700));
    QMap<PostCardPainter::Hit, QPoint> found;
    for (int y = row.top(); y < row.bottom(); y += 2) {
        for (int x = row.left(); x < row.right(); x += 3) {
            const PostCardPainter::Hit hit = painter.hitTest(row, post, 1, {x, y});
            if (!found.contains(hit))
                found.insert(hit, {x, y});
        }
    }
    for (const PostCardPainter::Hit hit : {PostCardPainter::Hit::likes, PostCardPainter::Hit::comments,
             PostCardPainter::Hit::picture, PostCardPainter::Hit::author, PostCardPainter::Hit::card})
        ASSERT_TRUE(found.contains(hit)) << int(hit);
    // The likes part lies before the comments part on the counts line.
    EXPECT_LT(found.value(PostCardPainter::Hit::likes).x(), found.value(PostCardPainter::Hit::comments).x());

    platform::router::RouterConfig config;
    config.routes = {{.path = u"/"_s}, {.path = u"/posts/:postId"_s}, {.path = u"/post/:postId/likes"_s},
        {.path = u"/post/:postId/comments"_s}};
    platform::router::Router router(config);
    QList<std::pair<QString, QVariantMap>> opened;
    const auto openScreen = [&opened](QWidget*, const QString& screen, const QVariantMap& arguments) {
        opened.append({screen, arguments});
    };
    const auto all = [](const QString&) { return true; };
    openPostCardTarget(nullptr, &router, all, openScreen, post, PostCardPainter::Hit::likes);
    EXPECT_EQ(router.location(), u"/post/%24p%20q/likes"_s);
    ASSERT_EQ(router.state().extra.metaType(), QMetaType::fromType<PostDto>());
    EXPECT_EQ(router.state().extra.value<PostDto>().id, post.id);
    openPostCardTarget(nullptr, &router, all, openScreen, post, PostCardPainter::Hit::comments);
    EXPECT_EQ(router.location(), u"/post/%24p%20q/comments"_s);
    openPostCardTarget(nullptr, &router, all, openScreen, post, PostCardPainter::Hit::card);
    EXPECT_EQ(router.location(), u"/posts/%24p%20q"_s);
    openPostCardTarget(nullptr, &router, all, openScreen, post, PostCardPainter::Hit::picture);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first, u"PostMediaViewerScreen"_s);
    EXPECT_EQ(opened.first().second.value(u"postId"_s).toString(), post.id);
    // A target the application does not hold does nothing.
    const QString before = router.location();
    openPostCardTarget(nullptr, &router, [](const QString&) { return false; }, openScreen, post,
        PostCardPainter::Hit::likes);
    EXPECT_EQ(router.location(), before);
}

INSTANTIATE_TEST_SUITE_P(Themes, PostScreensTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    [](const ::testing::TestParamInfo<ThemeMode>& info) { return info.param == ThemeMode::dark ? "dark" : "light"; });

} // namespace
} // namespace zv
