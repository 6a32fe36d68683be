// The stories on the offscreen platform over recording services: the palettes and kinds of the media
// references, the groups of the bar and their order, the viewer's timings on manual ticks, taps, pause and
// focus, deletions, reactions and replies, and the creation sheet's publications, AI caption and illustration.
// Pictures of the bar, the viewer and the sheet in both themes.
#include "core/theme/app_theme.h"
#include "features/social/stories/stories_bar.h"
#include "features/social/stories/story_creation_sheet.h"
#include "features/social/stories/story_rules.h"
#include "features/social/stories/story_viewer.h"
#include "features/social/video/social_video_player_widget.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/social/story_test_services.h"
#include "tests/support/build_paths.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

QString screenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + u"/social_"_s + name + u".png"_s;
}

constexpr qint64 kNowMs = 1767000000000;

StoryItem story(const QString& id, const QString& authorId, const QString& authorName, std::optional<QString> mediaUrl,
                qint64 minutesAgo = 5, std::optional<QString> caption = std::nullopt)
{
    StoryItem s;
    s.id = id;
    s.authorId = authorId;
    s.authorName = authorName;
    s.mediaUrl = std::move(mediaUrl);
    s.caption = std::move(caption);
    s.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((kNowMs - minutesAgo * 60000) * 1000);
    s.isMe = authorId == u"@me:localhost"_s;
    return s;
}

struct GradientCase { std::optional<const char*> reference; bool ai; int palette; };
void PrintTo(const GradientCase& c, std::ostream* out) { *out << (c.reference ? *c.reference : "none") << (c.ai ? " AI" : ""); }
class StoryGradients : public ::testing::TestWithParam<GradientCase> {};

