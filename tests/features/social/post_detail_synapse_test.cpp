// The feed holder's comments and linked posts, and the post reading screens, against the local homeserver: a
// comment confirmed while a pass runs and one refused by the server taken back alone, comment history paged in
// at most four rooms, a cold link to a comment (loading card first, the post, its thread expanded and scrolled to
// once, its notifications read, no banner for it), links to a profile like and to nothing, one send for two
// Enters, nothing sent when the picture did not upload, a failed send on the comments page, and the likers.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "features/social/post_detail/comment_list_view.h"
#include "features/social/post_detail/post_comments_screen.h"
#include "features/social/post_detail/post_detail_screen.h"
#include "features/social/post_detail/post_list_screens.h"
#include "features/social/post_detail/post_reading_services.h"
#include "features/social/state/feed_cache_store.h"
#include "features/social/state/feed_notifier.h"
#include "host/services/settings_preferences.h"
#include "platform/matrix/client/client.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

struct Reader
{
    MatrixService* matrix = nullptr;
    std::unique_ptr<MatrixSocialService> social;
    std::unique_ptr<MatrixRoomServiceImpl> rooms;
    QString userId() const { return matrix->currentClient()->userId(); }
};

// The session's services with uploads that can be made to fail (the homeserver accepts every picture).
class ReaderServices final : public PostReadingServices
{
public:
    ReaderServices(Reader& reader, InAppNotificationService& banners)
        : inner_(SessionPostReadingServices::Sources{
              .matrix = reader.matrix,
              .social = reader.social.get(),
              .rooms = [rooms = reader.rooms.get()] { return rooms; },
              .banners = &banners})
    {
    }

    QString viewerId() const override { return inner_.viewerId(); }
    std::optional<MatrixProfile> cachedOwnProfile() const override { return inner_.cachedOwnProfile(); }
    QCoro::Task<std::optional<MatrixProfile>> fetchOwnProfile() override { return inner_.fetchOwnProfile(); }
    QCoro::Task<QString> uploadFile(QByteArray bytes, QString fileName) override
    {
        uploads.append(fileName);
        if (failUploads)
            throw std::runtime_error("upload refused");
        return inner_.uploadFile(std::move(bytes), std::move(fileName));
    }
    QString mxcToHttpUrl(const QString& mxc) const override { return inner_.mxcToHttpUrl(mxc); }
    std::vector<MatrixProfile> knownColleagues(const std::optional<QString>& room, const QString& query) override
    {
        return inner_.knownColleagues(room, query);
    }
    std::optional<QString> cachedDisplayName(const QString& id) override { return inner_.cachedDisplayName(id); }
    std::optional<QString> cachedAvatarUrl(const QString& id) override { return inner_.cachedAvatarUrl(id); }
    QString resolveUserDisplayName(const QString& id) override { return inner_.resolveUserDisplayName(id); }
    QMap<QString, QString> postReactors(const QString& postId) const override { return inner_.postReactors(postId); }
    std::optional<std::pair<QString, QString>> memberOf(const QString& room, const QString& user) const override
    {
        return inner_.memberOf(room, user);
    }
    std::optional<QString> activePostId() const override { return inner_.activePostId(); }
    void setActivePostId(std::optional<QString> postId) override { inner_.setActivePostId(std::move(postId)); }
    void pickImage(std::function<void(std::optional<PickedCommentImage>)> done) override { done(std::nullopt); }

    bool failUploads = false;
    QStringList uploads;

private:
    SessionPostReadingServices inner_;
};

