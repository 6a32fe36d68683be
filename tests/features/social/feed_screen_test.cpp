#include "features/social/models/feed_list_model.h"
#include "features/social/screens/feed_screen.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/widgets/feed_blocks.h"
#include "features/social/widgets/post_card_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "features/social/stories/stories_bar.h"
#include "tests/features/social/story_test_services.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr qint64 kNowMs = 1'767'000'000'000LL; // a fixed afternoon: every card's time counts to it

PostDto post(const QString& id, const QString& author, int minutesAgo, int pictures = 0,
             const std::optional<QString>& group = std::nullopt)
{
    PostDto value;
    value.id = id;
    value.author.id = author;
    value.author.matrixId = author;
    value.author.displayName = author.mid(1, author.indexOf(u':') - 1).toUpper();
    value.content = u"Bài viết "_s + id + u" của "_s + author + u" — hôm nay cả nhóm đã hoàn thành bản phát hành"_s;
    value.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((kNowMs - qint64(minutesAgo) * 60'000) * 1000);
    value.updatedAt = value.createdAt;
    for (int i = 0; i < pictures; ++i)
        value.mediaUrls << u"mxc://example.org/pic_"_s + id + QString::number(i);
    value.likesCount = minutesAgo % 7;
    value.commentsCount = minutesAgo % 3;
    value.groupId = group;
    value.groupName = group ? std::optional<QString>(u"Nhóm Dự án"_s) : std::nullopt;
    return value;
}

QByteArray jpeg(const QColor& color)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPoint(800, 600), 420, 420);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

class FeedScreenTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(1100, 860);
    }

    FeedNotifier& holder() { return env_.container->read(feedProvider); }

    void setState(FeedState::Changes changes) { holder().set(holder().state().copyWith(std::move(changes))); }

    FeedScreen* makeScreen(QSet<QString> screens = {}, std::shared_ptr<StoryServices> stories = {})
    {
        const QByteArray blue = jpeg(QColor(0x3B, 0x82, 0xF6));
        const QByteArray green = jpeg(QColor(0x05, 0x96, 0x69));
        FeedScreenDependencies dependencies{
            .providers = *env_.container,
            .router = nullptr,
            .bottomBar = {},
            .fetchPicture = [blue, green](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                co_return url.endsWith(u'0') ? blue : green;
            },
            .canOpen = [screens](const QString& screen) { return screens.contains(screen); },
            .openScreen = [this](QWidget*, const QString& screen, const QVariantMap& arguments) {
                opened_.append({screen, arguments});
            },
            .viewerIdentity = {},
            .stories = std::move(stories),
            .nowMs = [] { return kNowMs; },
            .languageCode = {},
        };
        auto* screen = new FeedScreen(std::move(dependencies), window_.get());
        screen->setGeometry(window_->rect());
        window_->show();
        QCoreApplication::processEvents();
        return screen;
    }

    // Lets the list lay out every batch and paint.
    static void settle(FeedScreen* screen)
    {
        screen->list()->doItemsLayout();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        screen->list()->viewport()->repaint();
    }

    bool screenshot(const QString& name)
    {
        QCoreApplication::processEvents();
        const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
        return env_.screenshot(*window_, u"feed-"_s + name + u'-' + theme);
    }

    test::WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    QList<std::pair<QString, QVariantMap>> opened_;
};

QList<PostDto> samplePosts()
{
    return {post(u"$a"_s, u"@lan:example.org"_s, 3, 2), post(u"$b"_s, u"@minh:example.org"_s, 50, 0),
            post(u"$c"_s, u"@hoa:example.org"_s, 190, 1, u"!grp:example.org"_s),
            post(u"$d"_s, u"@lan:example.org"_s, 600, 5)};
}

TEST_P(FeedScreenTest, BellBadgeShowsTheUnreadCountUpToNine)
{
    FeedScreen* screen = makeScreen();
    struct Case { int notifications; int read; const char* badge; };
    for (const Case& c : {Case{0, 0, ""}, Case{3, 2, "1"}, Case{9, 0, "9"}, Case{12, 0, "9+"}}) {
        QList<SocialNotificationItem> items;
        QSet<QString> read;
        for (int i = 0; i < c.notifications; ++i) {
            SocialNotificationItem item;
            item.id = u"n"_s + QString::number(i);
            item.isRead = true; // the entries' own flags are not what counts
            items << item;
            if (i < c.read)
                read << item.id;
        }
        setState({.notifications = items, .readNotificationIds = read});
        EXPECT_EQ(screen->bellBadgeText(), QString::fromUtf8(c.badge)) << c.notifications << " " << c.read;
    }
}