TEST_P(StoryGradients, ResolveToTheirPalette)
{
    std::optional<QString> reference;
    if (GetParam().reference)
        reference = QString::fromUtf8(*GetParam().reference);
    const auto& expected = GetParam().palette < 0 ? StoryRules::aiPalette()
                                                  : StoryRules::storyGradients()[std::size_t(GetParam().palette)];
    EXPECT_EQ(StoryRules::resolveStoryGradient(reference, GetParam().ai), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StoryGradients, ::testing::Values(
    GradientCase{"gradient:3", false, 3}, GradientCase{"gradient:8", false, 2}, GradientCase{"gradient:-4", false, 4},
    GradientCase{"gradient:+5", false, 5}, GradientCase{"gradient:x", false, 0}, GradientCase{"gradient:", false, 0},
    GradientCase{std::nullopt, false, 0}, GradientCase{"https://x.example/a.jpg", false, 0},
    GradientCase{"gradient:3", true, -1}, GradientCase{std::nullopt, true, -1}));

struct KindCase { std::optional<const char*> reference; StoryRules::Kind kind; };
class StoryKinds : public ::testing::TestWithParam<KindCase> {};
TEST_P(StoryKinds, FollowTheMediaReference)
{
    std::optional<QString> reference;
    if (GetParam().reference)
        reference = QString::fromUtf8(*GetParam().reference);
    EXPECT_EQ(StoryRules::kindOf(story(u"$s"_s, u"@a:l"_s, u"An"_s, reference)), GetParam().kind);
}
using StoryKind = StoryRules::Kind;
INSTANTIATE_TEST_SUITE_P(Table, StoryKinds, ::testing::Values(
    KindCase{std::nullopt, StoryKind::text}, KindCase{"", StoryKind::text}, KindCase{"gradient:2", StoryKind::text},
    KindCase{"http://hs/_matrix/media/r0/download/hs/v#video.mp4", StoryKind::video},
    KindCase{"https://cdn.example/clip.MOV", StoryKind::video}, KindCase{"mxc://hs/abc", StoryKind::picture},
    KindCase{"https://cdn.example/a.jpg", StoryKind::picture}));

TEST(StoryRulesTest, AiStoriesAndTimes)
{
    EXPECT_TRUE(StoryRules::isAiStory(story(u"ai_chatbot_story"_s, QString(), u"Trợ lý"_s, std::nullopt)));
    EXPECT_TRUE(StoryRules::isAiStory(story(u"$1"_s, u"@bot:l"_s, u"Vanu AI"_s, std::nullopt)));
    EXPECT_FALSE(StoryRules::isAiStory(story(u"$1"_s, u"@bot:l"_s, u"Vanu Ai"_s, std::nullopt)));
    EXPECT_EQ(StoryRules::durationMsOf(story(u"$1"_s, u"@a:l"_s, u"An"_s, u"mxc://h/v.mp4"_s)), 15000);
    EXPECT_EQ(StoryRules::durationMsOf(story(u"$1"_s, u"@a:l"_s, u"An"_s, u"mxc://h/p"_s)), 6000);
}

TEST(StoryGroups, OwnFirstThenNewestAndNamesForMissingIds)
{
    QList<StoryItem> list{
        story(u"$b1"_s, u"@bao:l"_s, u"Bảo"_s, u"gradient:1"_s, 1),
        story(u"$me1"_s, u"@me:localhost"_s, u"Tôi"_s, u"gradient:2"_s, 50),
        story(u"$c1"_s, u"@chi:l"_s, u"Chi"_s, u"gradient:3"_s, 3),
        story(u"$n1"_s, QString(), u"Khách"_s, u"gradient:0"_s, 2),
        story(u"$b2"_s, u"@bao:l"_s, u"Bảo"_s, u"gradient:4"_s, 30),
        story(u"$n2"_s, QString(), u"Khách"_s, u"gradient:5"_s, 40),
        story(u"$b3"_s, u"@bao:l"_s, u"Bảo"_s, u"gradient:4"_s, 60)};
    const auto groups = StoryRules::groupStories(list, u"@me:localhost"_s);
    QStringList order;
    for (const auto& group : groups) {
        QStringList ids;
        for (const StoryItem& s : group)
            ids << s.id;
        order << ids.join(u',');
    }
    EXPECT_EQ(order, (QStringList{u"$me1"_s, u"$b1,$b2,$b3"_s, u"$n1,$n2"_s, u"$c1"_s}));

    QList<StoryItem> viewed = groups[1];
    EXPECT_FALSE(StoryRules::allViewed(viewed));
    for (StoryItem& s : viewed)
        s.isViewed = true;
    EXPECT_TRUE(StoryRules::allViewed(viewed));
}

// A window over which the bar, the viewer and the sheet open.
struct Window
{
    explicit Window(bool dark = true, QSize size = QSize(480, 800))
    {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        widget = std::make_unique<QWidget>();
        widget->setAutoFillBackground(true);
        widget->resize(size);
        widget->show();
        services = std::make_shared<test::RecordingStoryServices>();
        services->now = kNowMs;
    }
    ~Window()
    {
        widget.reset();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    StoryViewer* open(const QList<StoryItem>& group)
    {
        StoryViewer* viewer = StoryViewer::open(widget.get(), group, services);
        if (viewer)
            viewer->setManualTicks(true);
        return viewer;
    }
    std::unique_ptr<QWidget> widget;
    std::shared_ptr<test::RecordingStoryServices> services;
};

QString snackText(QWidget* page)
{
    SnackBarOverlay* overlay = SnackBarOverlay::current(page);
    return overlay ? overlay->text() : QString();
}

void tick(StoryViewer* viewer, int times)
{
    for (int i = 0; i < times && viewer; ++i)
        viewer->tick();
}

TEST(StoryViewerTest, OpeningMarksTheWholeGroupViewedAndAPictureStoryEndsAfterSixSeconds)
{
    Window w;
    QPointer<StoryViewer> viewer = w.open({story(u"$p1"_s, u"@an:l"_s, u"An"_s, u"mxc://l/p1"_s)});
    ASSERT_TRUE(viewer);
    EXPECT_EQ(w.services->viewed, QStringList{u"$p1"_s});
    EXPECT_TRUE(viewer->isTickerRunning());
    tick(viewer, 119);
    ASSERT_TRUE(viewer && viewer->isVisible());
    EXPECT_NEAR(viewer->progress(), 119.0 / 120.0, 1e-9);
    viewer->tick();
    EXPECT_TRUE(test::waitUntilDeleted(viewer, 2s));
    EXPECT_EQ(StoryViewer::open(w.widget.get(), {}, w.services), nullptr);
}

TEST(StoryViewerTest, AVideoStoryStaysFifteenSecondsInAFreshPlayer)
{
    Window w;
    QPointer<StoryViewer> viewer = w.open({story(u"$v1"_s, u"@an:l"_s, u"An"_s, u"mxc://l/v1#video.mp4"_s),
                                           story(u"$v2"_s, u"@an:l"_s, u"An"_s, u"mxc://l/v2#video.mp4"_s, 9)});
    EXPECT_EQ(w.services->viewed, (QStringList{u"$v1"_s, u"$v2"_s}));
    SocialVideoPlayerWidget* first = viewer->videoPlayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->config().videoUrl, u"mxc://l/v1#video.mp4"_s);
    EXPECT_TRUE(first->config().autoPlay);
    EXPECT_FALSE(first->config().showControls);
    tick(viewer, 299);
    EXPECT_EQ(viewer->currentIndex(), 0);
    viewer->tick();
    EXPECT_EQ(viewer->currentIndex(), 1);
    EXPECT_EQ(viewer->progress(), 0.0);
    ASSERT_TRUE(viewer->videoPlayer());
    EXPECT_EQ(viewer->videoPlayer()->config().videoUrl, u"mxc://l/v2#video.mp4"_s);
}

TEST(StoryViewerTest, TapZonesGoBackAndForward)
{
    Window w;
    QPointer<StoryViewer> viewer = w.open({story(u"$1"_s, u"@an:l"_s, u"An"_s, u"gradient:1"_s),
                                           story(u"$2"_s, u"@an:l"_s, u"An"_s, u"gradient:2"_s),
                                           story(u"$3"_s, u"@an:l"_s, u"An"_s, u"gradient:3"_s)});
    QWidget* frame = viewer->frame();
    const QPoint left(frame->width() / 10, frame->height() / 2);
    const QPoint right(frame->width() * 8 / 10, frame->height() / 2);
    QWidget* zones = frame->childAt(left);
    ASSERT_TRUE(zones);
    tick(viewer, 30);
    // On the first story a tap on the left starts it over, the ticker going on.
    QTest::mouseClick(zones, Qt::LeftButton, {}, left);
    EXPECT_EQ(viewer->currentIndex(), 0);
    EXPECT_EQ(viewer->progress(), 0.0);
    EXPECT_TRUE(viewer->isTickerRunning());
    QTest::mouseClick(zones, Qt::LeftButton, {}, right);
    QTest::mouseClick(zones, Qt::LeftButton, {}, right);
    EXPECT_EQ(viewer->currentIndex(), 2);
    EXPECT_EQ(viewer->headerLine(), u"5 phút trước • Tin 3/3"_s);
    tick(viewer, 10);
    QTest::mouseClick(zones, Qt::LeftButton, {}, left);
    EXPECT_EQ(viewer->currentIndex(), 1);
    EXPECT_EQ(viewer->progress(), 0.0);
    // Above the zones (the header's band) a tap changes nothing.
    QTest::mouseClick(zones, Qt::LeftButton, {}, QPoint(right.x(), 70));
    EXPECT_EQ(viewer->currentIndex(), 1);
    QTest::mouseClick(zones, Qt::LeftButton, {}, right);
    QTest::mouseClick(zones, Qt::LeftButton, {}, right);
    EXPECT_TRUE(test::waitUntilDeleted(viewer, 2s));
}

TEST(StoryViewerTest, ATapOnTheBackdropOrEscapeCloses)
{
    Window w;
    QPointer<StoryViewer> viewer = w.open({story(u"$1"_s, u"@an:l"_s, u"An"_s, u"gradient:1"_s)});
    // The frame keeps 10 pixels to the window's sides; beside it lies the backdrop.
    EXPECT_EQ(viewer->frame()->width(), 430);
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(viewer->frame()->x() + 20, viewer->frame()->y() + 100));
    EXPECT_TRUE(viewer && viewer->isVisible());
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(test::waitUntilDeleted(viewer, 2s));

    viewer = w.open({story(u"$1"_s, u"@an:l"_s, u"An"_s, u"gradient:1"_s)});
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntilDeleted(viewer, 2s));
}