class PostDetailSynapse : public test::MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        preferences_ = std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
        caches_ = std::make_shared<SealedFeedCacheStore>(folder_.filePath(u"feed"_s));
    }

    void TearDown() override
    {
        window_.reset();
        containers_.clear();
        readers_.clear();
        MatrixSessionFixture::TearDown();
    }

    Reader& signIn(const char* prefix)
    {
        const test::TestUser user = runTask(test::registerUser(QString::fromLatin1(prefix)));
        auto reader = std::make_unique<Reader>();
        reader->matrix = &startSignedIn(user);
        MatrixService* matrix = reader->matrix;
        reader->social = std::make_unique<MatrixSocialService>([matrix] { return matrix->currentClient(); });
        reader->rooms = std::make_unique<MatrixRoomServiceImpl>(*matrix);
        reader->social->attachRoomService(reader->rooms.get());
        readers_.push_back(std::move(reader));
        return *readers_.back();
    }

    // The reader's feed holder inside a provider container, as the screens read it; pager: the history requests
    // of fetchCommentsForPost (empty: the client's timelines).
    FeedNotifier& feedOf(Reader& reader,
        std::function<QCoro::Task<FeedHistoryPage>(QString, int)> pager = {})
    {
        Reader* source = &reader;
        auto caches = caches_;
        auto preferences = preferences_;
        setFeedNotifierDependencies([source, caches, preferences, pager] {
            FeedNotifierDependencies dependencies;
            dependencies.matrix = source->matrix;
            dependencies.social = source->social.get();
            dependencies.caches = caches;
            dependencies.preferences = preferences;
            dependencies.pageRoomHistory = pager;
            return dependencies;
        });
        containers_.push_back(std::make_unique<platform::state::ProviderContainer>());
        FeedNotifier& feed = containers_.back()->read(feedProvider);
        setFeedNotifierDependencies({});
        EXPECT_TRUE(waitUntil([&] { return feed.isCacheApplied() && !feed.isSyncing() && feed.finishedPasses() > 0; }, 60s));
        return feed;
    }

    PostScreenDependencies screenDependencies(std::shared_ptr<PostReadingServices> services,
        platform::router::Router* router = nullptr)
    {
        return PostScreenDependencies{
            .providers = *containers_.back(),
            .router = router,
            .services = std::move(services),
            .fetchPicture = {},
            .canOpen = [](const QString&) { return false; },
            .openScreen = {},
            .pop = {},
            .nowMs = {},
            .videos = nullptr,
        };
    }

    template <typename Screen>
    Screen* shown(Screen* screen)
    {
        if (!window_) {
            window_ = std::make_unique<QWidget>();
            window_->resize(900, 700);
        }
        screen->setParent(window_.get());
        screen->setGeometry(window_->rect());
        screen->show();
        window_->show();
        return screen;
    }

    // No pass runs and none is due (the sync's 500 ms debounce has run out): a state set now stays until the
    // test's own steps change it.
    static void settleFeed(FeedNotifier& feed)
    {
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(waitUntil([&] { return !feed.isSyncing(); }, 60s));
            const quint64 passes = feed.finishedPasses();
            QTest::qWait(FeedNotifier::kDebounceMs + 300);
            if (!feed.isSyncing() && feed.finishedPasses() == passes)
                return;
        }
    }

    static std::optional<PostDto> postWith(const FeedNotifier& feed, const QString& content)
    {
        for (const PostDto& post : feed.state().posts) {
            if (post.content == content)
                return post;
        }
        return std::nullopt;
    }

    static std::optional<PostComment> commentWith(const FeedNotifier& feed, const QString& postId, const QString& text)
    {
        for (const PostComment& comment : feed.state().commentsByPost.value(postId)) {
            if (comment.content == text)
                return comment;
        }
        return std::nullopt;
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_;
    std::shared_ptr<SealedFeedCacheStore> caches_;
    std::vector<std::unique_ptr<Reader>> readers_;
    std::vector<std::unique_ptr<platform::state::ProviderContainer>> containers_;
    std::unique_ptr<QWidget> window_;
};