TEST_P(FeedScreenTest, PlaceholdersOnlyWhileTheFirstLoadHasNothing)
{
    setState({.isLoading = true});
    FeedScreen* screen = makeScreen();
    settle(screen);
    EXPECT_EQ(screen->skeletonCount(), FeedListModel::kSkeletonCount);
    EXPECT_TRUE(screenshot(u"skeletons"_s));

    setState({.posts = samplePosts(), .isLoading = true});
    EXPECT_EQ(screen->skeletonCount(), 0);
    EXPECT_EQ(screen->model()->postCount(), 4);
    setState({.isLoading = false});
    EXPECT_EQ(screen->skeletonCount(), 0);
}

TEST_P(FeedScreenTest, FilterWithoutMatchesShowsTheEmptyStateAndNoComposeButtonWithoutAComposer)
{
    setState({.posts = samplePosts(), .isOptInDismissed = true});
    FeedScreen* screen = makeScreen();
    QSignalSpy resets(screen->model(), &QAbstractItemModel::modelReset);
    auto* filters = qobject_cast<FeedFilterBar*>(screen->blockWidget(u"filters"_s));
    ASSERT_TRUE(filters);
    filters->chip(u"MY_POSTS"_s)->click();
    EXPECT_EQ(holder().state().currentFilter, u"MY_POSTS"_s);
    EXPECT_EQ(screen->model()->postCount(), 0) << "nobody is signed in: no post is the viewer's";
    ASSERT_TRUE(screen->emptyState());
    EXPECT_FALSE(screen->emptyState()->composeButton());
    const QList<QLabel*> labels = screen->emptyState()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == u"Chưa có bài viết nào trong mục này"_s;
    }));
    settle(screen);
    EXPECT_TRUE(screenshot(u"empty-filter"_s));

    filters->chip(u"ALL"_s)->click();
    EXPECT_EQ(screen->model()->postCount(), 4);
    EXPECT_FALSE(screen->emptyState());
    EXPECT_EQ(resets.count(), 0);
}

TEST_P(FeedScreenTest, SortToggleReordersTheRowsAtOnce)
{
    QList<PostDto> posts = samplePosts();
    posts[3].likesCount = 40; // the oldest post is the most liked
    setState({.posts = posts, .isOptInDismissed = true});
    FeedScreen* screen = makeScreen();
    auto* filters = qobject_cast<FeedFilterBar*>(screen->blockWidget(u"filters"_s));
    ASSERT_TRUE(filters);
    const int firstPostRow = screen->model()->rowOfPost(u"$a"_s);
    EXPECT_EQ(filters->sortToggle()->text(), u"Mới nhất"_s);
    filters->sortToggle()->click();
    EXPECT_EQ(holder().state().sortMode, u"RANKED"_s);
    EXPECT_EQ(filters->sortToggle()->text(), u"Nổi bật"_s);
    EXPECT_EQ(screen->model()->postAt(firstPostRow)->id, u"$d"_s);
    filters->sortToggle()->click();
    EXPECT_EQ(screen->model()->postAt(firstPostRow)->id, u"$a"_s);
}