TEST(StoryViewerTest, FocusInTheReplyFieldPausesAndLeavingItResumes)
{
    Window w;
    QPointer<StoryViewer> viewer = w.open({story(u"$1"_s, u"@an:l"_s, u"An"_s, u"gradient:1"_s)});
    w.widget->activateWindow();
    QTest::mouseClick(viewer->pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(viewer->isPaused());
    EXPECT_EQ(viewer->pauseButton()->toolTip(), u"Tiếp tục phát"_s);
    tick(viewer, 10);
    EXPECT_EQ(viewer->progress(), 0.0);
    viewer->replyField()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return viewer->replyField()->hasFocus(); }, 2s));
    EXPECT_TRUE(viewer->isPaused());
    viewer->replyField()->clearFocus();
    // Leaving the field resumes, though the button had paused before.
    EXPECT_FALSE(viewer->isPaused());
    EXPECT_EQ(viewer->pauseButton()->toolTip(), u"Tạm dừng"_s);
    tick(viewer, 12);
    EXPECT_NEAR(viewer->progress(), 0.1, 1e-9);
}

struct DeletionCase { int count; int at; int expectedIndex; const char* shown; const char* header; };
class StoryViewerDeletion : public ::testing::TestWithParam<DeletionCase> {};

TEST_P(StoryViewerDeletion, ShowsTheStoryThatTakesItsPlace)
{
    Window w;
    QList<StoryItem> group;
    for (int i = 0; i < GetParam().count; ++i)
        group << story(u"$%1"_s.arg(i), u"@me:localhost"_s, u"Tôi"_s, u"gradient:%1"_s.arg(i), 5 + i);
    QPointer<StoryViewer> viewer = w.open(group);
    for (int i = 0; i < GetParam().at; ++i)
        viewer->nextStory();
    tick(viewer, 20);
    ASSERT_TRUE(viewer->deleteButton()->isVisible());
    QTest::mouseClick(viewer->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !w.services->deleted.isEmpty(); }, 2s));
    EXPECT_EQ(w.services->deleted, QStringList{u"$%1"_s.arg(GetParam().at)});
    if (GetParam().expectedIndex < 0) {
        EXPECT_TRUE(test::waitUntilDeleted(viewer, 2s));
        return;
    }
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->currentIndex(), GetParam().expectedIndex);
    EXPECT_EQ(viewer->items()[viewer->currentIndex()].id, QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(viewer->progress(), 0.0);
    EXPECT_TRUE(viewer->headerLine().endsWith(QString::fromUtf8(GetParam().header)));
}