TEST_F(PostDetailSynapse, ACommentIsConfirmedAcrossAPassAndAFailureTakesBackOnlyItsEntry)
{
    Reader& ann = signIn("pd-ann");
    FeedNotifier& feed = feedOf(ann);
    const QString text = u"Bài viết chờ bình luận"_s;
    runTask(feed.createPost(text, true), 60s);
    const std::optional<PostDto> post = postWith(feed, text);
    ASSERT_TRUE(post);

    // A pass starts while the comment is on its way: the confirmed id still replaces the local one.
    bool done = false;
    const QString postId = post->id;
    auto writing = [&feed, &done, postId]() -> QCoro::Task<void> {
        const QString content = u"  Bình luận đầu tiên  "_s;
        auto sending = feed.addComment(postId, content);
        co_await std::move(sending);
        done = true;
    };
    auto task = writing();
    ASSERT_TRUE(waitUntil([&] { return commentWith(feed, post->id, u"Bình luận đầu tiên"_s).has_value(); }, 30s));
    const std::optional<PostComment> pending = commentWith(feed, post->id, u"Bình luận đầu tiên"_s);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->id.startsWith(u"cmt_"_s));
    EXPECT_EQ(feed.state().postById(post->id)->commentsCount, post->commentsCount + 1);
    runTask(feed.refresh(), 60s);
    ASSERT_TRUE(waitUntil([&] { return done; }, 60s));
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<PostComment> confirmed = commentWith(feed, post->id, u"Bình luận đầu tiên"_s);
        return confirmed && confirmed->id.startsWith(u'$');
    }, 30s));
    const qint64 countAfter = feed.state().postById(post->id)->commentsCount;

    // A blank comment without a picture changes nothing.
    const FeedState before = feed.state();
    runTask(feed.addComment(post->id, u"   "_s), 30s);
    EXPECT_EQ(feed.state().commentsByPost, before.commentsByPost);

    // A post in a room nobody holds: the server side refuses; what a pass put in meanwhile stays.
    settleFeed(feed);
    PostDto stray = *post;
    stray.id = u"$stray-post"_s;
    stray.roomId = u"!nowhere:localhost"_s;
    stray.commentsCount = 1;
    QList<PostDto> posts = feed.state().posts;
    posts.prepend(stray);
    feed.set(feed.state().copyWith({.posts = posts}));
    std::optional<QString> failure;
    bool failed = false;
    const QString strayId = stray.id;
    auto refused = [&feed, &failure, &failed, strayId]() -> QCoro::Task<void> {
        try {
            const QString content = u"Sẽ bị từ chối"_s;
            auto sending = feed.addComment(strayId, content);
            co_await std::move(sending);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        failed = true;
    };
    auto refusing = refused();
    ASSERT_TRUE(waitUntil([&] { return commentWith(feed, stray.id, u"Sẽ bị từ chối"_s).has_value() || failed; }, 30s));
    ASSERT_FALSE(failed);
    PostComment other;
    other.id = u"$from-a-pass"_s;
    other.postId = stray.id;
    other.authorId = u"@other:localhost"_s;
    other.content = u"Một bình luận khác"_s;
    QHash<QString, QList<PostComment>> comments = feed.state().commentsByPost;
    comments[stray.id].append(other);
    feed.set(feed.state().copyWith({.commentsByPost = comments}));
    ASSERT_TRUE(waitUntil([&] { return failed; }, 60s));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(commentWith(feed, stray.id, u"Sẽ bị từ chối"_s));
    EXPECT_TRUE(commentWith(feed, stray.id, u"Một bình luận khác"_s));
    EXPECT_EQ(feed.state().postById(stray.id)->commentsCount, 1);
    EXPECT_EQ(feed.state().postById(post->id)->commentsCount, countAfter);
}

TEST_F(PostDetailSynapse, CommentHistoryPagesFourRoomsThatHaveHistoryAndSkipsTheOthers)
{
    Reader& ann = signIn("pd-pager");
    Reader& bob = signIn("pd-pbob");
    Reader& cai = signIn("pd-pcai");
    // Ann's own walls and the walls and story rooms of the two people she follows are all candidates.
    {
        FeedNotifier& bobFeed = feedOf(bob);
        runTask(bobFeed.createPost(u"Bob viết"_s, true), 60s);
        runTask(bobFeed.createStory(u"Tin Bob"_s, u"gradient:1"_s), 60s);
        FeedNotifier& caiFeed = feedOf(cai);
        runTask(caiFeed.createPost(u"Cai viết"_s, true), 60s);
        runTask(caiFeed.createStory(u"Tin Cai"_s, u"gradient:2"_s), 60s);
    }
    QStringList asked;
    int exhaustedLeft = 5;
    auto pager = [&asked, &exhaustedLeft](QString roomId, int count) -> QCoro::Task<FeedHistoryPage> {
        EXPECT_EQ(count, FeedNotifier::kCommentHistoryEvents);
        asked.append(roomId);
        if (exhaustedLeft > 0) {
            --exhaustedLeft;
            co_return FeedHistoryPage::exhausted;
        }
        co_return FeedHistoryPage::paged;
    };
    FeedNotifier& feed = feedOf(ann, pager);
    runTask(feed.createPost(u"Ann viết"_s, true), 60s);
    runTask(feed.createPost(u"Ann viết cho bạn bè"_s, false, {.visibility = u"FRIENDS"_s}), 60s);
    runTask(feed.createStory(u"Tin Ann"_s, u"gradient:3"_s), 60s);
    EXPECT_TRUE(runTask(ann.social->followUser(bob.userId()), 60s));
    EXPECT_TRUE(runTask(ann.social->followUser(cai.userId()), 60s));
    const std::optional<PostDto> post = postWith(feed, u"Ann viết"_s);
    ASSERT_TRUE(post);
    const int known = int(ann.social->getKnownSocialRoomIds().size());
    ASSERT_GE(known + 1, 9) << "too few candidate rooms for the case";

    runTask(feed.fetchCommentsForPost(post->id, u"  !preferred:localhost  "_s), 60s);
    // The preferred room first, trimmed; five without history, then four that paged, and no more.
    ASSERT_EQ(asked.size(), 9);
    EXPECT_EQ(asked.first(), u"!preferred:localhost"_s);
    EXPECT_EQ(asked.at(1), *post->roomId);
    EXPECT_EQ(asked.size(), QSet<QString>(asked.cbegin(), asked.cend()).size());
}