TEST_P(FeedScreenTest, ManyNewCardsAreMeasuredOnAWorkerThenShownAsTheFeedIsThen)
{
    setState({.posts = samplePosts(), .isOptInDismissed = true});
    FeedScreen* screen = makeScreen();
    ASSERT_EQ(screen->model()->postCount(), 4);

    // Texts that wrap differently: short, long, with line breaks, with emoji, past the line limit.
    QList<PostDto> many;
    for (int i = 0; i < 60; ++i) {
        PostDto value = post(u"$many"_s + QString::number(i), u"@lan:example.org"_s, i);
        value.content = QString(u"Cập nhật dự án %1 🎉 "_s).arg(i).repeated(1 + i % 9);
        if (i % 4 == 1)
            value.content.replace(u"🎉 "_s, u"🎉\n"_s);
        many.append(value);
    }
    setState({.posts = many});
    EXPECT_EQ(screen->model()->postCount(), 4) << "the list keeps what it shows while the texts are measured";
    const int builtBefore = screen->painter()->layoutsBuilt();
    // A change while the texts are measured: the list ends with the feed as it is then.
    QList<PostDto> fewer = many;
    fewer.removeAt(7);
    setState({.posts = fewer});
    for (int i = 0; i < 500 && screen->model()->postCount() != fewer.size(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(screen->model()->postCount(), fewer.size());
    for (int i = 0; i < fewer.size(); ++i)
        EXPECT_EQ(screen->model()->postAt(screen->model()->blockCount() + i)->id, fewer[i].id);
    settle(screen);

    // The rows are as tall as the cards laid out here, and only the cards on screen were shaped on this thread.
    PlainPostCardPainter reference(nullptr, nullptr);
    const int width = screen->list()->viewport()->width();
    int onScreen = 0;
    for (int i = 0; i < fewer.size(); ++i) {
        const int row = screen->model()->blockCount() + i;
        const QRect rect = screen->list()->visualRect(screen->model()->index(row));
        EXPECT_EQ(rect.height(), reference.heightFor(fewer[i], 1, width)) << fewer[i].id.toStdString();
        if (rect.intersects(screen->list()->viewport()->rect()))
            ++onScreen;
    }
    EXPECT_LE(screen->painter()->layoutsBuilt() - builtBefore, onScreen);
    EXPECT_TRUE(screenshot(u"measured-cards"_s));
}

TEST_P(FeedScreenTest, APostThatGrowsGetsATallerRowAndACountChangeKeepsTheRows)
{
    setState({.posts = samplePosts(), .isOptInDismissed = true});
    FeedScreen* screen = makeScreen();
    settle(screen);
    const int row = screen->model()->rowOfPost(u"$b"_s);
    const QModelIndex index = screen->model()->index(row);
    const int before = screen->list()->visualRect(index).height();
    const int next = screen->list()->visualRect(screen->model()->index(row + 1)).top();

    QList<PostDto> liked = holder().state().posts;
    liked[1].likesCount += 3;
    setState({.posts = liked});
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(screen->list()->visualRect(index).height(), before);
    EXPECT_EQ(screen->list()->visualRect(screen->model()->index(row + 1)).top(), next);

    QList<PostDto> edited = holder().state().posts;
    edited[1].content = u"Một đoạn dài hơn nhiều dòng. "_s.repeated(12);
    setState({.posts = edited});
    // No layout asked for here: the list lays the grown row out by itself.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const int width = screen->list()->viewport()->width();
    const int grown = screen->list()->visualRect(index).height();
    EXPECT_GT(grown, before);
    EXPECT_EQ(grown, screen->painter()->heightFor(*screen->model()->postAt(row), screen->model()->revisionAt(row), width));
    EXPECT_EQ(screen->list()->visualRect(screen->model()->index(row + 1)).top(), next + grown - before)
        << "the rows below move down with it";
}

TEST_P(FeedScreenTest, ChangedCountsReorderRankedPostsAndOnlyRepaintInLatest)
{
    setState({.posts = samplePosts(), .isOptInDismissed = true});
    FeedScreen* screen = makeScreen();
    const int first = screen->model()->rowOfPost(u"$a"_s);
    QSignalSpy changes(screen->model(), &QAbstractItemModel::dataChanged);
    QList<PostDto> liked = holder().state().posts;
    liked[2].likesCount = 500;
    setState({.posts = liked});
    EXPECT_EQ(screen->model()->postAt(first)->id, u"$a"_s) << "newest first: a like moves nothing";
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(screen->model()->postAt(changes.first().at(0).toModelIndex().row())->likesCount, 500);

    setState({.sortMode = u"RANKED"_s});
    EXPECT_EQ(screen->model()->postAt(first)->id, u"$c"_s);
    QList<PostDto> more = holder().state().posts;
    more[3].likesCount = 900;
    setState({.posts = more});
    EXPECT_EQ(screen->model()->postAt(first)->id, u"$d"_s) << "ranked: the counts are the order";
}

TEST_P(FeedScreenTest, BannerAndMenuFollowTheCompanyFeed)
{
    setState({.posts = samplePosts()});
    // Without a router, and without their screens, the saved posts and privacy entries are left out.
    FeedScreen* screen = makeScreen({u"SavedPostsScreen"_s});
    ASSERT_TRUE(qobject_cast<FeedOptInBanner*>(screen->blockWidget(u"banner"_s)));
    EXPECT_EQ(screen->menuEntries(), (QStringList{u"Tham gia Bảng tin QVR"_s}));
    settle(screen);
    EXPECT_TRUE(screenshot(u"wide-banner"_s));

    setState({.isPublicFeedJoined = true});
    EXPECT_FALSE(screen->blockWidget(u"banner"_s));
    EXPECT_EQ(screen->menuEntries().last(), u"Rời Bảng tin QVR"_s);
    EXPECT_FALSE(screen->aiButton()) << "no assistant screen: no chip";
    EXPECT_FALSE(screen->profileButton());
}

TEST_P(FeedScreenTest, DismissHidesTheBannerAndARefusedJoinSaysWhy)
{
    setState({.posts = samplePosts()});
    FeedScreen* screen = makeScreen();
    auto* banner = qobject_cast<FeedOptInBanner*>(screen->blockWidget(u"banner"_s));
    ASSERT_TRUE(banner);
    // Nobody is signed in: the social service does not join, and nothing changes.
    banner->joinButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([screen] { return SnackBarOverlay::current(screen) != nullptr; }, 3000));
    EXPECT_EQ(SnackBarOverlay::current(screen)->currentText(),
              u"Không thể tham gia Bảng tin: Không thể tham gia Bảng tin Nội bộ QVR."_s);
    EXPECT_FALSE(holder().state().isPublicFeedJoined);
    EXPECT_FALSE(holder().state().isOptInDismissed);

    banner->laterButton()->click();
    EXPECT_TRUE(holder().state().isOptInDismissed);
    EXPECT_FALSE(screen->blockWidget(u"banner"_s));
}

TEST_P(FeedScreenTest, ThreeNotchesPastTheTopRecordTheVisitAndRefresh)
{
    setState({.posts = samplePosts(), .isOptInDismissed = true});
    FeedScreen* screen = makeScreen();
    QWidget* viewport = screen->list()->viewport();
    auto wheel = [viewport](int delta) {
        QWheelEvent event(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    settle(screen); // the visit recorded after the first frame
    setState({.lastSeenFeedTimestampMs = 1});
    wheel(120);
    wheel(120);
    EXPECT_EQ(holder().state().lastSeenFeedTimestampMs, 1) << "two notches are no pull";
    EXPECT_FALSE(screen->isRefreshing());
    wheel(120);
    EXPECT_GT(holder().state().lastSeenFeedTimestampMs, 1);
}

TEST_P(FeedScreenTest, F5RecordsTheVisitAndRefreshes)
{
    setState({.posts = samplePosts(), .isOptInDismissed = true});
    FeedScreen* screen = makeScreen();
    settle(screen);
    setState({.lastSeenFeedTimestampMs = 1});
    screen->list()->setFocus();
    QTest::keyClick(screen->list(), Qt::Key_F5);
    EXPECT_GT(holder().state().lastSeenFeedTimestampMs, 1);
}

TEST_P(FeedScreenTest, CardsPaintTheirPicturesAndTapsOpenOnlyWhatExists)
{
    setState({.posts = samplePosts(), .isOptInDismissed = true});
    auto stories = std::make_shared<test::RecordingStoryServices>();
    StoryItem story;
    story.id = u"$s1"_s;
    story.authorId = u"@hoa:example.org"_s;
    story.authorName = u"Hoa"_s;
    story.mediaUrl = u"gradient:3"_s;
    story.caption = u"Chúc cả nhà cuối tuần vui vẻ"_s;
    story.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((kNowMs - 3'600'000) * 1000);
    setState({.stories = QList<StoryItem>{story}});
    FeedScreen* screen = makeScreen({u"SocialProfileScreen"_s}, stories);
    ASSERT_TRUE(screen->storiesBar());
    EXPECT_EQ(screen->storiesBar()->stories().size(), 1);
    EXPECT_TRUE(screen->cameraButton());
    ASSERT_TRUE(QTest::qWaitFor([screen] {
        QCoreApplication::processEvents();
        screen->list()->viewport()->repaint();
        return screen->pictures()->cachedCount() >= 1 && screen->pictures()->pending() == 0;
    }, 5000));
    settle(screen);
    EXPECT_TRUE(screenshot(u"wide"_s));

    // A tap on a card's author opens the profile page; a tap on the card does nothing without a detail screen.
    const int row = screen->model()->rowOfPost(u"$b"_s);
    screen->list()->scrollTo(screen->model()->index(row));
    settle(screen);
    const QRect rect = screen->list()->visualRect(screen->model()->index(row));
    const int cardLeft = rect.left() + (rect.width() - std::min(720, rect.width() - 24)) / 2;
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, QPoint(cardLeft + 30, rect.top() + 30));
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0].first, u"SocialProfileScreen"_s);
    EXPECT_EQ(opened_[0].second.value(u"userId"_s).toString(), u"@minh:example.org"_s);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), rect.top() + 90));
    EXPECT_EQ(opened_.size(), 1);

    window_->resize(420, 860);
    screen->setGeometry(window_->rect());
    screen->list()->scrollToTop();
    ASSERT_TRUE(QTest::qWaitFor([screen] {
        QCoreApplication::processEvents();
        screen->list()->viewport()->repaint();
        return screen->pictures()->pending() == 0;
    }, 5000));
    settle(screen);
    EXPECT_TRUE(screenshot(u"narrow"_s));
}

TEST(FeedScreenTexts, TitleByLanguage)
{
    EXPECT_EQ(FeedScreen::titleFor(u"vi"_s), u"Dadu vu"_s);
    EXPECT_EQ(FeedScreen::titleFor(u"en"_s), u"Feed"_s);
    EXPECT_EQ(FeedScreen::titleFor(u"zh"_s), u"动态"_s);
    EXPECT_EQ(FeedScreen::titleFor(u"km"_s), u"ផ្ទាំងព័ត៌មាន"_s);
    EXPECT_EQ(FeedScreen::titleFor(u"fr"_s), u"Dadu vu"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, FeedScreenTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const ::testing::TestParamInfo<ThemeMode>& info) {
                             return std::string(info.param == ThemeMode::dark ? "dark" : "light");
                         });

} // namespace
} // namespace zv