INSTANTIATE_TEST_SUITE_P(Table, StoryViewerDeletion, ::testing::Values(
    DeletionCase{1, 0, -1, "", ""}, DeletionCase{3, 2, 1, "$1", "Tin 2/2"}, DeletionCase{3, 1, 1, "$2", "Tin 2/2"},
    DeletionCase{3, 0, 0, "$1", "Tin 1/2"}));

TEST(StoryViewerTest, AFailedDeletionKeepsTheStory)
{
    Window w;
    w.services->deleteFailure = [](const QString&) { throw std::runtime_error("M_FORBIDDEN"); };
    QPointer<StoryViewer> viewer = w.open({story(u"$1"_s, u"@me:localhost"_s, u"Tôi"_s, u"gradient:1"_s)});
    QTest::mouseClick(viewer->deleteButton(), Qt::LeftButton);
    test::waitUntil([] { return false; }, 50ms);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->items().size(), 1);
    EXPECT_TRUE(snackText(viewer).isEmpty());
}

TEST(StoryViewerTest, OwnAndAiStoriesOfferNoReplyAndAiAuthorsDoNotOpen)
{
    Window w;
    QPointer<StoryViewer> own = w.open({story(u"$1"_s, u"@me:localhost"_s, u"Tôi"_s, u"mxc://l/p"_s)});
    EXPECT_TRUE(own->deleteButton()->isVisible());
    EXPECT_FALSE(own->replyField()->isVisible());
    own->close();

    QPointer<StoryViewer> ai = w.open({story(u"ai_chatbot_story"_s, u"@bot:l"_s, u"Trợ lý"_s, std::nullopt)});
    EXPECT_FALSE(ai->deleteButton()->isVisible());
    EXPECT_FALSE(ai->replyField()->isVisible());
    EXPECT_TRUE(ai->reactionButtons().first()->isHidden() || !ai->reactionButtons().first()->isVisible());
    QWidget* name = ai->findChild<QLabel*>();
    ASSERT_TRUE(name);
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_TRUE(ai);
    EXPECT_TRUE(w.services->profilesOpened.isEmpty());
    ai->close();

    QPointer<StoryViewer> other = w.open({story(u"$9"_s, u"@an:l"_s, u"An"_s, u"gradient:1"_s)});
    EXPECT_FALSE(other->deleteButton()->isVisible());
    EXPECT_TRUE(other->replyField()->isVisible());
    EXPECT_EQ(other->replyField()->placeholderText(), u"Gửi tin nhắn trả lời An..."_s);
    QTest::mouseClick(other->findChild<QLabel*>(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntilDeleted(other, 2s));
    EXPECT_EQ(w.services->profilesOpened, QStringList{u"@an:l"_s});
}

TEST(StoryViewerTest, ReactionsSendEveryTapAndShowTheBurst)
{
    Window w;
    QPointer<StoryViewer> viewer = w.open({story(u"$1"_s, u"@an:l"_s, u"An"_s, u"gradient:1"_s)});
    QList<QPushButton*> buttons = viewer->reactionButtons();
    ASSERT_EQ(buttons.size(), 6);
    QStringList labels;
    for (QPushButton* b : buttons)
        labels << b->text();
    EXPECT_EQ(labels, (QStringList{u"❤️"_s, u"👍"_s, u"🔥"_s, u"😆"_s, u"😮"_s, u"👏"_s}));
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    EXPECT_EQ(viewer->burstEmoji(), std::optional<QString>(u"🔥"_s));
    EXPECT_EQ(w.services->reactionsSent.size(), 2);
    EXPECT_EQ(w.services->reactionsSent[1], (std::pair{u"$1"_s, u"🔥"_s}));
    EXPECT_TRUE(test::waitUntil([&] { return !viewer->burstEmoji(); }, 3s));
}

TEST(StoryViewerTest, RepliesFreezeTheProgressAndReportTheirOutcome)
{
    Window w;
    QPointer<StoryViewer> viewer = w.open({story(u"$1"_s, u"@an:l"_s, u"An"_s, u"gradient:1"_s)});
    // Blanks send nothing and show nothing.
    viewer->replyField()->setText(u"   "_s);
    QTest::keyClick(viewer->replyField(), Qt::Key_Return);
    EXPECT_TRUE(w.services->replies.isEmpty());
    EXPECT_TRUE(snackText(viewer).isEmpty());

    w.services->holdReplies = true;
    viewer->replyField()->setText(u"  Đẹp quá!  "_s);
    QTest::keyClick(viewer->replyField(), Qt::Key_Return);
    ASSERT_EQ(w.services->replies.size(), 1);
    EXPECT_EQ(w.services->replies[0], (std::pair{u"$1"_s, u"Đẹp quá!"_s}));
    EXPECT_TRUE(viewer->isSendingReply());
    EXPECT_FALSE(viewer->sendButton()->isEnabled());
    // A second Enter while the reply is being sent sends nothing more, and the progress stands still.
    QTest::keyClick(viewer->replyField(), Qt::Key_Return);
    EXPECT_EQ(w.services->replies.size(), 1);
    tick(viewer, 10);
    EXPECT_EQ(viewer->progress(), 0.0);
    emit w.services->replyGate.released();
    ASSERT_TRUE(test::waitUntil([&] { return !viewer->isSendingReply(); }, 2s));
    EXPECT_TRUE(viewer->replyField()->text().isEmpty());
    EXPECT_EQ(snackText(viewer), u"💬 Đã gửi tin nhắn phản hồi tới An!"_s);

    w.services->holdReplies = false;
    w.services->replyFailure = [] { throw std::runtime_error("SocialDeletionException(unauthenticated): Người dùng chưa đăng nhập Matrix."); };
    viewer->replyField()->setText(u"Chào"_s);
    QTest::mouseClick(viewer->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !viewer->isSendingReply() && w.services->replies.size() == 2; }, 2s));
    EXPECT_EQ(viewer->replyField()->text(), u"Chào"_s);
    EXPECT_EQ(snackText(viewer),
              u"Không thể gửi phản hồi: SocialDeletionException(unauthenticated): Người dùng chưa đăng nhập Matrix."_s);
}