TEST_F(PostDetailSynapse, AColdCommentLinkShowsTheLoadingCardThenThePostScrolledOnceWithNoBannerForIt)
{
    Reader& ann = signIn("pd-cann");
    Reader& bob = signIn("pd-cbob");
    FeedNotifier& annFeed = feedOf(ann);
    const QString text = u"Bài viết có nhiều bình luận"_s;
    runTask(annFeed.createPost(text, true), 60s);
    const std::optional<PostDto> post = postWith(annFeed, text);
    ASSERT_TRUE(post);
    const auto root = runTask(ann.social->addComment(post->id, std::nullopt, post->roomId, u"Gốc"_s), 60s);
    ASSERT_TRUE(root);
    const auto reply = runTask(ann.social->addComment(post->id, *root, post->roomId, u"Trả lời gốc"_s), 60s);
    ASSERT_TRUE(reply);
    const auto deep = runTask(ann.social->addComment(post->id, *reply, post->roomId, u"Trả lời của trả lời"_s), 60s);
    ASSERT_TRUE(deep);
    runTask(ann.social->addComment(post->id, *root, post->roomId, u"Một trả lời nữa"_s), 60s);

    FeedNotifier& bobFeed = feedOf(bob);
    EXPECT_TRUE(runTask(bob.social->followUser(ann.userId()), 60s));
    EXPECT_TRUE(waitUntil([&] {
        runTask(bobFeed.refresh(), 60s);
        return bobFeed.state().commentsByPost.value(post->id).size() == 4;
    }, 60s));
    runTask(bob.social->sendReaction(u"❤️"_s, post->id, post->roomId), 60s);
    // The link is cold: the feed Bob reads lacks the post (a pass may bring it back later).
    QList<PostDto> without = bobFeed.state().posts;
    without.removeIf([&](const PostDto& entry) { return entry.id == post->id; });
    bobFeed.set(bobFeed.state().copyWith({.posts = without}));

    InAppNotificationService banners;
    auto services = std::make_shared<ReaderServices>(bob, banners);
    auto* screen = shown(new PostDetailScreen(screenDependencies(services), *deep, std::nullopt, post->roomId));
    EXPECT_EQ(screen->view(), PostDetailScreen::View::loading);
    EXPECT_EQ(banners.activePostId, *deep);
    QSignalSpy resolved(screen, &PostDetailScreen::resolutionFinished);
    ASSERT_TRUE(waitUntil([&] { return resolved.count() > 0; }, 60s));
    EXPECT_EQ(screen->view(), PostDetailScreen::View::post);
    EXPECT_EQ(screen->effectivePostId(), post->id);
    EXPECT_EQ(banners.activePostId, post->id);
    EXPECT_EQ(screen->highlightedCommentId(), *deep);
    EXPECT_EQ(screen->sortLabel(), u"Tất cả bình luận"_s);
    EXPECT_TRUE(screen->title().startsWith(u"Bài viết của "_s));
    EXPECT_TRUE(waitUntil([&] { return screen->didScrollToHighlight(); }, 30s));
    EXPECT_TRUE(screen->expandedRootIds().contains(*root));
    EXPECT_EQ(screen->list()->commentModel()->highlightedId(), *deep);
    for (int i = 0; i < 3; ++i)
        runTask(bobFeed.refresh(), 60s);
    QTest::qWait(50);
    EXPECT_EQ(screen->highlightScrolls(), 1);

    // No banner for the post on screen; one for another post.
    QSignalSpy posted(&banners, &InAppNotificationService::notificationPosted);
    InAppNotification same;
    same.type = InAppNotificationType::social;
    same.postId = post->id;
    banners.notify(same);
    InAppNotification another = same;
    another.postId = u"$another"_s;
    banners.notify(another);
    ASSERT_EQ(posted.count(), 1);

    // Leaving clears the bus only while it still names this post.
    delete screen;
    EXPECT_FALSE(banners.activePostId);

    // A profile like goes to the profile; an id that leads nowhere ends on the not-found card.
    platform::router::RouterConfig config;
    config.routes = {{.path = u"/"_s}, {.path = u"/posts/:postId"_s}, {.path = u"/user/:userId"_s}};
    platform::router::Router router(config);
    router.go(u"/posts/x"_s);
    auto* like = shown(new PostDetailScreen(screenDependencies(services, &router),
        u"profile_like:"_s + ann.userId(), std::nullopt, std::nullopt));
    EXPECT_TRUE(waitUntil([&] { return router.location().startsWith(u"/user/"_s); }, 30s));
    EXPECT_EQ(router.location(), u"/user/"_s + QString::fromUtf8(QUrl::toPercentEncoding(ann.userId())));
    delete like;
    auto* nothing = shown(new PostDetailScreen(screenDependencies(services), u"$nothing-here"_s, std::nullopt,
        std::nullopt));
    EXPECT_TRUE(waitUntil([&] { return nothing->view() == PostDetailScreen::View::notFound; }, 60s));
    delete nothing;

    // Bob's heart is in the likes list under his name.
    ASSERT_TRUE(waitUntil([&] {
        runTask(annFeed.refresh(), 60s);
        return !ann.social->getPostReactors(post->id).isEmpty();
    }, 60s));
    InAppNotificationService annBanners;
    auto annServices = std::make_shared<ReaderServices>(ann, annBanners);
    auto* likes = shown(new PostLikesScreen(screenDependencies(annServices), post->id, annFeed.state().postById(post->id)));
    ASSERT_EQ(likes->model()->rowCount(), 1);
    EXPECT_EQ(likes->model()->entries().first().userId, bob.userId());
    EXPECT_FALSE(likes->model()->entries().first().name.startsWith(u'@'));
}