TEST(StoriesBarTest, OneCardPerAuthorAfterTheCreateCard)
{
    Window w;
    StoriesBar bar(w.services, w.widget.get());
    bar.resize(460, StoriesBar::kHeight);
    bar.show();
    EXPECT_EQ(bar.list()->model()->rowCount(), 1);
    EXPECT_EQ(bar.list()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), u"Tạo tin 24h"_s);
    bar.setStories({story(u"$b1"_s, u"@bao:l"_s, u"Bảo"_s, u"gradient:1"_s, 1),
                    story(u"$me"_s, u"@me:localhost"_s, u"Tôi"_s, u"gradient:2"_s, 90),
                    story(u"$b2"_s, u"@bao:l"_s, u"Bảo"_s, u"mxc://l/pic"_s, 20)});
    EXPECT_EQ(bar.list()->model()->rowCount(), 3);
    EXPECT_EQ(bar.list()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), u"Tin của bạn"_s);
    EXPECT_EQ(bar.list()->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), u"Bảo"_s);
    EXPECT_EQ(bar.cardRect(1).width(), StoriesBar::kCardWidth);
    EXPECT_EQ(bar.cardRect(2).left() - bar.cardRect(1).left(), StoriesBar::kCardWidth + StoriesBar::kGap);

    // A card opens the viewer on its whole group; the create card the sheet. Each mark hands the bar a new list
    // at once, as the holder does.
    w.services->onViewed = [&bar](const QString& id) {
        QList<StoryItem> marked = bar.stories();
        for (StoryItem& s : marked)
            s.isViewed = s.isViewed || s.id == id;
        bar.setStories(marked);
    };
    QTest::mouseClick(bar.list()->viewport(), Qt::LeftButton, {}, bar.cardRect(2).center());
    auto* viewer = w.widget->findChild<StoryViewer*>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->items().size(), 2);
    EXPECT_EQ(w.services->viewed, (QStringList{u"$b1"_s, u"$b2"_s}));
    EXPECT_TRUE(StoryRules::allViewed(bar.groups()[1]));
    EXPECT_FALSE(StoryRules::allViewed(bar.groups()[0]));
    viewer->close();
    QTest::mouseClick(bar.list()->viewport(), Qt::LeftButton, {}, bar.cardRect(0).center());
    EXPECT_TRUE(w.widget->findChild<StoryCreationSheet*>());
}

TEST(StoriesBarTest, APictureIsFetchedOnceAndAFailedOneFallsBackToPaletteZero)
{
    Window w;
    w.services->media.insert(u"mxc://l/pic"_s, test::jpegBytes(QColor(0x10B981)));
    StoriesBar bar(w.services, w.widget.get());
    bar.resize(460, StoriesBar::kHeight);
    bar.show();
    bar.setStories({story(u"$p"_s, u"@bao:l"_s, u"Bảo"_s, u"mxc://l/pic#image"_s),
                    story(u"$q"_s, u"@chi:l"_s, u"Chi"_s, u"mxc://l/missing"_s),
                    story(u"$f"_s, u"@dan:l"_s, u"Dân"_s, u"/home/dan/photo.jpg"_s)});
    bar.list()->viewport()->repaint();
    ASSERT_TRUE(test::waitUntil([&] {
        bool failed = false;
        return !bar.pictureFor(u"mxc://l/pic"_s, QSize(108, 176), &failed).isNull()
               || w.services->fetched.size() >= 2;
    }, 5s));
    test::waitUntil([] { return false; }, 200ms);
    bar.list()->viewport()->repaint();
    // A local path from someone else's story is never read.
    EXPECT_EQ(w.services->fetched.count(u"mxc://l/pic"_s), 1);
    EXPECT_EQ(w.services->fetched.count(u"mxc://l/missing"_s), 1);
    EXPECT_EQ(w.services->fetched.size(), 2);
    bool failed = false;
    bar.pictureFor(u"/home/dan/photo.jpg"_s, QSize(10, 10), &failed);
    EXPECT_TRUE(failed);
}

// The creation sheet over the window, with its snack bars on the window.
struct SheetFixture
{
    SheetFixture() : w(true, QSize(600, 900))
    {
        sheet = StoryCreationSheet::open(w.widget.get(), w.services);
    }
    QString snack() const { return snackText(w.widget.get()); }
    Window w;
    QPointer<StoryCreationSheet> sheet;
};

TEST(StoryCreationSheetTest, BlankPublishRemindsAndUploadsNothing)
{
    SheetFixture f;
    f.sheet->captionField()->setPlainText(u"   "_s);
    QTest::mouseClick(f.sheet->publishButton(), Qt::LeftButton);
    EXPECT_EQ(f.snack(), u"Vui lòng chọn ảnh/video hoặc nhập nội dung cho Tin 24h"_s);
    EXPECT_TRUE(f.w.services->uploads.isEmpty());
    EXPECT_TRUE(f.w.services->created.isEmpty());
    EXPECT_TRUE(f.sheet);
}

TEST(StoryCreationSheetTest, TextWithoutMediaPublishesTheLastChosenGradient)
{
    SheetFixture f;
    EXPECT_FALSE(f.sheet->isTextMode());
    QTest::mouseClick(f.sheet->textTab(), Qt::LeftButton);
    EXPECT_EQ(f.sheet->previewText(), u"Nhập nội dung bên dưới để xem trước Tin 24h của bạn ✨"_s);
    QTest::mouseClick(f.sheet->swatches()[4], Qt::LeftButton);
    EXPECT_EQ(f.sheet->gradientIndex(), 4);
    EXPECT_TRUE(f.sheet->swatches()[4]->isChecked());
    // Back in the media tab, without media, the text still makes a text story of that palette.
    QTest::mouseClick(f.sheet->mediaTab(), Qt::LeftButton);
    f.sheet->captionField()->setPlainText(u"  Chào tuần mới  "_s);
    QPointer<DraggableSheet> sheet = f.sheet->sheet();
    QTest::mouseClick(f.sheet->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !f.w.services->created.isEmpty(); }, 2s));
    EXPECT_EQ(f.w.services->created[0], (std::pair{std::optional<QString>(u"Chào tuần mới"_s), u"gradient:4"_s}));
    EXPECT_TRUE(f.w.services->uploads.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return !sheet || sheet->isDismissed(); }, 2s));
    EXPECT_EQ(f.snack(), u"✅ Đã chia sẻ lên Tin 24h của bạn!"_s);
}

TEST(StoryCreationSheetTest, PickedMediaAreUploadedUnderTheirNames)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(u"ảnh.jpg"_s);
    const QString video = dir.filePath(u"clip"_s);
    for (const QString& path : {photo, video}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::jpegBytes(Qt::red));
    }
    struct PickCase { QString path; QString name; int picker; QString uploaded; bool video; };
    for (const PickCase& c : {PickCase{photo, u"ảnh.jpg"_s, StoryCreationSheet::image, u"ảnh.jpg"_s, false},
                              PickCase{photo, QString(), StoryCreationSheet::photo, u"story.jpg"_s, false},
                              PickCase{video, QString(), StoryCreationSheet::video, u"story.mp4"_s, true}}) {
        SCOPED_TRACE(c.uploaded.toStdString());
        SheetFixture f;
        f.w.services->nextPick = PickedStoryFile{c.path, c.name};
        f.w.services->players.onOpen = [](test::ScriptedVideoPlayer& p) { p.finishLoading(16.0 / 9, 30000); };
        auto picking = f.sheet->pick(c.picker);
        ASSERT_TRUE(test::waitUntil([&] { return f.sheet->hasMedia(); }, 2s));
        EXPECT_EQ(f.sheet->isVideo(), c.video);
        EXPECT_EQ(bool(f.sheet->videoPreview()), c.video);
        QTest::mouseClick(f.sheet->publishButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !f.w.services->created.isEmpty(); }, 5s));
        ASSERT_EQ(f.w.services->uploads.size(), 1);
        EXPECT_EQ(f.w.services->uploads[0].first, c.uploaded);
        EXPECT_EQ(f.w.services->uploads[0].second, test::jpegBytes(Qt::red));
        const QString url = u"http://127.0.0.1:8008/_matrix/media/r0/download/localhost/upload1"_s;
        EXPECT_EQ(f.w.services->created[0].second, c.video ? url + u"#video.mp4"_s : url);
        EXPECT_EQ(f.w.services->created[0].first, std::nullopt);
    }
}