TEST_F(PostDetailSynapse, TwoEntersSendOneCommentAndAPictureThatDidNotUploadSendsNothing)
{
    Reader& ann = signIn("pd-eann");
    FeedNotifier& feed = feedOf(ann);
    const QString text = u"Bài viết để thử gửi"_s;
    runTask(feed.createPost(text, true), 60s);
    const std::optional<PostDto> post = postWith(feed, text);
    ASSERT_TRUE(post);
    InAppNotificationService banners;
    auto services = std::make_shared<ReaderServices>(ann, banners);
    auto* screen = shown(new PostDetailScreen(screenDependencies(services), post->id));
    QSignalSpy finished(screen, &PostDetailScreen::submitFinished);
    screen->composer()->setFocus();
    screen->composer()->setPlainText(u"Gửi một lần thôi"_s);
    QTest::keyClick(screen->composer(), Qt::Key_Return);
    QTest::keyClick(screen->composer(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return finished.count() >= 1; }, 60s));
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(screen->composer()->toPlainText().isEmpty());
    int sent = 0;
    for (const PostComment& comment : feed.state().commentsByPost.value(post->id))
        sent += comment.content == u"Gửi một lần thôi"_s;
    EXPECT_EQ(sent, 1);

    // Answering a reply: the answer names that reply and its author, and the root's thread opens.
    const std::optional<PostComment> first = commentWith(feed, post->id, u"Gửi một lần thôi"_s);
    ASSERT_TRUE(first && first->id.startsWith(u'$'));
    const std::optional<QString> replyId =
        runTask(ann.social->addComment(post->id, first->id, post->roomId, u"Câu trả lời"_s), 60s);
    ASSERT_TRUE(replyId);
    ASSERT_TRUE(waitUntil([&] {
        runTask(feed.refresh(), 60s);
        const std::optional<PostComment> reply = commentWith(feed, post->id, u"Câu trả lời"_s);
        return reply && reply->id == *replyId;
    }, 60s));
    screen->startReply(*commentWith(feed, post->id, u"Câu trả lời"_s));
    screen->composer()->setPlainText(u"Trả lời của trả lời"_s);
    screen->submitComment();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 60s));
    EXPECT_TRUE(screen->expandedRootIds().contains(first->id));
    const std::optional<PostComment> answer = commentWith(feed, post->id, u"Trả lời của trả lời"_s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->replyToCommentId, *replyId);
    ASSERT_TRUE(answer->replyToAuthorName);
    EXPECT_FALSE(answer->replyToAuthorName->startsWith(u'@'));
    EXPECT_FALSE(screen->replyTarget());

    // The picture does not reach the homeserver: nothing is sent and the composer keeps all of it.
    const QList<PostComment> before = feed.state().commentsByPost.value(post->id);
    services->failUploads = true;
    screen->composer()->setPlainText(u"Kèm ảnh"_s);
    screen->attachImage(QString(), u"blob:http://x/1"_s, QByteArray("\x89PNG fake", 9));
    screen->submitComment();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 3; }, 30s));
    EXPECT_FALSE(finished.last().first().toBool());
    EXPECT_EQ(services->uploads.last().left(8), u"comment_"_s);
    EXPECT_EQ(feed.state().commentsByPost.value(post->id), before);
    EXPECT_EQ(screen->composer()->toPlainText(), u"Kèm ảnh"_s);
    EXPECT_TRUE(screen->hasAttachment());

    // A picture that uploads goes out as the homeserver's address.
    services->failUploads = false;
    screen->submitComment();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 4; }, 60s));
    EXPECT_TRUE(finished.last().first().toBool());
    const std::optional<PostComment> withPicture = commentWith(feed, post->id, u"Kèm ảnh"_s);
    ASSERT_TRUE(withPicture);
    ASSERT_TRUE(withPicture->imageUrl);
    EXPECT_TRUE(withPicture->imageUrl->startsWith(u"http"_s));
    EXPECT_TRUE(withPicture->imageUrl->contains(u"/_matrix/"_s));
}

TEST_F(PostDetailSynapse, AFailedSendOnTheCommentsPageRestoresTheTextAndTheTarget)
{
    Reader& ann = signIn("pd-fann");
    FeedNotifier& feed = feedOf(ann);
    PostDto stray;
    stray.id = u"$stray-for-page"_s;
    stray.roomId = u"!nowhere:localhost"_s;
    stray.author.id = ann.userId();
    stray.author.matrixId = ann.userId();
    stray.content = u"Không có phòng"_s;
    PostComment target;
    target.id = u"$target"_s;
    target.postId = stray.id;
    target.authorId = u"@lan:localhost"_s;
    target.authorName = u"Lan"_s;
    target.content = u"Câu hỏi"_s;
    settleFeed(feed);
    feed.set(feed.state().copyWith({.posts = QList<PostDto>{stray},
        .commentsByPost = QHash<QString, QList<PostComment>>{{stray.id, {target}}}}));
    InAppNotificationService banners;
    auto services = std::make_shared<ReaderServices>(ann, banners);
    auto* page = shown(new PostCommentsScreen(screenDependencies(services), stray.id));
    QSignalSpy finished(page, &PostCommentsScreen::submitFinished);
    page->startReply(target);
    page->composer()->setPlainText(u"  Trả lời Lan  "_s);
    page->submitComment();
    EXPECT_TRUE(page->composer()->toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60s));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(page->composer()->toPlainText(), u"Trả lời Lan"_s);
    EXPECT_EQ(page->composer()->textCursor().position(), page->composer()->toPlainText().size());
    ASSERT_TRUE(page->replyTarget());
    EXPECT_EQ(page->replyTarget()->id, target.id);
    EXPECT_TRUE(page->replyBanner()->isVisibleTo(page));
    EXPECT_FALSE(commentWith(feed, stray.id, u"Trả lời Lan"_s));
}

} // namespace
} // namespace zv