TEST(StoryCreationSheetTest, AVideoLongerThanTwoMinutesIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"long.mp4"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    SheetFixture f;
    f.w.services->nextPick = PickedStoryFile{path, u"long.mp4"_s};
    f.w.services->players.onOpen = [](test::ScriptedVideoPlayer& p) { p.finishLoading(16.0 / 9, 121000); };
    auto picking = f.sheet->pick(StoryCreationSheet::video);
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet->hasMedia(); }, 2s));
    ASSERT_TRUE(test::waitUntil([&] { return !f.sheet->hasMedia(); }, 5s));
    EXPECT_EQ(f.snack(), u"Video dài hơn 120 giây. Vui lòng chọn video ngắn hơn."_s);
}

TEST(StoryCreationSheetTest, TheTextTabDropsAPickedPhotoAndAFailedPublicationKeepsTheSheet)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(u"p.jpg"_s);
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::jpegBytes(Qt::blue));
    file.close();
    SheetFixture f;
    f.w.services->nextPick = PickedStoryFile{photo, u"p.jpg"_s};
    auto picking = f.sheet->pick(StoryCreationSheet::image);
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet->hasMedia(); }, 2s));
    QTest::mouseClick(f.sheet->textTab(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet->hasMedia());
    QTest::mouseClick(f.sheet->mediaTab(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet->hasMedia());

    f.w.services->createFailure = [] {
        throw std::runtime_error("SocialDeletionException(forbidden): Tài khoản của bạn hiện đang bị hạn chế.");
    };
    f.sheet->captionField()->setPlainText(u"Xin chào"_s);
    QTest::mouseClick(f.sheet->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !f.snack().isEmpty(); }, 2s));
    EXPECT_EQ(f.snack(), u"Không thể chia sẻ tin: SocialDeletionException(forbidden): Tài khoản của bạn hiện đang bị hạn chế."_s);
    ASSERT_TRUE(f.sheet);
    EXPECT_FALSE(f.sheet->isPublishing());
    EXPECT_TRUE(f.sheet->publishButton()->isEnabled());
    EXPECT_EQ(f.sheet->captionField()->toPlainText(), u"Xin chào"_s);
}

TEST(StoryCreationSheetTest, AiCaptionReplacesTheTextOrReportsItsFailure)
{
    SheetFixture f;
    f.w.services->captionReply = u"  Tuần mới rực rỡ! 🌟  "_s;
    QTest::mouseClick(f.sheet->captionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !f.sheet->isAiBusy(); }, 2s));
    EXPECT_EQ(f.sheet->captionField()->toPlainText(), u"Tuần mới rực rỡ! 🌟"_s);
    ASSERT_EQ(f.w.services->captionRequests.size(), 2);
    EXPECT_TRUE(f.w.services->captionRequests[0].startsWith(u"Bạn là trợ lý sáng tạo Tin nhanh 24h"_s));
    EXPECT_EQ(f.w.services->captionRequests[1], u"Viết câu chúc ngày làm việc mới tràn đầy năng lượng tại QVR"_s);

    f.w.services->captionFailure = [] { throw std::runtime_error("Máy chủ AI phản hồi quá lâu."); };
    QTest::mouseClick(f.sheet->captionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !f.sheet->isAiBusy(); }, 2s));
    EXPECT_EQ(f.w.services->captionRequests[3], u"Viết câu status ngắn về: Tuần mới rực rỡ! 🌟"_s);
    EXPECT_EQ(f.snack(), u"Không viết được status bằng AI: Máy chủ AI phản hồi quá lâu."_s);
    EXPECT_EQ(f.sheet->captionField()->toPlainText(), u"Tuần mới rực rỡ! 🌟"_s);
}

TEST(StoryCreationSheetTest, AnIllustrationIsUploadedAsAPictureStory)
{
    SheetFixture f;
    QTest::mouseClick(f.sheet->textTab(), Qt::LeftButton);
    QTest::mouseClick(f.sheet->swatches()[3], Qt::LeftButton);
    // Declining the notice changes nothing.
    f.w.services->illustrationConfirmed = false;
    ASSERT_TRUE(f.sheet->illustrationButton());
    QTest::mouseClick(f.sheet->illustrationButton(), Qt::LeftButton);
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_TRUE(f.sheet->isTextMode());
    EXPECT_TRUE(f.w.services->illustrationRequests.isEmpty());

    f.w.services->illustrationConfirmed = true;
    f.w.services->illustration = test::jpegBytes(QColor(0x7C3AED), QSize(72, 128));
    QTest::mouseClick(f.sheet->illustrationButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet->hasMedia() && !f.sheet->isAiBusy(); }, 2s));
    EXPECT_FALSE(f.sheet->isTextMode());
    EXPECT_EQ(f.w.services->illustrationRequests,
              QStringList{u"Modern team collaboration and innovation at QVR technology company|720x1280|3"_s});
    f.w.services->now = 1767000123456;
    QTest::mouseClick(f.sheet->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !f.w.services->created.isEmpty(); }, 2s));
    ASSERT_EQ(f.w.services->uploads.size(), 1);
    EXPECT_EQ(f.w.services->uploads[0].first, u"story_ai_1767000123456.png"_s);
    EXPECT_EQ(f.w.services->created[0].second, u"http://127.0.0.1:8008/_matrix/media/r0/download/localhost/upload1"_s);
}

TEST(StoryCreationSheetTest, OnAShortWindowTheContentScrollsAndThePublishButtonStaysReachable)
{
    Window w(true, QSize(480, 420));
    StoryCreationSheet* sheet = StoryCreationSheet::open(w.widget.get(), w.services);
    sheet->setTextMode(true);
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_LE(sheet->sheet()->panel()->height(), 420);
    auto* scroll = qobject_cast<QScrollArea*>(sheet->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->ensureWidgetVisible(sheet->publishButton());
    EXPECT_TRUE(scroll->viewport()->rect().intersects(
        QRect(sheet->publishButton()->mapTo(scroll->viewport(), QPoint(0, 0)), sheet->publishButton()->size())));
}

TEST(StoryCreationSheetTest, WithoutTheIllustrationServiceItsButtonIsNotThere)
{
    Window w;
    w.services->illustrationOffered = false;
    StoryCreationSheet* sheet = StoryCreationSheet::open(w.widget.get(), w.services);
    EXPECT_EQ(sheet->illustrationButton(), nullptr);
    EXPECT_EQ(sheet->cameraButton(), nullptr);
}

TEST(StoryPictures, BarViewerAndSheetInBothThemes)
{
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        Window w(dark, QSize(760, 860));
        w.services->media.insert(u"mxc://l/pic"_s, test::jpegBytes(QColor(0x0EA5E9), QSize(216, 352)));
        StoriesBar bar(w.services, w.widget.get());
        bar.setGeometry(12, 12, 736, StoriesBar::kHeight);
        bar.show();
        QList<StoryItem> list{story(u"$me"_s, u"@me:localhost"_s, u"Tôi"_s, u"gradient:3"_s, 10, u"Cà phê sáng cùng team"_s),
                              story(u"$b1"_s, u"@bao:l"_s, u"Nguyễn Minh Bảo"_s, u"mxc://l/pic"_s, 2),
                              story(u"$b2"_s, u"@bao:l"_s, u"Nguyễn Minh Bảo"_s, u"gradient:1"_s, 30),
                              story(u"$v"_s, u"@chi:l"_s, u"Trần Chi"_s, u"mxc://l/v#video.mp4"_s, 5),
                              story(u"$x"_s, u"@dan:l"_s, u"Lê Dân"_s, u"mxc://l/missing"_s, 8),
                              story(u"ai_chatbot_story"_s, u"@bot:l"_s, u"Trợ lý AI"_s, u"gradient:2"_s, 1)};
        list[0].isViewed = true;
        bar.setStories(list);
        bar.list()->viewport()->repaint();
        test::waitUntil([&] { return w.services->fetched.size() >= 2; }, 3s);
        test::waitUntil([] { return false; }, 300ms);
        bar.list()->viewport()->repaint();
        EXPECT_TRUE(bar.grab().save(screenshotPath(u"stories_bar_"_s + theme)));

        QPointer<StoryViewer> viewer = w.open({story(u"$t"_s, u"@bao:l"_s, u"Nguyễn Minh Bảo"_s, u"gradient:3"_s, 12,
                                                     u"Sprint mới bắt đầu, cả đội cố lên! 🚀"_s),
                                               story(u"$p"_s, u"@bao:l"_s, u"Nguyễn Minh Bảo"_s, u"mxc://l/pic"_s, 40,
                                                     u"Góc làm việc hôm nay"_s)});
        tick(viewer, 50);
        viewer->repaint();
        EXPECT_TRUE(w.widget->grab().save(screenshotPath(u"story_viewer_text_"_s + theme)));
        viewer->nextStory();
        tick(viewer, 20);
        test::waitUntil([] { return false; }, 300ms);
        viewer->triggerReaction(u"❤️"_s);
        test::waitUntil([] { return false; }, 550ms);
        EXPECT_TRUE(w.widget->grab().save(screenshotPath(u"story_viewer_picture_"_s + theme)));
        viewer->close();
        test::waitUntilDeleted(viewer, 2s);

        QPointer<StoryCreationSheet> sheet = StoryCreationSheet::open(w.widget.get(), w.services);
        test::waitUntil([] { return false; }, 100ms);
        EXPECT_TRUE(w.widget->grab().save(screenshotPath(u"story_sheet_media_"_s + theme)));
        sheet->setTextMode(true);
        sheet->setGradientIndex(5);
        sheet->captionField()->setPlainText(u"Chúc mừng sinh nhật chị Lan! 🎂 Cả phòng chúc chị một tuổi mới thật nhiều niềm vui."_s);
        test::waitUntil([] { return false; }, 100ms);
        EXPECT_TRUE(w.widget->grab().save(screenshotPath(u"story_sheet_text_"_s + theme)));
        sheet->sheet()->dismiss();
    }
}

} // namespace
} // namespace zv
